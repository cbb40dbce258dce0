// Text helpers shared by the bridge and the commands: repairing bytes into UTF-8, reading JSON
// with a positioned error that never quotes its input, and writing compact JSON.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "common/json_text.h"
#include "common/utf8.h"

namespace kobaro {
namespace {

using nlohmann::json;
using namespace std::string_literals;

constexpr std::string_view kFffd = "\xEF\xBF\xBD";

std::string replacements(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += kFffd;
  return out;
}

TEST(ToValidUtf8, KeepsWellFormedText) {
  const std::string cases[] = {
      "",
      "richmenu-ids-latest.json",
      "リッチメニュー「ステータス1」",
      "\xF0\x9F\x98\x80 emoji",                // U+1F600, four bytes
      "\xF4\x8F\xBF\xBF",                      // U+10FFFF, the last code point
      "\xED\x9F\xBF\xEE\x80\x80",              // U+D7FF and U+E000 around the surrogates
      "\xE0\xA0\x80\xF0\x90\x80\x80\xC2\x80",  // the shortest forms of 3, 4 and 2 bytes
      "nul\0inside"s,
  };
  for (const auto& text : cases) EXPECT_EQ(to_valid_utf8(text), text) << text;
}

TEST(ToValidUtf8, ReplacesEachMaximalIllFormedSubpartOnce) {
  const struct {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"\x80", replacements(1)},  // lone continuation byte
      {"a\x80\xBF"
       "b",
       "a" + replacements(2) + "b"},  // two lone continuations
      {"\xC3", replacements(1)},      // cut short at the end
      {"\xE3\x81", replacements(1)},  // two of three bytes, at the end
      {"\xE3\x81"
       "A",
       replacements(1) + "A"},            // two of three bytes, then ASCII
      {"\xF0\x9F\x98", replacements(1)},  // three of four bytes
      {"\xF0\x9F\x98\xF0\x9F\x98\x80", replacements(1) + "\xF0\x9F\x98\x80"},
      {"\xC0\xAF", replacements(2)},          // overlong "/"
      {"\xC1\xBF", replacements(2)},          // overlong, never a lead byte
      {"\xE0\x80\xAF", replacements(3)},      // overlong three-byte "/"
      {"\xF0\x80\x80\xAF", replacements(4)},  // overlong four-byte "/"
      {"\xED\xA0\x80", replacements(3)},      // U+D800 encoded
      {"\xED\xBF\xBF", replacements(3)},      // U+DFFF encoded
      {"\xF4\x90\x80\x80", replacements(4)},  // beyond U+10FFFF
      {"\xF5\x80", replacements(2)},          // F5 never starts a sequence
      {"\xFF", replacements(1)},
      {"\xFE\xFF", replacements(2)},
      // The example that the Unicode standard gives for this practice.
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + replacements(3) + "b" + replacements(1) + "c" + replacements(2) + "d"},
      {"日本\xFF語", "日本" + replacements(1) + "語"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.bytes), c.expected) << ::testing::PrintToString(c.bytes);
  }
}

std::string error_of(std::string_view text) {
  auto parsed = parse_json(text);
  if (auto* error = std::get_if<std::string>(&parsed)) return *error;
  ADD_FAILURE() << "parsed without error: " << text;
  return {};
}

TEST(ParseJson, ReadsDocuments) {
  const auto parsed = parse_json("{\"richMenuId\": \"richmenu-1\", \"n\": [1, 2.5, null]}");
  ASSERT_TRUE(std::holds_alternative<json>(parsed));
  EXPECT_EQ(std::get<json>(parsed),
            json({{"richMenuId", "richmenu-1"}, {"n", json::array({1, 2.5, nullptr})}}));
}

