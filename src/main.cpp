/*
 * Hands control to kobaro::run; when that returns, the exit status is 0.
 */
#include "app/run.h"

int main() { kobaro::run(); }
