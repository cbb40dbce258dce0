#include "picture_fitter/encoding_search.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace kobaro::fitter {

namespace {

// JPEG qualities searched. Below 60 blocks show on flat areas and text; at 95 and above the
// file grows fast for no visible gain.
constexpr int kLowestQuality = 60;
constexpr int kHighestQuality = 95;
// From this quality on, colour keeps full resolution (4:4:4): at high qualities the bits spent
// on chroma are what keeps coloured text and thin lines sharp; below it they are better spent
// on brightness.
constexpr int kFullColourFrom = 85;

// A palette PNG replaces the picture only when it measures as the same picture: no channel of
// any pixel off by more than kPaletteMaxError (of 255) and a PSNR of at least kPaletteMinPsnr.
// Flat graphics and anti-aliased text quantise well inside both; a photograph or a smooth
// gradient fails the maximum at once, and a JPEG serves it better.
constexpr double kPaletteMaxError = 24.0;
constexpr double kPaletteMinPsnr = 42.0;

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
};

gint64 write_capped(VipsTargetCustom*, const void* data, gint64 length, CappedSink* sink) {
  if (sink->bytes.size() + std::size_t(length) > sink->limit) return -1;
  const auto* begin = static_cast<const std::uint8_t*>(data);
  sink->bytes.insert(sink->bytes.end(), begin, begin + length);
  return length;
}

std::optional<Candidate> lossless_png(const Image& fitted, std::size_t limit) {
  CappedSink sink{{}, limit};
  VipsTargetCustom* target = vips_target_custom_new();
  g_signal_connect(target, "write", G_CALLBACK(write_capped), &sink);
  const int failed = vips_pngsave_target(fitted.get(), VIPS_TARGET(target), "compression", 6,
                                         "strip", TRUE, nullptr);
  g_object_unref(target);
  if (failed != 0) {
    vips_error_clear();
    return std::nullopt;
  }
  Candidate candidate;
  candidate.buffer.data = g_memdup2(sink.bytes.data(), sink.bytes.size());
  candidate.buffer.length = sink.bytes.size();
  return candidate;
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

bool encode_jpeg(const Image& opaque, int quality, EncodedBuffer& out) {
  out = EncodedBuffer();
  const VipsForeignSubsample subsample =
      quality >= kFullColourFrom ? VIPS_FOREIGN_SUBSAMPLE_OFF : VIPS_FOREIGN_SUBSAMPLE_ON;
  return vips_jpegsave_buffer(opaque.get(), &out.data, &out.length, "Q", quality,
                              "optimize_coding", TRUE, "subsample_mode", subsample, "strip", TRUE,
                              nullptr) == 0;
}

// The highest quality whose file fits. The size grows with the quality (the step to full colour
// included), so a binary search needs about six encodings.
int best_jpeg(const Image& fitted, const KobaroFitRequest& request, KobaroFitResult& result,
              Candidate& best) {
  Image opaque;
  if (vips_image_hasalpha(fitted.get())) {
    double colour[3] = {double(request.background[0]), double(request.background[1]),
                        double(request.background[2])};
    VipsArrayDouble* background = vips_array_double_new(colour, 3);
    const int failed = vips_flatten(fitted.get(), opaque.out(), "background", background, nullptr);
    vips_area_unref(VIPS_AREA(background));
    if (failed != 0) return KOBARO_FIT_BROKEN;
  } else {
    opaque = Image(fitted.get());
    g_object_ref(fitted.get());
  }
  int low = kLowestQuality, high = kHighestQuality;
  EncodedBuffer trial;
  while (low <= high) {
    const int quality = (low + high) / 2;
    if (!encode_jpeg(opaque, quality, trial)) return KOBARO_FIT_BROKEN;
    if (trial.length <= request.byte_limit) {
      best.buffer = std::move(trial);
      best.quality = quality;
      low = quality + 1;
    } else {
      if (quality == kLowestQuality) result.smallest_length = trial.length;
      high = quality - 1;
    }
  }
  if (best.buffer.data == nullptr) return KOBARO_FIT_CANNOT_FIT;
  best.encoding = KOBARO_FIT_JPEG;
  return KOBARO_FIT_OK;
}

}  // namespace

int encode_within_limit(const Image& fitted, const KobaroFitRequest& request,
                        KobaroFitResult& result) {
  std::optional<Candidate> chosen = lossless_png(fitted, request.byte_limit);
  if (!chosen) chosen = palette_png(fitted, request.byte_limit);
  if (!chosen) {
    Candidate jpeg;
    const int status = best_jpeg(fitted, request, result, jpeg);
    if (status != KOBARO_FIT_OK) return status;
    chosen = std::move(jpeg);
  }
  result.encoding = chosen->encoding;
  result.quality = chosen->quality;
  result.length = chosen->buffer.length;
  result.bytes = static_cast<std::uint8_t*>(chosen->buffer.release());
  return KOBARO_FIT_OK;
}

}  // namespace kobaro::fitter
