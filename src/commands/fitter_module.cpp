/*
 * Loads the picture fitter with dlopen and hands out its two entry points as a pair: both set, or
 * both null. The installed module is searched for once, and that one result, good or bad, is
 * shared by later callers.
 */
#include "commands/fitter_module.h"

#include <dlfcn.h>

#include "common/program_files.h"

namespace kobaro {

FitterModule open_fitter_module(const std::string& path) {
  FitterModule module;
  // RTLD_NOW resolves the module's undefined functions here, so a missing one shows up as
  // load_error instead of ending the process during a fit.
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

const FitterModule& installed_fitter_module() {
  static const FitterModule module = [] {
    std::string error;
    const std::optional<std::string> executable = running_executable(error);
    if (!executable) return FitterModule{{}, {}, error};
    FitterModule found;
    for (const std::string& location : program_file_locations(*executable, kFitterModuleFile)) {
      found = open_fitter_module(location);
      if (found.fit != nullptr) break;
    }
    // When no location loads, this holds the last location's error.
    return found;
  }();
  return module;
}

}  // namespace kobaro
