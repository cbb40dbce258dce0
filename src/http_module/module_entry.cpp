// The HTTP module: the exchange with libcurl and OpenSSL behind one C entry point, which the
// programs open on their first exchange.
#include "http/http_exchange.h"

extern "C" __attribute__((visibility("default"))) void kobaro_http_exchange_v1(
    const kobaro::HttpEnvironment* environment, const kobaro::http::ClientOptions* options,
    const kobaro::http::HttpRequest* requests, std::size_t count,
    std::vector<kobaro::http::HttpResult>* results) {
  *results = kobaro::http::exchange_in_process(*environment, *options, {requests, count});
}
