// libvips' JPEG encoder runs on one thread, and with optimised Huffman tables most of its time
// goes to what needs no order: the DCT of each block, and counting the symbols the blocks will
// be coded with. Here strips of whole block rows are encoded by libvips side by side with the
// standard tables, read back as their blocks (the very blocks the whole picture's encoding
// would make: with 4:4:4 colour each block depends on its own 8x8 pixels only, the edges padded
// alike), and counted; the counts of all strips give the tables libjpeg's optimising pass would
// build, and only the Huffman coding of the whole picture's blocks with them runs on one thread.
#include "picture_fitter/jpeg_in_strips.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "picture_fitter/processors.h"

// libjpeg's optimising pass turns its symbol counts into a table with this; the library exports
// it (it is part of its ABI) though only its internal header declares it.
extern "C" void jpeg_gen_optimal_table(j_compress_ptr cinfo, JHUFF_TBL* table, long frequencies[]);

namespace kobaro::fitter {

namespace {

// Every strip's encoding brings libvips workers of its own, which stay for later calls with
// their stacks. Once the lossless attempt had moved to the geometry's time, eight strips (with the
// search's three levels at once) took P6's photograph from 95 to 82 ms on fifteen processors.
constexpr int kMostStrips = 8;

// A block's coefficients in the order they are coded (the JPEG standard's zigzag).
constexpr int kZigzag[DCTSIZE2] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// libjpeg ends the process on an error unless told otherwise: here its error returns to the
// caller, which then leaves the picture to libvips' own encoder.
struct ErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void jump_out(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

jpeg_error_mgr* jumping(ErrorJump& error) {
  jpeg_std_error(&error.manager);
  error.manager.error_exit = jump_out;
  error.manager.output_message = [](j_common_ptr) {};
  return &error.manager;
}

// How often each symbol is coded, per Huffman table, counted as libjpeg's optimising pass counts
// (the table builder uses the 257th place itself).
struct SymbolCounts {
  long dc[NUM_HUFF_TBLS][257] = {};
  long ac[NUM_HUFF_TBLS][257] = {};
};

int magnitude_bits(int value) {
  unsigned magnitude = unsigned(value < 0 ? -value : value);
  int bits = 0;
  for (; magnitude != 0; magnitude >>= 1) ++bits;
  return bits;
}

// One block: its DC as the difference from the block before it, then runs of zeros and values.
void count_block(const JCOEF* block, int previous_dc, long* dc, long* ac) {
  ++dc[magnitude_bits(block[0] - previous_dc)];
  int zeros = 0;
  for (int k = 1; k < DCTSIZE2; ++k) {
    const int value = block[kZigzag[k]];
    if (value == 0) {
      ++zeros;
      continue;
    }
    for (; zeros > 15; zeros -= 16) ++ac[0xF0];
    ++ac[(zeros << 4) + magnitude_bits(value)];
    zeros = 0;
  }
  if (zeros > 0) ++ac[0];
}

struct Strip {
  int top = 0;   // in pixels, a multiple of the block size
  int rows = 0;
  EncodedBuffer file;  // the strip as libvips encodes it with the standard tables
  ErrorJump error;
  jpeg_decompress_struct reader{};
  bool reading = false;
  std::vector<JBLOCKROW> block_rows[MAX_COMPONENTS];
  SymbolCounts counts;
  // Each component's first and last DC: the strip is counted as if it began the picture, and its
  // first block's DC difference is put right once the strip before it is known.
  int first_dc[MAX_COMPONENTS] = {};
  int last_dc[MAX_COMPONENTS] = {};

  Strip() = default;
  Strip(const Strip&) = delete;
  ~Strip() {
    if (reading) jpeg_destroy_decompress(&reader);
  }
};

bool encode_strip(const Image& image, int quality, Strip& strip) {
  Image part;
  if (vips_crop(image.get(), part.out(), 0, strip.top, image->Xsize, strip.rows, nullptr) != 0 ||
      vips_jpegsave_buffer(part.get(), &strip.file.data, &strip.file.length, "Q", quality,
                           "optimize_coding", FALSE, "subsample_mode", VIPS_FOREIGN_SUBSAMPLE_OFF,
                           "strip", TRUE, nullptr) != 0) {
    vips_error_clear();
    return false;
  }
  return true;
}

// Reads the strip's blocks back and counts them. Nothing with a destructor lives in this frame
// past the jump's mark.
bool read_and_count(Strip& strip) {
  strip.reader.err = jumping(strip.error);
  if (setjmp(strip.error.jump) != 0) return false;
  jpeg_create_decompress(&strip.reader);
  strip.reading = true;
  jpeg_mem_src(&strip.reader, static_cast<const unsigned char*>(strip.file.data),
               static_cast<unsigned long>(strip.file.length));
  jpeg_read_header(&strip.reader, TRUE);
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&strip.reader);
  for (int c = 0; c < strip.reader.num_components; ++c) {
    const jpeg_component_info& component = strip.reader.comp_info[c];
    long* dc = strip.counts.dc[component.dc_tbl_no];
    long* ac = strip.counts.ac[component.ac_tbl_no];
    int previous_dc = 0;
    for (JDIMENSION row = 0; row < component.height_in_blocks; ++row) {
      JBLOCKROW blocks = strip.reader.mem->access_virt_barray(
          reinterpret_cast<j_common_ptr>(&strip.reader), coefficients[c], row, 1, FALSE)[0];
      strip.block_rows[c].push_back(blocks);
      for (JDIMENSION column = 0; column < component.width_in_blocks; ++column) {
        count_block(blocks[column], previous_dc, dc, ac);
        previous_dc = blocks[column][0];
      }
    }
    strip.first_dc[c] = strip.block_rows[c].front()[0][0];
    strip.last_dc[c] = previous_dc;
  }
  return true;
}

// All strips' counts, each strip's first DC difference taken from the strip before it.
void add_counts(const std::vector<Strip>& strips, SymbolCounts& total) {
  const jpeg_decompress_struct& reader = strips.front().reader;
  for (std::size_t s = 0; s < strips.size(); ++s) {
    for (int t = 0; t < NUM_HUFF_TBLS; ++t) {
      for (int symbol = 0; symbol < 257; ++symbol) {
        total.dc[t][symbol] += strips[s].counts.dc[t][symbol];
        total.ac[t][symbol] += strips[s].counts.ac[t][symbol];
      }
    }
    if (s == 0) continue;
    for (int c = 0; c < reader.num_components; ++c) {
      long* dc = total.dc[reader.comp_info[c].dc_tbl_no];
      --dc[magnitude_bits(strips[s].first_dc[c])];
      ++dc[magnitude_bits(strips[s].first_dc[c] - strips[s - 1].last_dc[c])];
    }
  }
}

// The whole picture's blocks coded once with the tables its counts give.
bool write_whole(std::vector<Strip>& strips, int height, SymbolCounts& counts, EncodedBuffer& out) {
  jpeg_compress_struct writer{};
  ErrorJump error;
  writer.err = jumping(error);
  unsigned char* bytes = nullptr;
  unsigned long length = 0;
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&writer);
    std::free(bytes);
    return false;
  }
  jpeg_create_compress(&writer);
  jpeg_mem_dest(&writer, &bytes, &length);
  jpeg_copy_critical_parameters(&strips.front().reader, &writer);
  writer.image_height = JDIMENSION(height);
  // Copying parameters keeps a JFIF header the strips did not have: libvips writes none when
  // told to leave metadata out.
  writer.write_JFIF_header = strips.front().reader.saw_JFIF_marker;
  auto common = reinterpret_cast<j_common_ptr>(&writer);
  // Every block is written below, so the arrays need no zeroing, and each is taken whole in one
  // access: the strips then copy their blocks in side by side, into pages of their own.
  jvirt_barray_ptr whole[MAX_COMPONENTS] = {};
  const int components = writer.num_components;
  const auto block_rows = JDIMENSION((height + DCTSIZE - 1) / DCTSIZE);
  for (int c = 0; c < components; ++c) {
    const JDIMENSION width = strips.front().reader.comp_info[c].width_in_blocks;
    whole[c] = writer.mem->request_virt_barray(common, JPOOL_IMAGE, FALSE, width, block_rows,
                                               block_rows);
  }
  writer.mem->realize_virt_arrays(common);
  JBLOCKARRAY targets[MAX_COMPONENTS] = {};
  for (int c = 0; c < components; ++c) {
    targets[c] = writer.mem->access_virt_barray(common, whole[c], 0, block_rows, TRUE);
  }
  std::vector<std::function<void()>> copies;
  for (const Strip& strip : strips) {
    copies.emplace_back([&strip, &targets, components] {
      const auto first = std::size_t(strip.top / DCTSIZE);
      for (int c = 0; c < components; ++c) {
        const std::size_t row_bytes = strip.reader.comp_info[c].width_in_blocks * sizeof(JBLOCK);
        for (std::size_t row = 0; row < strip.block_rows[c].size(); ++row) {
          std::memcpy(targets[c][first + row], strip.block_rows[c][row], row_bytes);
        }
      }
    });
  }
  run_side_by_side(copies);
  // Once per table, since building one consumes its counts (the colour components share one).
  bool built_dc[NUM_HUFF_TBLS] = {}, built_ac[NUM_HUFF_TBLS] = {};
  for (int c = 0; c < components; ++c) {
    const int dc = writer.comp_info[c].dc_tbl_no, ac = writer.comp_info[c].ac_tbl_no;
    if (!std::exchange(built_dc[dc], true)) {
      jpeg_gen_optimal_table(&writer, writer.dc_huff_tbl_ptrs[dc], counts.dc[dc]);
    }
    if (!std::exchange(built_ac[ac], true)) {
      jpeg_gen_optimal_table(&writer, writer.ac_huff_tbl_ptrs[ac], counts.ac[ac]);
    }
  }
  jpeg_write_coefficients(&writer, whole);
  jpeg_finish_compress(&writer);
  out.data = g_memdup2(bytes, length);
  out.length = length;
  jpeg_destroy_compress(&writer);
  std::free(bytes);
  return true;
}

}  // namespace

