#include "picture_fitter/jpeg_decoding_in_bands.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "picture_fitter/arriving_rows.h"
#include "picture_fitter/processors.h"

namespace kobaro::fitter {

namespace {

// Each band's decoder runs through every row above its band (the entropy-coded data has no
// other way in), which is about three fifths of a full decoding: past six bands the last one's
// run alone takes what the others save.
constexpr unsigned kMostBands = 6;
// Rows decoded between two reports to the readers.
constexpr int kRowsAtOnce = 16;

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

// The decoded picture, the decoders that fill it, and its rows as they arrive.
class Decoding {
 public:
  Decoding(const std::uint8_t* bytes, std::size_t length, std::unique_ptr<std::uint8_t[]> pixels,
           int height, std::size_t row_bytes)
      : bytes_(bytes),
        length_(length),
        pixels_(std::move(pixels)),
        rows_(pixels_.get(), height, row_bytes) {}

  Decoding(const Decoding&) = delete;
  ~Decoding() {
    stopping_ = true;
    decoders_.clear();  // joins
  }

  ArrivingRows& rows() { return rows_; }

  bool start() {
    try {
      for (std::size_t band = 0; band < rows_.band_count(); ++band) {
        decoders_.emplace_back([this, band] {
          Reader reader;
          if (!decode(reader, band)) rows_.fail();
        });
      }
    } catch (const std::system_error&) {
      rows_.fail();
      return false;
    }
    return true;
  }

 private:
  // Nothing with a destructor lives in this frame past the jump's mark.
  bool decode(Reader& reader, std::size_t band) {
    if (setjmp(reader.error.jump) != 0) return false;
    jpeg_create_decompress(&reader.info);
    reader.created = true;
    jpeg_mem_src(&reader.info, bytes_, static_cast<unsigned long>(length_));
    jpeg_read_header(&reader.info, TRUE);
    jpeg_start_decompress(&reader.info);
    const auto top = JDIMENSION(rows_.band_top(band)), bottom = JDIMENSION(rows_.band_bottom(band));
    if (top > 0 && jpeg_skip_scanlines(&reader.info, top) != top) return false;
    JSAMPROW rows[kRowsAtOnce];
    while (reader.info.output_scanline < bottom) {
      if (stopping_) return false;
      const JDIMENSION next = reader.info.output_scanline;
      const JDIMENSION count = std::min(JDIMENSION(kRowsAtOnce), bottom - next);
      for (JDIMENSION i = 0; i < count; ++i) rows[i] = rows_.row(int(next + i));
      if (jpeg_read_scanlines(&reader.info, rows, count) == 0) return false;
      rows_.publish(band, int(reader.info.output_scanline - top));
    }
    jpeg_abort_decompress(&reader.info);
    return true;
  }

  const std::uint8_t* bytes_;
  std::size_t length_;
  std::unique_ptr<std::uint8_t[]> pixels_;
  ArrivingRows rows_;
  std::atomic<bool> stopping_{false};
  std::vector<std::jthread> decoders_;  // last: joined before the rest goes
};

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
  const bool grey =
      reader.info.jpeg_color_space == JCS_GRAYSCALE && reader.info.num_components == 1;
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
  const std::size_t row_bytes = std::size_t(header->Xsize) * std::size_t(header->Bands);
  // Not value-initialised: every byte is written by a decoder before any reader sees it.
  std::unique_ptr<std::uint8_t[]> pixels(new (std::nothrow)
                                             std::uint8_t[row_bytes * std::size_t(header->Ysize)]);
  if (!pixels) return false;
  auto state =
      std::make_shared<Decoding>(bytes, length, std::move(pixels), header->Ysize, row_bytes);
  state->rows().divide(unit_rows, count);
  Image image;
  if (!state->rows().image(header, state, image)) {
    vips_error_clear();
    return false;
  }
  if (!state->start()) return false;
  decoding = std::move(image);
  return true;
}

}  // namespace kobaro::fitter
