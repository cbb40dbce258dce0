/*
 * Builds one client and sends the requests through it in order, gathering results until one is a
 * failure.
 */
#include "http/http_exchange.h"

#include <string>

#include "http/http_client.h"

namespace kobaro::http {

std::vector<HttpResult> exchange_in_process(const HttpEnvironment& environment,
                                            const ClientOptions& options,
                                            std::span<const HttpRequest> requests) {
  std::optional<HttpClient> client = HttpClient::build(environment, options);
  if (!client) return {HttpFailure{std::string(kBuilderError)}};
  std::vector<HttpResult> results;
  results.reserve(requests.size());
  for (const HttpRequest& request : requests) {
    results.push_back(client->send(request));
    // The failure is already stored, so it is the last element; a 404 is a response and does not
    // stop the loop.
    if (std::holds_alternative<HttpFailure>(results.back())) break;
  }
  return results;
}

}  // namespace kobaro::http
