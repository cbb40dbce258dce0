#include "commands/documents_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace kobaro {
namespace {

std::optional<std::filesystem::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir) {
    return std::filesystem::path(found->pw_dir);
  }
  return std::nullopt;
}

// One line of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Dokumente". Only "$HOME/..." and absolute
// paths are meaningful there.
std::optional<std::filesystem::path> configured_documents(const std::filesystem::path& home) {
  std::filesystem::path config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && xdg[0] == '/') {
    config = xdg;
  } else {
    config = home / ".config";
  }
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=\"";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0) continue;
    const auto end = line.rfind('"');
    if (end <= key.size()) continue;
    std::string value = line.substr(key.size(), end - key.size());
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      unescaped += value[i];
    }
    if (unescaped.rfind("$HOME", 0) == 0) {
      std::string rest = unescaped.substr(5);
      while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
      // "$HOME/" alone means the home folder itself, which the desktop uses when the user
      // switched the folder off; a documents folder of our own is the better place then.
      if (rest.empty()) return std::nullopt;
      return home / rest;
    }
    if (!unescaped.empty() && unescaped.front() == '/') return std::filesystem::path(unescaped);
  }
  return std::nullopt;
}

}  // namespace

Platform::FolderLookup xdg_documents_folder() {
  const auto home = home_folder();
  if (!home) return Platform::FolderError{"unknown path"};
  if (auto configured = configured_documents(*home)) return *configured;
  return *home / "Documents";
}

}  // namespace kobaro
