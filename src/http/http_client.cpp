#include "http/http_client.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <limits>

#include <openssl/ssl.h>

#include "http/proxy_settings.h"

namespace kobaro::http {
namespace {

constexpr long kMaxRedirects = 10;
constexpr long kKeepAliveSeconds = 15;
constexpr int kKeepAliveProbes = 3;
constexpr long kIdleConnectionSeconds = 90;
// libcurl always bounds connecting (300 s unless told); this is its longest bound, so in effect
// only the operating system's own limits apply.
constexpr long kNoConnectDeadlineMs = std::numeric_limits<int>::max();

// libcurl sets the keep-alive idle time and interval itself but has no option for the probe
// count. Where the platform lacks the option its default count applies.
int limit_keepalive_probes(void*, curl_socket_t socket, curlsocktype purpose) noexcept {
  if (purpose == CURLSOCKTYPE_IPCXN) {
#ifdef TCP_KEEPCNT
    const int probes = kKeepAliveProbes;
    (void)setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
#endif
  }
  return CURL_SOCKOPT_OK;
}

// Replaces whatever libcurl prepared with the client's own store, so that only the built-in
// roots (and the test seam's file) are trusted.
CURLcode install_trust_store(CURL*, void* ssl_ctx, void* store) noexcept {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<X509_STORE*>(store));
  return CURLE_OK;
}

}  // namespace

std::optional<HttpClient> HttpClient::build(const HttpEnvironment& environment,
                                            const Options& options) {
  CurlEasy handle = new_curl_easy();
  X509StorePtr trust_store = make_trust_store(environment.extra_ca_file);
  CurlSlist connect_to;
  if (!handle || !trust_store) return std::nullopt;
  for (const std::string& entry : environment.connect_to) {
    if (!append(connect_to, entry.c_str())) return std::nullopt;
  }
  const ProxySettings proxy = proxy_settings_from_environment();

  CURL* h = handle.get();
  bool ok = true;
  const auto set = [&](CURLoption option, auto value) {
    ok = ok && curl_easy_setopt(h, option, value) == CURLE_OK;
  };
  set(CURLOPT_NOSIGNAL, 1L);  // runs on worker threads
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // An identifier such as ".." stays the one path segment it was put in, never a step up.
  set(CURLOPT_PATH_AS_IS, 1L);
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, kMaxRedirects);
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_SSLVERSION,
      static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3));
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  // libcurl is built with the system's bundle and folder as defaults: switch both off.
  set(CURLOPT_CAINFO, static_cast<char*>(nullptr));
  set(CURLOPT_CAPATH, static_cast<char*>(nullptr));
  set(CURLOPT_PROXY_CAINFO, static_cast<char*>(nullptr));
  set(CURLOPT_PROXY_CAPATH, static_cast<char*>(nullptr));
  set(CURLOPT_SSL_CTX_FUNCTION, &install_trust_store);
  set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(trust_store.get()));
  set(CURLOPT_TCP_KEEPALIVE, 1L);
  set(CURLOPT_TCP_KEEPIDLE, kKeepAliveSeconds);
  set(CURLOPT_TCP_KEEPINTVL, kKeepAliveSeconds);
  set(CURLOPT_SOCKOPTFUNCTION, &limit_keepalive_probes);
  set(CURLOPT_MAXAGE_CONN, kIdleConnectionSeconds);
  set(CURLOPT_CONNECTTIMEOUT_MS, kNoConnectDeadlineMs);
  set(CURLOPT_PROXY, proxy.proxy.c_str());
  set(CURLOPT_NOPROXY, proxy.no_proxy.c_str());
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (connect_to) set(CURLOPT_CONNECT_TO, connect_to.get());
  if (options.timeout) set(CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout->count()));
  if (!ok) return std::nullopt;
  return HttpClient(std::move(handle), std::move(trust_store), std::move(connect_to),
                    environment.stall_limit);
}

}  // namespace kobaro::http
