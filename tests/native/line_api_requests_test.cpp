// What the Messaging API commands put on the wire: methods, paths, headers, bodies, and that
// nothing leaves when a header value could inject a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "commands/line_api.h"
#include "support/mock_line_api.h"
#include "support/rich_menu_calls.h"

namespace kobaro {
namespace {

using testing::expected_call;
using testing::kRichMenuCommands;
using testing::MockLineApi;
using testing::RecordedRequest;
using testing::RichMenuCommand;
using testing::run;

// Tests run a command against the shared mock and then read what it recorded. Many ignore the
// command's `Outcome`, since the bytes sent are what they judge, whether or not the mock accepts
// them.
class LineApiRequests : public ::testing::Test {
 protected:
  void SetUp() override { mock().reset(); }
  static MockLineApi& mock() { return MockLineApi::instance(); }

  // Insisting on exactly one request also catches a repeated or additional one. ASSERT macros
  // cannot be used in a function that returns a value, so a wrong count is reported as a failure
  // and an empty record lets the caller run on to its own comparisons.
  static RecordedRequest only_request() {
    const std::vector<RecordedRequest> requests = mock().requests();
    if (requests.size() != 1) {
      ADD_FAILURE() << requests.size() << " requests reached the mock";
      return {};
    }
    return requests[0];
  }
};

// The header lines of a raw head, sorted, without the request line.
std::vector<std::string> header_lines(const std::string& raw_head) {
  // Lines are kept in a vector, not a set, so a header sent twice appears twice and fails an exact
  // comparison.
  std::vector<std::string> lines;
  std::istringstream in(raw_head);
  std::string line;
  // Reads the request line away before the loop starts collecting.
  std::getline(in, line);
  while (std::getline(in, line)) {
    // `getline` cuts at the line feed and leaves the carriage return. Only that is removed, so
    // trailing spaces of a value stay visible; the blank line that closes the head becomes empty
    // and is dropped.
    if (line.ends_with('\r')) line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Takes its list by value so that a braced list can be passed straight in, and orders it as
// `header_lines` does, which keeps the order of headers out of the comparison.
std::vector<std::string> sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST_F(LineApiRequests, EachCommandSendsItsMethodPathAndOnlyTheExpectedHeaders) {
  for (const RichMenuCommand command : kRichMenuCommands) {
    // `only_request` counts everything since the last reset, so each command needs a fresh mock.
    mock().reset();
    run(command, mock().environment());
    const auto call = expected_call(command);
    const RecordedRequest request = only_request();
    SCOPED_TRACE(call.name);
    EXPECT_EQ(request.method, call.method);
    EXPECT_EQ(request.path, call.path);
    EXPECT_EQ(request.servername, call.host);
    EXPECT_EQ(request.http_version, "1.1");
    EXPECT_TRUE(request.tls_protocol == "TLSv1.3" || request.tls_protocol == "TLSv1.2")
        << request.tls_protocol;
    // The request line is compared in its raw form too, which pins the spacing and the version
    // text that the parsed fields do not show.
    EXPECT_EQ(request.raw_head.substr(0, request.raw_head.find("\r\n")),
              call.method + " " + call.path + " HTTP/1.1");
    // Every command sends these three lines; the branches below add what depends on the body.
    std::vector<std::string> expected{"Host: " + call.host, "Accept: */*",
                                      "Authorization: Bearer test-token"};
    if (command == RichMenuCommand::kCreate || command == RichMenuCommand::kValidate) {
      expected.push_back("Content-Type: application/json");
      expected.push_back("Content-Length: " + std::to_string(request.body.size()));
    } else if (command == RichMenuCommand::kUpload) {
      expected.push_back("Content-Type: image/png");
      // The length is a fixed number, so the picture that `run` uploads has to stay eight bytes
      // long.
      expected.push_back("Content-Length: 8");
    } else if (command == RichMenuCommand::kLinkToUser) {
      // A POST without a body, and so without a type.
      expected.push_back("Content-Length: 0");
    }
    // No user agent, no compression, no "Expect", no chunking: exactly these lines.
    EXPECT_EQ(header_lines(request.raw_head), sorted(expected));
  }
}

TEST_F(LineApiRequests, TheMenuObjectIsCompactWithMembersInAscendingOrderAndPlainUtf8) {
  // The input's members are out of order on purpose. Sorting goes by byte value, so "Zeta" comes
  // before "areas". The two large integers are the ends of the unsigned and signed 64-bit ranges;
  // passing through a double would change 18446744073709551615.
  const auto menu = nlohmann::json::parse(R"({
    "size": {"width": 2500, "height": 1686}, "selected": false, "name": "kobaro-1",
    "chatBarText": "メニュー \"A\" \\ \n", "areas": [{"bounds": {"y": 0, "x": 0, "width": 1, "height": 1},
    "action": {"type": "uri", "uri": "tel:0312345678", "label": "電話"}}],
    "Zeta": 1, "big": 18446744073709551615, "negative": -9223372036854775808, "half": 0.5,
    "control": "\u0001\u001f\t", "empty": {}})");
  create_rich_menu(mock().environment(), "test-token", menu);
  EXPECT_EQ(only_request().body,
            R"({"Zeta":1,"areas":[{"action":{"label":"電話","type":"uri","uri":"tel:0312345678"},)"
            R"("bounds":{"height":1,"width":1,"x":0,"y":0}}],"big":18446744073709551615,)"
            R"("chatBarText":"メニュー \"A\" \\ \n","control":"\u0001\u001f\t","empty":{},)"
            R"("half":0.5,"name":"kobaro-1","negative":-9223372036854775808,"selected":false,)"
            R"("size":{"height":1686,"width":2500}})");
}

TEST_F(LineApiRequests, ValidationSendsExactlyTheBytesOfTheCreation) {
  const auto menu = nlohmann::json::parse(R"({"size": {"width": 2500, "height": 1686},
    "selected": true, "name": "kobaro-20250131001502-3", "chatBarText": "営業中",
    "areas": [{"bounds": {"x": 833, "y": 0, "width": 834, "height": 843},
    "action": {"type": "uri", "label": "予約 \"B\"", "uri": "https://example.com/?a=1&b=2"}}]})");
  // Validation goes first, so `requests[0]` is its request and `requests[1]` the creation's.
  validate_rich_menu(mock().environment(), "test-token", menu);
  create_rich_menu(mock().environment(), "test-token", menu);
  const std::vector<RecordedRequest> requests = mock().requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].raw_head.substr(0, requests[0].raw_head.find("\r\n")),
            "POST /v2/bot/richmenu/validate HTTP/1.1");
  EXPECT_EQ(requests[0].body,
            R"({"areas":[{"action":{"label":"予約 \"B\"","type":"uri","uri":"https://example.com/?a=1&b=2"},)"
            R"("bounds":{"height":843,"width":834,"x":833,"y":0}}],"chatBarText":"営業中",)"
            R"("name":"kobaro-20250131001502-3","selected":true,"size":{"height":1686,"width":2500}})");
  // Equal bodies mean that LINE's verdict on the validation applies to the very bytes the creation
  // sends.
  EXPECT_EQ(requests[0].body, requests[1].body);
}

