// Fitting pictures through the real helper process, as the command starts it: what shops really have
// (phone photos turned by their EXIF tag, CMYK and 16-bit files, design exports too big for
// LINE, pictures of the wrong shape or size, HEIC, GIF) and what must be refused without a
// crash or a hang. The pictures are drawn by ImageMagick when the suite starts, and every
// result is read back by ImageMagick too, never by libvips.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "commands/picture_fitting.h"
#include "commands/picture_helper.h"
#include "common/program_files.h"
#include "support/drawn_pictures.h"
#include "support/scratch_folder.h"

namespace kobaro {
namespace {

namespace fs = std::filesystem;
using testing::announcing_size;
using testing::bytes_of;
using testing::output_of;
using testing::read_file;
using testing::with_orientation;
using testing::write_file;
using Bytes = std::vector<std::uint8_t>;

struct Rgb {
  int r, g, b;
};

// The folder and the helper are shared by all tests of the suite, so the file names that tests
// draw under must differ wherever an earlier picture is still needed.
class PictureFitting : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new testing::ScratchFolder();
    const char* location = std::getenv("KOBARO_PICTURE_HELPER");
    // On failure this returns before helper_ is set. The teardown still works, since deleting a
    // null pointer does nothing.
    ASSERT_NE(location, nullptr) << "KOBARO_PICTURE_HELPER names the built helper";
    helper_ = new PictureHelper(location, {});
  }
  static void TearDownTestSuite() {
    delete helper_;
    delete folder_;
  }

  static fs::path file(const std::string& name) { return folder_->path() / name; }

  // Draws a picture with ImageMagick into the scratch folder and answers its bytes.
  static Bytes drawn(const std::string& name, const std::string& arguments) {
    // The arguments go into the command line as they are, so the caller does the quoting: a value
    // with spaces or a `#` inside needs care. The extension in the name chooses the format.
    output_of("convert " + arguments + " " + file(name).string());
    return bytes_of(file(name));
  }

  static Outcome fit(const Bytes& bytes, const std::string& mode = "cover",
                     const std::string& background = "#ffffff") {
    return fit_picture_with(*helper_, bytes, mode, background);
  }

  // Checks what every fitted picture must be, and leaves it on disk for further reading.
  static fs::path check_fitted(const Outcome& outcome, const std::string& name) {
    // These are EXPECT checks because ASSERT cannot be used in a function that returns a value. A
    // refused picture gives an empty path instead, which callers test before they read any pixel.
    EXPECT_TRUE(outcome.ok()) << (outcome.ok() ? "" : outcome.error());
    if (!outcome.ok()) return {};
    const Bytes& picture = outcome.bytes().at("imageBytes");
    const auto& answer = outcome.value();
    EXPECT_LE(picture.size(), kFittedByteLimit);
    EXPECT_EQ(answer["byteLength"], picture.size());
    EXPECT_EQ(answer["width"], 2500);
    EXPECT_EQ(answer["height"], 1686);
    // The format is told from the picture's own first bytes, so that the answer's contentType,
    // encoding and quality can be held against it.
    const bool png = picture.size() > 4 && picture[0] == 0x89 && picture[1] == 'P' &&
                     picture[2] == 'N' && picture[3] == 'G';
    const bool jpeg = picture.size() > 3 && picture[0] == 0xFF && picture[1] == 0xD8 && picture[2] == 0xFF;
    EXPECT_EQ(answer["contentType"], png ? "image/png" : jpeg ? "image/jpeg" : "neither");
    // Holds in both directions: a JPEG must be called "jpeg", and a PNG may carry any other name,
    // such as "png" or "png-palette".
    EXPECT_EQ(answer["encoding"] == "jpeg", jpeg);
    // Only a JPEG has a quality; for a PNG it has to be null.
    EXPECT_EQ(answer["quality"].is_null(), png);
    const fs::path path = file(name + (png ? ".png" : ".jpg"));
    write_file(path, std::string(picture.begin(), picture.end()));
    EXPECT_EQ(output_of("identify -format \"%m %wx%h\" " + path.string()),
              std::string(png ? "PNG" : "JPEG") + " 2500x1686");
    return path;
  }

