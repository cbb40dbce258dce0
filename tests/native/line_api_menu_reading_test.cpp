// Reading what an account holds besides the list: a menu's picture, which reaches the page as
// bytes, and the account's default menu, against the loopback mock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.h"
#include "bridge/worker_pool.h"
#include "commands/line_api.h"
#include "support/fake_platform.h"
#include "support/mock_line_api.h"
#include "support/page_call.h"
#include "support/rich_menu_calls.h"

namespace kobaro {
namespace {

using nlohmann::json;
using testing::MockLineApi;
using testing::RecordedRequest;

// The three `kNotFound` and `kInvalidToken` checks compare whole texts: "LINE API error ", the
// status, a colon and a space, then the response body exactly as LINE sent it.
const std::string kNotFound = R"(LINE API error 404: {"message":"Not found"})";
const std::string kInvalidToken =
    "LINE API error 401: {\"message\":\"Authentication failed due to the following reason: "
    "invalid token. Confirm that the access token in the authorization header is valid.\"}";

// A PNG of the rich menu's size as far as the mock reads it, filled up to `total` bytes with a
// pattern that would show any byte moved, dropped or changed on the way.
std::vector<std::uint8_t> picture_of(size_t total) {
  // These 33 bytes are a fixed start that `total` does not shorten: asked for 10 bytes, the
  // function still returns 33.
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0,    0,    0,
                                13,   'I', 'H', 'D', 'R',  0,    0,    0x09, 0xc4, 0,    0,
                                0x06, 0x96, 8,  6,   0,    0,    0,    0,    0,    0,    0};
  // `i * 7` alone repeats every 256 bytes, so `i >> 11` adds one per 2048-byte block: byte 33 is
  // 231, while byte 2081, at the same place in the next block, is 232.
  for (size_t i = png.size(); i < total; ++i) png.push_back(static_cast<std::uint8_t>(i * 7 + (i >> 11)));
  return png;
}

// The mock is a single shared instance, so its requests, scripts and default menu would pass from
// test to test without the reset in `SetUp`. Tests either call a command directly and read its
// `Outcome`, or go through `page_call` to see the encoded answer.
class LineApiMenuReading : public ::testing::Test {
 protected:
  void SetUp() override { mock().reset(); }
  static MockLineApi& mock() { return MockLineApi::instance(); }

  // ASSERT macros need a function returning void, so a failed creation throws, which ends the test
  // with LINE's text. The creation itself is recorded by the mock and counts in later looks at
  // `requests()`.
  static std::string created_menu() {
    const Outcome created = create_rich_menu(mock().environment(), "test-token",
                                             testing::one_area_menu("kobaro-20261216010203-1"));
    if (!created.ok()) throw std::runtime_error(created.error());
    return created.value();
  }

  // The page's call through the bridge with the real commands; answers the encoded answer.
  std::string page_call(const std::string& command, const json& args) {
    // Jobs meant for the UI thread run at once on whichever thread posts them, so no queue has to
    // be pumped here.
    Dispatcher dispatcher(CommandContext{mock().environment(), &platform_}, pool_,
                          [](std::function<void()> job) { job(); });
    return testing::page_call(dispatcher, command, args);
  }

  testing::FakePlatform platform_;
  WorkerPool pool_;
};

TEST_F(LineApiMenuReading, AOneMebibytePictureReachesThePageByteForByte) {
  const std::string id = created_menu();
  // 1024 * 1024 gives 1048576 bytes, the number expected in "parts" below.
  const std::vector<std::uint8_t> picture = picture_of(1024 * 1024);
  ASSERT_TRUE(upload_rich_menu_image(mock().environment(), "test-token", id, picture, "image/png")
                  .ok());

  const std::string answer =
      page_call("download_rich_menu_image", {{"token", "test-token"}, {"richMenuId", id}});
  // The answer is a JSON head, one zero byte, then the raw picture. Only the first zero byte is
  // the border: JSON text escapes control characters, whereas the picture holds zero bytes of its
  // own.
  const size_t split = answer.find('\0');
  ASSERT_NE(split, std::string::npos) << answer.substr(0, 200);
  const json head = json::parse(answer.substr(0, split));
  EXPECT_EQ(head, (json{{"ok", {{"contentType", "image/png"}}},
                        {"parts", {picture.size()}},
                        {"binary", {{"imageBytes", 0}}}}));
  const std::string bytes = answer.substr(split + 1);
  // This must stop the test on a mismatch, because the comparison below reads as many bytes of
  // `picture` as `bytes` has.
  ASSERT_EQ(bytes.size(), picture.size());
  // The cast matters where `char` is signed: the first byte, 0x89, would be -119 there and differ
  // from 137. A single bool also keeps a failure from printing both megabytes.
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), picture.begin(),
                         [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));

  // Create, upload, download.
  const std::vector<RecordedRequest> requests = mock().requests();
  ASSERT_EQ(requests.size(), 3u);
  const RecordedRequest& download = requests[2];
  EXPECT_EQ(download.method, "GET");
  EXPECT_EQ(download.servername, "api-data.line.me");
  EXPECT_EQ(download.path, "/v2/bot/richmenu/" + id + "/content");
  EXPECT_EQ(download.header("Authorization"), "Bearer test-token");
  EXPECT_EQ(download.body, "");
}

