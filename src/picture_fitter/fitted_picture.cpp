#include "picture_fitter/fitted_picture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "picture_fitter/arriving_rows.h"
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

// The fitted picture's memory, and its rows as they are written into it.
struct RowsInMemory {
  Image memory;
  ArrivingRows rows;

  explicit RowsInMemory(VipsImage* image)
      : memory(image),
        rows(VIPS_IMAGE_ADDR(image, 0, 0), image->Ysize, VIPS_IMAGE_SIZEOF_LINE(image)) {
    g_object_ref(image);
  }
};

// Called in order, top to bottom, for each run of computed rows.
int write_rows(VipsRegion* region, VipsRect* area, void* target_pointer) {
  auto& target = *static_cast<RowsInMemory*>(target_pointer);
  const std::size_t row_bytes = VIPS_IMAGE_SIZEOF_LINE(target.memory.get());
  for (int y = area->top; y < area->top + area->height; ++y) {
    std::memcpy(target.rows.row(y), VIPS_REGION_ADDR(region, 0, y), row_bytes);
  }
  target.rows.publish(0, area->top + area->height);
  return 0;
}

// Brings what a resampling gave to 8-bit sRGB at exactly the requested size, and computes it into
// memory, telling `arriving` of its rows as they come: a damaged file fails here rather than in
// every encoder.
bool finish_in_memory(Image& image, const KobaroFitRequest& request, const RowsArriving& arriving) {
  if (!to_srgb_8bit(image) || !place_centred(image, request)) return false;
  Image memory(vips_image_new_memory());
  if (vips_image_pipelinev(memory.get(), VIPS_DEMAND_STYLE_THINSTRIP, image.get(), nullptr) != 0 ||
      vips_image_write_prepare(memory.get()) != 0) {
    return false;
  }
  auto target = std::make_shared<RowsInMemory>(memory.get());
  Image readable;
  if (arriving && target->rows.image(image.get(), target, readable)) arriving(readable.get());
  if (vips_sink_disc(image.get(), write_rows, target.get()) != 0) {
    target->rows.fail();
    return false;
  }
  image = std::move(memory);
  return true;
}

// The thumbnail operation shrinks while decoding where the format allows it, turns the picture
// upright, converts through its colour profile to sRGB and resamples with Lanczos. To cover, it
// resamples by the factor of the side that binds and cuts the centre out, but only after holding
// the whole resampled picture in memory. Asked for that side's size with the other side left free,
// it resamples by the same factor and stays lazy, so that the rows of a picture being decoded go
// on as they arrive; the centre is then cut as it cuts it.
bool thumbnail(VipsImage* source, const KobaroFitRequest& request, bool width_binds,
               const RowsArriving& arriving, Image& image) {
  if (request.mode != KOBARO_FIT_COVER) {
    return vips_thumbnail_image(source, image.out(), request.width, "height", request.height,
                                "size", thumbnail_size(request), nullptr) == 0 &&
           finish_in_memory(image, request, arriving);
  }
  constexpr int kFree = VIPS_MAX_COORD;
  Image covering;
  if (vips_thumbnail_image(source, covering.out(), width_binds ? request.width : kFree, "height",
                           width_binds ? kFree : request.height, "size", VIPS_SIZE_BOTH,
                           nullptr) != 0 ||
      covering->Xsize < request.width || covering->Ysize < request.height) {
    return false;
  }
  return vips_extract_area(covering.get(), image.out(), (covering->Xsize - request.width) / 2,
                           (covering->Ysize - request.height) / 2, request.width, request.height,
                           nullptr) == 0 &&
         finish_in_memory(image, request, arriving);
}

bool thumbnail_from_file(const KobaroFitRequest& request, const RowsArriving& arriving,
                         Image& image) {
  return vips_thumbnail_buffer(const_cast<std::uint8_t*>(request.bytes), request.length,
                               image.out(), request.width, "height", request.height, "size",
                               thumbnail_size(request), "crop", thumbnail_crop(request),
                               "option_string", kStrictLoading, nullptr) == 0 &&
         finish_in_memory(image, request, arriving);
}

// Decoded in bands side by side and resampled as its rows arrive: the same pixels, so the same
// picture. False leaves the picture to the loader.
bool thumbnail_decoded_in_bands(const KobaroFitRequest& request, VipsImage* header,
                                bool width_binds, const RowsArriving& arriving, Image& image) {
  Image decoding;
  return decode_jpeg_in_bands(request.bytes, request.length, header, decoding) &&
         thumbnail(decoding.get(), request, width_binds, arriving, image);
}

}  // namespace

bool decodes_in_bands(const KobaroFitRequest& request, double upright_width,
                      double upright_height) {
  const double across = request.width / upright_width;
  const double down = request.height / upright_height;
  const double scale =
      request.mode == KOBARO_FIT_COVER ? std::max(across, down) : std::min(across, down);
  return scale > kNoShrinkOnLoad && upright_width * upright_height <= kMostPixelsDecodedInBands;
}

int fit_picture_geometry(const KobaroFitRequest& request, KobaroFitResult& result, Image& fitted,
                         const RowsArriving& arriving) {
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
        !finish_in_memory(image, request, arriving)) {
      return KOBARO_FIT_BROKEN;
    }
  } else if (!(decodes_in_bands(request, upright_width, upright_height) &&
               thumbnail_decoded_in_bands(request, header.get(), across >= down, arriving,
                                          image))) {
    // Whatever stopped the bands, the loader reads the picture and decides as it always has.
    vips_error_clear();
    if (!thumbnail_from_file(request, arriving, image)) return KOBARO_FIT_BROKEN;
  }
  fitted = std::move(image);
  result.width = fitted->Xsize;
  result.height = fitted->Ysize;
  return KOBARO_FIT_OK;
}

}  // namespace kobaro::fitter
