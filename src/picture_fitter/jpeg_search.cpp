#include "picture_fitter/jpeg_search.h"

#include <algorithm>
#include <vector>

namespace kobaro::fitter {

namespace {

// Below 60 blocks show on flat areas and text; at 95 and above the file grows fast for no
// visible gain.
constexpr int kLowestQuality = 60;
constexpr int kHighestQuality = 95;
// From this quality on, colour keeps full resolution (4:4:4): at high qualities the bits spent
// on chroma are what keeps coloured text and thin lines sharp; below it they are better spent
// on brightness.
constexpr int kFullColourFrom = 85;

// The search runs on a sample of evenly spread strips (about a ninth of the rows): a JPEG's
// size is nearly the sum of its blocks', so the sample's size scaled by the rows predicts the
// whole file's. Only the predicted quality, and rarely its neighbours, are encoded in full.
constexpr int kStripRows = 16;  // whole rows of chroma-subsampled blocks
constexpr int kStripCount = 12;
// The prediction aims this far under the limit, so that the first full encoding usually fits.
constexpr double kPredictionMargin = 0.98;

bool encode(const Image& image, int quality, EncodedBuffer& out) {
  out = EncodedBuffer();
  const VipsForeignSubsample subsample =
      quality >= kFullColourFrom ? VIPS_FOREIGN_SUBSAMPLE_OFF : VIPS_FOREIGN_SUBSAMPLE_ON;
  const bool ok = vips_jpegsave_buffer(image.get(), &out.data, &out.length, "Q", quality,
                                       "optimize_coding", TRUE, "subsample_mode", subsample,
                                       "strip", TRUE, nullptr) == 0;
  if (!ok) vips_error_clear();
  return ok;
}

// Evenly spread strips of full rows, joined top to bottom; the whole picture when it is short.
bool sample_strips(const Image& image, Image& sample) {
  const int height = image->Ysize;
  if (height <= kStripRows * kStripCount * 2) {
    sample = Image(image.get());
    g_object_ref(image.get());
    return true;
  }
  std::vector<Image> strips(kStripCount);
  std::vector<VipsImage*> parts;
  for (int i = 0; i < kStripCount; ++i) {
    const int top = i * (height - kStripRows) / (kStripCount - 1);
    if (vips_extract_area(image.get(), strips[i].out(), 0, top, image->Xsize, kStripRows, nullptr) != 0) {
      return false;
    }
    parts.push_back(strips[i].get());
  }
  return vips_arrayjoin(parts.data(), sample.out(), int(parts.size()), "across", 1, nullptr) == 0;
}

// The highest quality whose sample predicts a fitting file; the lowest when none does.
int predicted_quality(const Image& image, std::size_t limit) {
  Image sample;
  if (!sample_strips(image, sample)) return kLowestQuality;
  const double scale = double(image->Ysize) / sample->Ysize;
  int low = kLowestQuality, high = kHighestQuality, best = kLowestQuality;
  EncodedBuffer trial;
  while (low <= high) {
    const int quality = (low + high) / 2;
    if (!encode(sample, quality, trial)) return kLowestQuality;
    if (trial.length * scale <= limit * kPredictionMargin) {
      best = quality;
      low = quality + 1;
    } else {
      high = quality - 1;
    }
  }
  return best;
}

}  // namespace

JpegChoice best_fitting_jpeg(const Image& opaque, std::size_t limit) {
  JpegChoice choice;
  int quality = predicted_quality(opaque, limit);
  EncodedBuffer trial;
  bool came_down = false;
  // Down from the prediction until a full file fits.
  for (;; --quality, came_down = true) {
    if (!encode(opaque, quality, trial)) {
      choice.status = KOBARO_FIT_BROKEN;
      return choice;
    }
    if (trial.length <= limit) break;
    if (quality == kLowestQuality) {
      choice.status = KOBARO_FIT_CANNOT_FIT;
      choice.smallest_length = trial.length;
      return choice;
    }
  }
  choice.buffer = std::move(trial);
  choice.quality = quality;
  // Up until the next quality would not fit: the prediction errs on the small side.
  while (!came_down && choice.quality < kHighestQuality) {
    if (!encode(opaque, choice.quality + 1, trial) || trial.length > limit) break;
    choice.buffer = std::move(trial);
    ++choice.quality;
  }
  return choice;
}

}  // namespace kobaro::fitter
