// The fitter's stages overlap through rows that arrive: a reader of such rows must wait for each
// region's rows and never see one before it is written, must fail rather than wait once a writer
// has failed, and the lossless attempt made on the fitted rows as they arrive must end in the very
// choice the attempt on the finished picture makes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "picture_fitter/arriving_rows.h"
#include "picture_fitter/encoding_search.h"
#include "picture_fitter/fitted_picture.h"
#include "support/fitter_suite.h"

namespace kobaro::fitter {
namespace {

using Bytes = std::vector<std::uint8_t>;

using kobaro::testing::pixels_of;

class FitterRows : public kobaro::testing::FitterSuite {};

// A grey picture of 64 rows in four bands of 16, and the header its image takes.
struct FourBands {
  static constexpr int kWidth = 32, kHeight = 64;
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kWidth * kHeight, 0);
  std::shared_ptr<ArrivingRows> rows =
      std::make_shared<ArrivingRows>(pixels.data(), kHeight, std::size_t(kWidth));
  Image like{vips_image_new_from_memory(pixels.data(), pixels.size(), kWidth, kHeight, 1,
                                        VIPS_FORMAT_UCHAR)};

  FourBands() { rows->divide(16, 4); }

  void write(std::size_t band) {
    for (int y = rows->band_top(band); y < rows->band_bottom(band); ++y) {
      for (int x = 0; x < kWidth; ++x) rows->row(y)[x] = std::uint8_t(y * 3 + x);
    }
    rows->publish(band, rows->band_bottom(band) - rows->band_top(band));
  }

  std::string expected() const {
    std::string all;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) all += char(std::uint8_t(y * 3 + x));
    }
    return all;
  }
};

TEST_F(FitterRows, ReadersWaitForEveryBandTheyNeed) {
  FourBands picture;
  Image image;
  ASSERT_TRUE(picture.rows->image(picture.like.get(), picture.rows, image));
  ASSERT_EQ(picture.rows->band_count(), 4u);
  std::atomic<bool> last_written{false};
  std::string read;
  bool read_after_last = false;
  std::thread reader([&] {
    read = pixels_of(image.get());
    read_after_last = last_written.load();
    vips_thread_shutdown();
  });
  // The bands come in out of order; the reader cannot have finished before the last one.
  for (const std::size_t band : {2u, 0u, 3u}) picture.write(band);
  last_written = true;
  picture.write(1);
  reader.join();
  EXPECT_TRUE(read_after_last);
  EXPECT_TRUE(read == picture.expected());
}

TEST_F(FitterRows, AFailedWriterFailsEveryReader) {
  FourBands picture;
  Image image;
  ASSERT_TRUE(picture.rows->image(picture.like.get(), picture.rows, image));
  std::string read = "not read";
  std::thread reader([&] {
    read = pixels_of(image.get());
    vips_thread_shutdown();
  });
  picture.write(0);
  picture.write(1);
  picture.rows->fail();
  picture.write(2);  // a writer that goes on after the failure changes nothing
  reader.join();
  EXPECT_EQ(read, "");
  EXPECT_FALSE(picture.rows->wait_for_rows(0, 16));
}

// What a whole fit to 1000x674 in `mode` gives (small, so that the hard compressions stay quick):
// its status, encoding, quality and bytes.
std::string fitted_with(const Bytes& picture, int mode, std::size_t limit, bool lossless_beside) {
  KobaroFitRequest request{};
  request.bytes = picture.data();
  request.length = picture.size();
  request.width = 1000;
  request.height = 674;
  request.mode = mode;
  request.background[0] = request.background[1] = request.background[2] = 255;
  request.pixel_limit = 100'000'000;
  request.byte_limit = limit;
  KobaroFitResult result{};
  LosslessBeside beside(limit);
  Image fitted;
  int status = fit_picture_geometry(request, result, fitted, [&](VipsImage* arriving) {
    if (lossless_beside) beside.start(arriving);
  });
  if (status == KOBARO_FIT_OK) {
    status = encode_within_limit(fitted, request, result, lossless_beside ? &beside : nullptr);
  }
  std::string answer = std::to_string(status) + " " + std::to_string(result.encoding) + " " +
                       std::to_string(result.quality) + " ";
  answer.append(reinterpret_cast<const char*>(result.bytes), result.length);
  g_free(result.bytes);
  return answer;
}

// The length of the picture's lossless PNG at a zlib level, as the search makes it.
std::size_t png_length(const Bytes& picture, int compression) {
  Image image(vips_image_new_from_buffer(picture.data(), picture.size(), "", nullptr));
  EncodedBuffer file;
  EXPECT_EQ(vips_pngsave_buffer(image.get(), &file.data, &file.length, "compression", compression,
                                "strip", TRUE, nullptr),
            0);
  return file.length;
}

TEST_F(FitterRows, TheLosslessAttemptBesideTheGeometryChoosesAsAfterIt) {
  const Bytes flat = drawn(
      "flat.png", "-size 1000x674 xc:white -fill \"#3060c0\" -draw \"rectangle 80,80 560,360\"");
  const Bytes noisy_flat = drawn("noisy.png", "-size 1000x674 xc:white +noise Uniform -colors 64");
  const Bytes photo = drawn("photo.jpg", "-size 1201x801 -seed 7 plasma:fractal -quality 92");
  const Bytes photo_png = drawn("photo.png", "-size 1201x801 -seed 7 plasma:fractal");
  Bytes ended_early = photo;
  ended_early[photo.size() / 2] = 0xFF;
  ended_early[photo.size() / 2 + 1] = 0xD9;
  struct Case {
    const char* name;
    const Bytes& picture;
    int mode;
    std::size_t limit;
    int encoding;
  };
  // A fast PNG that fits; one that fits only compressed hard; a photo, too big for either, decoded
  // in bands, and one the loader reads in order (the attempt gives up long before the geometry
  // is done); a photo whose bands fail, so that the attempt starts again on the loader's rows.
  const std::size_t fast = png_length(noisy_flat, 1), hard = png_length(noisy_flat, 9);
  ASSERT_LT(hard, fast);
  const std::size_t hard_limit = hard + (fast - hard) / 2;
  ASSERT_LE(fast, hard_limit * 3 / 2) << "within reach of a harder compression";
  const Case cases[] = {
      {"flat", flat, KOBARO_FIT_COVER, 200'000, KOBARO_FIT_PNG},
      {"only compressed hard", noisy_flat, KOBARO_FIT_COVER, hard_limit, KOBARO_FIT_PNG},
      {"photo", photo, KOBARO_FIT_COVER, 200'000, KOBARO_FIT_JPEG},
      {"photo the loader reads row by row", photo_png, KOBARO_FIT_CONTAIN, 200'000,
       KOBARO_FIT_JPEG},
      {"photo whose bands fail", ended_early, KOBARO_FIT_COVER, 200'000, KOBARO_FIT_JPEG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string beside = fitted_with(c.picture, c.mode, c.limit, true);
    const std::string after = fitted_with(c.picture, c.mode, c.limit, false);
    EXPECT_EQ(beside.substr(0, 2), "0 ");
    EXPECT_EQ(beside.substr(0, 4), "0 " + std::to_string(c.encoding) + " ");
    EXPECT_TRUE(beside == after) << beside.substr(0, 12) << " against " << after.substr(0, 12);
  }
}

}  // namespace
}  // namespace kobaro::fitter
