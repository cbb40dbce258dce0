#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kobaro::fuzzing {

// A broken property: reported and turned into a crash, so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

inline void check(bool condition, const std::string& what) {
  if (!condition) fail(what);
}

// Whether `text` is a description followed by " at line {n} column {m}", the form of every
// JSON reader error; answers the two numbers through `line` and `column`.
inline bool has_position(std::string_view text, size_t& line, size_t& column) {
  const auto number_before = [&text](size_t end, size_t& value) {
    size_t start = end;
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
    if (start == end || end - start > 9) return std::string_view::npos;
    value = std::stoul(std::string(text.substr(start, end - start)));
    return start;
  };
  size_t end = number_before(text.size(), column);
  constexpr std::string_view kColumn = " column ";
  if (end == std::string_view::npos || !text.substr(0, end).ends_with(kColumn)) return false;
  end = number_before(end - kColumn.size(), line);
  constexpr std::string_view kLine = " at line ";
  if (end == std::string_view::npos || !text.substr(0, end).ends_with(kLine)) return false;
  return end > kLine.size();  // a description comes first
}

}  // namespace kobaro::fuzzing
