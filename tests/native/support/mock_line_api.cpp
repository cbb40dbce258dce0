/*
 * Runs the mock server as a child process and steers it over a plain HTTP control port on
 * loopback. The constructor makes the certificates, starts the server and reads its ports from one
 * line of JSON; after that, the methods that set or query the mock go through control(), which
 * throws on anything but a 200 answer. The server's state is shared by the whole process, so what
 * one test sets stays until it is replaced or reset. Two small classes at the end hold ports that
 * refuse connections or stay silent.
 */
#include "support/mock_line_api.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include <openssl/evp.h>

#include "http/curl_handle.h"

namespace kobaro::testing {
namespace {

std::filesystem::path source_dir() {
  const char* dir = std::getenv("KOBARO_SOURCE_DIR");
  if (dir == nullptr) throw std::runtime_error("KOBARO_SOURCE_DIR is not set");
  return dir;
}

std::filesystem::path fresh_temp_dir() {
  // mkdtemp replaces the six X characters in place, so it needs a writable string, which then
  // holds the real folder name.
  std::string pattern = (std::filesystem::temp_directory_path() / "kobaro-certs-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temp folder");
  return pattern;
}

// EVP_DecodeBlock counts padding as decoded zero bytes, so one byte is cut for each trailing
// equals sign: "TQ==" decodes to size 3, less 2, which leaves "M". Empty text gives an empty
// result.
std::string base64_decode(const std::string& text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  const int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                   reinterpret_cast<const unsigned char*>(text.data()),
                                   static_cast<int>(text.size()));
  if (size < 0) throw std::runtime_error("bad base64 from the mock");
  size_t padding = 0;
  for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) ++padding;
  out.resize(static_cast<size_t>(size) - padding);
  return out;
}

// Covers a field that is missing, null or of another type, where at() or a direct conversion would
// throw.
std::string text_or_empty(const nlohmann::json& item, const char* key) {
  const auto found = item.find(key);
  return found != item.end() && found->is_string() ? found->get<std::string>() : "";
}

// The write callback for libcurl, which may call it several times for one answer. Returning any
// other count than the one received would make libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

std::string connect_entry(const std::string& host, int port) {
  return host + ":443:127.0.0.1:" + std::to_string(port);
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // The sizes must be compared first, because std::equal reads as many characters from name as
    // key has.
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(),
                   [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
      return value;
    }
  }
  return std::nullopt;
}

// The static is built on the first call; if the constructor throws, the next call tries again.
MockLineApi& MockLineApi::instance() {
  static MockLineApi mock;
  return mock;
}

MockLineApi::MockLineApi() {
  // The commands read the proxy variables of the process: keep a developer's proxy out of it.
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                           "NO_PROXY", "http_proxy", "HTTP_PROXY"}) {
    unsetenv(name);
  }
  const std::filesystem::path support = source_dir() / "tests" / "support";
  certs_ = fresh_temp_dir();
  // The certificates must be complete before the server starts, since it is given their folder.
  run_to_end({"sh", (support / "make-test-certs.sh").string(), certs_.string()},
             std::chrono::seconds(30));
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"node", (support / "mock-line-api.mjs").string(), "--certs",
                               certs_.string(), "--exit-with-stdin"});
  // Waiting for this line also tells that the server is up far enough to know its ports; a missing
  // port name makes at() throw.
  const auto ports = nlohmann::json::parse(process_->read_line(std::chrono::seconds(20)));
  port_ = ports.at("port");
  untrusted_port_ = ports.at("untrustedPort");
  wrong_host_port_ = ports.at("wrongHostPort");
  control_port_ = ports.at("controlPort");
}

MockLineApi::~MockLineApi() {
  // The server is ended before its certificate folder is removed. The error code overload keeps a
  // failed removal from throwing out of the destructor.
  process_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(certs_, ignored);
}

HttpEnvironment MockLineApi::environment() const { return environment(port_, port_); }

HttpEnvironment MockLineApi::environment(int api_port, int data_port) const {
  HttpEnvironment env;
  env.connect_to = {connect_entry(env.api_host, api_port), connect_entry(env.data_host, data_port)};
  env.extra_ca_file = ca_file();
  return env;
}

