#pragma once

#include <string>
#include <vector>

#include "picture_fitter/fitter_abi.h"

namespace kobaro {

// The picture fitter's entry points in a loaded module; the module stays mapped for the rest of
// the process. When loading failed, the functions are null and load_error says why.
struct FitterModule {
  KobaroFitFunction fit = nullptr;
  KobaroFitReleaseFunction release = nullptr;
  std::string load_error;
};

FitterModule open_fitter_module(const std::string& path);

// Where the module may lie, relative to the running program: beside it in the build tree, and
// in the package's private library folder once installed. Never taken from the environment.
std::vector<std::string> fitter_module_locations(const std::string& executable_path);

// The module at the first of those locations that loads, opened once by whichever thread asks
// first, so that the image libraries stay out of the start-up.
const FitterModule& installed_fitter_module();

}  // namespace kobaro
