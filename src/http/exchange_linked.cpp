// `exchange` for the tests and benchmarks, which link libcurl and OpenSSL themselves.
#include "http/http_exchange.h"

namespace kobaro::http {

std::vector<HttpResult> exchange(const HttpEnvironment& environment, const ClientOptions& options,
                                 std::span<const HttpRequest> requests) {
  return exchange_in_process(environment, options, requests);
}

}  // namespace kobaro::http
