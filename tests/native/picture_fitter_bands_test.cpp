// A JPEG decoded in bands side by side must be the very picture libvips' loader decodes, and the
// fit must not tell which way it was read: every kind of baseline JPEG a camera, a phone or an
// editor writes, against the loader's pixels; what the bands leave to the loader; damaged files,
// which fail the bands' image and are then judged by the loader as before; and whole fits on
// every processor against the same fits held to one, where the loader reads every picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "picture_fitter/fitted_picture.h"
#include "picture_fitter/jpeg_decoding_in_bands.h"
#include "picture_fitter/processors.h"
#include "support/drawn_pictures.h"
#include "support/fitter_suite.h"
#include "support/on_processors.h"

namespace kobaro::fitter {
namespace {

using Bytes = std::vector<std::uint8_t>;
using kobaro::testing::on_processors;

class FitterBands : public kobaro::testing::FitterSuite {
 protected:
  void SetUp() override {
    if (usable_processors() < 2) GTEST_SKIP() << "one processor: the bands are never used";
  }

  // A photograph-like JPEG drawn by ImageMagick (a seeded fractal, so the same every run).
  static Bytes drawn(int width, int height, const std::string& options) {
    return FitterSuite::drawn("drawn.jpg", "-size " + std::to_string(width) + "x" +
                                               std::to_string(height) + " -seed 7 plasma:fractal " +
                                               options);
  }
};

// libvips' own reading of the file: its header, as the fitter reads it before any pixel.
Image header_of(const Bytes& jpeg) {
  return Image(vips_image_new_from_buffer(jpeg.data(), jpeg.size(), "fail_on=truncated", "access",
                                          VIPS_ACCESS_SEQUENTIAL, nullptr));
}

std::string pixels_of(const Image& image) { return kobaro::testing::pixels_of(image.get()); }

TEST_F(FitterBands, BandsGiveTheLoadersPixels) {
  struct Case {
    const char* name;
    int width, height;
    const char* options;
  };
  // Every chroma layout (each decoder starts inside the picture's chroma rows), sides that are
  // not whole blocks, restart markers, and a picture of fewer block rows than there are bands.
  const Case cases[] = {
      {"4:2:0, sides not whole blocks", 1603, 1211, "-sampling-factor 2x2 -quality 90"},
      {"4:2:2", 1500, 1001, "-sampling-factor 2x1 -quality 80"},
      {"4:4:4", 999, 777, "-sampling-factor 1x1 -quality 95"},
      {"4:4:0", 1111, 1333, "-sampling-factor 1x2 -quality 85"},
      {"grey", 1000, 703, "-colorspace Gray -quality 85"},
      {"restart markers", 1300, 877, "-sampling-factor 2x2 -define jpeg:restart-interval=3"},
      {"three block rows", 640, 40, "-sampling-factor 2x2 -quality 90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes jpeg = drawn(c.width, c.height, c.options);
    const Image header = header_of(jpeg);
    ASSERT_TRUE(header);
    Image decoding;
    ASSERT_TRUE(decode_jpeg_in_bands(jpeg.data(), jpeg.size(), header.get(), decoding));
    const std::string loaded = pixels_of(header_of(jpeg));
    ASSERT_EQ(loaded.size(), std::size_t(c.width) * c.height * header->Bands);
    EXPECT_TRUE(pixels_of(decoding) == loaded);
  }
}

TEST_F(FitterBands, LeavesToTheLoaderWhatItDoesNotServe) {
  for (const char* options : {"-interlace JPEG", "-colorspace CMYK"}) {
    SCOPED_TRACE(options);
    const Bytes jpeg = drawn(800, 600, options);
    Image decoding;
    EXPECT_FALSE(decode_jpeg_in_bands(jpeg.data(), jpeg.size(), header_of(jpeg).get(), decoding));
    EXPECT_FALSE(decoding);
  }
  const Bytes jpeg = drawn(800, 600, "-quality 90");
  on_processors(1, [&] {
    Image decoding;
    EXPECT_FALSE(decode_jpeg_in_bands(jpeg.data(), jpeg.size(), header_of(jpeg).get(), decoding));
  });
}

// The first half of a JPEG, and the same JPEG with an end marker in the middle of its data, which
// the JPEG library warns of and fills in.
Bytes cut_short(const Bytes& jpeg) { return Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2); }

Bytes ended_early(Bytes jpeg) {
  jpeg[jpeg.size() / 2] = 0xFF;
  jpeg[jpeg.size() / 2 + 1] = 0xD9;
  return jpeg;
}

// What the fitter does with a cut or damaged file must stay libvips' decision: the bands never
// complete such a picture, they fail it (and every reader waiting for its rows), and the process
// goes on.
TEST_F(FitterBands, DamagedDataFailsTheBandsImage) {
  const Bytes whole = drawn(1603, 1211, "-sampling-factor 2x2 -quality 90");
  for (const Bytes& jpeg : {cut_short(whole), ended_early(whole)}) {
    Image decoding;
    ASSERT_TRUE(decode_jpeg_in_bands(jpeg.data(), jpeg.size(), header_of(jpeg).get(), decoding));
    EXPECT_TRUE(pixels_of(decoding).empty());
  }
}

TEST_F(FitterBands, FitsTheSamePictureAsTheLoaderReadsOnOneProcessor) {
  const Bytes photo = drawn(3001, 2001, "-sampling-factor 2x2 -quality 92");
  const Bytes cut = cut_short(photo), damaged = ended_early(photo);
  const Bytes turned = kobaro::testing::with_orientation(photo, 6);
  struct Case {
    const char* name;
    const Bytes& jpeg;
    int mode;
    int width, height;
    bool in_bands;
    int status;
  };
  const Case cases[] = {
      {"a photo covering the menu", photo, KOBARO_FIT_COVER, 2500, 1686, true, KOBARO_FIT_OK},
      {"a photo contained", photo, KOBARO_FIT_CONTAIN, 2500, 1686, true, KOBARO_FIT_OK},
      {"a photo turned by its EXIF tag", turned, KOBARO_FIT_COVER, 2500, 1686, true, KOBARO_FIT_OK},
      {"a photo shrunk for a thumbnail, read at full size", photo, KOBARO_FIT_INSIDE, 1600, 1200,
       true, KOBARO_FIT_OK},
      {"a thumbnail the loader shrinks while decoding", photo, KOBARO_FIT_INSIDE, 640, 480, false,
       KOBARO_FIT_OK},
      {"a photo cut short", cut, KOBARO_FIT_COVER, 2500, 1686, true, KOBARO_FIT_BROKEN},
      {"a photo whose data ends early, which the loader takes", damaged, KOBARO_FIT_COVER, 2500,
       1686, true, KOBARO_FIT_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KobaroFitRequest request{};
    request.bytes = c.jpeg.data();
    request.length = c.jpeg.size();
    request.width = c.width;
    request.height = c.height;
    request.mode = c.mode;
    request.background[0] = 250;
    request.background[1] = 240;
    request.background[2] = 10;
    request.pixel_limit = 100'000'000;
    const bool upright = &c.jpeg != &turned;
    EXPECT_EQ(decodes_in_bands(request, upright ? 3001 : 2001, upright ? 2001 : 3001), c.in_bands);
    KobaroFitResult everywhere{}, alone{};
    Image fitted_everywhere, fitted_alone;
    const int status = fit_picture_geometry(request, everywhere, fitted_everywhere);
    int status_alone = -1;
    on_processors(1, [&] { status_alone = fit_picture_geometry(request, alone, fitted_alone); });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(status_alone, c.status);
    if (c.status != KOBARO_FIT_OK) continue;
    EXPECT_EQ(everywhere.width, alone.width);
    EXPECT_EQ(everywhere.height, alone.height);
    EXPECT_TRUE(pixels_of(fitted_everywhere) == pixels_of(fitted_alone));
  }
}

}  // namespace
}  // namespace kobaro::fitter