TEST_F(LineApiRequests, TheAccountQueryIsAPlainGetWithoutBody) {
  get_bot_info(mock().environment(), "test-token");
  const RecordedRequest request = only_request();
  EXPECT_EQ(request.raw_head.substr(0, request.raw_head.find("\r\n")), "GET /v2/bot/info HTTP/1.1");
  EXPECT_EQ(request.body, "");
  EXPECT_EQ(header_lines(request.raw_head),
            sorted({"Host: api.line.me", "Accept: */*", "Authorization: Bearer test-token"}));
}

TEST_F(LineApiRequests, AnIdentifierStaysOneEncodedPathSegment) {
  // A slash, question mark or hash left as it is would end the segment or the path, so "a/b" must
  // become "a%2Fb". A space becomes %20, not a plus sign, and each Japanese character becomes
  // three encoded bytes. Dots are not encoded, so ".." has to reach the wire unfolded, as in
  // "/v2/bot/richmenu/../content".
  const struct {
    std::string id;
    std::string segment;
  } cases[] = {
      {"richmenu-88c0ffee", "richmenu-88c0ffee"},
      {"a/b", "a%2Fb"},
      {"x?y=1", "x%3Fy%3D1"},
      {"#top", "%23top"},
      {"..", ".."},
      {"メニュー 1", "%E3%83%A1%E3%83%8B%E3%83%A5%E3%83%BC%201"},
  };
  const std::vector<std::uint8_t> picture{1, 2, 3};
  for (const auto& c : cases) {
    mock().reset();
    // The upload goes to the data host and the deletion to the API host, so one pass checks the
    // encoding both in the middle and at the end of a path.
    upload_rich_menu_image(mock().environment(), "test-token", c.id, picture, "image/jpeg");
    delete_rich_menu(mock().environment(), "test-token", c.id);
    const std::vector<RecordedRequest> requests = mock().requests();
    ASSERT_EQ(requests.size(), 2u) << c.id;
    EXPECT_EQ(requests[0].servername, "api-data.line.me");
    EXPECT_EQ(requests[0].path, "/v2/bot/richmenu/" + c.segment + "/content");
    EXPECT_EQ(requests[1].servername, "api.line.me");
    EXPECT_EQ(requests[1].path, "/v2/bot/richmenu/" + c.segment);
  }
}

