// libvips' JPEG encoder runs on one thread, and with optimised Huffman tables most of its time
// goes to what needs no order: the DCT of each block, and counting the symbols the blocks will
// be coded with. Here strips of whole block rows are encoded by libvips side by side with the
// standard tables, read back as their blocks (the very blocks the whole picture's encoding
// would make: with 4:4:4 colour each block depends on its own 8x8 pixels only, the edges padded
// alike), and counted; the counts of all strips give the tables libjpeg's optimising pass would
// build. Each strip is then coded with those tables by libjpeg, side by side again, as the
// continuation of the strip above it (its DC values taken relative to that strip's last ones),
// and the coded strips are joined bit to bit: the bits the whole picture's coding gives.
#include "picture_fitter/jpeg_in_strips.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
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
  jvirt_barray_ptr* coefficients = nullptr;
  std::vector<JBLOCKROW> block_rows[MAX_COMPONENTS];
  SymbolCounts counts;
  EncodedBuffer coded;       // the strip coded with the whole picture's tables
  long long coded_bits = 0;  // of which this many bits, before the padding, are its blocks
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
  strip.coefficients = coefficients;
  for (int c = 0; c < strip.reader.num_components; ++c) {
    const jpeg_component_info& component = strip.reader.comp_info[c];
    long* dc = strip.counts.dc[component.dc_tbl_no];
    long* ac = strip.counts.ac[component.ac_tbl_no];
    int previous_dc = 0;
    for (JDIMENSION row = 0; row < component.height_in_blocks; ++row) {
      JBLOCKROW blocks = strip.reader.mem->access_virt_barray(
          reinterpret_cast<j_common_ptr>(&strip.reader), coefficients[c], row, 1, TRUE)[0];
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

// Each strip's first DC difference taken from the strip before it, as the whole picture codes it.
void continue_counts(std::vector<Strip>& strips) {
  const jpeg_decompress_struct& reader = strips.front().reader;
  for (std::size_t s = 1; s < strips.size(); ++s) {
    for (int c = 0; c < reader.num_components; ++c) {
      long* dc = strips[s].counts.dc[reader.comp_info[c].dc_tbl_no];
      --dc[magnitude_bits(strips[s].first_dc[c])];
      ++dc[magnitude_bits(strips[s].first_dc[c] - strips[s - 1].last_dc[c])];
    }
  }
}

// The whole picture's optimal tables, and the length of each symbol's code in them.
struct Tables {
  JHUFF_TBL dc[NUM_HUFF_TBLS] = {};
  JHUFF_TBL ac[NUM_HUFF_TBLS] = {};
  int dc_length[NUM_HUFF_TBLS][256] = {};
  int ac_length[NUM_HUFF_TBLS][256] = {};
};

void code_lengths(const JHUFF_TBL& table, int* length) {
  for (int bits = 1, at = 0; bits <= 16; ++bits) {
    for (int i = 0; i < table.bits[bits]; ++i) length[table.huffval[at++]] = bits;
  }
}

// Built from all strips' counts as libjpeg's optimising pass builds them (building consumes the
// counts, so from a copy). Nothing with a destructor lives in this frame past the jump's mark.
bool build_tables(const std::vector<Strip>& strips, Tables& tables) {
  SymbolCounts total;
  for (const Strip& strip : strips) {
    for (int t = 0; t < NUM_HUFF_TBLS; ++t) {
      for (int symbol = 0; symbol < 257; ++symbol) {
        total.dc[t][symbol] += strip.counts.dc[t][symbol];
        total.ac[t][symbol] += strip.counts.ac[t][symbol];
      }
    }
  }
  jpeg_compress_struct builder{};
  ErrorJump error;
  builder.err = jumping(error);
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&builder);
    return false;
  }
  jpeg_create_compress(&builder);
  const jpeg_decompress_struct& reader = strips.front().reader;
  bool built_dc[NUM_HUFF_TBLS] = {}, built_ac[NUM_HUFF_TBLS] = {};
  for (int c = 0; c < reader.num_components; ++c) {
    const int dc = reader.comp_info[c].dc_tbl_no, ac = reader.comp_info[c].ac_tbl_no;
    if (!std::exchange(built_dc[dc], true)) {
      jpeg_gen_optimal_table(&builder, &tables.dc[dc], total.dc[dc]);
      code_lengths(tables.dc[dc], tables.dc_length[dc]);
    }
    if (!std::exchange(built_ac[ac], true)) {
      jpeg_gen_optimal_table(&builder, &tables.ac[ac], total.ac[ac]);
      code_lengths(tables.ac[ac], tables.ac_length[ac]);
    }
  }
  jpeg_destroy_compress(&builder);
  return true;
}

