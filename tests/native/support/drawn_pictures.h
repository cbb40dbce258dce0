#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kobaro::testing {

// Runs a shell command (bounded in time) and answers what it printed; throws when it does not
// succeed. The picture suites draw and read their pictures with ImageMagick through it.
std::string output_of(const std::string& command);

std::vector<std::uint8_t> bytes_of(const std::filesystem::path& path);

// The same JPEG whose frame header announces another size: nothing else changes.
std::vector<std::uint8_t> announcing_size(std::vector<std::uint8_t> jpeg, std::uint16_t width,
                                          std::uint16_t height);

// The same JPEG with an EXIF block holding only the orientation tag, right after its start marker.
std::vector<std::uint8_t> with_orientation(const std::vector<std::uint8_t>& jpeg,
                                           std::uint8_t orientation);

// An interlaced (Adam7) 16-bit RGBA PNG, written directly, whose every row is Paeth-filtered
// with nothing but zero differences (a transparent black picture): an interlaced picture must be
// decoded whole before it can be shrunk, and Paeth rows of eight bytes a pixel are the slowest a
// PNG decoder undoes, so a 10000x10000 one keeps a decoder busy for seconds of CPU time from a
// file of a few megabytes (ImageMagick takes minutes to draw it).
std::vector<std::uint8_t> slow_png(std::uint32_t width, std::uint32_t height);

}  // namespace kobaro::testing