nlohmann::json MockLineApi::control(const std::string& method, const std::string& path,
                                    const nlohmann::json& body, std::chrono::milliseconds timeout) {
  http::CurlEasy handle = http::new_curl_easy();
  if (!handle) throw std::runtime_error("no curl handle");
  const std::string url = "http://127.0.0.1:" + std::to_string(control_port_) + path;
  const std::string payload = body.is_null() ? "" : body.dump();
  std::string answer;
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // An empty string turns proxies off for this handle, including those from the environment, so
  // control calls go straight to loopback even when a test sets a proxy variable.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
  // Setting the fields also makes the request a POST; without them it goes out as a GET. libcurl
  // does not copy the text, so payload has to live until the transfer is done.
  if (method == "POST") curl_easy_setopt(h, CURLOPT_POSTFIELDS, payload.c_str());
  long status = 0;
  if (curl_easy_perform(h) != CURLE_OK ||
      curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
    throw std::runtime_error("mock control " + path + " failed: " + answer);
  }
  return nlohmann::json::parse(answer);
}

void MockLineApi::reset(const nlohmann::json& tokens) {
  control("POST", "/control/reset",
          tokens.is_null() ? nlohmann::json::object() : nlohmann::json{{"tokens", tokens}});
}

void MockLineApi::script(const nlohmann::json& plan) { control("POST", "/control/script", plan); }

std::vector<RecordedRequest> MockLineApi::requests() {
  std::vector<RecordedRequest> out;
  // Kept in a variable because at() returns a reference into it; looping over a temporary's member
  // would leave that reference dangling. Reading the records here sends no request to clear them.
  const nlohmann::json records = control("GET", "/control/requests");
  for (const auto& item : records.at("requests")) {
    RecordedRequest request;
    request.method = item.at("method");
    request.path = item.at("path");
    request.local_port = item.at("localPort");
    request.servername = text_or_empty(item, "servername");
    request.tls_protocol = text_or_empty(item, "tlsProtocol");
    request.http_version = item.at("httpVersion");
    for (const auto& pair : item.at("headers"))
      request.headers.emplace_back(pair.at(0), pair.at(1));
    request.raw_head = text_or_empty(item, "rawHead");
    request.body = base64_decode(item.at("bodyBase64"));
    out.push_back(std::move(request));
  }
  return out;
}

std::vector<std::string> MockLineApi::proxy_connects() {
  std::vector<std::string> out;
  // The same answer as requests() reads, but from its separate list of CONNECT targets.
  const nlohmann::json records = control("GET", "/control/requests");
  for (const auto& item : records.at("connects")) {
    out.push_back(item.at("target"));
  }
  return out;
}

nlohmann::json MockLineApi::menus() { return control("GET", "/control/menus").at("menus"); }

nlohmann::json MockLineApi::set_account(const nlohmann::json& changes) {
  return control("POST", "/control/account", changes).at("account");
}

void MockLineApi::set_default_menu(const nlohmann::json& rich_menu_id) {
  control("POST", "/control/default-menu", {{"richMenuId", rich_menu_id}});
}

void MockLineApi::set_menu_figures(const nlohmann::json& figures) {
  control("POST", "/control/menu-figures", figures);
}

void MockLineApi::set_friends(const std::vector<std::string>& user_ids) {
  control("POST", "/control/users", {{"friends", user_ids}});
}

void MockLineApi::set_user_link(const std::string& user_id, const nlohmann::json& rich_menu_id) {
  control("POST", "/control/user-links", {{"userId", user_id}, {"richMenuId", rich_menu_id}});
}

nlohmann::json MockLineApi::user_links() { return control("GET", "/control/user-links"); }

bool MockLineApi::wait_for_requests(size_t count, std::chrono::milliseconds timeout) {
  return control("POST", "/control/wait-requests",
                 {{"count", count}, {"timeoutMs", timeout.count()}},
                 timeout + std::chrono::seconds(5))
      .at("reached");
}

namespace {

// A TCP socket bound to a free loopback port; `port` receives the port's number.
int bound_loopback_socket(int& port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zeroing leaves the port at 0, which asks the kernel to pick a free one; getsockname then reads
  // back the number chosen.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (socket < 0 || bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (socket >= 0) close(socket);
    throw std::runtime_error("cannot reserve a loopback port");
  }
  port = ntohs(address.sin_port);
  return socket;
}

}  // namespace

// Bound but never listening: the kernel answers every connection attempt with a reset.
RefusingPort::RefusingPort() { socket_ = bound_loopback_socket(port_); }

// Holding the socket until now is what keeps the kernel from giving the port to another program.
RefusingPort::~RefusingPort() { close(socket_); }

// Listening but never accepting: the kernel completes each connection and keeps what the client
// sends, and not a byte comes back.
SilentPort::SilentPort() {
  socket_ = bound_loopback_socket(port_);
  if (listen(socket_, 8) != 0) {
    // The destructor does not run for an object whose constructor throws, so the socket is closed
    // here.
    close(socket_);
    throw std::runtime_error("cannot listen on a loopback port");
  }
}

SilentPort::~SilentPort() { close(socket_); }

}  // namespace kobaro::testing
