/*
 * Builds the HTTP request for each Messaging API command, sends it and passes the result to the
 * matching judge from line_answers. Picture content goes to the data host and the other commands
 * to the API host. The body reading mode has to suit the judge: those that need content ask for
 * kAlways, while those that answer null need the body only on a failure status. Commands about a
 * single user also pass their outcome through without_user_id. The connectivity check differs,
 * sending two requests without a token and judging them itself.
 */
#include "commands/line_api.h"

#include <chrono>
#include <string_view>
#include <variant>

#include "commands/line_answers.h"
#include "common/json_text.h"
#include "http/http_exchange.h"
#include "http/url_segment.h"

namespace kobaro {
namespace {

using http::BodyReading;
using http::HttpFailure;
using http::HttpRequest;
using http::HttpResponse;
using http::HttpResult;
using http::Method;

// Serves both as the whole path for creation and as the prefix that menu_path extends with an id.
constexpr std::string_view kRichMenuPath = "/v2/bot/richmenu";
// Applies to the connectivity probes alone; send_once leaves the exchange options at their
// defaults.
constexpr std::chrono::seconds kProbeTimeout{10};

std::string url(const std::string& host, std::string_view path) {
  return "https://" + host + std::string(path);
}

// The id is escaped as one segment, so a slash or question mark in it cannot turn the request
// towards another endpoint.
std::string menu_path(const std::string& rich_menu_id) {
  return std::string(kRichMenuPath) + "/" + http::path_segment(rich_menu_id);
}

// /v2/bot/user/{userId}/richmenu: the menu linked to one user.
std::string user_menu_path(const std::string& user_id) {
  return "/v2/bot/user/" + http::path_segment(user_id) + "/richmenu";
}

// A failure's text names the URL it concerned, and LINE's may repeat what it was sent; the user's
// id is written there as "{userId}", so that it reaches LINE and nothing else, not even the
// page's logs.
Outcome without_user_id(Outcome outcome, const std::string& user_id) {
  // The search uses the escaped form because that is what user_menu_path writes into the URL.
  const std::string id = http::path_segment(user_id);
  // An empty id would match at every position, and the loop below would insert placeholders
  // without end. Successful outcomes pass through unchanged.
  if (outcome.ok() || id.empty()) return outcome;
  constexpr std::string_view kPlaceholder = "{userId}";
  std::string text = outcome.error();
  // The search resumes behind the placeholder just written; otherwise an id such as "user" would
  // be found inside "{userId}" again and again. With id "U1", "x/U1/y U1" is first replaced at 2,
  // searched again from 10, and ends as "x/{userId}/y {userId}".
  for (size_t at = text.find(id); at != std::string::npos;
       at = text.find(id, at + kPlaceholder.size())) {
    text.replace(at, id.size(), kPlaceholder);
  }
  return Outcome::failure(std::move(text));
}

// The token travels in this header and never in the URL, which failure texts repeat.
http::Header authorization(const std::string& token) {
  return {"Authorization", "Bearer " + token};
}

// One request with a client of its own, dropped before the answer is judged.
HttpResult send_once(const HttpEnvironment& env, const HttpRequest& request) {
  // The single request is passed as a span of length one, so the exchange must return at least one
  // result for front() to be valid. The result is moved out before the temporary vector is
  // destroyed.
  return std::move(http::exchange(env, {}, {&request, 1}).front());
}

// The menu object goes out as compact JSON, the same for creation and validation; `text` must
// outlive the send.
HttpRequest menu_object_request(const HttpEnvironment& env, std::string_view path,
                                const std::string& token, std::string_view text,
                                BodyReading reading) {
  return {Method::kPost,
          url(env.api_host, path),
          {authorization(token), {"Content-Type", "application/json"}},
          text,
          reading};
}

// One of the two statistics reports of a menu over a period. The bridge lets only dates of eight
// digits through; other callers' texts are escaped, so that they cannot add to the query.
Outcome menu_statistics(const HttpEnvironment& env, const std::string& token,
                        const std::string& rich_menu_id, std::string_view report,
                        const std::string& from, const std::string& to) {
  // `report` is one of the two literals passed by the callers below, so it goes in unescaped,
  // unlike the id and the dates.
  const std::string path = "/v2/bot/insight/richmenu/" + http::path_segment(rich_menu_id) + "/" +
                           std::string(report) + "?from=" + http::path_segment(from) +
                           "&to=" + http::path_segment(to);
  return list_answer(send_once(
      env, {Method::kGet, url(env.api_host, path), {authorization(token)}, {}, BodyReading::kAlways}));
}

}  // namespace

Outcome create_rich_menu(const HttpEnvironment& env, const std::string& token,
                         const nlohmann::json& body) {
  // Kept in a local so that the view inside the request stays valid until the send has finished.
  const std::string text = to_json_text(body);
  return creation_answer(
      send_once(env, menu_object_request(env, kRichMenuPath, token, text, BodyReading::kAlways)));
}

Outcome validate_rich_menu(const HttpEnvironment& env, const std::string& token,
                           const nlohmann::json& body) {
  // Validation differs from creation in its path and its judge: there is no id to read, so the
  // status decides and the body matters only for the refusal text.
  const std::string text = to_json_text(body);
  return empty_answer(send_once(env, menu_object_request(env, "/v2/bot/richmenu/validate", token,
                                                         text, BodyReading::kOnFailureStatus)));
}

Outcome get_bot_info(const HttpEnvironment& env, const std::string& token) {
  return list_answer(send_once(
      env, {Method::kGet, url(env.api_host, "/v2/bot/info"), {authorization(token)}, {},
            BodyReading::kAlways}));
}

Outcome upload_rich_menu_image(const HttpEnvironment& env, const std::string& token,
                               const std::string& rich_menu_id,
                               std::span<const std::uint8_t> image_bytes,
                               const std::string& content_type) {
  // A view over the caller's bytes, not a copy, so the span must stay valid until this function
  // returns.
  const std::string_view bytes(reinterpret_cast<const char*>(image_bytes.data()),
                               image_bytes.size());
  return empty_answer(send_once(env, {Method::kPost,
                                      url(env.data_host, menu_path(rich_menu_id) + "/content"),
                                      {authorization(token), {"Content-Type", content_type}},
                                      bytes,
                                      BodyReading::kOnFailureStatus}));
}

Outcome list_rich_menus(const HttpEnvironment& env, const std::string& token) {
  return list_answer(send_once(env, {Method::kGet,
                                     url(env.api_host, "/v2/bot/richmenu/list"),
                                     {authorization(token)},
                                     {},
                                     BodyReading::kAlways}));
}

Outcome delete_rich_menu(const HttpEnvironment& env, const std::string& token,
                         const std::string& rich_menu_id) {
  // Deleting a menu LINE does not know is a failure here: empty_answer gives 404 no special
  // meaning, unlike linked_menu_answer.
  return empty_answer(send_once(env, {Method::kDelete,
                                      url(env.api_host, menu_path(rich_menu_id)),
                                      {authorization(token)},
                                      {},
                                      BodyReading::kOnFailureStatus}));
}

Outcome download_rich_menu_image(const HttpEnvironment& env, const std::string& token,
                                 const std::string& rich_menu_id) {
  // The body must be requested in full, since picture_answer fails on an unread body even when the
  // status is a success.
  return picture_answer(send_once(env, {Method::kGet,
                                        url(env.data_host, menu_path(rich_menu_id) + "/content"),
                                        {authorization(token)},
                                        {},
                                        BodyReading::kAlways}));
}

Outcome get_default_rich_menu(const HttpEnvironment& env, const std::string& token) {
  // "all" stands where a user id would, so the path is fixed and there is no id to hide in the
  // failure text.
  return linked_menu_answer(send_once(env, {Method::kGet,
                                             url(env.api_host, "/v2/bot/user/all/richmenu"),
                                             {authorization(token)},
                                             {},
                                             BodyReading::kAlways}));
}

Outcome link_rich_menu_to_user(const HttpEnvironment& env, const std::string& token,
                               const std::string& user_id, const std::string& rich_menu_id) {
  // Hiding the id comes last, on the finished outcome, so it covers both a transport failure's
  // text and a refusal that repeats LINE's body.
  return without_user_id(
      empty_answer(send_once(
          env, {Method::kPost,
                url(env.api_host, user_menu_path(user_id) + "/" + http::path_segment(rich_menu_id)),
                {authorization(token)},
                {},
                BodyReading::kOnFailureStatus})),
      user_id);
}

Outcome get_user_rich_menu(const HttpEnvironment& env, const std::string& token,
                           const std::string& user_id) {
  // A 404 has already become a successful null when without_user_id sees it, so "no menu linked"
  // is never rewritten as an error.
  return without_user_id(linked_menu_answer(send_once(env, {Method::kGet,
                                                            url(env.api_host, user_menu_path(user_id)),
                                                            {authorization(token)},
                                                            {},
                                                            BodyReading::kAlways})),
                         user_id);
}

Outcome unlink_rich_menu_from_user(const HttpEnvironment& env, const std::string& token,
                                   const std::string& user_id) {
  // No body is expected on success, so any success status gives null.
  return without_user_id(empty_answer(send_once(env, {Method::kDelete,
                                                      url(env.api_host, user_menu_path(user_id)),
                                                      {authorization(token)},
                                                      {},
                                                      BodyReading::kOnFailureStatus})),
                         user_id);
}

Outcome get_rich_menu_stats_summary(const HttpEnvironment& env, const std::string& token,
                                    const std::string& rich_menu_id, const std::string& from,
                                    const std::string& to) {
  return menu_statistics(env, token, rich_menu_id, "summary", from, to);
}

Outcome get_rich_menu_stats_daily(const HttpEnvironment& env, const std::string& token,
                                  const std::string& rich_menu_id, const std::string& from,
                                  const std::string& to) {
  return menu_statistics(env, token, rich_menu_id, "daily", from, to);
}

Outcome check_line_connectivity(const HttpEnvironment& env) {
  // Any answer proves the route; only its status is kept, the body is never waited for.
  const std::string* hosts[] = {&env.api_host, &env.data_host};
  // The order must match `hosts`, because results are paired with host names by index.
  const HttpRequest probes[] = {
      {Method::kGet, url(env.api_host, "/v2/bot/richmenu/list"), {}, {}, BodyReading::kNever},
      {Method::kGet, url(env.data_host, "/v2/bot/richmenu/test/content"), {}, {}, BodyReading::kNever}};
  // Both probes share one exchange, and its results are read in the order of the requests.
  const std::vector<HttpResult> results = http::exchange(env, {.timeout = kProbeTimeout}, probes);
  std::string summary;
  for (size_t i = 0; i < results.size(); ++i) {
    if (const auto* failure = std::get_if<HttpFailure>(&results[i])) {
      // The first failure ends the check and drops any status already gathered: if the API host
      // answers 401 but the data host cannot be reached, only the data host's failure is returned.
      return Outcome::failure(failure->text);
    }
    if (!summary.empty()) summary += ", ";
    // Statuses are not judged, so refusals count as reachable: 401 and 404 give "api.line.me=401,
    // api-data.line.me=404".
    summary += *hosts[i] + "=" + std::to_string(std::get<HttpResponse>(results[i]).status);
  }
  return Outcome::success(summary);
}

}  // namespace kobaro
