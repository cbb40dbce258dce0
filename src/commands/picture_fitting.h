#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "commands/picture_helper.h"
#include "common/outcome.h"

namespace kobaro {

// What LINE takes for a rich menu picture of this tool, and what the fitter accepts.
constexpr int kFittedWidth = 2500;
constexpr int kFittedHeight = 1686;
constexpr std::size_t kFittedByteLimit = 1048576;
constexpr std::size_t kFitInputByteLimit = 64u * 1024 * 1024;
constexpr std::uint64_t kFitPixelLimit = 100'000'000;

// Fits any picture to exactly 2500 x 1686 within 1,048,576 bytes. `fit` is "cover" (fill and
// crop the centre) or "contain" (fit inside, pad with `background`, "#rrggbb"). Answers
// {contentType, width, height, byteLength, encoding, quality, upscaled} with the bytes as the
// byte member imageBytes, or a Japanese text saying why the picture was refused or why the
// helper process that fits it gave no answer.
Outcome fit_picture_with(PictureHelper& helper, std::span<const std::uint8_t> image_bytes,
                         const std::string& fit, const std::string& background);

// The command: the same with the helper installed beside the program, started on first use.
Outcome fit_rich_menu_image(std::span<const std::uint8_t> image_bytes, const std::string& fit,
                            const std::string& background);

// The largest side a thumbnail may be asked for.
constexpr int kLargestThumbnailSide = 1024;

// A small copy of a picture for a list: shrunk to fit inside largest_width x largest_height with
// its shape kept (never enlarged). Answers {contentType, width, height} with the bytes as the
// byte member imageBytes, or the same refusal texts as fitting.
Outcome thumbnail_with(PictureHelper& helper, std::span<const std::uint8_t> image_bytes,
                       int largest_width, int largest_height);

// Decodes the whole picture in the helper and answers {width, height}, upright as a browser
// shows it, or the same refusal texts as fitting.
Outcome decoded_size_with(PictureHelper& helper, std::span<const std::uint8_t> image_bytes);

// The same with the installed helper.
Outcome decoded_size(std::span<const std::uint8_t> image_bytes);

// The same with the installed helper.
Outcome make_thumbnail(std::span<const std::uint8_t> image_bytes, int largest_width,
                       int largest_height);

}  // namespace kobaro
