#include "picture_fitter/fitted_picture.h"

#include <algorithm>
#include <cstdint>

#include "picture_fitter/jpeg_decoding_in_bands.h"

namespace kobaro::fitter {

namespace {

// A truncated file must be refused, not completed with grey rows.
constexpr const char* kStrictLoading = "fail_on=truncated";
// The thumbnail operation shrinks while decoding only by a factor of two or more, so a picture
// scaled by more than a half is always decoded at full size; the margin keeps clear of rounding
// at exactly a half.
constexpr double kNoShrinkOnLoad = 0.51;
// Decoding in bands holds the whole decoded picture at once, where the loader streams it: a
// photograph of up to 25 megapixels (75 MB) is taken, larger ones keep the loader's lower peak.
constexpr double kMostPixelsDecodedInBands = 25'000'000;

bool swaps_sides(VipsImage* header) {
  int orientation = 1;
  if (vips_image_get_typeof(header, VIPS_META_ORIENTATION) != 0) {
    vips_image_get_int(header, VIPS_META_ORIENTATION, &orientation);
  }
  return orientation >= 5 && orientation <= 8;
}

// Whatever the loader produced (CMYK already converted, 16-bit, grey, extra bands) becomes
// 8-bit sRGB with at most an alpha band.
bool to_srgb_8bit(Image& image) {
  Image next;
  if (vips_colourspace(image.get(), next.out(), VIPS_INTERPRETATION_sRGB, nullptr) != 0)
    return false;
  image = std::move(next);
  if (image->BandFmt != VIPS_FORMAT_UCHAR) {
    if (vips_cast_uchar(image.get(), next.out(), nullptr) != 0) return false;
    image = std::move(next);
  }
  if (image->Bands > 4) {
    if (vips_extract_band(image.get(), next.out(), 0, "n", 4, nullptr) != 0) return false;
    image = std::move(next);
  }
  return true;
}

VipsSize thumbnail_size(const KobaroFitRequest& request) {
  return request.mode == KOBARO_FIT_INSIDE ? VIPS_SIZE_DOWN : VIPS_SIZE_BOTH;
}

VipsInteresting thumbnail_crop(const KobaroFitRequest& request) {
  return request.mode == KOBARO_FIT_COVER ? VIPS_INTERESTING_CENTRE : VIPS_INTERESTING_NONE;
}

bool place_centred(Image& image, const KobaroFitRequest& request) {
  if (request.mode == KOBARO_FIT_INSIDE) return true;
  if (image->Xsize == request.width && image->Ysize == request.height) return true;
  double colour[4] = {double(request.background[0]), double(request.background[1]),
                      double(request.background[2]), 255.0};
  VipsArrayDouble* background = vips_array_double_new(colour, image->Bands);
  Image placed;
  const int failed = vips_gravity(image.get(), placed.out(), VIPS_COMPASS_DIRECTION_CENTRE,
                                  request.width, request.height, "extend", VIPS_EXTEND_BACKGROUND,
                                  "background", background, nullptr);
  vips_area_unref(VIPS_AREA(background));
  if (failed != 0) return false;
  image = std::move(placed);
  return true;
}

// Covering by enlarging: the thumbnail operation would enlarge the whole picture before it
// crops, so a thin strip (8000x1 covering 2500x1686 is 23 gigapixels) would take minutes and
// gigabytes. There is no shrink-on-load to lose when enlarging, so the centre of the target's
// shape is cut from the upright picture first and only that is enlarged.
bool enlarge_centre(const KobaroFitRequest& request, double upright_width, double upright_height,
                    Image& enlarged) {
  Image source(vips_image_new_from_buffer(request.bytes, request.length, kStrictLoading, nullptr));
  if (!source) return false;
  Image upright;
  if (vips_autorot(source.get(), upright.out(), nullptr) != 0) return false;
  const double shape = double(request.width) / double(request.height);
  const int width = std::max(1, int(std::min(upright_width, upright_height * shape) + 0.5));
  const int height = std::max(1, int(std::min(upright_height, upright_width / shape) + 0.5));
  Image centre;
  if (vips_extract_area(upright.get(), centre.out(), (upright->Xsize - width) / 2,
                        (upright->Ysize - height) / 2, width, height, nullptr) != 0) {
    return false;
  }
  return vips_thumbnail_image(centre.get(), enlarged.out(), request.width, "height", request.height,
                              "size", VIPS_SIZE_BOTH, "crop", VIPS_INTERESTING_CENTRE,
                              nullptr) == 0;
}

// Brings what a resampling gave to 8-bit sRGB at exactly the requested size, and decodes it into
// memory: a damaged file fails here rather than in every encoder.
bool finish_in_memory(Image& image, const KobaroFitRequest& request) {
  if (!to_srgb_8bit(image) || !place_centred(image, request)) return false;
  VipsImage* in_memory = vips_image_copy_memory(image.get());
  if (in_memory == nullptr) return false;
  image = Image(in_memory);
  return true;
}

// The thumbnail operation shrinks while decoding where the format allows it, turns the picture
// upright, converts through its colour profile to sRGB and resamples with Lanczos.
bool thumbnail(VipsImage* source, const KobaroFitRequest& request, Image& image) {
  return vips_thumbnail_image(source, image.out(), request.width, "height", request.height,
                              "size", thumbnail_size(request), "crop", thumbnail_crop(request),
                              nullptr) == 0 &&
         finish_in_memory(image, request);
}

bool thumbnail_from_file(const KobaroFitRequest& request, Image& image) {
  return vips_thumbnail_buffer(const_cast<std::uint8_t*>(request.bytes), request.length,
                               image.out(), request.width, "height", request.height, "size",
                               thumbnail_size(request), "crop", thumbnail_crop(request),
                               "option_string", kStrictLoading, nullptr) == 0 &&
         finish_in_memory(image, request);
}

// Decoded in bands side by side and resampled as its rows arrive: the same pixels, so the same
// picture. False leaves the picture to the loader.
bool thumbnail_decoded_in_bands(const KobaroFitRequest& request, VipsImage* header, Image& image) {
  Image decoding;
  return decode_jpeg_in_bands(request.bytes, request.length, header, decoding) &&
         thumbnail(decoding.get(), request, image);
}

}  // namespace

bool decodes_in_bands(const KobaroFitRequest& request, double upright_width, double upright_height) {
  const double across = request.width / upright_width;
  const double down = request.height / upright_height;
  const double scale = request.mode == KOBARO_FIT_COVER ? std::max(across, down) : std::min(across, down);
  return scale > kNoShrinkOnLoad && upright_width * upright_height <= kMostPixelsDecodedInBands;
}

int fit_picture_geometry(const KobaroFitRequest& request, KobaroFitResult& result, Image& fitted) {
  if (vips_foreign_find_load_buffer(request.bytes, request.length) == nullptr) {
    return KOBARO_FIT_UNREADABLE;
  }
  // Sequential access reads the header only: the pixel count is judged before any pixel is
  // decoded, since a small file can announce a huge picture.
  Image header(vips_image_new_from_buffer(request.bytes, request.length, kStrictLoading, "access",
                                          VIPS_ACCESS_SEQUENTIAL, nullptr));
  if (!header) return KOBARO_FIT_BROKEN;
  result.source_width = header->Xsize;
  result.source_height = header->Ysize;
  if (std::uint64_t(header->Xsize) * std::uint64_t(header->Ysize) > request.pixel_limit) {
    return KOBARO_FIT_TOO_MANY_PIXELS;
  }

  const bool swapped = swaps_sides(header.get());
  const double upright_width = swapped ? header->Ysize : header->Xsize;
  const double upright_height = swapped ? header->Xsize : header->Ysize;
  const double across = request.width / upright_width;
  const double down = request.height / upright_height;
  const bool cover = request.mode == KOBARO_FIT_COVER;
  result.upscaled = request.mode != KOBARO_FIT_INSIDE &&
                    (cover ? std::max(across, down) : std::min(across, down)) > 1.0;

  Image image;
  if (cover && result.upscaled) {
    if (!enlarge_centre(request, upright_width, upright_height, image) ||
        !finish_in_memory(image, request)) {
      return KOBARO_FIT_BROKEN;
    }
  } else if (!(decodes_in_bands(request, upright_width, upright_height) &&
                 thumbnail_decoded_in_bands(request, header.get(), image))) {
    // Whatever stopped the bands, the loader reads the picture and decides as it always has.
    vips_error_clear();
    if (!thumbnail_from_file(request, image)) return KOBARO_FIT_BROKEN;
  }
  fitted = std::move(image);
  result.width = fitted->Xsize;
  result.height = fitted->Ysize;
  return KOBARO_FIT_OK;
}

}  // namespace kobaro::fitter
