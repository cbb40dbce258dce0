#pragma once

#include <string>
#include <string_view>

namespace kobaro {

// Returns the bytes as UTF-8 text, every ill-formed sequence replaced by U+FFFD (one
// replacement per maximal ill-formed subpart, as browsers decode). Valid input is returned as is.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace kobaro
