#include "picture_fitter/jpeg_search.h"

#include <algorithm>
#include <map>
#include <functional>
#include <vector>

#include "picture_fitter/jpeg_in_strips.h"
#include "picture_fitter/processors.h"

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
// Corrected by a full file's size, a prediction is within about 1% of the next quality's size;
// only one further past the limit than this is taken as not fitting without a full encoding.
constexpr double kCorrectedPredictionSlack = 1.02;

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

// A whole picture's file: with full-resolution colour, shared out over the processors where
// that can be done (the same bytes either way).
bool encode_whole(const Image& image, int quality, EncodedBuffer& out) {
  return (quality >= kFullColourFrom && jpeg_444_in_strips(image, quality, out)) ||
         encode(image, quality, out);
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

// How many levels of the search's halving are encoded at once: 2^levels - 1 encodings, one
// processor each, with one processor left to the lossless attempt that runs beside the search.
// Three levels (seven encodings, two rounds for the whole halving instead of three) took P6's
// photograph from 95 to 82 ms on fifteen processors once the lossless attempt had moved to the
// geometry's time; more would encode qualities the halving never asks for.
int levels_at_once() {
  constexpr int kMostLevels = 3;
  int levels = 1;
  while (levels < kMostLevels && (2u << levels) <= usable_processors()) ++levels;
  return levels;
}

// The qualities a halving of [low, high] may ask for in its next `levels` steps.
void next_middles(int low, int high, int levels, std::vector<int>& qualities) {
  if (levels == 0 || low > high) return;
  const int middle = (low + high) / 2;
  qualities.push_back(middle);
  next_middles(low, middle - 1, levels - 1, qualities);
  next_middles(middle + 1, high, levels - 1, qualities);
}

// Predicts a whole file's size from its sample's, each quality encoded once.
class SizePrediction {
 public:
  explicit SizePrediction(const Image& image) {
    if (!sample_strips(image, sample_)) return;
    scale_ = double(image->Ysize) / sample_->Ysize;
  }

  // 0 when the sample cannot be made or encoded: then nothing is predicted.
  double length(int quality) {
    if (scale_ == 0) return 0;
    auto known = lengths_.find(quality);
    if (known == lengths_.end()) known = lengths_.emplace(quality, encoded_length(quality)).first;
    return known->second;
  }

  // The highest quality predicted to fit `budget`; the lowest when none is. The halving asks for
  // one quality after the other, but which ones it may ask next is known: those are encoded
  // side by side first, so that it finds each one it asks ready, and chooses as it would alone.
  int highest_fitting(double budget) {
    const int levels = levels_at_once();
    int low = kLowestQuality, high = kHighestQuality, best = kLowestQuality;
    while (low <= high) {
      const int quality = (low + high) / 2;
      if (levels > 1 && !lengths_.contains(quality)) encode_ahead(low, high, levels);
      const double predicted = length(quality);
      if (predicted == 0) return kLowestQuality;
      if (predicted <= budget) {
        best = quality;
        low = quality + 1;
      } else {
        high = quality - 1;
      }
    }
    return best;
  }

 private:
  double encoded_length(int quality) const {
    EncodedBuffer trial;
    return encode(sample_, quality, trial) ? trial.length * scale_ : 0;
  }

  void encode_ahead(int low, int high, int levels) {
    if (scale_ == 0) return;
    std::vector<int> qualities;
    next_middles(low, high, levels, qualities);
    std::erase_if(qualities, [this](int quality) { return lengths_.contains(quality); });
    std::vector<double> lengths(qualities.size());
    std::vector<std::function<void()>> encodings;
    for (std::size_t i = 0; i < qualities.size(); ++i) {
      encodings.emplace_back([this, &lengths, &qualities, i] { lengths[i] = encoded_length(qualities[i]); });
    }
    run_side_by_side(encodings);
    for (std::size_t i = 0; i < qualities.size(); ++i) lengths_.emplace(qualities[i], lengths[i]);
  }

  Image sample_;
  double scale_ = 0;
  std::map<int, double> lengths_;
};

}  // namespace

JpegChoice best_fitting_jpeg(const Image& opaque, std::size_t limit, std::stop_token stop) {
  JpegChoice choice;
  // The search reads the picture through an image of its own, so that stopping it ends only its
  // own encodings: libvips fails every computation that asks a killed image for pixels.
  Image own;
  if (vips_copy(opaque.get(), own.out(), nullptr) != 0) {
    choice.status = KOBARO_FIT_BROKEN;
    return choice;
  }
  const std::stop_callback kill(stop, [&own] { vips_image_set_kill(own.get(), TRUE); });
  SizePrediction prediction(own);
  int quality = prediction.highest_fitting(limit * kPredictionMargin);
  EncodedBuffer trial;
  bool came_down = false;
  // Down from the prediction until a full file fits.
  for (;; --quality, came_down = true) {
    if (stop.stop_requested() || !encode_whole(own, quality, trial)) {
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
  // Up until the next quality would not fit: the prediction errs on the small side. The full
  // file's size over its prediction corrects the next one, and a next quality corrected past the
  // limit is not encoded in full (a full encoding costs about nine of the sample's).
  while (!came_down && choice.quality < kHighestQuality) {
    const double predicted = prediction.length(choice.quality);
    const double next = prediction.length(choice.quality + 1);
    if (predicted > 0 && next > 0 &&
        next * (choice.buffer.length / predicted) > limit * kCorrectedPredictionSlack) {
      break;
    }
    if (stop.stop_requested() || !encode_whole(own, choice.quality + 1, trial) ||
        trial.length > limit) {
      break;
    }
    choice.buffer = std::move(trial);
    ++choice.quality;
  }
  return choice;
}

}  // namespace kobaro::fitter
