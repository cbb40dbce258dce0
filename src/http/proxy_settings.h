#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kobaro::http {

// The proxy for the Messaging API's https URLs and the hosts that bypass it, as libcurl's
// CURLOPT_PROXY and CURLOPT_NOPROXY take them; empty texts mean "no proxy" and "bypass none".
struct ProxySettings {
  std::string proxy;
  std::string no_proxy;
};

// Reads one environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// Resolves the proxy variables, each in lower or upper case (lower case wins when both are set,
// an empty value counts as unset): https_proxy, else all_proxy; and no_proxy. http_proxy is not
// read, since every request goes to an https URL. libcurl would read some of these in one case
// only, so they are resolved here and handed to it explicitly.
ProxySettings proxy_settings_from(const EnvironmentLookup& lookup);

// The same from the process environment.
ProxySettings proxy_settings_from_environment();

}  // namespace kobaro::http