  // Reads one pixel, counted from the top left, as 0 to 255 per channel whatever the file's depth.
  // ImageMagick gives each channel as a fraction, and adding .5 before int() rounds it: 0.5
  // becomes 127.5 + .5 = 128.
  static Rgb pixel(const fs::path& path, int x, int y) {
    const std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
    const std::string text = output_of("convert " + path.string() + " -format \"%[fx:int(255*" + at +
                                       ".r+.5)] %[fx:int(255*" + at + ".g+.5)] %[fx:int(255*" + at +
                                       ".b+.5)]\" info:");
    // Starts at zero, so output that cannot be parsed reads as black.
    Rgb colour{};
    std::sscanf(text.c_str(), "%d %d %d", &colour.r, &colour.g, &colour.b);
    return colour;
  }

  static testing::ScratchFolder* folder_;
  static PictureHelper* helper_;
};

testing::ScratchFolder* PictureFitting::folder_ = nullptr;
PictureHelper* PictureFitting::helper_ = nullptr;

// Leaves room for what JPEG compression and colour conversion do to a pure red.
bool is_red(Rgb c) { return c.r > 200 && c.g < 60 && c.b < 60; }

TEST_F(PictureFitting, PhonePhotoComesOutUprightAsJpegOfTheHighestQualityThatFits) {
  // Stored sideways as a phone does: the red mark on the top edge's middle is, once turned by
  // orientation 6, the middle of the right edge, which the centre crop keeps.
  const Bytes stored = drawn("phone-raw.jpg",
                             "-size 4032x3024 gradient:#2a6f97-#f4a261 -attenuate 0.25 +noise Gaussian "
                             "-fill red -draw \"rectangle 1516,0 2516,400\" -quality 92");
  const Bytes phone = with_orientation(stored, 6);
  // A condition of the test itself: a drawing that came out small would not stand for a phone
  // photo.
  ASSERT_GT(phone.size(), 3u * 1000 * 1000) << "a phone-sized file";
  const Outcome outcome = fit(phone);
  const fs::path path = check_fitted(outcome, "phone");
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(outcome.value()["encoding"], "jpeg");
  // 60 is the lowest quality the fitter allows, as the refusal of pure noise further down says.
  EXPECT_GE(outcome.value()["quality"].get<int>(), 60);
  EXPECT_FALSE(outcome.value()["upscaled"]);
  // Turned upright the photo is 3024x4032, scaled by 2500/3024 to about 2500x3333, and the crop
  // drops some 824 rows at the top. The mark then covers x from about 2169 to the right edge and y
  // from about 430 to 1256, around this point.
  EXPECT_TRUE(is_red(pixel(path, 2490, 843)));
  // Red here would mean that the picture was turned the other way.
  EXPECT_FALSE(is_red(pixel(path, 10, 843)));
  // Red here would mean that it was not turned at all: the mark would still sit in the middle of
  // the top edge.
  EXPECT_FALSE(is_red(pixel(path, 1250, 10)));
  EXPECT_EQ(output_of("identify -format \"%[orientation]\" " + path.string()), "Undefined")
      << "the turned picture carries no orientation tag any more";
}

