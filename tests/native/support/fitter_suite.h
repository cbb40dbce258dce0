#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <vips/vips.h>

#include "support/drawn_pictures.h"
#include "support/scratch_folder.h"

namespace kobaro::testing {

// What the suites of the fitter's own parts share: libvips started once, and a scratch folder for
// the pictures ImageMagick draws for them.
class FitterSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(VIPS_INIT("kobaro-fitter-tests"), 0);
    folder_ = new ScratchFolder();
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  // Draws a picture with ImageMagick (`convert ARGUMENTS NAME`) and answers its bytes.
  static std::vector<std::uint8_t> drawn(const std::string& name, const std::string& arguments) {
    const auto path = folder_->path() / name;
    output_of("convert " + arguments + " " + path.string());
    return bytes_of(path);
  }

 private:
  static inline ScratchFolder* folder_ = nullptr;
};

// An image's pixels, computed, as bytes; empty when computing them fails.
inline std::string pixels_of(VipsImage* image) {
  std::size_t length = 0;
  void* pixels = vips_image_write_to_memory(image, &length);
  if (pixels == nullptr) {
    vips_error_clear();
    return {};
  }
  std::string bytes(static_cast<const char*>(pixels), length);
  g_free(pixels);
  return bytes;
}

}  // namespace kobaro::testing