TEST_F(LineApiRequests, ThePictureGoesOutByteForByteWithItsLengthAndWithoutExpect) {
  // Just over 1 MiB: from there on libcurl would otherwise ask for "100 Continue" first.
  std::vector<std::uint8_t> picture(1024 * 1024 + 1);
  // Adding `i / 256` shifts the pattern by one every 256 bytes: byte 0 is 0 and byte 256 is 1,
  // where `i * 7` alone would give 0 for both.
  for (size_t i = 0; i < picture.size(); ++i)
    picture[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  upload_rich_menu_image(mock().environment(), "test-token", "richmenu-1", picture, "image/jpeg");
  const RecordedRequest request = only_request();
  EXPECT_EQ(request.body, std::string(picture.begin(), picture.end()));
  EXPECT_EQ(request.header("Content-Length"), "1048577");
  EXPECT_EQ(request.header("Content-Type"), "image/jpeg");
  // `nullopt` means the header is absent, which differs from one sent with an empty value.
  EXPECT_EQ(request.header("Expect"), std::nullopt);
}

TEST_F(LineApiRequests, AnEmptyPictureAndContentTypeStillGoOutAndLineJudgesThem) {
  const Outcome created =
      run(RichMenuCommand::kCreate, mock().environment());  // a menu the data host knows
  ASSERT_TRUE(created.ok()) << created.error();
  // Clears the creation from the record, because `only_request` below must find the upload alone.
  mock().reset();
  // The 415 is scripted, so the test does not depend on how the mock itself judges an empty
  // picture.
  mock().script(
      {{"path", "/v2/bot/richmenu/richmenu-empty/content"},
       {"answers", {{{"status", 415}, {"body", R"({"message":"Unsupported Media Type"})"}}}}});
  const Outcome outcome =
      upload_rich_menu_image(mock().environment(), "test-token", "richmenu-empty", {}, "");
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), R"(LINE API error 415: {"message":"Unsupported Media Type"})");
  const RecordedRequest request = only_request();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.body, "");
  const std::vector<std::string> lines = header_lines(request.raw_head);
  // The header is sent with nothing after its colon, not left out, and the empty body still states
  // its length.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Content-Type:"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Content-Length: 0"), lines.end());
}

TEST_F(LineApiRequests, TheTokenIsSentCharacterForCharacter) {
  // The separator after "Bearer" is one space, so two leading spaces in the token make three on
  // the wire. Nothing is trimmed at either end, and a tab, unlike other control characters, is
  // allowed through.
  const struct {
    std::string token;
    std::string line;
  } cases[] = {
      {"test-token", "Authorization: Bearer test-token"},
      {"", "Authorization: Bearer "},
      {"  spaced token  ", "Authorization: Bearer   spaced token  "},
      {"with\ttab", "Authorization: Bearer with\ttab"},
  };
  for (const RichMenuCommand command : kRichMenuCommands) {
    for (const auto& c : cases) {
      mock().reset();
      run(command, mock().environment(), c.token);
      const std::vector<std::string> lines = header_lines(only_request().raw_head);
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end())
          << expected_call(command).name << " [" << c.token << "]";
    }
  }
}

TEST_F(LineApiRequests, AnEmptyTokenIsRefusedByLineNotByTheClient) {
  // The error has the form of a LINE answer, which shows that the request was sent; a refusal by
  // the client would read "builder error". Only the start is compared, leaving the message's
  // wording free.
  const Outcome outcome = run(RichMenuCommand::kList, mock().environment(), "");
  ASSERT_FALSE(outcome.ok());
  EXPECT_TRUE(outcome.error().starts_with("LINE API error 401: {\"message\":")) << outcome.error();
}

