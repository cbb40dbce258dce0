/*
 * Turns the result of one HTTP exchange into the Outcome a command returns. Transport failures are
 * judged first, then the status, and the content last; where the body is needed, an unread one
 * fails before the status is looked at. Refusals share one text format across the judges.
 */
#include "commands/line_answers.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json_text.h"
#include "common/utf8.h"

namespace kobaro {
namespace {

using http::HttpFailure;
using http::HttpResponse;
using http::HttpResult;

// Error bodies can hold arbitrary bytes, so they are made valid UTF-8 before joining the text.
// Status 400 with body "bad" gives "LINE API error 400: bad".
std::string refusal_text(const HttpResponse& response) {
  return "LINE API error " + std::to_string(response.status) + ": " + to_valid_utf8(response.body);
}

// For answers whose body is always read: the parsed document, or the command's error text.
std::variant<nlohmann::json, std::string> json_answer(const HttpResult& result) {
  if (const auto* failure = std::get_if<HttpFailure>(&result)) return failure->text;
  const auto& response = std::get<HttpResponse>(result);
  if (!response.body_read) return std::string("error decoding response body");
  if (!http::is_success(response.status)) return refusal_text(response);
  return parse_json(to_valid_utf8(response.body));
}

constexpr std::uint16_t kNotFound = 404;

}  // namespace

Outcome creation_answer(const HttpResult& result) {
  const auto answer = json_answer(result);
  if (const auto* error = std::get_if<std::string>(&answer)) return Outcome::failure(*error);
  const auto& document = std::get<nlohmann::json>(answer);
  // A success status is not enough: an array, an absent id or a numeric id all end in the failure
  // below.
  if (document.is_object()) {
    const auto id = document.find("richMenuId");
    if (id != document.end() && id->is_string()) return Outcome::success(*id);
  }
  return Outcome::failure("richMenuId was not returned");
}

Outcome list_answer(const HttpResult& result) {
  auto answer = json_answer(result);
  if (auto* error = std::get_if<std::string>(&answer)) return Outcome::failure(std::move(*error));
  return Outcome::success(std::move(std::get<nlohmann::json>(answer)));
}

Outcome empty_answer(const HttpResult& result) {
  if (const auto* failure = std::get_if<HttpFailure>(&result)) {
    return Outcome::failure(failure->text);
  }
  // body_read is not consulted, because the callers request the body only for failure statuses.
  const auto& response = std::get<HttpResponse>(result);
  if (!http::is_success(response.status)) return Outcome::failure(refusal_text(response));
  return Outcome::success();
}

Outcome picture_answer(http::HttpResult result) {
  if (const auto* failure = std::get_if<HttpFailure>(&result)) {
    return Outcome::failure(failure->text);
  }
  auto& response = std::get<HttpResponse>(result);
  if (!response.body_read) return Outcome::failure("error decoding response body");
  if (!http::is_success(response.status)) return Outcome::failure(refusal_text(response));
  // The one copy of the picture: the response's text is released as soon as it is made.
  std::vector<std::uint8_t> bytes(response.body.begin(), response.body.end());
  // Swapping with an empty temporary frees the buffer at once; clear() would usually keep its
  // capacity.
  std::string().swap(response.body);
  return Outcome::success_with_bytes({{"contentType", to_valid_utf8(response.content_type)}},
                                     {{"imageBytes", std::move(bytes)}});
}

Outcome linked_menu_answer(const HttpResult& result) {
  const auto* response = std::get_if<HttpResponse>(&result);
  // This must come before creation_answer, which would report 404 as a refusal. A transport
  // failure leaves `response` null and falls through to it.
  if (response && response->status == kNotFound) return Outcome::success(nullptr);
  return creation_answer(result);
}

}  // namespace kobaro