bool jpeg_444_in_strips(const Image& image, int quality, EncodedBuffer& out) {
  const int block_rows = (image->Ysize + DCTSIZE - 1) / DCTSIZE;
  const int strip_count = std::min({kMostStrips, int(usable_processors()), block_rows});
  if (strip_count < 2) return false;
  std::vector<Strip> strips(static_cast<std::size_t>(strip_count));
  for (int s = 0; s < strip_count; ++s) {
    strips[s].top = s * block_rows / strip_count * DCTSIZE;
    const int bottom = std::min(image->Ysize, (s + 1) * block_rows / strip_count * DCTSIZE);
    strips[s].rows = bottom - strips[s].top;
  }
  std::vector<char> read(strips.size(), 0);
  std::vector<std::function<void()>> encodings;
  for (std::size_t s = 0; s < strips.size(); ++s) {
    encodings.emplace_back([&image, quality, &strips, &read, s] {
      read[s] = encode_strip(image, quality, strips[s]) && read_and_count(strips[s]);
    });
  }
  run_side_by_side(encodings);
  if (std::count(read.begin(), read.end(), 0) != 0) return false;
  // The strips were read as pictures of their own; the whole one is YCbCr with one 8x8 block
  // per component in each unit, or this is not the encoding it stands for.
  const jpeg_decompress_struct& first = strips.front().reader;
  for (int c = 0; c < first.num_components; ++c) {
    if (first.comp_info[c].h_samp_factor != 1 || first.comp_info[c].v_samp_factor != 1) return false;
  }
  SymbolCounts counts;
  add_counts(strips, counts);
  return write_whole(strips, image->Ysize, counts, out);
}

}  // namespace kobaro::fitter