// How many bits the strip's blocks take with the tables: every symbol's code, and after each
// the value's own bits, as many as its size (a DC symbol is the size; an AC symbol's low four
// bits are).
long long bits_of(const SymbolCounts& counts, const Tables& tables) {
  long long bits = 0;
  for (int t = 0; t < NUM_HUFF_TBLS; ++t) {
    for (int symbol = 0; symbol < 256; ++symbol) {
      bits += counts.dc[t][symbol] * (tables.dc_length[t][symbol] + symbol);
      bits += counts.ac[t][symbol] * (tables.ac_length[t][symbol] + (symbol & 15));
    }
  }
  return bits;
}

// Codes the strip's blocks with the whole picture's tables, its DC values first made relative to
// `previous_dc` (the last ones of the strip above, zero for the first strip), so that libjpeg,
// which starts every picture from zero, codes the differences the whole picture has. Nothing with
// a destructor lives in this frame past the jump's mark.
bool code_strip(Strip& strip, const Tables& tables, const int* previous_dc) {
  const int components = strip.reader.num_components;
  for (int c = 0; c < components && previous_dc != nullptr; ++c) {
    const JDIMENSION width = strip.reader.comp_info[c].width_in_blocks;
    for (JBLOCKROW row : strip.block_rows[c]) {
      for (JDIMENSION column = 0; column < width; ++column) row[column][0] -= JCOEF(previous_dc[c]);
    }
  }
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
  jpeg_copy_critical_parameters(&strip.reader, &writer);
  // Copying parameters keeps a JFIF header the strips did not have: libvips writes none when
  // told to leave metadata out.
  writer.write_JFIF_header = strip.reader.saw_JFIF_marker;
  auto common = reinterpret_cast<j_common_ptr>(&writer);
  for (int c = 0; c < components; ++c) {
    const int dc = writer.comp_info[c].dc_tbl_no, ac = writer.comp_info[c].ac_tbl_no;
    if (writer.dc_huff_tbl_ptrs[dc] == nullptr)
      writer.dc_huff_tbl_ptrs[dc] = jpeg_alloc_huff_table(common);
    if (writer.ac_huff_tbl_ptrs[ac] == nullptr)
      writer.ac_huff_tbl_ptrs[ac] = jpeg_alloc_huff_table(common);
    *writer.dc_huff_tbl_ptrs[dc] = tables.dc[dc];
    *writer.ac_huff_tbl_ptrs[ac] = tables.ac[ac];
  }
  jpeg_write_coefficients(&writer, strip.coefficients);
  jpeg_finish_compress(&writer);
  strip.coded.data = g_memdup2(bytes, length);
  strip.coded.length = length;
  jpeg_destroy_compress(&writer);
  std::free(bytes);
  return true;
}

std::size_t big_endian_16(const std::uint8_t* at) { return std::size_t(at[0]) << 8 | at[1]; }

