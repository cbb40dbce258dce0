#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kobaro::http {

enum class Method { kGet, kPost, kDelete };

// When a response body is read. A body that is not wanted is never waited for: the exchange
// ends as soon as the head of the final response has arrived.
enum class BodyReading { kAlways, kOnFailureStatus, kNever };

struct Header {
  std::string name;
  std::string value;
};

struct HttpRequest {
  Method method = Method::kGet;
  std::string url;
  std::vector<Header> headers;
  // The bytes of a POST, sent whole with their length declared. Must outlive the send.
  std::string_view body;
  BodyReading reading = BodyReading::kAlways;
};

struct HttpResponse {
  std::uint16_t status = 0;
  // False when the body was not read or could not be read completely; `body` is empty then.
  bool body_read = false;
  std::string body;
  // The final response's Content-Type value as sent; empty when it had none.
  std::string content_type;
};

// No final response: the exchange's one-line description of what went wrong.
struct HttpFailure {
  std::string text;
};

using HttpResult = std::variant<HttpResponse, HttpFailure>;

// The longest answer body that is read; a longer one is refused while it arrives.
inline constexpr std::size_t kMaxAnswerBodyBytes = 16 * 1024 * 1024;

// The request could not be formed, or the client could not be built.
inline constexpr std::string_view kBuilderError = "builder error";

inline bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

// A header value goes out only without control characters other than tab and without DEL:
// libcurl writes values as they are, so a line break would start a header of its own.
bool is_sendable_header_value(std::string_view value);

}  // namespace kobaro::http
