// P6's native side: fits one picture through the helper process exactly as the command does,
// `runs` times after one first call (which also starts the helper and libvips in it), and
// prints one JSON line with the times and what was chosen. The last result is written to OUT.
// With a LOSSLESS path it also writes the same resize kept lossless, the reference of the
// quality figure.
//
//   bench_fitting HELPER PICTURE cover|contain RUNS OUT [LOSSLESS]
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/picture_fitting.h"
#include "picture_fitter/fitted_picture.h"

namespace {

std::vector<std::uint8_t> read_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool write_lossless(const std::vector<std::uint8_t>& bytes, const std::string& mode, const char* path) {
  if (VIPS_INIT("bench_fitting") != 0) return false;
  KobaroFitRequest request{};
  request.bytes = bytes.data();
  request.length = bytes.size();
  request.width = kobaro::kFittedWidth;
  request.height = kobaro::kFittedHeight;
  request.mode = mode == "contain" ? KOBARO_FIT_CONTAIN : KOBARO_FIT_COVER;
  request.background[0] = request.background[1] = request.background[2] = 255;
  request.pixel_limit = kobaro::kFitPixelLimit;
  KobaroFitResult result{};
  kobaro::fitter::Image fitted;
  return kobaro::fitter::fit_picture_geometry(request, result, fitted) == KOBARO_FIT_OK &&
         vips_pngsave(fitted.get(), path, "compression", 1, nullptr) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s HELPER PICTURE cover|contain RUNS OUT [LOSSLESS]\n", argv[0]);
    return 2;
  }
  kobaro::PictureHelper helper(argv[1], {});
  const std::vector<std::uint8_t> picture = read_bytes(argv[2]);
  const std::string mode = argv[3];
  const int runs = std::stoi(argv[4]);

  nlohmann::json times = nlohmann::json::array();
  kobaro::Outcome outcome = kobaro::Outcome::failure("not run");
  double first_ms = 0;
  for (int run = 0; run <= runs; ++run) {
    const auto started = std::chrono::steady_clock::now();
    outcome = kobaro::fit_picture_with(helper, picture, mode, "#ffffff");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (!outcome.ok()) {
      std::fprintf(stderr, "fitting failed: %s\n", outcome.error().c_str());
      return 1;
    }
    if (run == 0) first_ms = ms; else times.push_back(ms);
  }
  const auto& fitted = outcome.bytes().at("imageBytes");
  std::ofstream(argv[5], std::ios::binary).write(reinterpret_cast<const char*>(fitted.data()), fitted.size());
  if (argc > 6 && !write_lossless(picture, mode, argv[6])) {
    std::fprintf(stderr, "the lossless reference could not be written\n");
    return 1;
  }
  std::printf("%s\n", nlohmann::json{{"times_ms", times}, {"first_ms", first_ms}, {"answer", outcome.value()}}.dump().c_str());
  return 0;
}
