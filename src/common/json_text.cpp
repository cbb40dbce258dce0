#include "common/json_text.h"

namespace kobaro {
namespace {

struct Position {
  size_t line = 1;
  size_t column = 1;
};

// Line and column (both from 1) of the byte at `offset`, counting columns in bytes.
Position position_of(std::string_view text, size_t offset) {
  Position pos;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++pos.line;
      pos.column = 1;
    } else {
      ++pos.column;
    }
  }
  return pos;
}

std::string with_position(std::string description, std::string_view text, size_t offset) {
  const Position pos = position_of(text, offset);
  return description + " at line " + std::to_string(pos.line) + " column " +
         std::to_string(pos.column);
}

// Offset of the first byte that opens a level deeper than kMaxJsonDepth, or npos.
size_t too_deep_at(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return std::string_view::npos;
}

// nlohmann's text looks like "[json.exception.parse_error.101] parse error at line 1, column 2:
// syntax error while parsing value - invalid literal; last read: 'x'". Keep the reason only.
std::string reason_of(const nlohmann::json::exception& error) {
  // A number beyond the range of a double; the library's own text would quote it.
  if (error.id == 406) return "number overflow";
  std::string what = error.what();
  if (const auto colon = what.find(": "); colon != std::string::npos) what.erase(0, colon + 2);
  if (const auto last = what.find("; last read:"); last != std::string::npos) what.erase(last);
  return what;
}

// Reads a text that failed again, only to learn where and why: the reader throws a number beyond
// a double as a different exception that carries no position, but reports every failure through
// this interface with one.
class FirstError : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::json::exception& error) override {
    // The position counts from 1 and points at the last byte read.
    text_ = reason_of(error);
    offset_ = position == 0 ? 0 : position - 1;
    return false;
  }

  std::string describe(std::string_view text) && {
    nlohmann::json::sax_parse(text, this);
    return with_position(std::move(text_), text, offset_);
  }

 private:
  std::string text_ = "invalid JSON";
  size_t offset_ = 0;
};

}  // namespace

std::variant<nlohmann::json, std::string> parse_json(std::string_view text) {
  if (const size_t deep = too_deep_at(text); deep != std::string_view::npos) {
    return with_position("nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels",
                         text, deep);
  }
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception&) {
    return FirstError().describe(text);
  }
}

std::string to_json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace kobaro
