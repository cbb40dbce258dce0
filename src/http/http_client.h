#pragma once

#include <chrono>
#include <optional>

#include "http/curl_handle.h"
#include "http/http_environment.h"
#include "http/http_exchange.h"
#include "http/http_request.h"
#include "http/root_store.h"

namespace kobaro::http {

// One client: its own libcurl handle, connections and trust store. The Messaging API commands
// build one per invocation and drop it before they answer.
class HttpClient {
 public:
  using Options = ClientOptions;

  // Nullopt when the client cannot be built (libcurl or the trust store unusable).
  static std::optional<HttpClient> build(const HttpEnvironment& environment,
                                         const Options& options);

  // Sends one request and waits for its final response (redirects followed, at most 10).
  HttpResult send(const HttpRequest& request);

 private:
  HttpClient(CurlEasy handle, X509StorePtr trust_store, CurlSlist connect_to,
             std::chrono::milliseconds stall_limit)
      : handle_(std::move(handle)),
        trust_store_(std::move(trust_store)),
        connect_to_(std::move(connect_to)),
        stall_limit_(stall_limit) {}

  CurlEasy handle_;
  // Referenced by the handle's TLS set-up and its connect-to option: live as long as it.
  X509StorePtr trust_store_;
  CurlSlist connect_to_;
  std::chrono::milliseconds stall_limit_;
};

}  // namespace kobaro::http
