#pragma once

#include "picture_fitter/fitter_abi.h"
#include "picture_fitter/vips_image.h"

namespace kobaro::fitter {

// Finds the encoding of the fitted picture that loses least and stays within the byte limit:
// lossless PNG, else a palette PNG that measures as the same picture, else the highest JPEG
// quality that fits, on the background colour where the picture is transparent. Fills the result's bytes, encoding and quality; answers a KobaroFitStatus.
int encode_within_limit(const Image& fitted, const KobaroFitRequest& request,
                        KobaroFitResult& result);

}  // namespace kobaro::fitter