TEST_F(LineApiMenuReading, APictureThatIsNotThereIsLinesRefusal) {
  const std::string without_picture = created_menu();
  // The last case asks for an existing menu without a picture, so its 401 shows that the token is
  // judged before the picture is looked for; otherwise the text would be the 404.
  const struct {
    const char* label;
    std::string id;
    std::string token;
    std::string error;
  } cases[] = {
      {"no picture uploaded", without_picture, "test-token", kNotFound},
      {"no such menu", "richmenu-00000000000000000000000000000000", "test-token", kNotFound},
      {"invalid token", without_picture, "other-token", kInvalidToken},
  };
  for (const auto& c : cases) {
    const Outcome downloaded = download_rich_menu_image(mock().environment(), c.token, c.id);
    ASSERT_FALSE(downloaded.ok()) << c.label;
    EXPECT_EQ(downloaded.error(), c.error) << c.label;
    // A refusal's body appears in the error text only, never as picture bytes.
    EXPECT_TRUE(downloaded.bytes().empty()) << c.label;
  }
}

TEST_F(LineApiMenuReading, TheDefaultMenuIsItsIdOrNullWhenLineAnswers404) {
  const std::string id = created_menu();
  const Outcome none = get_default_rich_menu(mock().environment(), "test-token");
  ASSERT_TRUE(none.ok()) << none.error();
  // "No default menu" is a successful answer holding null, so callers must test the value as well
  // as `ok()`.
  EXPECT_TRUE(none.value().is_null());

  mock().set_default_menu(id);
  EXPECT_EQ(page_call("get_default_rich_menu", {{"token", "test-token"}}),
            json({{"ok", id}}).dump());
  const std::vector<RecordedRequest> requests = mock().requests();
  ASSERT_GE(requests.size(), 2u);
  // Counting from the end skips the creation that came first and leaves the two default menu
  // queries, the direct one and the page's.
  for (const RecordedRequest& request : {requests[requests.size() - 2], requests.back()}) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.servername, "api.line.me");
    EXPECT_EQ(request.path, "/v2/bot/user/all/richmenu");
    EXPECT_EQ(request.header("Authorization"), "Bearer test-token");
  }

  // Only a 404 becomes null; a 401 stays an error, so a bad token cannot pass for an account
  // without a default menu.
  const Outcome refused = get_default_rich_menu(mock().environment(), "other-token");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), kInvalidToken);
}

TEST_F(LineApiMenuReading, OtherAnswersOfTheDefaultMenuAreErrorsWithTheirTexts) {
  const testing::RefusingPort refusing;
  // Both port arguments lead to the refusing port, yet the error names the public address without
  // any port.
  const Outcome unreachable =
      get_default_rich_menu(mock().environment(refusing.port(), refusing.port()), "test-token");
  ASSERT_FALSE(unreachable.ok());
  EXPECT_EQ(unreachable.error(),
            "error sending request for url (https://api.line.me/v2/bot/user/all/richmenu)");

  // The 200 with "{}" separates a missing id from a missing menu: the first is an error with its
  // own text, the second, a 404, is null.
  const struct {
    int status;
    std::string body;
    std::string error;
  } cases[] = {
      {500, R"({"message":"Internal error"})", R"(LINE API error 500: {"message":"Internal error"})"},
      {200, "{}", "richMenuId was not returned"},
      {429, R"({"message":"Too Many Requests"})", R"(LINE API error 429: {"message":"Too Many Requests"})"},
  };
  for (const auto& c : cases) {
    mock().script({{"path", "/v2/bot/user/all/richmenu"},
                   {"answers", {{{"status", c.status}, {"body", c.body}}}}});
    const Outcome answered = get_default_rich_menu(mock().environment(), "test-token");
    ASSERT_FALSE(answered.ok()) << c.status;
    EXPECT_EQ(answered.error(), c.error);
  }
}

}  // namespace
}  // namespace kobaro
