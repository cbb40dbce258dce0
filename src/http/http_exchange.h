#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <vector>

#include "http/http_environment.h"
#include "http/http_request.h"

namespace kobaro::http {

struct ClientOptions {
  // From the start of a request until its response head has arrived; none when unset.
  std::optional<std::chrono::milliseconds> timeout;
};

// Sends the requests in turn over one client of their own (a connection is reused between them)
// and stops after the first that gets no final response, so the answer has one result per request
// sent. A client that cannot be built answers one failure with kBuilderError.
//
// The programs reach libcurl and OpenSSL through a module of their own, opened by the first
// exchange: the two libraries and theirs take about 14 ms to map and relocate, which a start-up
// that sends nothing should not pay. Tests and benchmarks link the exchange in directly.
std::vector<HttpResult> exchange(const HttpEnvironment& environment, const ClientOptions& options,
                                 std::span<const HttpRequest> requests);

// The exchange itself, in this process: what the module runs, and what `exchange` is when linked.
std::vector<HttpResult> exchange_in_process(const HttpEnvironment& environment,
                                            const ClientOptions& options,
                                            std::span<const HttpRequest> requests);

// The module's one entry point. Both sides are built together from these headers; the version in
// the name keeps a stale module from being called with other types.
inline constexpr const char* kHttpModuleFile = "kobaro-http.so";
inline constexpr const char* kHttpModuleEntry = "kobaro_http_exchange_v1";
using HttpModuleEntry = void (*)(const HttpEnvironment* environment, const ClientOptions* options,
                                 const HttpRequest* requests, std::size_t count,
                                 std::vector<HttpResult>* results);

}  // namespace kobaro::http
