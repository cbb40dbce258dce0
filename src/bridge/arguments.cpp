/*
 * Turns one command's JSON arguments and raw byte buffers into checked C++ values, or throws an
 * ArgumentError that names the key and the command. The readers consult the buffers before the
 * JSON object, and those that expect a JSON value refuse a key that arrived as a buffer. The
 * integer, flag, ID and day readers build on the text and json_value lookups and add their own
 * checks. Failures are raised through mismatch, so code after a check can rely on the value.
 */
#include "bridge/arguments.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <utility>

namespace kobaro {

// Quotes booleans and numbers but only names the kind of strings, arrays and objects: 300 gives
// "integer `300`", while a long text gives just "a string".
std::string describe_json_kind(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string:
      return "a string";
    case nlohmann::json::value_t::array:
      return "a sequence";
    case nlohmann::json::value_t::object:
      return "a map";
    // Reached by the library's binary and discarded kinds.
    default:
      return "an unsupported value";
  }
}

Arguments::Arguments(std::string command, nlohmann::json args,
                     std::map<std::string, std::vector<std::uint8_t>> binary)
    : command_(std::move(command)), args_(std::move(args)), binary_(std::move(binary)) {}

// Must not return: callers dereference the pointer from find right after calling it.
void Arguments::missing(const std::string& key) const {
  mismatch(key, "command " + command_ + " missing required key " + key);
}

void Arguments::mismatch(const std::string& key, const std::string& reason) const {
  throw ArgumentError{"invalid args `" + key + "` for command `" + command_ + "`: " + reason};
}

