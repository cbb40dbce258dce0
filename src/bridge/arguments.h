#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kobaro {

// A refusal by the bridge before the command runs; carries the whole text for the page.
struct ArgumentError {
  std::string text;
};

// The named arguments of one page call. Byte arrays may arrive as a JSON list of integers or,
// on the transport's fast path, as raw bytes beside the JSON; both decode to the same bytes.
// Each getter throws ArgumentError with the bridge's text when the key is absent or its value
// has the wrong type, so the first bad key in a command's decoding order is the one reported.
class Arguments {
 public:
  Arguments(std::string command, nlohmann::json args,
            std::map<std::string, std::vector<std::uint8_t>> binary = {});

  const std::string& command() const { return command_; }

  std::string text(const std::string& key) const;
  // A text the page may leave out; `fallback` stands in for it then.
  std::string optional_text(const std::string& key, const std::string& fallback) const;
  const nlohmann::json& json_value(const std::string& key) const;
  // A whole number from `least` to `most`.
  int integer(const std::string& key, int least, int most) const;
  // The same, or nullopt when the page leaves it out.
  std::optional<int> optional_integer(const std::string& key, int least, int most) const;
  // A yes or no the page may leave out (no then).
  bool optional_flag(const std::string& key) const;
  std::vector<std::uint8_t> bytes(const std::string& key);
  // Two calendar days, each a text of exactly eight ASCII digits yyyyMMdd naming a day that
  // exists, the second not before the first; `from_key` is read and refused first. Written
  // alike, the texts order as the days do.
  std::pair<std::string, std::string> day_range(const std::string& from_key,
                                                const std::string& to_key) const;
  // A LINE user's id: exactly `U` and 32 of `0-9a-f`, nothing around it. The refusal does not
  // repeat the text, which goes nowhere but to LINE.
  std::string user_id(const std::string& key) const;
  // A LINE account's basic id: `@` and at least one ASCII letter, digit, `.`, `_` or `-`.
  std::string basic_id(const std::string& key) const;

 private:
  [[noreturn]] void missing(const std::string& key) const;
  [[noreturn]] void mismatch(const std::string& key, const std::string& reason) const;
  std::string day(const std::string& key) const;
  const nlohmann::json* find(const std::string& key) const;

  std::string command_;
  nlohmann::json args_;
  std::map<std::string, std::vector<std::uint8_t>> binary_;
};

// "null", "boolean `true`", "integer `256`", "floating point `1.5`", "a string", "a sequence",
// "a map": how a mismatch names the value it found.
std::string describe_json_kind(const nlohmann::json& value);

}  // namespace kobaro
