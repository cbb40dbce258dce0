#pragma once

#include "picture_fitter/fitter_abi.h"
#include "picture_fitter/vips_image.h"

namespace kobaro::fitter {

// Decodes the request's bytes (first frame only), turns the picture upright, brings it to 8-bit
// sRGB and to exactly the requested size, and keeps the pixels in memory for the encoders.
// Answers a KobaroFitStatus; fills the source size and the upscaled flag of the result.
int fit_picture_geometry(const KobaroFitRequest& request, KobaroFitResult& result, Image& fitted);

}  // namespace kobaro::fitter