// The pointer leads into args_. Null means the key is absent or the arguments are not an object; a
// key holding JSON null is present and gives a non-null pointer.
const nlohmann::json* Arguments::find(const std::string& key) const {
  if (!args_.is_object()) return nullptr;
  const auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

std::string Arguments::text(const std::string& key) const {
  if (binary_.count(key)) mismatch(key, "invalid type: bytes, expected a string");
  const nlohmann::json* value = find(key);
  if (!value) missing(key);
  if (!value->is_string()) {
    mismatch(key, "invalid type: " + describe_json_kind(*value) + ", expected a string");
  }
  return value->get<std::string>();
}

// The fallback stands in only for an absent key. An explicit null or another wrong type still
// throws in text.
std::string Arguments::optional_text(const std::string& key, const std::string& fallback) const {
  if (!binary_.count(key) && !find(key)) return fallback;
  return text(key);
}

// The reference points into this object, so it must not outlive it. JSON null counts as a value
// here.
const nlohmann::json& Arguments::json_value(const std::string& key) const {
  if (binary_.count(key)) mismatch(key, "invalid type: bytes, expected any valid JSON value");
  const nlohmann::json* value = find(key);
  if (!value) missing(key);
  return *value;
}

// Both bounds are inclusive. A negative `least` is raised to 0 for unsigned values, because -5
// cast to 64 unsigned bits would be huge and refuse every ordinary number.
int Arguments::integer(const std::string& key, int least, int most) const {
  const nlohmann::json& value = json_value(key);
  const std::string expected =
      "expected an integer from " + std::to_string(least) + " to " + std::to_string(most);
  // True for signed and unsigned integers alike; 3.0 is stored as floating point and refused.
  if (!value.is_number_integer()) {
    mismatch(key, "invalid type: " + describe_json_kind(value) + ", " + expected);
  }
  // Compared in the value's own kind: a number past the signed range must not wrap into it.
  const bool in_range =
      value.is_number_unsigned()
          ? value.get<std::uint64_t>() >= std::uint64_t(std::max(least, 0)) &&
                value.get<std::uint64_t>() <= std::uint64_t(std::max(most, 0))
          : value.get<std::int64_t>() >= least && value.get<std::int64_t>() <= most;
  if (!in_range) mismatch(key, "invalid value: " + describe_json_kind(value) + ", " + expected);
  // Narrowing comes last: 4294967297 cut to int first could pass as 1.
  return value.get<int>();
}

std::optional<int> Arguments::optional_integer(const std::string& key, int least, int most) const {
  if (!binary_.count(key) && !find(key)) return std::nullopt;
  return integer(key, least, most);
}

bool Arguments::optional_flag(const std::string& key) const {
  if (!binary_.count(key) && !find(key)) return false;
  const nlohmann::json& value = json_value(key);
  if (!value.is_boolean()) mismatch(key, "invalid type: " + describe_json_kind(value) + ", expected a boolean");
  return value.get<bool>();
}

// A buffer is moved out, not copied, so a second call for the same key gets an empty vector. A
// JSON array is copied and can be read again.
std::vector<std::uint8_t> Arguments::bytes(const std::string& key) {
  if (auto raw = binary_.find(key); raw != binary_.end()) return std::move(raw->second);
  const nlohmann::json* value = find(key);
  if (!value) missing(key);
  if (!value->is_array()) {
    mismatch(key, "invalid type: " + describe_json_kind(*value) + ", expected a sequence of bytes");
  }
  std::vector<std::uint8_t> out;
  out.reserve(value->size());
  for (size_t i = 0; i < value->size(); ++i) {
    const nlohmann::json& element = (*value)[i];
    // An unsigned value past the signed range fails both halves: 18446744073709551615 exceeds 255,
    // and reads as -1 when signed.
    const bool in_range =
        (element.is_number_unsigned() && element.get<std::uint64_t>() <= 255) ||
        (element.is_number_integer() && element.get<std::int64_t>() >= 0 &&
         element.get<std::int64_t>() <= 255);
    if (!in_range) {
      mismatch(key, "invalid value at index " + std::to_string(i) + ": " +
                        describe_json_kind(element) + ", expected an integer from 0 to 255");
    }
    out.push_back(static_cast<std::uint8_t>(element.get<std::int64_t>()));
  }
  return out;
}

namespace {

constexpr std::string_view kDayForm = "a date `yyyyMMdd`";

// The digit check runs first, so std::stoi cannot throw. The calendar then decides: "20240229"
// passes, "20230229" and "20241301" do not.
bool is_calendar_day(const std::string& text) {
  if (text.size() != 8 || !std::all_of(text.begin(), text.end(),
                                       [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const int year = std::stoi(text.substr(0, 4));
  const unsigned month = unsigned(std::stoi(text.substr(4, 2)));
  const unsigned day = unsigned(std::stoi(text.substr(6, 2)));
  return std::chrono::year_month_day{std::chrono::year{year}, std::chrono::month{month},
                                     std::chrono::day{day}}
      .ok();
}

constexpr std::size_t kUserIdHexDigits = 32;

// The size test comes first, so front() is never called on an empty string. Uppercase hex digits
// are refused.
bool is_user_id(const std::string& text) {
  return text.size() == 1 + kUserIdHexDigits && text.front() == 'U' &&
         std::all_of(text.begin() + 1, text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A lone "@" is too short to pass.
bool is_basic_id(const std::string& text) {
  return text.size() > 1 && text.front() == '@' &&
         std::all_of(text.begin() + 1, text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  c == '.' || c == '_' || c == '-';
         });
}

}  // namespace

std::string Arguments::basic_id(const std::string& key) const {
  std::string value = text(key);
  if (!is_basic_id(value)) {
    mismatch(key, "expected a basic ID `@` followed by letters, digits, `.`, `_` or `-`");
  }
  return value;
}

std::string Arguments::user_id(const std::string& key) const {
  std::string value = text(key);
  if (!is_user_id(value)) mismatch(key, "expected a user ID `U` followed by 32 of `0-9a-f`");
  return value;
}

std::string Arguments::day(const std::string& key) const {
  std::string value = text(key);
  if (!is_calendar_day(value)) {
    mismatch(key, "expected " + std::string(kDayForm) + ", found `" + value + "`");
  }
  return value;
}

std::pair<std::string, std::string> Arguments::day_range(const std::string& from_key,
                                                         const std::string& to_key) const {
  std::string from = day(from_key);
  std::string to = day(to_key);
  // Comparing as text gives date order because both are eight digits, largest unit first:
  // "20240131" sorts before "20240201". Equal days form a valid range.
  if (to < from) {
    mismatch(to_key, "expected " + std::string(kDayForm) + " not before `" + from + "` (`" +
                         from_key + "`), found `" + to + "`");
  }
  return {std::move(from), std::move(to)};
}

}  // namespace kobaro
