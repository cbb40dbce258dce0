// The fitter's JPEG work spread over the processors must give the very file the one-thread way
// gives: the strip encoder against libvips' own optimising encoder, and the whole quality search
// with every processor against the same search held to one.
#include <gtest/gtest.h>

#include <cstring>
#include <stop_token>
#include <string>

#include "picture_fitter/jpeg_in_strips.h"
#include "picture_fitter/jpeg_search.h"
#include "picture_fitter/processors.h"
#include "support/on_processors.h"

namespace kobaro::fitter {
namespace {

using kobaro::testing::on_processors;

class FitterJpeg : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("picture_fitter_jpeg_test"), 0); }
};

// A photograph-like picture: noise over a gradient that runs down the picture, so that the DC of
// the blocks either side of every strip's edge differs, and colours that differ per channel.
Image drawn(int width, int height, double noise) {
  Image x_y, gradient, grain, sum, picture;
  EXPECT_EQ(vips_xyz(x_y.out(), width, height, nullptr), 0);
  double scale[2] = {0.05, 255.0 / height}, zero[2] = {0, 0};
  Image scaled, channel[3];
  EXPECT_EQ(vips_linear(x_y.get(), scaled.out(), scale, zero, 2, nullptr), 0);
  EXPECT_EQ(vips_bandjoin2(scaled.get(), scaled.get(), gradient.out(), nullptr), 0);
  Image three;
  EXPECT_EQ(vips_extract_band(gradient.get(), three.out(), 0, "n", 3, nullptr), 0);
  EXPECT_EQ(vips_gaussnoise(grain.out(), width, height, "sigma", noise, "mean", 0.0, "seed", 7, nullptr), 0);
  EXPECT_EQ(vips_add(three.get(), grain.get(), sum.out(), nullptr), 0);
  EXPECT_EQ(vips_cast_uchar(sum.get(), picture.out(), nullptr), 0);
  Image in_memory(vips_image_copy_memory(picture.get()));
  EXPECT_TRUE(in_memory);
  EXPECT_EQ(in_memory->Bands, 3);
  return in_memory;
}

std::string bytes_of(const EncodedBuffer& buffer) {
  return {static_cast<const char*>(buffer.data), buffer.length};
}

std::string one_thread_jpeg(const Image& picture, int quality) {
  EncodedBuffer file;
  EXPECT_EQ(vips_jpegsave_buffer(picture.get(), &file.data, &file.length, "Q", quality,
                                 "optimize_coding", TRUE, "subsample_mode",
                                 VIPS_FOREIGN_SUBSAMPLE_OFF, "strip", TRUE, nullptr),
            0);
  return bytes_of(file);
}

TEST_F(FitterJpeg, StripsGiveLibvipsOwnFileByteForByte) {
  if (usable_processors() < 2) GTEST_SKIP() << "one processor: the strips are never used";
  struct Case {
    int width, height;
  };
  // The menu size (neither side a whole number of blocks), whole blocks, and pictures so short
  // that some strips are one block row or the last row is cut.
  const Case sizes[] = {{2500, 1686}, {2504, 1688}, {37, 17}, {640, 9}, {9, 640}};
  for (const Case& size : sizes) {
    const Image picture = drawn(size.width, size.height, 30);
    for (const int quality : {85, 92, 95}) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " q" +
                   std::to_string(quality));
      EncodedBuffer strips;
      ASSERT_TRUE(jpeg_444_in_strips(picture, quality, strips));
      EXPECT_TRUE(bytes_of(strips) == one_thread_jpeg(picture, quality))
          << "strips " << strips.length << " bytes";
    }
  }
}

TEST_F(FitterJpeg, StripsAreLeftToLibvipsWhereTheyCannotShareTheWork) {
  const Image single_row = drawn(640, 8, 30);
  EncodedBuffer file;
  EXPECT_FALSE(jpeg_444_in_strips(single_row, 92, file)) << "one block row is one strip";
  const Image menu = drawn(2500, 1686, 30);
  on_processors(1, [&] { EXPECT_FALSE(jpeg_444_in_strips(menu, 92, file)); });
}

TEST_F(FitterJpeg, SearchOnEveryProcessorChoosesAsOnOne) {
  struct Case {
    const char* name;
    double noise;
    std::size_t limit;
  };
  // A quality from the middle, one at the top of the range, one below full colour, one that
  // cannot fit at all.
  const Case cases[] = {{"photo", 30, 1'048'576},
                        {"smooth", 2, 1'048'576},
                        {"tight", 30, 400'000},
                        {"impossible", 90, 120'000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image source = drawn(2500, 1686, c.noise);
    JpegChoice everywhere = best_fitting_jpeg(source, c.limit, std::stop_token());
    JpegChoice alone;
    on_processors(1, [&] { alone = best_fitting_jpeg(source, c.limit, std::stop_token()); });
    EXPECT_EQ(everywhere.status, alone.status);
    EXPECT_EQ(everywhere.quality, alone.quality);
    EXPECT_EQ(everywhere.smallest_length, alone.smallest_length);
    EXPECT_TRUE(bytes_of(everywhere.buffer) == bytes_of(alone.buffer));
  }
}

}  // namespace
}  // namespace kobaro::fitter
