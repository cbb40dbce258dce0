/*
 * Builds candidate paths for a file relative to the executable's folder and asks the kernel where
 * that executable is; whether a candidate exists is left to the caller.
 */
#include "common/program_files.h"

#include <filesystem>
#include <system_error>

namespace kobaro {

namespace {

constexpr const char* kInstalledFolder = "../lib/kobaro-line-tool";

}  // namespace

std::vector<std::string> program_file_locations(const std::string& executable_path,
                                                std::string_view name) {
  const std::filesystem::path folder = std::filesystem::path(executable_path).parent_path();
  // For "/usr/bin/x" and "m.so" this gives "/usr/bin/m.so" and "/usr/lib/kobaro-line-tool/m.so";
  // the ".." is resolved textually.
  return {(folder / name).string(), (folder / kInstalledFolder / name).lexically_normal().string()};
}

std::optional<std::string> running_executable(std::string& error) {
  std::error_code failure;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", failure);
  if (failure) {
    error = "/proc/self/exe: " + failure.message();
    return std::nullopt;
  }
  return executable.string();
}

}  // namespace kobaro
