#pragma once

#include <functional>

#include "picture_fitter/fitter_abi.h"
#include "picture_fitter/vips_image.h"

namespace kobaro::fitter {

// Whether a JPEG of this upright size is decoded in bands side by side for the request (when it
// is not enlarged to cover): the thumbnail operation reads it at full size anyway, shrinking while
// decoding only by a factor of two or more, and it is small enough to be held whole.
bool decodes_in_bands(const KobaroFitRequest& request, double upright_width, double upright_height);

// Told of an image of the fitted picture's rows as they are computed, before the whole picture
// is: what an encoder can start on. Should the computation fail, reading the image fails; should
// the geometry then try another way, it tells of that way's image too.
using RowsArriving = std::function<void(VipsImage* arriving)>;

// Decodes the request's bytes (first frame only), turns the picture upright, brings it to 8-bit
// sRGB and to exactly the requested size, and keeps the pixels in memory for the encoders.
// Answers a KobaroFitStatus; fills the source size and the upscaled flag of the result.
int fit_picture_geometry(const KobaroFitRequest& request, KobaroFitResult& result, Image& fitted,
                         const RowsArriving& arriving = {});

}  // namespace kobaro::fitter
