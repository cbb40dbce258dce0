#pragma once

// What the application and its picture helper process say to each other over their socket: one
// request frame per call (a fixed head, then the picture's bytes), answered by one frame (a fixed
// head, then the result's bytes). Both programs are built from this header together, so the
// heads are plain structures in the machine's own layout; the magic number catches a helper of
// another build.
#include <cstddef>
#include <cstdint>

#include "picture_fitter/fitter_abi.h"

namespace kobaro::picture_helper {

inline constexpr std::uint32_t kMagic = 0x4b504831;  // "KPH1"

// The helper finds its end of the socket here; every other descriptor is closed when it starts.
inline constexpr int kChannel = 3;

// How the helper ends when it must not answer: its memory limit was reached (the application
// says so), or the application sent something that is not a request.
inline constexpr int kOutOfMemoryExit = 86;
inline constexpr int kProtocolExit = 87;

// The largest picture a request may carry (the application refuses larger ones before).
inline constexpr std::uint64_t kLargestInput = 64u * 1024 * 1024;

struct RequestHead {
  std::uint32_t magic = kMagic;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t mode = 0;
  std::uint8_t background[3] = {};
  // A test seam of the testable program: the helper crashes on this request instead of fitting.
  std::uint8_t crash = 0;
  std::uint64_t byte_limit = 0;
  std::uint64_t pixel_limit = 0;
  std::uint64_t length = 0;  // of the picture that follows
};

struct AnswerHead {
  std::uint32_t magic = kMagic;
  std::int32_t status = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t encoding = 0;
  std::int32_t quality = 0;
  std::int32_t upscaled = 0;
  std::int32_t source_width = 0;
  std::int32_t source_height = 0;
  std::uint64_t smallest_length = 0;
  std::uint64_t length = 0;  // of the result that follows
};

inline RequestHead request_head(const KobaroFitRequest& request, bool crash) {
  RequestHead head;
  head.width = request.width;
  head.height = request.height;
  head.mode = request.mode;
  for (int i = 0; i < 3; ++i) head.background[i] = request.background[i];
  head.crash = crash ? 1 : 0;
  head.byte_limit = request.byte_limit;
  head.pixel_limit = request.pixel_limit;
  head.length = request.length;
  return head;
}

// The request without its bytes, which the receiver points at where it read them.
inline KobaroFitRequest fit_request(const RequestHead& head) {
  KobaroFitRequest request{};
  request.width = head.width;
  request.height = head.height;
  request.mode = head.mode;
  for (int i = 0; i < 3; ++i) request.background[i] = head.background[i];
  request.byte_limit = std::size_t(head.byte_limit);
  request.pixel_limit = head.pixel_limit;
  return request;
}

inline AnswerHead answer_head(const KobaroFitResult& result) {
  AnswerHead head;
  head.status = result.status;
  head.width = result.width;
  head.height = result.height;
  head.encoding = result.encoding;
  head.quality = result.quality;
  head.upscaled = result.upscaled;
  head.source_width = result.source_width;
  head.source_height = result.source_height;
  head.smallest_length = result.smallest_length;
  head.length = result.length;
  return head;
}

// The result without its bytes, which the receiver keeps apart.
inline KobaroFitResult fit_result(const AnswerHead& head) {
  KobaroFitResult result{};
  result.status = head.status;
  result.width = head.width;
  result.height = head.height;
  result.encoding = head.encoding;
  result.quality = head.quality;
  result.upscaled = head.upscaled;
  result.source_width = head.source_width;
  result.source_height = head.source_height;
  result.smallest_length = std::size_t(head.smallest_length);
  return result;
}

}  // namespace kobaro::picture_helper
