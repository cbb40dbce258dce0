#pragma once

#include <cstddef>
#include <cstdint>

#include "picture_fitter/vips_image.h"

namespace kobaro::fitter {

// libvips decodes a JPEG on one thread, and a photograph's resampling waits for its rows. Here
// bands of rows are decoded side by side, each by a decoder of its own that runs through the
// rows above its band without drawing them, into an image whose rows can be read as soon as
// their band has decoded them: the same pixels libvips' loader gives, sooner.
//
// Only a baseline 8-bit YCbCr or grey JPEG whose `header` (libvips' own reading of it) matches
// what the decoder finds is taken, and only when it is read at full size. Anything the JPEG
// library warns about or fails on makes the image's computation fail, so that the caller can
// leave the picture to libvips, which then judges it as it always has. Answers false when the
// picture is not taken; `bytes` must outlive `decoding`.
bool decode_jpeg_in_bands(const std::uint8_t* bytes, std::size_t length, VipsImage* header,
                          Image& decoding);

}  // namespace kobaro::fitter
