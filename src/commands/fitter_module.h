#pragma once

#include <string>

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

inline constexpr const char* kFitterModuleFile = "kobaro-picture-fitter.so";

// The module at the first of the program's file locations that loads, opened once by whichever
// thread asks first, so that the image libraries stay out of the start-up.
const FitterModule& installed_fitter_module();

}  // namespace kobaro
