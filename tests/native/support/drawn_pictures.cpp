/*
 * Gives tests their picture bytes: it runs shell commands, reads files back, and patches or builds
 * JPEG and PNG data in memory. The JPEG functions work on copies and count on the start marker
 * filling the first two bytes. The PNG's rows go through one zlib stream, whose result is then
 * wrapped in chunks that carry their own length and checksum.
 */
#include "support/drawn_pictures.h"

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include <zlib.h>

#include "support/scratch_folder.h"

namespace kobaro::testing {

std::string output_of(const std::string& command) {
  // The redirection covers timeout and the shell as well, so their errors reach the exception
  // text. A command that overruns 180 seconds makes timeout exit with a nonzero status.
  const std::string bounded = "timeout 180 sh -c '" + command + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(bounded.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("cannot start: " + command);
  std::string output;
  std::array<char, 4096> chunk{};
  while (const size_t read = fread(chunk.data(), 1, chunk.size(), pipe.get())) output.append(chunk.data(), read);
  // release() keeps the deleter from closing the stream a second time; until here the deleter
  // closes it if an append throws.
  const int status = pclose(pipe.release());
  if (status != 0) throw std::runtime_error(command + " failed: " + output);
  return output;
}

std::vector<std::uint8_t> bytes_of(const std::filesystem::path& path) {
  const std::string text = read_file(path);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::uint8_t> announcing_size(std::vector<std::uint8_t> jpeg, std::uint16_t width,
                                          std::uint16_t height) {
  // Two marker bytes, two of length and one of precision come before the height, hence i + 5. The
  // bound keeps i + 8 inside the data. A width of 300 is stored as the bytes 1 and 44.
  for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = height >> 8;
      jpeg[i + 6] = height & 0xFF;
      jpeg[i + 7] = width >> 8;
      jpeg[i + 8] = width & 0xFF;
      return jpeg;
    }
  }
  throw std::runtime_error("no frame header");
}

namespace {

void append_big_endian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(value >> shift));
}

void append_chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
  append_big_endian(png, std::uint32_t(data.size()));
  // The checksum covers the type and the data but not the length, so the start is taken after the
  // length is written.
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  append_big_endian(png, std::uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
}

}  // namespace

std::vector<std::uint8_t> slow_png(std::uint32_t width, std::uint32_t height) {
  constexpr std::size_t kBytesPerPixel = 8;  // RGBA, 16 bits a channel
  constexpr std::uint8_t kPaeth = 4;
  // Adam7's seven passes: first column and row, and the steps across and down.
  constexpr std::uint32_t kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  z_stream stream{};
  if (deflateInit(&stream, 1) != Z_OK) throw std::runtime_error("deflateInit failed");
  std::vector<std::uint8_t> compressed;
  std::vector<std::uint8_t> chunk(1 << 16);
  const auto feed = [&](std::vector<std::uint8_t>& input, int flush) {
    stream.next_in = input.data();
    stream.avail_in = uInt(input.size());
    // A completely filled chunk may mean that zlib holds more output, so the loop runs until a
    // call leaves room to spare.
    do {
      stream.next_out = chunk.data();
      stream.avail_out = uInt(chunk.size());
      deflate(&stream, flush);
      compressed.insert(compressed.end(), chunk.data(), chunk.data() + (chunk.size() - stream.avail_out));
    } while (stream.avail_out == 0);
  };
  for (const auto& [x0, y0, dx, dy] : kPasses) {
    // Rounds up, and gives 0 when the picture ends before the pass begins. With width 10, the
    // second pass (x0 4, dx 8) has (10 - 4 + 7) / 8 = 1 column; with width 4 it has none and is
    // skipped.
    const std::uint32_t columns = width > x0 ? (width - x0 + dx - 1) / dx : 0;
    const std::uint32_t rows = height > y0 ? (height - y0 + dy - 1) / dy : 0;
    if (columns == 0 || rows == 0) continue;
    std::vector<std::uint8_t> row(1 + kBytesPerPixel * std::size_t(columns), 0);
    row[0] = kPaeth;
    for (std::uint32_t y = 0; y < rows; ++y) feed(row, Z_NO_FLUSH);
  }
  std::vector<std::uint8_t> none;
  feed(none, Z_FINISH);
  deflateEnd(&stream);

  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  append_big_endian(header, width);
  append_big_endian(header, height);
  header.insert(header.end(), {16, 6, 0, 0, 1});  // 16-bit RGBA, deflate, adaptive, Adam7
  append_chunk(png, "IHDR", header);
  append_chunk(png, "IDAT", compressed);
  append_chunk(png, "IEND", {});
  return png;
}

std::vector<std::uint8_t> with_orientation(const std::vector<std::uint8_t>& jpeg,
                                           std::uint8_t orientation) {
  // The length counts itself: 2 bytes, plus 6 for the Exif mark, 8 for the TIFF header, 2 for the
  // entry count, 12 for the entry and 4 for the next directory make 34.
  const std::vector<std::uint8_t> exif{
      0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0,    0,  // APP1, length 34
      'M',  'M',  0x00, 0x2A, 0,   0,   0,   8,             // big-endian TIFF header
      0x00, 0x01,                                           // one entry
      0x01, 0x12, 0x00, 0x03, 0,   0,   0,   1,   0x00, orientation,
      0,    0,    0,    0,    0,   0};  // no next directory
  std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), exif.begin(), exif.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

}  // namespace kobaro::testing
