#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/outcome.h"

namespace kobaro {

// One page call as the page's transport sends it: a JSON head, optionally followed by a NUL
// byte and raw byte parts (typed arrays travel there instead of as lists of numbers):
//   {"command": "...", "args": {...}, "parts": [len, ...], "binary": {"key": partIndex, ...}}
// JSON text never holds a raw NUL, so the first one ends the head.
struct CallMessage {
  std::string command;
  nlohmann::json args;
  std::map<std::string, std::vector<std::uint8_t>> binary;
};

// Parses a message; answers the decoder's text when it is not one.
std::variant<CallMessage, std::string> parse_call_message(std::string_view message);

// The answer the page's transport expects: {"ok": value} or {"error": "text"}. An answer with byte
// members travels in the calls' own form: the head {"ok": object, "parts": [len, ...],
// "binary": {"key": partIndex, ...}}, a NUL, then the parts; the page puts each part back into
// the object under its key as a Uint8Array.
std::string encode_answer(const Outcome& outcome);

}  // namespace kobaro
