/*
 * Translates between the bridge's wire form and the program's types, in both directions.
 * parse_call_message splits a message at the first NUL, checks the JSON head, cuts the tail into
 * the declared parts and copies them out under their keys. encode_answer does the reverse for an
 * Outcome, adding a NUL and raw parts only when there are byte members.
 */
#include "bridge/call_message.h"

#include "common/json_text.h"

namespace kobaro {
namespace {

constexpr std::string_view kMalformed = "malformed bridge message: ";

}  // namespace

std::variant<CallMessage, std::string> parse_call_message(std::string_view message) {
  // Without a NUL, substr takes the whole message as the head and the tail is empty.
  const size_t split = message.find('\0');
  const std::string_view head = message.substr(0, split);
  std::string_view tail = split == std::string_view::npos ? std::string_view{}
                                                          : message.substr(split + 1);
  auto parsed = parse_json(head);
  if (auto* error = std::get_if<std::string>(&parsed)) return *error;
  nlohmann::json& envelope = std::get<nlohmann::json>(parsed);
  if (!envelope.is_object() || !envelope.contains("command") || !envelope["command"].is_string()) {
    return std::string(kMalformed) + "no command name";
  }

  CallMessage call;
  call.command = envelope["command"].get<std::string>();
  // When "args" is left out, call.args stays null, and Arguments then treats its keys as missing.
  if (auto args = envelope.find("args"); args != envelope.end()) call.args = std::move(*args);

  std::vector<std::string_view> parts;
  if (auto lengths = envelope.find("parts"); lengths != envelope.end()) {
    if (!lengths->is_array()) return std::string(kMalformed) + "parts is not a list";
    for (const auto& length : *lengths) {
      // The tail shrinks as parts are cut, so a length is checked against what is left: with 5
      // bytes, [2, 3] fits, but [2, 4] fails because only 3 remain.
      if (!length.is_number_unsigned() || length.get<std::uint64_t>() > tail.size()) {
        return std::string(kMalformed) + "part length out of range";
      }
      const auto size = static_cast<size_t>(length.get<std::uint64_t>());
      parts.push_back(tail.substr(0, size));
      tail.remove_prefix(size);
    }
  }
  if (!tail.empty()) return std::string(kMalformed) + "bytes beyond the declared parts";
  if (auto binary = envelope.find("binary"); binary != envelope.end()) {
    if (!binary->is_object()) return std::string(kMalformed) + "binary is not a map";
    for (const auto& [key, index] : binary->items()) {
      if (!index.is_number_unsigned() || index.get<std::uint64_t>() >= parts.size()) {
        return std::string(kMalformed) + "binary part index out of range";
      }
      const std::string_view part = parts[static_cast<size_t>(index.get<std::uint64_t>())];
      // Parts are views into the message, so the bytes are copied for the call to outlive it. Two
      // keys may name the same part and get a copy each.
      call.binary.emplace(key, std::vector<std::uint8_t>(part.begin(), part.end()));
    }
  }
  return call;
}

std::string encode_answer(const Outcome& outcome) {
  nlohmann::json answer = nlohmann::json::object();
  if (!outcome.ok()) {
    answer["error"] = outcome.error();
    return to_json_text(answer);
  }
  answer["ok"] = outcome.value();
  if (outcome.bytes().empty()) return to_json_text(answer);

  nlohmann::json lengths = nlohmann::json::array();
  nlohmann::json binary = nlohmann::json::object();
  size_t total = 0;
  for (const auto& [key, bytes] : outcome.bytes()) {
    // The index is taken before the length is pushed: members of 3 and 4 bytes get indexes 0 and
    // 1, with parts [3, 4].
    binary[key] = lengths.size();
    lengths.push_back(bytes.size());
    total += bytes.size();
  }
  answer["parts"] = std::move(lengths);
  answer["binary"] = std::move(binary);
  std::string encoded = to_json_text(answer);
  encoded.reserve(encoded.size() + 1 + total);
  encoded.push_back('\0');
  // Must visit the members in the same order as the loop above, since the page finds a part only
  // by adding up the lengths before it.
  for (const auto& [key, bytes] : outcome.bytes()) {
    encoded.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return encoded;
}

}  // namespace kobaro
