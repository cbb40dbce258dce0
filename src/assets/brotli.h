#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kobaro {

// Expands a complete Brotli stream; nothing when the data is not one.
std::optional<std::string> brotli_decompress(std::string_view compressed);

}  // namespace kobaro
