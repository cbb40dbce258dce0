// One request on a client's handle: the request's own options, the reading of the response,
// and the mapping of libcurl's outcome to a response or a failure text.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <optional>

#include "http/http_client.h"

namespace kobaro::http {
namespace {

// What the callbacks learn about the response while libcurl runs the exchange.
struct Transfer {
  BodyReading reading = BodyReading::kAlways;
  std::uint16_t status = 0;
  bool has_location = false;
  // The head of a response that libcurl will not follow has arrived.
  bool final_head = false;
  // The length the current head announces, if it names one.
  std::optional<std::uint64_t> announced_length;
  // The wanted body is longer than kMaxAnswerBodyBytes: the exchange was ended for it.
  bool too_large = false;
  std::string body;

  // Bytes of response heads seen; libcurl's own progress counts bodies only.
  curl_off_t head_bytes = 0;
  // How long the transfer may go without a byte moving.
  std::chrono::milliseconds stall_limit{0};
  // How many bytes had moved when they last did, and when that was.
  curl_off_t moved = -1;
  std::chrono::steady_clock::time_point last_movement;

  bool wants_body() const {
    return reading == BodyReading::kAlways ||
           (reading == BodyReading::kOnFailureStatus && !is_success(status));
  }
};

// "HTTP/1.1 404 Not Found" -> 404; 0 when the line carries no three-digit status.
std::uint16_t status_of(std::string_view line) {
  const size_t space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  std::uint16_t status = 0;
  for (size_t i = space + 1; i < space + 4; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(line[i]))) return 0;
    status = static_cast<std::uint16_t>(status * 10 + (line[i] - '0'));
  }
  return status;
}

bool starts_with_name(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
  }
  return true;
}

// The value after "Name:", without surrounding white space.
std::string_view value_of(std::string_view header) {
  const size_t colon = header.find(':');
  const size_t first = header.find_first_not_of(" \t", colon + 1);
  if (first == std::string_view::npos) return {};
  const size_t last = header.find_last_not_of(" \t\r\n");
  return last < first ? std::string_view{} : header.substr(first, last - first + 1);
}

std::optional<std::uint64_t> length_of(std::string_view header) {
  const std::string_view value = value_of(header);
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return length;
}

bool has_value(std::string_view header) { return !value_of(header).empty(); }

// Called for every header line of every response, redirects included. Returning a short count
// ends the exchange: done once the final head is in when its body is not wanted.
size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  transfer.head_bytes += static_cast<curl_off_t>(line.size());
  if (line.starts_with("HTTP/")) {
    transfer.status = status_of(line);
    transfer.has_location = false;
    transfer.announced_length.reset();
    transfer.final_head = false;
  } else if (transfer.final_head) {
    // trailers of a chunked body: nothing to learn
  } else if (line == "\r\n" || line == "\n") {
    const bool informational = transfer.status < 200;
    // libcurl follows a redirect that names its target; that head is not the answer.
    const bool followed = transfer.status >= 300 && transfer.status < 400 && transfer.has_location;
    if (!informational && !followed) {
      transfer.final_head = true;
      if (!transfer.wants_body()) return 0;
      // An announced length over the limit is refused before its first byte.
      if (transfer.announced_length > kMaxAnswerBodyBytes) {
        transfer.too_large = true;
        return 0;
      }
      // A picture of a mebibyte arrives in small pieces: one allocation instead of a growing
      // string's repeated copies. A failed reservation only leaves the string to grow.
      if (transfer.announced_length) {
        try {
          transfer.body.reserve(static_cast<size_t>(*transfer.announced_length));
        } catch (...) {
        }
      }
    }
  } else if (starts_with_name(line, "location")) {
    transfer.has_location = has_value(line);
  } else if (starts_with_name(line, "content-length")) {
    transfer.announced_length = length_of(line);
  }
  return line.size();
}

size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
  auto& transfer = *static_cast<Transfer*>(user);
  if (transfer.body.size() + size * count > kMaxAnswerBodyBytes) {
    transfer.too_large = true;
    return 0;
  }
  try {
    transfer.body.append(data, size * count);
  } catch (...) {
    return 0;  // reading fails like a cut connection
  }
  return size * count;
}

