#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace kobaro {

// Byte members of a successful answer, by key: they reach the page as typed arrays beside the
// JSON members of the answer object, never as text.
using BinaryMembers = std::map<std::string, std::vector<std::uint8_t>>;

// What every native command answers: a JSON result for the page, or one error text
// that the page shows unchanged. There are no error codes.
class Outcome {
 public:
  static Outcome success(nlohmann::json value = nullptr) { return Outcome(std::move(value)); }
  // An object answer some of whose members are bytes (a picture).
  static Outcome success_with_bytes(nlohmann::json object, BinaryMembers bytes) {
    Outcome outcome(std::move(object));
    outcome.bytes_ = std::move(bytes);
    return outcome;
  }
  static Outcome failure(std::string text) { return Outcome(Failure{std::move(text)}); }

  bool ok() const { return std::holds_alternative<nlohmann::json>(state_); }
  const nlohmann::json& value() const { return std::get<nlohmann::json>(state_); }
  const BinaryMembers& bytes() const { return bytes_; }
  const std::string& error() const { return std::get<Failure>(state_).text; }

 private:
  struct Failure {
    std::string text;
  };
  explicit Outcome(nlohmann::json value) : state_(std::move(value)) {}
  explicit Outcome(Failure failure) : state_(std::move(failure)) {}

  std::variant<nlohmann::json, Failure> state_;
  BinaryMembers bytes_;
};

}  // namespace kobaro
