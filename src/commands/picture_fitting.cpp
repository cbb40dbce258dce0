/*
 * Turns picture bytes into a request for a PictureHelper and its answer into an Outcome the page
 * can read. The three entry points taking a helper differ only in the size, mode and describe
 * function they choose; all pass through run_fitter, which sets the shared limits and sorts out
 * the three endings: no answer, a refusal, or a picture. The wrappers at the end supply the one
 * installed helper, so their calls share its processes and may wait for each other.
 */
#include "commands/picture_fitting.h"

#include <array>
#include <optional>

#include <nlohmann/json.hpp>

namespace kobaro {

namespace {

std::string invalid_argument(const std::string& key, const std::string& reason) {
  return "invalid args `" + key + "` for command `fit_rich_menu_image`: " + reason;
}

std::optional<std::array<std::uint8_t, 3>> parse_colour(const std::string& text) {
  // With exactly seven characters, the pairs at offsets 1, 3 and 5 lie inside the text.
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::array<std::uint8_t, 3> colour{};
  for (std::size_t i = 0; i < 3; ++i) {
    int value = 0;
    for (const char digit : text.substr(1 + 2 * i, 2)) {
      int nibble = -1;
      if (digit >= '0' && digit <= '9') nibble = digit - '0';
      if (digit >= 'a' && digit <= 'f') nibble = digit - 'a' + 10;
      if (digit >= 'A' && digit <= 'F') nibble = digit - 'A' + 10;
      // A character outside the three hex ranges leaves nibble at -1 and rejects the whole colour.
      if (nibble < 0) return std::nullopt;
      // `#ff8000` gives 15 * 16 + 15 = 255, then 128, then 0; two digits never exceed a byte.
      value = value * 16 + nibble;
    }
    colour[i] = std::uint8_t(value);
  }
  return colour;
}

// Byte counts are written the way the page writes them, with thousands separators.
std::string grouped(std::size_t number) {
  std::string digits = std::to_string(number);
  // Working from the right keeps the positions still to come valid: 1048576 becomes 1048,576 at 4,
  // then 1,048,576 at 1. The loop stops before 0, so no comma leads the number.
  for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(std::size_t(at), ",");
  return digits;
}

// Called only for a status other than KOBARO_FIT_OK, which would otherwise land in the default
// text.
std::string refusal_text(const KobaroFitResult& result) {
  switch (result.status) {
    case KOBARO_FIT_UNREADABLE:
      return "画像として読み込めませんでした。JPEG・PNG・HEIC・WebP・GIFなどの画像ファイルを選んでください";
    case KOBARO_FIT_TOO_MANY_PIXELS:
      return "画像の画素数が多すぎます（" + std::to_string(result.source_width) + "x" +
             std::to_string(result.source_height) + "）。1億画素以下の画像を選んでください";
    case KOBARO_FIT_CANNOT_FIT:
      return "1,048,576バイト以下に収まりませんでした（JPEG品質60でも" +
             grouped(result.smallest_length) + "バイト）";
    default:
      return "画像ファイルが壊れているか、途中で切れています";
  }
}

const char* content_type(const KobaroFitResult& result) {
  return result.encoding == KOBARO_FIT_JPEG ? "image/jpeg" : "image/png";
}

nlohmann::json describe_fitted(const KobaroFitResult& result) {
  const bool jpeg = result.encoding == KOBARO_FIT_JPEG;
  const char* encoding = jpeg ? "jpeg" : result.encoding == KOBARO_FIT_PNG_PALETTE ? "png-palette" : "png";
  // Every inner pair starts with a string, so nlohmann::json builds an object and not an array. A
  // PNG has no quality, so that member is null.
  return {{"contentType", content_type(result)},
          {"width", result.width},
          {"height", result.height},
          {"byteLength", result.length},
          {"encoding", encoding},
          {"quality", jpeg ? nlohmann::json(result.quality) : nlohmann::json(nullptr)},
          {"upscaled", result.upscaled != 0}};
}

nlohmann::json describe_thumbnail(const KobaroFitResult& result) {
  return {{"contentType", content_type(result)}, {"width", result.width}, {"height", result.height}};
}

// The picture's own size upright, as a browser shows it: the header's sides, swapped when the
// decoded picture came out turned.
nlohmann::json describe_decoded(const KobaroFitResult& result) {
  // A header of 4000x3000 decoded to 48x64 went from wide to tall, so the answer is 3000x4000.
  const bool turned = (result.width < result.height) != (result.source_width < result.source_height);
  return {{"width", turned ? result.source_height : result.source_width},
          {"height", turned ? result.source_width : result.source_height}};
}

// The helper's work on a request whose picture, size and mode are set; the limits every use
// shares are filled in here.
Outcome run_fitter(PictureHelper& helper, std::span<const std::uint8_t> image_bytes,
                   KobaroFitRequest request, nlohmann::json (*describe)(const KobaroFitResult&)) {
  // Checked before the helper is asked, so an oversized file costs no process; exactly 64 MiB
  // still passes.
  if (image_bytes.size() > kFitInputByteLimit) {
    return Outcome::failure("画像ファイルが大きすぎます（" + grouped(image_bytes.size()) +
                            "バイト）。64MiB以下の画像を選んでください");
  }
  // The request only points at the caller's bytes, which must stay alive until fit returns.
  request.bytes = image_bytes.data();
  request.length = image_bytes.size();
  request.byte_limit = kFittedByteLimit;
  request.pixel_limit = kFitPixelLimit;

  HelperAnswer answer = helper.fit(request);
  if (const auto* failed = std::get_if<std::string>(&answer)) return Outcome::failure(*failed);
  auto& [result, bytes] = std::get<FittedResult>(answer);
  if (result.status != KOBARO_FIT_OK) return Outcome::failure(refusal_text(result));
  // The length reported is that of the bytes actually received.
  result.length = bytes.size();
  // describe reads only result, so it does not matter whether bytes is moved out before or after
  // it runs.
  return Outcome::success_with_bytes(describe(result), {{"imageBytes", std::move(bytes)}});
}

}  // namespace

Outcome fit_picture_with(PictureHelper& helper, std::span<const std::uint8_t> image_bytes,
                         const std::string& fit, const std::string& background) {
  // Both arguments are checked before any helper work, and the colour even for `cover`, which pads
  // nothing.
  if (fit != "cover" && fit != "contain") {
    return Outcome::failure(
        invalid_argument("fit", "unknown variant `" + fit + "`, expected `cover` or `contain`"));
  }
  const auto colour = parse_colour(background);
  if (!colour) {
    return Outcome::failure(
        invalid_argument("background", "expected a colour `#rrggbb`, found `" + background + "`"));
  }
  KobaroFitRequest request{};
  request.width = kFittedWidth;
  request.height = kFittedHeight;
  request.mode = fit == "contain" ? KOBARO_FIT_CONTAIN : KOBARO_FIT_COVER;
  for (std::size_t i = 0; i < 3; ++i) request.background[i] = (*colour)[i];
  return run_fitter(helper, image_bytes, request, &describe_fitted);
}

Outcome thumbnail_with(PictureHelper& helper, std::span<const std::uint8_t> image_bytes,
                       int largest_width, int largest_height) {
  KobaroFitRequest request{};
  request.width = largest_width;
  request.height = largest_height;
  request.mode = KOBARO_FIT_INSIDE;
  return run_fitter(helper, image_bytes, request, &describe_thumbnail);
}

Outcome decoded_size_with(PictureHelper& helper, std::span<const std::uint8_t> image_bytes) {
  // A small thumbnail costs the helper the whole decoding and tells which way up it came out.
  constexpr int kProbeSide = 64;
  KobaroFitRequest request{};
  request.width = kProbeSide;
  request.height = kProbeSide;
  request.mode = KOBARO_FIT_INSIDE;
  const Outcome decoded = run_fitter(helper, image_bytes, request, &describe_decoded);
  // Drops the probe's picture bytes and keeps only the size; a failure passes through unchanged.
  return decoded.ok() ? Outcome::success(decoded.value()) : decoded;
}

Outcome decoded_size(std::span<const std::uint8_t> image_bytes) {
  return decoded_size_with(installed_picture_helper(), image_bytes);
}

Outcome make_thumbnail(std::span<const std::uint8_t> image_bytes, int largest_width,
                       int largest_height) {
  return thumbnail_with(installed_picture_helper(), image_bytes, largest_width, largest_height);
}

Outcome fit_rich_menu_image(std::span<const std::uint8_t> image_bytes, const std::string& fit,
                            const std::string& background) {
  return fit_picture_with(installed_picture_helper(), image_bytes, fit, background);
}

}  // namespace kobaro
