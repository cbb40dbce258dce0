#pragma once

#include <string>
#include <string_view>

namespace kobaro::http {

// Writes text as exactly one URL path segment: the unreserved characters of RFC 3986 (ASCII
// letters, digits, "-", ".", "_", "~") stay, every other byte becomes "%" and two upper-case hex
// digits, so "/", "?" and "#" cannot end the segment.
std::string path_segment(std::string_view text);

}  // namespace kobaro::http
