#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "picture_fitter/vips_image.h"

namespace kobaro::fitter {

// A picture's rows in memory while they are still being written, each band of rows by a writer of
// its own from its top down, and an image of them whose computation waits for the rows each
// region needs: what lets one stage of the fitter start on a picture the stage before it is still
// making. Once any writer fails, every reader fails instead of waiting.
class ArrivingRows {
 public:
  // `pixels` holds `height` rows of `row_bytes`, and must outlive every image of these rows.
  ArrivingRows(std::uint8_t* pixels, int height, std::size_t row_bytes);
  ArrivingRows(const ArrivingRows&) = delete;
  ArrivingRows& operator=(const ArrivingRows&) = delete;

  // Bands of whole units of rows, at most `count` of them; one band until this is called.
  void divide(int unit_rows, unsigned count);
  std::size_t band_count() const { return bands_.size(); }
  int band_top(std::size_t band) const { return bands_[band].top; }
  int band_bottom(std::size_t band) const { return bands_[band].bottom; }

  std::uint8_t* row(int y) const { return pixels_ + std::size_t(y) * row_bytes_; }

  // The band's first `rows` rows are written.
  void publish(std::size_t band, int rows);
  void fail();

  // Waits until rows [top, bottom) are written; false once a writer has failed.
  bool wait_for_rows(int top, int bottom);

  // An image of these rows with `like`'s header (size, bands, format and metadata): its
  // computation waits for each region's rows. `owner`, which keeps these rows and what writes
  // them, is held until the image goes.
  bool image(VipsImage* like, std::shared_ptr<void> owner, Image& out);

 private:
  struct Band {
    int top = 0;
    int bottom = 0;
    std::atomic<int> written{0};  // rows of the band written so far, or kFailed
  };
  static constexpr int kFailed = -1;

  std::uint8_t* pixels_;
  int height_;
  std::size_t row_bytes_;
  std::vector<Band> bands_;
};

}  // namespace kobaro::fitter
