#include "picture_fitter/jpeg_decoding_in_bands.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "picture_fitter/processors.h"

namespace kobaro::fitter {

namespace {

// Each band's decoder runs through every row above its band (the entropy-coded data has no
// other way in), which is about three fifths of a full decoding: past six bands the last one's
// run alone takes what the others save.
constexpr unsigned kMostBands = 6;
// Rows decoded between two reports to the readers.
constexpr int kRowsAtOnce = 16;
// A band's count of decoded rows once any decoder has failed: readers stop waiting.
constexpr int kFailed = -1;

struct Band {
  int top = 0;
  int bottom = 0;
  std::atomic<int> decoded{0};  // rows of the band decoded so far, or kFailed
};

struct ErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void jump_out(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

// A warning (damaged or truncated data) ends this decoding as an error does: libvips then reads
// the picture itself and decides, with its own rules, whether such a file is taken.
void jump_on_warning(j_common_ptr info, int level) {
  if (level < 0) jump_out(info);
}

struct Reader {
  jpeg_decompress_struct info{};
  ErrorJump error;
  bool created = false;

  Reader() {
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jump_out;
    error.manager.emit_message = jump_on_warning;
  }
  Reader(const Reader&) = delete;
  ~Reader() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

class Decoding {
 public:
  Decoding(const std::uint8_t* bytes, std::size_t length, int width, int height, int bands)
      : bytes_(bytes), length_(length), height_(height),
        row_bytes_(std::size_t(width) * std::size_t(bands)) {}

  Decoding(const Decoding&) = delete;
  ~Decoding() {
    stopping_ = true;
    threads_.clear();  // joins
  }

  bool allocate() {
    // Not value-initialised: every byte is written by a decoder before any reader sees it.
    pixels_.reset(new (std::nothrow) std::uint8_t[row_bytes_ * std::size_t(height_)]);
    return pixels_ != nullptr;
  }

  // Bands of whole iMCU rows, so that each decoder starts where a row of blocks starts.
  void divide(int unit_rows, unsigned count) {
    const int units = (height_ + unit_rows - 1) / unit_rows;
    count = std::min(count, unsigned(units));
    bands_ = std::vector<Band>(count);
    for (unsigned b = 0; b < count; ++b) {
      bands_[b].top = int(b * unsigned(units) / count) * unit_rows;
      bands_[b].bottom = std::min(height_, int((b + 1) * unsigned(units) / count) * unit_rows);
    }
  }

  bool start() {
    try {
      for (Band& band : bands_) threads_.emplace_back([this, &band] { decode(band); });
    } catch (const std::system_error&) {
      fail();
      return false;
    }
    return true;
  }

  // Waits until rows [top, bottom) are decoded; false once any decoder has failed.
  bool wait_for_rows(int top, int bottom) {
    for (Band& band : bands_) {
      if (band.bottom <= top || band.top >= bottom) continue;
      const int needed = std::min(bottom, band.bottom) - band.top;
      for (int decoded = band.decoded.load(std::memory_order_acquire); decoded < needed;
           decoded = band.decoded.load(std::memory_order_acquire)) {
        if (decoded == kFailed) return false;
        band.decoded.wait(decoded, std::memory_order_acquire);
      }
    }
    return true;
  }

  const std::uint8_t* row(int y) const { return pixels_.get() + std::size_t(y) * row_bytes_; }

 private:
  void decode(Band& band) {
    Reader reader;
    if (!decode_rows(reader, band)) fail();
  }

  // Nothing with a destructor lives in this frame past the jump's mark.
  bool decode_rows(Reader& reader, Band& band) {
    if (setjmp(reader.error.jump) != 0) return false;
    jpeg_create_decompress(&reader.info);
    reader.created = true;
    jpeg_mem_src(&reader.info, bytes_, static_cast<unsigned long>(length_));
    jpeg_read_header(&reader.info, TRUE);
    jpeg_start_decompress(&reader.info);
    if (band.top > 0 && jpeg_skip_scanlines(&reader.info, JDIMENSION(band.top)) != JDIMENSION(band.top)) {
      return false;
    }
    JSAMPROW rows[kRowsAtOnce];
    while (int(reader.info.output_scanline) < band.bottom) {
      if (stopping_) return false;
      const int next = int(reader.info.output_scanline);
      const int count = std::min(kRowsAtOnce, band.bottom - next);
      for (int i = 0; i < count; ++i) rows[i] = pixels_.get() + std::size_t(next + i) * row_bytes_;
      if (jpeg_read_scanlines(&reader.info, rows, JDIMENSION(count)) == 0) return false;
      publish(band, int(reader.info.output_scanline) - band.top);
    }
    jpeg_abort_decompress(&reader.info);
    return true;
  }

  static void publish(Band& band, int decoded) {
    int seen = band.decoded.load(std::memory_order_relaxed);
    while (seen != kFailed &&
           !band.decoded.compare_exchange_weak(seen, decoded, std::memory_order_release)) {
    }
    band.decoded.notify_all();
  }

  void fail() {
    for (Band& band : bands_) {
      band.decoded.store(kFailed, std::memory_order_release);
      band.decoded.notify_all();
    }
  }

  const std::uint8_t* bytes_;
  std::size_t length_;
  int height_;
  std::size_t row_bytes_;
  std::unique_ptr<std::uint8_t[]> pixels_;
  std::vector<Band> bands_;
  std::atomic<bool> stopping_{false};
  std::vector<std::jthread> threads_;  // last: joined before the rest goes
};

int generate(VipsRegion* region, void*, void* decoding_pointer, void*, gboolean*) {
  auto& decoding = *static_cast<Decoding*>(decoding_pointer);
  const VipsRect& area = region->valid;
  if (!decoding.wait_for_rows(area.top, area.top + area.height)) {
    vips_error("kobaro", "the JPEG was not decoded in bands");
    return -1;
  }
  const std::size_t pixel_bytes = VIPS_IMAGE_SIZEOF_PEL(region->im);
  for (int y = area.top; y < area.top + area.height; ++y) {
    std::memcpy(VIPS_REGION_ADDR(region, area.left, y), decoding.row(y) + area.left * pixel_bytes,
                std::size_t(area.width) * pixel_bytes);
  }
  return 0;
}

// What the header says of the file, read by the JPEG library itself: whether it is one this
// serves, and the same picture libvips announced.
bool takes(const std::uint8_t* bytes, std::size_t length, VipsImage* header, int& unit_rows) {
  Reader reader;
  if (setjmp(reader.error.jump) != 0) return false;
  jpeg_create_decompress(&reader.info);
  reader.created = true;
  jpeg_mem_src(&reader.info, bytes, static_cast<unsigned long>(length));
  jpeg_read_header(&reader.info, TRUE);
  const bool colour = reader.info.jpeg_color_space == JCS_YCbCr && reader.info.num_components == 3;
  const bool grey = reader.info.jpeg_color_space == JCS_GRAYSCALE && reader.info.num_components == 1;
  jpeg_calc_output_dimensions(&reader.info);
  unit_rows = reader.info.max_v_samp_factor * DCTSIZE;
  return !reader.info.progressive_mode && reader.info.data_precision == 8 && (colour || grey) &&
         int(reader.info.output_width) == header->Xsize &&
         int(reader.info.output_height) == header->Ysize &&
         reader.info.output_components == header->Bands && header->BandFmt == VIPS_FORMAT_UCHAR &&
         header->Coding == VIPS_CODING_NONE;
}

}  // namespace

bool decode_jpeg_in_bands(const std::uint8_t* bytes, std::size_t length, VipsImage* header,
                          Image& decoding) {
  const unsigned count = std::min(kMostBands, usable_processors());
  int unit_rows = 0;
  if (count < 2 || !takes(bytes, length, header, unit_rows)) return false;
  auto state = std::make_unique<Decoding>(bytes, length, header->Xsize, header->Ysize, header->Bands);
  if (!state->allocate()) return false;
  state->divide(unit_rows, count);
  Image image(vips_image_new());
  if (vips_image_pipelinev(image.get(), VIPS_DEMAND_STYLE_THINSTRIP, header, nullptr) != 0 ||
      vips_image_generate(image.get(), nullptr, generate, nullptr, state.get(), nullptr) != 0) {
    vips_error_clear();
    return false;
  }
  if (!state->start()) return false;
  g_object_set_data_full(G_OBJECT(image.get()), "kobaro-decoding", state.release(),
                         [](gpointer state) { delete static_cast<Decoding*>(state); });
  decoding = std::move(image);
  return true;
}

}  // namespace kobaro::fitter
