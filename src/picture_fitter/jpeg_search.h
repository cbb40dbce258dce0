#pragma once

#include <cstddef>
#include <stop_token>

#include "picture_fitter/fitter_abi.h"
#include "picture_fitter/vips_image.h"

namespace kobaro::fitter {

struct JpegChoice {
  int status = KOBARO_FIT_OK;
  EncodedBuffer buffer;
  int quality = 0;
  std::size_t smallest_length = 0;  // with KOBARO_FIT_CANNOT_FIT: the size at the lowest quality
};

// The highest JPEG quality from 60 to 95 whose file of `opaque` fits in `limit` bytes. Once `stop`
// is requested the search gives up at once, the encoding under way included, and its choice
// means nothing.
JpegChoice best_fitting_jpeg(const Image& opaque, std::size_t limit, std::stop_token stop);

}  // namespace kobaro::fitter