TEST(ParseJson, ErrorsNameTheLineAndColumnOfTheFault) {
  const struct {
    std::string_view text;
    std::string_view reason_start;
    std::string_view position;
  } cases[] = {
      {"{\n  \"a\": 1,\n  \"b\": x\n}", "syntax error while parsing value", " at line 3 column 8"},
      {"[1,\n2,\n", "syntax error while parsing value", " at line 3 column 1"},
      {"{\"a\" 1}", "syntax error while parsing object separator", " at line 1 column 6"},
      {"{} x", "syntax error while parsing value", " at line 1 column 4"},
      {"", "syntax error while parsing value", " at line 1 column 1"},
      // The decoder notices a missing low surrogate at the byte after the high one.
      {"\"\\ud800\"",
       "syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF must be "
       "followed by U+DC00..U+DFFF",
       " at line 1 column 8"},
      {"[\n\"\\udc00\"]",
       "syntax error while parsing value - invalid string: surrogate U+DC00..U+DFFF must follow "
       "U+D800..U+DBFF",
       " at line 2 column 7"},
  };
  for (const auto& c : cases) {
    const std::string error = error_of(c.text);
    EXPECT_EQ(error.rfind(c.reason_start, 0), 0u) << error;
    ASSERT_GE(error.size(), c.position.size()) << error;
    EXPECT_EQ(error.substr(error.size() - c.position.size()), c.position) << error;
  }
}

TEST(ParseJson, ErrorsNeverQuoteTheInput) {
  // The token travels in these texts; an error that echoed what it read could show it.
  const std::string secret = "SECRETtoken123";
  const std::string cases[] = {
      "{\"token\": " + secret + "}",
      "{\"token\": \"" + secret,
      "{\"token\": \"" + secret + "\x01\"}",
      "{\"token\": \"" + secret + "\\q\"}",
      "{\"token\": \"" + secret + "\xFF\"}",
      "{\"token\": \"" + secret + "\"} trailing",
      "[-" + secret + "]",
      "[1e400, \"" + secret + "\"]",
  };
  for (const auto& text : cases) {
    const std::string error = error_of(text);
    EXPECT_EQ(error.find("SECRET"), std::string::npos) << error;
    EXPECT_EQ(error.find("last read"), std::string::npos) << error;
    EXPECT_EQ(error.find("json.exception"), std::string::npos) << error;
    EXPECT_NE(error.find(" at line 1 column "), std::string::npos) << error;
  }
}

TEST(ParseJson, NumbersBeyondADoubleAreAnErrorNotAThrow) {
  EXPECT_EQ(error_of("[1,\n 1e400]"), "number overflow at line 2 column 6");
  EXPECT_EQ(error_of("-1e999"), "number overflow at line 1 column 6");
}

std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ParseJson, RefusesNestingDeeperThanTheLimit) {
  EXPECT_TRUE(std::holds_alternative<json>(parse_json(nested_arrays(kMaxJsonDepth))));
  EXPECT_EQ(error_of(nested_arrays(kMaxJsonDepth + 1)),
            "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels at line 1 column " +
                std::to_string(kMaxJsonDepth + 1));
  const std::string objects = std::string(100000, '{');
  EXPECT_NE(error_of(objects).find("nesting deeper than"), std::string::npos);
}

TEST(ParseJson, BracketsInsideStringsDoNotCountAsNesting) {
  const std::string text = "[\"" + std::string(1000, '[') + "\\\"{{{\", \"\\\\\", [[]]]";
  const auto parsed = parse_json(text);
  ASSERT_TRUE(std::holds_alternative<json>(parsed)) << std::get<std::string>(parsed);
  EXPECT_EQ(std::get<json>(parsed)[0], std::string(1000, '[') + "\"{{{");
}

TEST(ToJsonText, WritesCompactlyWithMembersInAscendingByteOrder) {
  const json value = {
      {"b", 1}, {"a", json::array({true, nullptr})}, {"B", "x"}, {"あ", 2}, {"_", json::object()}};
  EXPECT_EQ(to_json_text(value), "{\"B\":\"x\",\"_\":{},\"a\":[true,null],\"b\":1,\"あ\":2}");
}

TEST(ToJsonText, WritesNonAsciiAsUtf8AndEscapesOnlyWhatJsonNeeds) {
  EXPECT_EQ(to_json_text("ステータス1 \xF0\x9F\x98\x80"), "\"ステータス1 \xF0\x9F\x98\x80\"");
  EXPECT_EQ(to_json_text("a\"b\\c\nd\x01"), "\"a\\\"b\\\\c\\nd\\u0001\"");
}

TEST(ToJsonText, ReplacesIllFormedBytesInsteadOfFailing) {
  EXPECT_EQ(to_json_text("bad \xFF end"), "\"bad \xEF\xBF\xBD end\"");
}

}  // namespace
}  // namespace kobaro
