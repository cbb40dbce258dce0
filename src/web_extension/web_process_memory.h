#pragma once

#include <jsc/jsc.h>

namespace kobaro {

// The page's function that hands the web process's freed memory back to the system. The page
// calls it when a burst of picture work is over.
inline constexpr const char* kGiveBackMemoryFunction = "__kobaroGiveBackFreedMemory";

// Places that function into the page's JavaScript context.
void install_give_back_function(JSCContext* context);

}  // namespace kobaro