TEST_F(PictureFitting, EveryKindOfPictureBecomesExactlyTheMenuSize) {
  struct Case {
    const char* name;
    const char* drawing;  // ImageMagick's arguments; the file's name sets its format
    const char* file;
    const char* mode;
    const char* encoding;  // expected, or "" when either PNG form may serve
    bool upscaled;
  };
  const Case cases[] = {
      {"cmyk", "-size 1600x1080 gradient:cyan-yellow -colorspace CMYK -quality 90", "cmyk.jpg",
       "cover", "", true},
      {"png16-alpha", "-size 1250x843 gradient:#ff000080-#0000ff80 -depth 16", "alpha16.png",
       "contain", "png", true},
      {"one-row-too-many", "-size 2500x1687 gradient:white-#06c755", "tall.png", "cover", "", false},
      {"small", "-size 400x270 xc:#06c755 -fill white -draw \"circle 200,135 200,60\"", "small.png",
       "cover", "", true},
      // Covering enlarges this strip 1686 times: only its centre may be enlarged, not all of it.
      {"thin-strip", "-size 8000x1 xc:#06c755", "strip.png", "cover", "", true},
      {"gif-first-frame", "-size 300x200 xc:red xc:blue -loop 0", "anim.gif", "contain", "", true},
      {"noisy-export", "-size 2500x1686 gradient:#204060-#e0c0a0 -attenuate 0.03 +noise Gaussian -depth 8",
       "noisy.png", "cover", "jpeg", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = fit(drawn(c.file, c.drawing), c.mode);
    const fs::path path = check_fitted(outcome, c.name);
    if (path.empty()) continue;
    if (*c.encoding) {
      EXPECT_EQ(outcome.value()["encoding"], c.encoding);
    } else {
      // A PNG that fits is taken, whatever the JPEG search working beside it found.
      EXPECT_NE(outcome.value()["encoding"].get<std::string>(), "jpeg");
    }
    EXPECT_EQ(outcome.value()["upscaled"], c.upscaled);
  }
}

TEST_F(PictureFitting, ColoursSurviveTheConversionsAndPaddingUsesTheBackground) {
  // CMYK cyan at the top comes out as sRGB cyan; the 16-bit alpha picture keeps its alpha in PNG.
  const fs::path cmyk = check_fitted(fit(drawn("cmyk-top.jpg", "-size 1600x1080 gradient:cyan-yellow -colorspace CMYK")), "cmyk-top");
  ASSERT_FALSE(cmyk.empty());
  // The gradient runs from top to bottom. Covering scales 1600x1080 to about 2500x1688, so the
  // crop takes hardly a row and this point is still close to pure cyan.
  const Rgb top = pixel(cmyk, 1250, 5);
  // The bounds are wide because CMYK cyan does not convert to exactly 0, 255, 255. They still tell
  // it from the yellow end and from inverted inks.
  EXPECT_LT(top.r, 90);
  EXPECT_GT(top.g, 150);
  EXPECT_GT(top.b, 150);

  const fs::path alpha = check_fitted(
      fit(drawn("half.png", "-size 1250x843 xc:#ff000080 -depth 16"), "contain"), "half");
  ASSERT_FALSE(alpha.empty());
  EXPECT_EQ(output_of("identify -format \"%[channels]\" " + alpha.string()), "srgba");

  // A wide picture in `contain` keeps its whole width and is padded above and below.
  const Outcome padded = fit(drawn("wide.png", "-size 2500x800 xc:blue"), "contain", "#06c755");
  const fs::path wide = check_fitted(padded, "wide");
  ASSERT_FALSE(wide.empty());
  // The picture keeps its 800 rows, which leaves (1686 - 800) / 2 = 443 rows of padding on each
  // side. Row 5 lies in the padding and row 843 in the picture.
  const Rgb pad = pixel(wide, 1250, 5), middle = pixel(wide, 1250, 843);
  EXPECT_NEAR(pad.r, 0x06, 2);
  EXPECT_NEAR(pad.g, 0xc7, 2);
  EXPECT_NEAR(pad.b, 0x55, 2);
  EXPECT_EQ(middle.b, 255);

  // An animation gives its first frame.
  const fs::path gif = check_fitted(fit(drawn("red-then-blue.gif", "-size 300x200 xc:red xc:blue -loop 0"), "contain"), "first-frame");
  ASSERT_FALSE(gif.empty());
  EXPECT_TRUE(is_red(pixel(gif, 1250, 843)));

  // Transparency goes onto the background when the result has to be a JPEG.
  const Outcome flattened =
      fit(drawn("noise-alpha.png", "-size 2500x1686 xc: +noise Random -alpha set -channel A "
                                   "-evaluate set 0 +channel -depth 8"),
          "cover", "#ff0000");
  const fs::path flat = check_fitted(flattened, "noise-alpha");
  ASSERT_FALSE(flat.empty());
  // Every source pixel is fully transparent, so only the background may show. Noise shining
  // through would not be this red.
  EXPECT_TRUE(is_red(pixel(flat, 100, 100)));
}

TEST_F(PictureFitting, DesignExportTooBigForLineBecomesAPalettePngThatLooksTheSame) {
  // Flat colours, text and a two-tone paper texture: about 2 MB as a lossless PNG.
  const char* source = std::getenv("KOBARO_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  output_of(std::string(source) + "/tests/support/draw-design-export.sh " + file("design.png").string());
  const Bytes design = bytes_of(file("design.png"));
  // Were the drawing under the limit, it could be kept lossless and the palette would not be put
  // to the test.
  ASSERT_GT(design.size(), kFittedByteLimit) << "too big for LINE as it is";
  const Outcome outcome = fit(design);
  const fs::path path = check_fitted(outcome, "design");
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(outcome.value()["encoding"], "png-palette");
  EXPECT_FALSE(outcome.value()["upscaled"]);
  // compare prints the peak absolute error as "value (fraction)"; the fraction is of 1.0.
  const std::string peak = output_of("compare -metric PAE " + file("design.png").string() + " " +
                                     path.string() + " null: 2>&1; true");
  // compare reports on stderr and exits with an error when pictures differ, which is why the
  // command above redirects its output and ends in `true`. If compare itself fails there is no
  // bracket, and its message is shown instead.
  const auto open = peak.find('(');
  ASSERT_NE(open, std::string::npos) << peak;
  // stod stops at the closing bracket. A fraction of 0.0941 is 0.0941 * 255 = 24.0 levels, so no
  // channel may be off by more than 24 levels, with half a level for rounding.
  EXPECT_LE(std::stod(peak.substr(open + 1)) * 255, 24.5) << peak;
}

TEST_F(PictureFitting, HeicPhotoFromThePhone) {
  drawn("heic-source.png", "-size 1200x900 gradient:#2a6f97-#f4a261 -fill red -draw \"rectangle 0,400 100,500\"");
  try {
    output_of("heif-enc -q 80 -o " + file("photo.heic").string() + " " + file("heic-source.png").string());
  } catch (const std::exception& error) {
    // Only a failure to make the test file skips the test. Once the file exists, a helper that
    // cannot read it is a failure.
    GTEST_SKIP() << "heif-enc cannot encode here: " << error.what();
  }
  const Outcome outcome = fit(bytes_of(file("photo.heic")));
  const fs::path path = check_fitted(outcome, "heic");
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(outcome.value()["upscaled"]);
  // Scaling by 2500/1200 and cropping about 94 rows at the top puts the mark at x from 0 to about
  // 210 and y from about 739 to 949, so this point lies inside it.
  EXPECT_TRUE(is_red(pixel(path, 10, 843)));
}

TEST_F(PictureFitting, RefusesWhatCannotBecomeAMenuPictureWithItsReason) {
  std::mt19937 random(12);
  Bytes noise(4096);
  for (auto& byte : noise) byte = std::uint8_t(random());
  const Bytes small = drawn("for-header.jpg", "-size 64x48 xc:#06c755");
  const Bytes photo = drawn("cut.jpg", "-size 1200x900 xc: +noise Random -quality 90");
  const Bytes truncated(photo.begin(), photo.begin() + photo.size() * 6 / 10);
  const Bytes too_big(kFitInputByteLimit + 1024 * 1024, 0xFF);
  const Bytes pure_noise = drawn("noise.png", "-size 2500x1686 xc: +noise Random -depth 8");
  // Only ImageMagick's loader claims a BMP, and it is blocked: the file is taken for a picture
  // that cannot be read, as long as that module is opened.
  const Bytes bmp = drawn("picture.bmp", "-size 120x80 xc:#06c755");

  struct Case {
    const char* name;
    const Bytes& bytes;
    std::string text;
  };
  const Case cases[] = {
      {"random bytes", noise,
       "画像として読み込めませんでした。JPEG・PNG・HEIC・WebP・GIFなどの画像ファイルを選んでください"},
      {"60000x60000 announced", announcing_size(small, 60000, 60000),
       "画像の画素数が多すぎます（60000x60000）。1億画素以下の画像を選んでください"},
      {"truncated jpeg", truncated, "画像ファイルが壊れているか、途中で切れています"},
      {"bmp", bmp, "画像ファイルが壊れているか、途中で切れています"},
      {"65 MiB", too_big,
       "画像ファイルが大きすぎます（68,157,440バイト）。64MiB以下の画像を選んでください"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = fit(c.bytes);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), c.text);
  }
  // Pure noise cannot be brought under the limit even at the lowest quality allowed.
  const Outcome noisy = fit(pure_noise);
  ASSERT_FALSE(noisy.ok());
  EXPECT_TRUE(noisy.error().starts_with("1,048,576バイト以下に収まりませんでした（JPEG品質60でも"))
      << noisy.error();
}

TEST_F(PictureFitting, RefusesUnknownModesAndColoursBeforeReadingThePicture) {
  // Not a picture either. If it were read first, the answer would be the text for unreadable files
  // and not the one about the argument.
  const Bytes bytes{1, 2, 3};
  EXPECT_EQ(fit(bytes, "stretch").error(),
            "invalid args `fit` for command `fit_rich_menu_image`: unknown variant `stretch`, "
            "expected `cover` or `contain`");
  EXPECT_EQ(fit(bytes, "contain", "white").error(),
            "invalid args `background` for command `fit_rich_menu_image`: expected a colour "
            "`#rrggbb`, found `white`");
  // Has the `#` and the right length, so only the check of the digits themselves can refuse it.
  EXPECT_EQ(fit(bytes, "contain", "#12345g").error(),
            "invalid args `background` for command `fit_rich_menu_image`: expected a colour "
            "`#rrggbb`, found `#12345g`");
}

TEST_F(PictureFitting, ThumbnailsKeepTheShapeWithinTheWidthAndAreNeverEnlarged) {
  struct Case {
    std::string name;
    std::string drawing;
    int width;
    std::string expected;  // format and size as a second decoder reads them
    // A negative red means that the centre is not checked, as for the plasma picture, whose
    // colours are random.
    Rgb centre;
  };
  const Case cases[] = {
      {"menu", "-size 2500x1686 xc:\"#3060c0\"", 192, "PNG 192x129", {0x30, 0x60, 0xc0}},
      {"half-height-menu", "-size 2500x843 xc:\"#c03060\"", 192, "PNG 192x65", {0xc0, 0x30, 0x60}},
      {"photo", "-size 2500x1686 plasma:fractal -quality 90", 288, "PNG 288x194", {-1, -1, -1}},
      {"small-menu", "-size 120x81 xc:\"#20a040\"", 192, "PNG 120x81", {0x20, 0xa0, 0x40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes source = drawn(c.name + (c.name == "photo" ? ".jpg" : ".png"), c.drawing);
    const Outcome outcome = thumbnail_with(*helper_, source, c.width, c.width);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    const Bytes& picture = outcome.bytes().at("imageBytes");
    EXPECT_LT(picture.size(), 200'000u);
    // Has no extension, so ImageMagick must tell the format from the contents.
    const fs::path path = file(c.name + "-thumbnail");
    write_file(path, std::string(picture.begin(), picture.end()));
    EXPECT_EQ(output_of("identify -format \"%m %wx%h\" " + path.string()), c.expected);
    EXPECT_EQ(outcome.value()["contentType"], "image/png");
    // Holds the size in the answer against the same text that the decoded file was just compared
    // with.
    EXPECT_EQ(c.expected, "PNG " + outcome.value()["width"].dump() + "x" + outcome.value()["height"].dump());
    if (c.centre.r < 0) continue;
    const Rgb centre = pixel(path, outcome.value()["width"].get<int>() / 2, outcome.value()["height"].get<int>() / 2);
    EXPECT_NEAR(centre.r, c.centre.r, 2);
    EXPECT_NEAR(centre.g, c.centre.g, 2);
    EXPECT_NEAR(centre.b, c.centre.b, 2);
  }
  const Outcome refused = thumbnail_with(*helper_, Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p'}, 192, 192);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "画像として読み込めませんでした。JPEG・PNG・HEIC・WebP・GIFなどの画像ファイルを選んでください");
}

TEST_F(PictureFitting, DecodedSizeIsThePictureUprightAsABrowserShowsIt) {
  struct Case {
    std::string name;
    Bytes picture;
    int width;
    int height;
  };
  // The same stored bytes serve two cases, once with the orientation tag and once without, so only
  // the tag can account for the swapped width and height.
  const Bytes sideways = drawn("sideways.jpg", "-size 1686x2500 xc:\"#3060c0\" -quality 90");
  const Case cases[] = {
      {"menu", drawn("decoded-menu.png", "-size 2500x1686 xc:\"#3060c0\""), 2500, 1686},
      {"compact menu", drawn("decoded-compact.png", "-size 2500x843 xc:\"#3060c0\""), 2500, 843},
      {"stored sideways, turned by its orientation", with_orientation(sideways, 6), 2500, 1686},
      {"stored sideways without an orientation", sideways, 1686, 2500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = decoded_size_with(*helper_, c.picture);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    // Compares the whole object, so an extra field would fail as well. The inner parentheses keep
    // the macro from splitting the braces at their commas.
    EXPECT_EQ(outcome.value(), (nlohmann::json{{"width", c.width}, {"height", c.height}}));
    EXPECT_TRUE(outcome.bytes().empty());
  }
  // A picture cut short is not decoded: the whole of it is read.
  const Bytes menu = drawn("decoded-noise.png", "-size 2500x1686 xc:gray +noise Random");
  // The first half still holds the PNG header with its width and height, so an answer taken from
  // the header alone would succeed here.
  const Outcome cut = decoded_size_with(*helper_, Bytes(menu.begin(), menu.begin() + menu.size() / 2));
  EXPECT_FALSE(cut.ok());
  const Outcome refused = decoded_size_with(*helper_, Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p'});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "画像として読み込めませんでした。JPEG・PNG・HEIC・WebP・GIFなどの画像ファイルを選んでください");
}

TEST(PictureHelperProgram, IsLookedForBesideTheProgramAndInThePackagesLibraryFolder) {
  // The order is part of the check: first the program's own folder, then the library folder named
  // after the program.
  EXPECT_EQ(program_file_locations("/usr/bin/kobaro-line-tool", kPictureHelperFile),
            (std::vector<std::string>{"/usr/bin/kobaro-picture-helper",
                                      "/usr/lib/kobaro-line-tool/kobaro-picture-helper"}));
  // A wrong location does not fail here. It comes out as the answer to the first call, which is
  // where the text is checked.
  PictureHelper missing("/nonexistent/kobaro-picture-helper", {});
  const Outcome outcome = fit_picture_with(missing, Bytes{1, 2, 3}, "cover", "#ffffff");
  ASSERT_FALSE(outcome.ok());
  EXPECT_TRUE(outcome.error().starts_with("画像の自動調整機能を読み込めませんでした: /nonexistent/"))
      << outcome.error();
}

}  // namespace
}  // namespace kobaro
