// `exchange` in the programs: through the HTTP module, opened once by whichever worker asks first
// and kept for the rest of the process.
#include <dlfcn.h>

#include <optional>
#include <string>

#include "common/program_files.h"
#include "http/http_exchange.h"

namespace kobaro::http {
namespace {

HttpModuleEntry open_http_module() {
  std::string error;
  const std::optional<std::string> executable = running_executable(error);
  if (!executable) return nullptr;
  for (const std::string& location : program_file_locations(*executable, kHttpModuleFile)) {
    void* handle = dlopen(location.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) continue;
    if (void* entry = dlsym(handle, kHttpModuleEntry)) {
      return reinterpret_cast<HttpModuleEntry>(entry);
    }
    dlclose(handle);
  }
  return nullptr;
}

}  // namespace

std::vector<HttpResult> exchange(const HttpEnvironment& environment, const ClientOptions& options,
                                 std::span<const HttpRequest> requests) {
  static const HttpModuleEntry entry = open_http_module();
  // Without its module the program cannot build a client, whatever the request.
  if (entry == nullptr) return {HttpFailure{std::string(kBuilderError)}};
  std::vector<HttpResult> results;
  entry(&environment, &options, requests.data(), requests.size(), &results);
  return results;
}

}  // namespace kobaro::http