// Called about once a second even while nothing moves. A slow transfer that still moves is never
// ended: only a pause of the whole stall limit is (libcurl's low-speed limit would judge an
// average and so cut a trickle).
int on_progress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) noexcept {
  auto& transfer = *static_cast<Transfer*>(user);
  const curl_off_t moved = downloaded + uploaded + transfer.head_bytes;
  const auto now = std::chrono::steady_clock::now();
  if (moved != transfer.moved) {
    transfer.moved = moved;
    transfer.last_movement = now;
    return 0;
  }
  return now - transfer.last_movement >= transfer.stall_limit ? 1 : 0;
}

bool set_method(CURL* h, const HttpRequest& request) {
  switch (request.method) {
    case Method::kGet:
    case Method::kDelete:
      return curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST,
                              request.method == Method::kDelete ? "DELETE" : nullptr) == CURLE_OK;
    case Method::kPost:
      // An empty body still goes out as a POST with "Content-Length: 0".
      return curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr)) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                              static_cast<curl_off_t>(request.body.size())) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_POSTFIELDS,
                              request.body.empty() ? "" : request.body.data()) == CURLE_OK;
  }
  return false;
}

bool names_content_type(const Header& header) {
  return starts_with_name(header.name + ":", "content-type");
}

// The header lines as libcurl takes them; nullopt when a value may not be sent.
std::optional<CurlSlist> header_lines(const HttpRequest& request) {
  const std::vector<Header>& headers = request.headers;
  CurlSlist lines;
  // "Expect:" with no value keeps libcurl from waiting for "100 Continue" before a body.
  if (!append(lines, "Accept: */*") || !append(lines, "Expect:")) return std::nullopt;
  // A POST that names no type (a link, which has no body) goes out without one: libcurl would
  // otherwise call it a form.
  if (request.method == Method::kPost &&
      std::none_of(headers.begin(), headers.end(), names_content_type) &&
      !append(lines, "Content-Type:")) {
    return std::nullopt;
  }
  for (const Header& header : headers) {
    if (!is_sendable_header_value(header.value)) return std::nullopt;
    // "Name;" is libcurl's form for a header sent with an empty value.
    const std::string line =
        header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
    if (!append(lines, line.c_str())) return std::nullopt;
  }
  return lines;
}

// The URL of the request that failed: the last one libcurl made after following redirects.
std::string url_concerned(CURL* h, const HttpRequest& request) {
  long redirects = 0;
  char* effective = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects) == CURLE_OK && redirects > 0 &&
      curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
    return effective;
  }
  return request.url;
}

}  // namespace

bool is_sendable_header_value(std::string_view value) {
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

HttpResult HttpClient::send(const HttpRequest& request) {
  std::optional<CurlSlist> headers = header_lines(request);
  if (!headers) return HttpFailure{std::string(kBuilderError)};

  CURL* h = handle_.get();
  Transfer transfer;
  transfer.reading = request.reading;
  transfer.stall_limit = stall_limit_;
  const bool ready = curl_easy_setopt(h, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
                     set_method(h, request) &&
                     curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers->get()) == CURLE_OK &&
                     curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header) == CURLE_OK &&
                     curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
                     curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body) == CURLE_OK &&
                     curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
                     curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress) == CURLE_OK &&
                     curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK &&
                     curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  const CURLcode code = ready ? curl_easy_perform(h) : CURLE_FAILED_INIT;
  // The header list, the body and `transfer` end with this call; the handle may send again.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  if (request.method == Method::kPost) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, static_cast<char*>(nullptr));
  }
  curl_easy_setopt(h, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
  curl_easy_setopt(h, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, static_cast<void*>(nullptr));
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L);
  if (!ready) return HttpFailure{std::string(kBuilderError)};

  if (transfer.too_large) {
    return HttpFailure{"response body larger than 16 MiB refused for url (" +
                       url_concerned(h, request) + ")"};
  }
  if (code == CURLE_TOO_MANY_REDIRECTS) {
    return HttpFailure{"error following redirect for url (" + url_concerned(h, request) + ")"};
  }
  if (!transfer.final_head) {
    return HttpFailure{"error sending request for url (" + url_concerned(h, request) + ")"};
  }
  HttpResponse response;
  response.status = transfer.status;
  char* content_type = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type) {
    response.content_type = content_type;
  }
  if (code == CURLE_OK && transfer.wants_body()) {
    response.body_read = true;
    response.body = std::move(transfer.body);
  }
  return response;
}

}  // namespace kobaro::http
