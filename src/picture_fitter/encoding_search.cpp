#include "picture_fitter/encoding_search.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "picture_fitter/jpeg_search.h"

namespace kobaro::fitter {

namespace {

// A palette PNG replaces the picture only when it measures as the same picture: no channel of
// any pixel off by more than kPaletteMaxError (of 255) and a PSNR of at least kPaletteMinPsnr.
// Flat graphics and anti-aliased text quantise well inside both; a photograph or a smooth
// gradient fails the maximum at once, and a JPEG serves it better.
constexpr double kPaletteMaxError = 24.0;
constexpr double kPaletteMinPsnr = 42.0;
// Quantising is tried only on pictures that touch at most this many cells of a 16x16x16 colour
// cube (see few_enough_colours).
constexpr double kPaletteMaxCells = 600;
// A quick lossless file up to this much over the limit may still fit when compressed harder.
constexpr double kLosslessCloseEnough = 1.5;

struct Candidate {
  EncodedBuffer buffer;
  int encoding = KOBARO_FIT_PNG;
  int quality = 0;
};

// Collects an encoder's output and stops it once the limit is passed, so that a picture that
// is far too big for lossless PNG costs only the rows it took to find out.
struct CappedSink {
  std::vector<std::uint8_t> bytes;
  std::size_t limit;
  bool passed = false;
};

gint64 write_capped(VipsTargetCustom*, const void* data, gint64 length, CappedSink* sink) {
  if (sink->bytes.size() + std::size_t(length) > sink->limit) {
    sink->passed = true;
    return -1;
  }
  const auto* begin = static_cast<const std::uint8_t*>(data);
  sink->bytes.insert(sink->bytes.end(), begin, begin + length);
  return length;
}

QuickPng capped_png(VipsImage* picture, int compression, std::size_t cap) {
  CappedSink sink{{}, cap};
  VipsTargetCustom* target = vips_target_custom_new();
  g_signal_connect(target, "write", G_CALLBACK(write_capped), &sink);
  const int failed = vips_pngsave_target(picture, VIPS_TARGET(target), "compression", compression,
                                         "strip", TRUE, nullptr);
  g_object_unref(target);
  QuickPng png;
  if (failed != 0) {
    // The error stays for the caller to clear: this may run beside a geometry whose failure is
    // still to be read.
    png.past_reach = sink.passed;
    return png;
  }
  png.made = true;
  png.file.data = g_memdup2(sink.bytes.data(), sink.bytes.size());
  png.file.length = sink.bytes.size();
  return png;
}

// Fast compression first: a photograph gives up after a fifth of its rows.
QuickPng quick_png(VipsImage* picture, std::size_t limit) {
  return capped_png(picture, 1, std::size_t(limit * kLosslessCloseEnough));
}

// Only a picture whose fast file comes close is compressed again as hard as zlib can.
std::optional<Candidate> lossless_png(const Image& fitted, std::size_t limit, QuickPng quick) {
  if (!quick.made && !quick.past_reach) quick = quick_png(fitted.get(), limit);
  if (quick.made && quick.file.length > limit) quick = capped_png(fitted.get(), 9, limit);
  vips_error_clear();
  if (!quick.made) return std::nullopt;
  return Candidate{std::move(quick.file), KOBARO_FIT_PNG, 0};
}

// How many cells of a 16x16x16 colour cube the picture touches. Flat graphics, even with
// anti-aliased text, touch a few hundred; photographs and noise touch far more, and are not
// worth quantising (whether a palette serves is still decided on the measured error).
bool few_enough_colours(const Image& fitted) {
  Image rgb, histogram, touched;
  double mean = 0;
  if (vips_extract_band(fitted.get(), rgb.out(), 0, "n", 3, nullptr) != 0 ||
      vips_hist_find_ndim(rgb.get(), histogram.out(), "bins", 16, nullptr) != 0 ||
      vips_moreeq_const1(histogram.get(), touched.out(), 1.0, nullptr) != 0 ||
      vips_avg(touched.get(), &mean, nullptr) != 0) {
    vips_error_clear();
    return false;
  }
  return mean / 255.0 * 16 * 16 * 16 <= kPaletteMaxCells;
}

// Largest channel difference and PSNR between the fitted picture and a decoded candidate.
bool measure_error(const Image& fitted, const EncodedBuffer& encoded, double& max_error,
                   double& psnr) {
  Image decoded;
  if (vips_pngload_buffer(encoded.data, encoded.length, decoded.out(), nullptr) != 0) return false;
  Image difference, absolute, squared;
  if (vips_subtract(fitted.get(), decoded.get(), difference.out(), nullptr) != 0 ||
      vips_abs(difference.get(), absolute.out(), nullptr) != 0 ||
      vips_max(absolute.get(), &max_error, nullptr) != 0 ||
      vips_multiply(difference.get(), difference.get(), squared.out(), nullptr) != 0) {
    return false;
  }
  double mean_square = 0;
  if (vips_avg(squared.get(), &mean_square, nullptr) != 0) return false;
  psnr = mean_square == 0 ? INFINITY : 10.0 * std::log10(255.0 * 255.0 / mean_square);
  return true;
}

std::optional<Candidate> palette_png(const Image& fitted, std::size_t limit) {
  if (!few_enough_colours(fitted)) return std::nullopt;
  Candidate candidate;
  // Without dithering, flat areas keep exact colours; effort 4 is the quantiser's speed 7,
  // which on graphics gives the same palette in half the time of its default.
  if (vips_pngsave_buffer(fitted.get(), &candidate.buffer.data, &candidate.buffer.length,
                          "palette", TRUE, "Q", 100, "dither", 0.0, "effort", 4, "strip", TRUE,
                          nullptr) != 0) {
    vips_error_clear();
    return std::nullopt;
  }
  if (candidate.buffer.length > limit) return std::nullopt;
  double max_error = 0, psnr = 0;
  if (!measure_error(fitted, candidate.buffer, max_error, psnr)) {
    vips_error_clear();
    return std::nullopt;
  }
  if (max_error > kPaletteMaxError || psnr < kPaletteMinPsnr) return std::nullopt;
  candidate.encoding = KOBARO_FIT_PNG_PALETTE;
  return candidate;
}

// The picture on its background, for the encoders that have no transparency.
bool opaque_on_background(const Image& fitted, const KobaroFitRequest& request, Image& opaque) {
  if (!vips_image_hasalpha(fitted.get())) {
    opaque = Image(fitted.get());
    g_object_ref(fitted.get());
    return true;
  }
  double colour[3] = {double(request.background[0]), double(request.background[1]),
                      double(request.background[2])};
  VipsArrayDouble* background = vips_array_double_new(colour, 3);
  const int failed = vips_flatten(fitted.get(), opaque.out(), "background", background, nullptr);
  vips_area_unref(VIPS_AREA(background));
  return failed == 0;
}

}  // namespace

void LosslessBeside::start(VipsImage* arriving) {
  take();
  g_object_ref(arriving);
  Image picture(arriving);
  try {
    thread_ = std::jthread([this, picture = std::move(picture)] {
      quick_ = quick_png(picture.get(), limit_);
      vips_thread_shutdown();
    });
  } catch (const std::system_error&) {
    // No room for its thread under the helper's memory limit: the search makes the attempt.
  }
}

QuickPng LosslessBeside::take() {
  if (thread_.joinable()) thread_.join();
  return std::exchange(quick_, QuickPng());
}

int encode_within_limit(const Image& fitted, const KobaroFitRequest& request,
                        KobaroFitResult& result, LosslessBeside* beside) {
  // Each encoder runs on one processor, and a photograph needs the JPEG search, its longest step,
  // only once the lossless attempt has failed: the search starts at once on a thread of its own
  // and is stopped when a PNG fits. What is chosen is what the attempts one after another chose.
  Image opaque;
  const bool can_be_jpeg = opaque_on_background(fitted, request, opaque);
  JpegChoice jpeg;
  std::jthread jpeg_search;
  if (can_be_jpeg) {
    try {
      jpeg_search = std::jthread([&opaque, &jpeg, limit = request.byte_limit](std::stop_token stop) {
        jpeg = best_fitting_jpeg(opaque, limit, stop);
        vips_thread_shutdown();
      });
    } catch (const std::system_error&) {
      // No room for its thread under the helper's memory limit: the search waits for the
      // lossless attempts instead.
    }
  }
  const bool searching_beside = jpeg_search.joinable();
  std::optional<Candidate> chosen =
      lossless_png(fitted, request.byte_limit, beside ? beside->take() : QuickPng());
  if (!chosen) chosen = palette_png(fitted, request.byte_limit);
  if (chosen) jpeg_search.request_stop();
  if (searching_beside) jpeg_search.join();
  else if (can_be_jpeg && !chosen) jpeg = best_fitting_jpeg(opaque, request.byte_limit, {});
  if (!chosen) {
    if (!can_be_jpeg) return KOBARO_FIT_BROKEN;
    if (jpeg.status != KOBARO_FIT_OK) {
      result.smallest_length = jpeg.smallest_length;
      return jpeg.status;
    }
    chosen = Candidate{std::move(jpeg.buffer), KOBARO_FIT_JPEG, jpeg.quality};
  }
  result.encoding = chosen->encoding;
  result.quality = chosen->quality;
  result.length = chosen->buffer.length;
  result.bytes = static_cast<std::uint8_t*>(chosen->buffer.release());
  return KOBARO_FIT_OK;
}

}  // namespace kobaro::fitter
