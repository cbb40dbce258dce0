// One whole registration through the real Messaging API commands, as the page drives it: six
// times a rich menu is created and its picture uploaded, each call with a client of its own.
//
//   bench_registration CONNECT_TO[,CONNECT_TO] CA_FILE PICTURE TOKEN
//   bench_registration --write-bodies DIR      menu-1.json ... menu-6.json, for the curl run
//
// Prints the milliseconds the twelve calls took; exits 1 on the first failed call.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/line_api.h"

namespace {

nlohmann::json rich_menu(int status) {
  nlohmann::json areas = nlohmann::json::array();
  for (int box = 0; box < 6; ++box) {
    areas.push_back({{"bounds", {{"x", (box % 3) * 833}, {"y", (box / 3) * 843}, {"width", 833},
                                 {"height", 843}}},
                     {"action", {{"type", "message"}, {"text", "status " + std::to_string(status)}}}});
  }
  return {{"size", {{"width", 2500}, {"height", 1686}}},
          {"selected", false},
          {"name", "kobaro-bench-" + std::to_string(status)},
          {"chatBarText", "メニュー"},
          {"areas", areas}};
}

std::vector<std::uint8_t> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int write_bodies(const std::string& folder) {
  for (int status = 1; status <= 6; ++status) {
    std::ofstream out(folder + "/menu-" + std::to_string(status) + ".json", std::ios::binary);
    out << rich_menu(status).dump();
    if (!out) return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-bodies") return write_bodies(argv[2]);
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s CONNECT_TO[,CONNECT_TO] CA_FILE PICTURE TOKEN\n", argv[0]);
    return 2;
  }
  kobaro::HttpEnvironment env;
  std::stringstream entries(argv[1]);
  for (std::string entry; std::getline(entries, entry, ',');) env.connect_to.push_back(entry);
  env.extra_ca_file = argv[2];
  const std::vector<std::uint8_t> picture = read_file(argv[3]);
  const std::string token = argv[4];

  const auto started = std::chrono::steady_clock::now();
  for (int status = 1; status <= 6; ++status) {
    const kobaro::Outcome created = kobaro::create_rich_menu(env, token, rich_menu(status));
    if (!created.ok()) {
      std::fprintf(stderr, "create failed: %s\n", created.error().c_str());
      return 1;
    }
    const kobaro::Outcome uploaded = kobaro::upload_rich_menu_image(
        env, token, created.value().get<std::string>(), picture, "image/png");
    if (!uploaded.ok()) {
      std::fprintf(stderr, "upload failed: %s\n", uploaded.error().c_str());
      return 1;
    }
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
  std::printf("%.2f\n", took.count());
  return 0;
}
