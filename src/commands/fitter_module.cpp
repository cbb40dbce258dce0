#include "commands/fitter_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace kobaro {

namespace {

constexpr const char* kModuleFile = "kobaro-picture-fitter.so";
constexpr const char* kInstalledFolder = "../lib/kobaro-line-tool";

}  // namespace

FitterModule open_fitter_module(const std::string& path) {
  FitterModule module;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    module.load_error = dlerror();
    return module;
  }
  module.fit = reinterpret_cast<KobaroFitFunction>(dlsym(handle, KOBARO_FIT_ENTRY));
  module.release = reinterpret_cast<KobaroFitReleaseFunction>(dlsym(handle, KOBARO_FIT_RELEASE_ENTRY));
  if (module.fit == nullptr || module.release == nullptr) {
    module = FitterModule{};
    module.load_error = path + ": " + KOBARO_FIT_ENTRY + " not found";
    dlclose(handle);
  }
  return module;
}

std::vector<std::string> fitter_module_locations(const std::string& executable_path) {
  const std::filesystem::path folder = std::filesystem::path(executable_path).parent_path();
  return {(folder / kModuleFile).string(),
          (folder / kInstalledFolder / kModuleFile).lexically_normal().string()};
}

const FitterModule& installed_fitter_module() {
  static const FitterModule module = [] {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return FitterModule{{}, {}, "/proc/self/exe: " + error.message()};
    FitterModule found;
    for (const std::string& location : fitter_module_locations(executable.string())) {
      found = open_fitter_module(location);
      if (found.fit != nullptr) break;
    }
    return found;
  }();
  return module;
}

}  // namespace kobaro