// Where a coded strip's headers end (after its start-of-scan segment) and where its frame header
// is; false for a file this writer would not have made.
bool find_scan(const EncodedBuffer& file, std::size_t& scan, std::size_t& frame) {
  const auto* bytes = static_cast<const std::uint8_t*>(file.data);
  frame = 0;
  for (std::size_t at = 2; at + 4 <= file.length && bytes[at] == 0xFF;) {
    const std::uint8_t marker = bytes[at + 1];
    const std::size_t length = big_endian_16(bytes + at + 2);
    if (marker >= 0xC0 && marker <= 0xC2) frame = at;
    if (marker == 0xDA) {
      scan = at + 2 + length;
      return frame != 0 && scan + 2 <= file.length;
    }
    at += 2 + length;
  }
  return false;
}

// Bits joined most significant first into bytes, each 0xFF byte followed by a zero byte as the
// JPEG standard stuffs them.
class StuffedBits {
 public:
  explicit StuffedBits(std::vector<std::uint8_t>& out) : out_(out) {}

  void put(unsigned value, int count) {
    held_ = (held_ << count) | (value & ((1u << count) - 1));
    held_count_ += count;
    while (held_count_ >= 8) {
      held_count_ -= 8;
      const auto byte = std::uint8_t(held_ >> held_count_);
      out_.push_back(byte);
      if (byte == 0xFF) out_.push_back(0);
    }
    held_ &= (1u << held_count_) - 1;
  }

  // The last byte filled with one bits, as libjpeg ends a scan.
  void finish() {
    if (held_count_ > 0) put(0xFF, 8 - held_count_);
  }

 private:
  std::vector<std::uint8_t>& out_;
  unsigned held_ = 0;
  int held_count_ = 0;
};

// Feeds the first `bits` bits of a coded strip's scan (its stuffing taken out) to `out`.
void append_scan(const std::uint8_t* scan, const std::uint8_t* end, long long bits,
                 StuffedBits& out) {
  for (const std::uint8_t* at = scan; bits > 0 && at < end; ++at) {
    const int taken = bits >= 8 ? 8 : int(bits);
    out.put(unsigned(*at) >> (8 - taken), taken);
    bits -= taken;
    if (*at == 0xFF) ++at;  // the stuffed zero
  }
}

// The first strip's headers, with the whole picture's height, then every strip's bits.
bool join(const std::vector<Strip>& strips, int height, EncodedBuffer& out) {
  std::vector<std::size_t> scans(strips.size()), frames(strips.size());
  std::size_t room = 0;
  for (std::size_t s = 0; s < strips.size(); ++s) {
    if (!find_scan(strips[s].coded, scans[s], frames[s])) return false;
    room += strips[s].coded.length;
  }
  const auto* first = static_cast<const std::uint8_t*>(strips.front().coded.data);
  std::vector<std::uint8_t> file(first, first + scans.front());
  file.reserve(room);
  // The frame header: marker, length, precision, then the height.
  file[frames.front() + 5] = std::uint8_t(height >> 8);
  file[frames.front() + 6] = std::uint8_t(height & 0xFF);
  StuffedBits bits(file);
  for (std::size_t s = 0; s < strips.size(); ++s) {
    const auto* coded = static_cast<const std::uint8_t*>(strips[s].coded.data);
    append_scan(coded + scans[s], coded + strips[s].coded.length - 2, strips[s].coded_bits, bits);
  }
  bits.finish();
  file.push_back(0xFF);
  file.push_back(0xD9);
  out.data = g_memdup2(file.data(), file.size());
  out.length = file.size();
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
  continue_counts(strips);
  Tables tables;
  if (!build_tables(strips, tables)) return false;
  std::vector<std::function<void()>> codings;
  for (std::size_t s = 0; s < strips.size(); ++s) {
    codings.emplace_back([&strips, &tables, &read, s] {
      strips[s].coded_bits = bits_of(strips[s].counts, tables);
      read[s] = code_strip(strips[s], tables, s == 0 ? nullptr : strips[s - 1].last_dc);
    });
  }
  run_side_by_side(codings);
  if (std::count(read.begin(), read.end(), 0) != 0) return false;
  return join(strips, image->Ysize, out);
}

}  // namespace kobaro::fitter
