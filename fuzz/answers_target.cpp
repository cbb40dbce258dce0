// Fuzzes how the Messaging API commands judge what came back: a transport failure, or any status
// with any body, read or not. Three judges serve them all: creation; the whole document (list,
// account, the two statistics reports); null (upload, deletion, validation, linking a menu to a
// user and unlinking it); besides them the picture, and the menu linked to every user or to one
// (creation's reading, null on 404). Input: one flag byte (bit 0: the body was read, bit 1: no
// response at all), two bytes of status (big-endian), then the body or the failure text.
//
// Checked for every input, besides the sanitizers' own findings: each judge answers exactly the
// error text of its situation (transport text unchanged, "error decoding response body",
// "LINE API error {status}: {body}", the JSON reader's positioned text, "richMenuId was not
// returned"), null for the 404 of the default or a user's menu, or exactly the value that an independent reading
// of the body gives (a picture's bytes unchanged); every answer
// is valid UTF-8 and encodes to a valid bridge answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/call_message.h"
#include "checks.h"
#include "commands/line_answers.h"
#include "common/json_text.h"
#include "common/utf8.h"

namespace {

using kobaro::Outcome;
using kobaro::fuzzing::check;
using nlohmann::json;
namespace http = kobaro::http;

std::string shown(const Outcome& outcome) {
  return outcome.ok() ? "ok " + kobaro::to_json_text(outcome.value()) : "error " + outcome.error();
}

void check_error(const Outcome& outcome, const std::string& expected, const char* judge) {
  check(!outcome.ok() && outcome.error() == expected,
        std::string(judge) + " answered " + shown(outcome) + " instead of " + expected);
}

// nlohmann's strict writer refuses text that is not UTF-8: a judgement independent of ours.
bool is_utf8(const std::string& text) {
  try {
    static_cast<void>(json(text).dump());
    return true;
  } catch (const json::type_error&) {
    return false;
  }
}

// Every answer reaches the page through the bridge's encoder and must come out as JSON, with
// the bytes of a picture after a NUL as the head's "parts" describe them.
void check_encodable(const Outcome& outcome) {
  if (!outcome.ok()) check(is_utf8(outcome.error()), "an error text is not UTF-8");
  const std::string encoded = kobaro::encode_answer(outcome);
  const size_t split = encoded.find('\0');
  const json answer = json::parse(encoded.substr(0, split), nullptr, false);
  if (split == std::string::npos) {
    check(!answer.is_discarded() && answer.size() == 1, "the answer does not encode");
    return;
  }
  size_t total = 0;
  for (const auto& [key, bytes] : outcome.bytes()) total += bytes.size();
  check(!answer.is_discarded() && answer.size() == 3 && answer.contains("ok") &&
            answer["parts"] == json::array({total}) && encoded.size() - split - 1 == total,
        "the answer with bytes does not encode");
}

// The reader's error for a success body that is not a JSON document: a description and a
// position inside the text.
void check_reader_error(const Outcome& outcome, const std::string& text, const char* judge) {
  size_t line = 0, column = 0;
  check(!outcome.ok() && kobaro::fuzzing::has_position(outcome.error(), line, column),
        std::string(judge) + " answered " + shown(outcome) + " for a body that is not JSON");
  size_t lines = 1;
  for (const char c : text) lines += c == '\n';
  check(line >= 1 && line <= lines && column >= 1 && column <= text.size() + 1,
        "the position lies outside the body: " + outcome.error());
}

void check_judges(const http::HttpResult& result) {
  const Outcome created = kobaro::creation_answer(result);
  const Outcome listed = kobaro::list_answer(result);
  const Outcome emptied = kobaro::empty_answer(result);
  const Outcome pictured = kobaro::picture_answer(result);
  const Outcome defaulted = kobaro::linked_menu_answer(result);
  for (const Outcome* outcome : {&created, &listed, &emptied, &pictured, &defaulted}) {
    check_encodable(*outcome);
  }

  if (const auto* failure = std::get_if<http::HttpFailure>(&result)) {
    check_error(created, failure->text, "creation");
    check_error(listed, failure->text, "list/account/statistics");
    check_error(emptied, failure->text, "upload/delete/validate/link/unlink");
    check_error(pictured, failure->text, "download");
    check_error(defaulted, failure->text, "default or user menu");
    return;
  }
  const auto& response = std::get<http::HttpResponse>(result);
  if (response.status == 404) {
    check(defaulted.ok() && defaulted.value().is_null(), "default menu answered " + shown(defaulted));
  } else {
    check(shown(defaulted) == shown(created), "default menu answered " + shown(defaulted) +
                                                  " where creation answered " + shown(created));
  }
  const std::string body = kobaro::to_valid_utf8(response.body);
  if (is_utf8(response.body)) check(body == response.body, "valid UTF-8 was altered");
  const std::string refusal = "LINE API error " + std::to_string(response.status) + ": " + body;
  const bool success = response.status >= 200 && response.status <= 299;

  if (success) {
    check(emptied.ok() && emptied.value().is_null(), "upload/delete/validate answered " + shown(emptied));
  } else {
    check_error(emptied, refusal, "upload/delete/validate");
  }
  if (!response.body_read) {
    check_error(created, "error decoding response body", "creation");
    check_error(listed, "error decoding response body", "list/account/statistics");
    check_error(pictured, "error decoding response body", "download");
    return;
  }
  if (!success) {
    check_error(created, refusal, "creation");
    check_error(listed, refusal, "list/account/statistics");
    check_error(pictured, refusal, "download");
    return;
  }
  // The picture's bytes exactly as they came, whatever they are.
  const auto bytes = pictured.ok() ? pictured.bytes().find("imageBytes") : pictured.bytes().end();
  check(pictured.ok() && pictured.value() == json{{"contentType", response.content_type}} &&
            bytes != pictured.bytes().end() &&
            std::string(bytes->second.begin(), bytes->second.end()) == response.body,
        "download answered " + shown(pictured));
  const json document = json::parse(body, nullptr, false);
  if (document.is_discarded() || kobaro::parse_json(body).index() == 1) {
    // Not JSON, or nested deeper than the reader takes.
    check_reader_error(created, body, "creation");
    check_reader_error(listed, body, "list/account/statistics");
    return;
  }
  check(listed.ok() && listed.value() == document, "list/account answered " + shown(listed));
  const auto id = document.is_object() ? document.find("richMenuId") : document.end();
  if (document.is_object() && id != document.end() && id->is_string()) {
    check(created.ok() && created.value() == *id, "creation answered " + shown(created));
  } else {
    check_error(created, "richMenuId was not returned", "creation");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size < 3) return -1;  // not kept in the corpus
  const std::uint8_t flags = data[0];
  const std::string rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  if (flags & 2) {
    // The client's descriptions are text; they name the URL, whose identifier is escaped.
    check_judges(http::HttpFailure{kobaro::to_valid_utf8(rest)});
    return 0;
  }
  http::HttpResponse response;
  response.status = static_cast<std::uint16_t>(data[1] << 8 | data[2]);
  response.body_read = flags & 1;
  // A body that was not read is empty: the client keeps nothing of it.
  if (response.body_read) response.body = rest;
  response.content_type = "image/png";
  check_judges(response);
  return 0;
}
