/*
 * Picks each proxy setting as the first non-empty variable in an ordered list of names, reading
 * through a caller-supplied lookup or the process environment.
 */
#include "http/proxy_settings.h"

#include <cstdlib>
#include <initializer_list>

namespace kobaro::http {
namespace {

std::string first_set(const EnvironmentLookup& lookup, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    std::optional<std::string> value = lookup(name);
    if (value && !value->empty()) return *value;
  }
  return {};
}

}  // namespace

ProxySettings proxy_settings_from(const EnvironmentLookup& lookup) {
  // With HTTPS_PROXY and all_proxy both set, HTTPS_PROXY wins: either https name outranks both all
  // names.
  return {first_set(lookup, {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}),
          first_set(lookup, {"no_proxy", "NO_PROXY"})};
}

ProxySettings proxy_settings_from_environment() {
  return proxy_settings_from([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

}  // namespace kobaro::http
