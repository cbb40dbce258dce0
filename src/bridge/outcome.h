#pragma once

#include <string>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

namespace kobaro {

// What every native command answers: a JSON result for the page, or one error text
// that the page shows unchanged. There are no error codes.
class Outcome {
 public:
  static Outcome success(nlohmann::json value = nullptr) { return Outcome(std::move(value)); }
  static Outcome failure(std::string text) { return Outcome(Failure{std::move(text)}); }

  bool ok() const { return std::holds_alternative<nlohmann::json>(state_); }
  const nlohmann::json& value() const { return std::get<nlohmann::json>(state_); }
  const std::string& error() const { return std::get<Failure>(state_).text; }

 private:
  struct Failure {
    std::string text;
  };
  explicit Outcome(nlohmann::json value) : state_(std::move(value)) {}
  explicit Outcome(Failure failure) : state_(std::move(failure)) {}

  std::variant<nlohmann::json, Failure> state_;
};

}  // namespace kobaro
