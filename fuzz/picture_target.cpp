// Fuzzes the picture path as the helper process runs it: decode, turn upright, fit, encode
// within a byte limit, and the thumbnail of the same bytes. Input: four bytes of parameters
// (mode, background grey, target width and byte-limit steps), then the picture. The sizes are
// small and the pixel limit low so that each input costs little, not a 2500x1686 search.
//
// Checked for every input, besides the sanitizers' own findings: each call answers one of the
// fitter's statuses; a fitted picture is exactly the asked size (a thumbnail fits inside it and
// is never enlarged), within the byte limit, with the PNG or JPEG signature its encoding names;
// a refusal carries no bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "checks.h"
#include "picture_fitter/fitter_abi.h"

namespace {

using kobaro::fuzzing::check;

constexpr size_t kParameterBytes = 4;
constexpr uint64_t kPixelLimit = 1'000'000;

bool has_signature(const KobaroFitResult& result) {
  const uint8_t* b = result.bytes;
  if (result.length < 8) return false;
  if (result.encoding == KOBARO_FIT_JPEG) return b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
  return b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G';
}

void check_answer(const KobaroFitRequest& request, const KobaroFitResult& result, const char* what) {
  const std::string name = what;
  check(result.status >= KOBARO_FIT_OK && result.status <= KOBARO_FIT_OUT_OF_MEMORY,
        name + ": unknown status " + std::to_string(result.status));
  if (result.status != KOBARO_FIT_OK) {
    check(result.bytes == nullptr && result.length == 0, name + ": a refusal carries bytes");
    return;
  }
  check(result.length <= request.byte_limit, name + ": " + std::to_string(result.length) +
                                                 " bytes over the limit " +
                                                 std::to_string(request.byte_limit));
  check(has_signature(result), name + ": the bytes do not start as encoding " +
                                   std::to_string(result.encoding) + " says");
  if (request.mode == KOBARO_FIT_INSIDE) {
    check(result.width >= 1 && result.height >= 1 && result.width <= request.width &&
              result.height <= request.height && result.upscaled == 0,
          name + ": thumbnail " + std::to_string(result.width) + "x" + std::to_string(result.height) +
              " is not inside the asked size or was enlarged");
  } else {
    check(result.width == request.width && result.height == request.height,
          name + ": fitted " + std::to_string(result.width) + "x" + std::to_string(result.height) +
              " instead of " + std::to_string(request.width) + "x" + std::to_string(request.height));
  }
}

void fit_and_check(KobaroFitRequest request, const char* what) {
  KobaroFitResult result{};
  kobaro_fit_picture(&request, &result);
  check_answer(request, result, what);
  kobaro_fit_release(&result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kParameterBytes) return 0;
  KobaroFitRequest request{};
  request.bytes = data + kParameterBytes;
  request.length = size - kParameterBytes;
  request.pixel_limit = kPixelLimit;
  request.mode = data[0] % 2 == 0 ? KOBARO_FIT_COVER : KOBARO_FIT_CONTAIN;
  request.background[0] = request.background[1] = request.background[2] = data[1];
  // The rich menu's shape at a twenty-fifth to a fifth of its size, and a byte limit from half
  // a kilobyte (the JPEG search, and its refusal) to enough for lossless PNG.
  request.width = 100 + 20 * (data[2] % 21);
  request.height = request.width * 1686 / 2500;
  request.byte_limit = size_t(512) << (data[3] % 10);
  fit_and_check(request, "fit");

  KobaroFitRequest thumbnail = request;
  thumbnail.mode = KOBARO_FIT_INSIDE;
  thumbnail.width = thumbnail.height = 16 + data[2] % 128;
  thumbnail.byte_limit = 1048576;
  fit_and_check(thumbnail, "thumbnail");
  return 0;
}
