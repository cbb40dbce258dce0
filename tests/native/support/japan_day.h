#pragma once

#include <string>

namespace kobaro::testing {

// The day `offset` days from today's in Japan, written yyyyMMdd as LINE's statistics take it:
// LINE (and the mock) count the three years a period may reach back from today in Japan, so a
// test's periods move with the clock.
std::string japan_day(int offset);

}  // namespace kobaro::testing
