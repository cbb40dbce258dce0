#pragma once

#include <cstddef>
#include <thread>

#include "picture_fitter/fitter_abi.h"
#include "picture_fitter/vips_image.h"

namespace kobaro::fitter {

// The search's first attempt, the fast lossless PNG, as it ended: its file when the file came
// within reach of the limit, or that it went past that reach; neither when it failed.
struct QuickPng {
  EncodedBuffer file;
  bool made = false;
  bool past_reach = false;
};

// The fast lossless PNG made on a thread of its own from a fitted picture whose rows are still
// arriving, so that it runs while the geometry works; the same file the attempt on the finished
// picture makes, since it is made of the same rows.
class LosslessBeside {
 public:
  explicit LosslessBeside(std::size_t limit) : limit_(limit) {}
  LosslessBeside(const LosslessBeside&) = delete;
  LosslessBeside& operator=(const LosslessBeside&) = delete;
  ~LosslessBeside() { take(); }

  // Starts on `arriving` (an attempt on an earlier picture is dropped); where no thread can
  // start, the search makes the attempt itself.
  void start(VipsImage* arriving);
  // Waits for the attempt; not made when none was started or it failed.
  QuickPng take();

 private:
  std::size_t limit_;
  std::jthread thread_;
  QuickPng quick_;
};

// Finds the encoding of the fitted picture that loses least and stays within the byte limit:
// lossless PNG, else a palette PNG that measures as the same picture, else the highest JPEG
// quality that fits, on the background colour where the picture is transparent. Fills the
// result's bytes, encoding and quality; answers a KobaroFitStatus. `beside` holds the fast
// lossless attempt where one was started on the fitted picture's rows.
int encode_within_limit(const Image& fitted, const KobaroFitRequest& request,
                        KobaroFitResult& result, LosslessBeside* beside = nullptr);

}  // namespace kobaro::fitter
