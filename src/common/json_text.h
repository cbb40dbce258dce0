#pragma once

#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace kobaro {

// Nesting deeper than this is refused before parsing: writing such a value back out would
// recurse once per level.
inline constexpr int kMaxJsonDepth = 256;

// Parses one JSON document. On failure answers the reader's description of the first error
// followed by " at line {n} column {m}". The description never quotes the input, since the input
// may carry the channel access token.
std::variant<nlohmann::json, std::string> parse_json(std::string_view text);

// Compact JSON, object members in ascending byte order, non-ASCII written as UTF-8.
std::string to_json_text(const nlohmann::json& value);

}  // namespace kobaro
