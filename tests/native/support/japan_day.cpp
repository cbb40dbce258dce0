/*
 * Turns the clock's time into a Japanese calendar date by adding nine hours to UTC before cutting
 * to whole days.
 */
#include "support/japan_day.h"

#include <chrono>
#include <cstdio>

namespace kobaro::testing {

std::string japan_day(int offset) {
  using namespace std::chrono;
  const year_month_day day{floor<days>(system_clock::now() + hours(9)) + days(offset)};
  char text[9];
  std::snprintf(text, sizeof text, "%04d%02u%02u", int(day.year()), unsigned(day.month()),
                unsigned(day.day()));
  return text;
}

}  // namespace kobaro::testing
