#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kobaro::testing {

// A fresh folder under the system's temporary folder, removed with its contents when the
// object goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets an environment variable, or unsets it for nullopt, and restores the old state when the
// object goes.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, std::optional<std::string> value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  void apply(const std::optional<std::string>& value) const;

  std::string name_;
  std::optional<std::string> previous_;
};

// The whole file as bytes; throws when it cannot be read.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// Every entry below `root` (folders end in "/"), relative to it and sorted; hidden ones too.
std::vector<std::string> list_tree(const std::filesystem::path& root);

}  // namespace kobaro::testing
