#pragma once

#include "picture_fitter/vips_image.h"

namespace kobaro::fitter {

// The file vips_jpegsave writes for `image` at `quality` with full-resolution colour (4:4:4),
// optimised Huffman tables and no metadata, byte for byte, with the work shared out over the
// processors: strips of the picture are encoded and their blocks counted side by side, and
// only the final Huffman coding runs on one thread. False when that could not be done (then
// libvips' own encoder is the way).
bool jpeg_444_in_strips(const Image& image, int quality, EncodedBuffer& out);

}  // namespace kobaro::fitter
