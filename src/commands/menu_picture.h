#pragma once

#include <optional>
#include <string>

#include "common/outcome.h"
#include "http/http_environment.h"

namespace kobaro {

// A registered menu's picture as LINE holds it, or, given a width, a thumbnail of it no wider
// than that (a rich menu is always wider than tall, so the width bounds both sides). Answers
// {contentType} (and {width, height} for a thumbnail) with the bytes as the byte member
// "imageBytes"; LINE's refusals and transfer failures keep their texts. With `decoded`, the
// whole picture also comes decoded once by the picture helper: {decodedSize: {width, height}},
// or {decodeError} with the helper's text when it could not be decoded.
Outcome download_menu_picture(const HttpEnvironment& env, const std::string& token,
                              const std::string& rich_menu_id, std::optional<int> thumbnail_width,
                              bool decoded);

}  // namespace kobaro