TEST_F(LineApiRequests, AHeaderValueWithALineBreakOrControlCharacterSendsNothing) {
  // The token with a zero byte needs its length of 6 spelled out, since a plain literal would end
  // at that byte and become the valid token "tok".
  const std::string tokens[] = {"tok\nen", "tok\r\nX-Injected: 1", "tok\x7f",
                                std::string("tok\0en", 6), "\x1b"};
  for (const RichMenuCommand command : kRichMenuCommands) {
    for (const std::string& token : tokens) {
      const Outcome outcome = run(command, mock().environment(), token);
      ASSERT_FALSE(outcome.ok());
      EXPECT_EQ(outcome.error(), "builder error") << expected_call(command).name;
    }
  }
  // The token is valid here, so the refusal can only come from the content type.
  for (const std::string content_type : {"image/png\r\n", "image/\npng", "image/png\x7f"}) {
    const Outcome outcome = upload_rich_menu_image(mock().environment(), "test-token", "richmenu-1",
                                                   std::vector<std::uint8_t>{1}, content_type);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), "builder error");
  }
  // No reset happens between the calls above, so this one check covers all of them: a single
  // request that got out would show here.
  EXPECT_TRUE(mock().requests().empty());
}

TEST_F(LineApiRequests, TheConnectivityCheckProbesBothHostsInOrderWithoutAToken) {
  const Outcome outcome = check_line_connectivity(mock().environment());
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  // The service refuses unauthorised requests with 401.
  EXPECT_EQ(outcome.value(), "api.line.me=401, api-data.line.me=401");
  const std::vector<RecordedRequest> requests = mock().requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].servername, "api.line.me");
  EXPECT_EQ(requests[0].raw_head.substr(0, requests[0].raw_head.find("\r\n")),
            "GET /v2/bot/richmenu/list HTTP/1.1");
  EXPECT_EQ(requests[1].servername, "api-data.line.me");
  EXPECT_EQ(requests[1].raw_head.substr(0, requests[1].raw_head.find("\r\n")),
            "GET /v2/bot/richmenu/test/content HTTP/1.1");
  // The exact comparison proves that no Authorization line is sent, and that the Host header names
  // the same host as the TLS server name.
  for (const RecordedRequest& request : requests) {
    EXPECT_EQ(header_lines(request.raw_head),
              sorted({"Host: " + request.servername, "Accept: */*"}));
  }
}

TEST_F(LineApiRequests, TheConnectivityCheckReportsAnyStatusOfTheFinalAnswers) {
  // `api` and `data` are the scripted first answers of the two hosts. A 302 or 304 without a
  // Location is final and is reported as it is. The 301 and 307 carry one and are followed to
  // paths that have no script, so the summary shows the 404 found there.
  const struct {
    nlohmann::json api;
    nlohmann::json data;
    std::string summary;
  } cases[] = {
      {{{"status", 200}, {"body", "{}"}},
       {{"status", 404}},
       "api.line.me=200, api-data.line.me=404"},
      {{{"status", 503}, {"body", "busy"}},
       {{"status", 500}},
       "api.line.me=503, api-data.line.me=500"},
      {{{"status", 302}}, {{"status", 304}}, "api.line.me=302, api-data.line.me=304"},
      {{{"status", 301}, {"headers", {{"Location", "/moved"}}}},
       {{"status", 307}, {"headers", {{"Location", "https://api-data.line.me/elsewhere"}}}},
       "api.line.me=404, api-data.line.me=404"},
  };
  for (const auto& c : cases) {
    mock().reset();
    // The braces around `c.api` make a list of one answer, and naming the host ties each script to
    // its own probe.
    mock().script(
        {{"host", "api.line.me"}, {"path", "/v2/bot/richmenu/list"}, {"answers", {c.api}}});
    mock().script({{"host", "api-data.line.me"},
                   {"path", "/v2/bot/richmenu/test/content"},
                   {"answers", {c.data}}});
    const Outcome outcome = check_line_connectivity(mock().environment());
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome.value(), c.summary);
  }
}

}  // namespace
}  // namespace kobaro
