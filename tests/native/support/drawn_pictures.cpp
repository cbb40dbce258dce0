#include "support/drawn_pictures.h"

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "support/scratch_folder.h"

namespace kobaro::testing {

std::string output_of(const std::string& command) {
  const std::string bounded = "timeout 180 sh -c '" + command + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(bounded.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("cannot start: " + command);
  std::string output;
  std::array<char, 4096> chunk{};
  while (const size_t read = fread(chunk.data(), 1, chunk.size(), pipe.get())) output.append(chunk.data(), read);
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

}  // namespace kobaro::testing
