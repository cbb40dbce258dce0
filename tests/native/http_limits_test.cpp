// The two limits of a Messaging API transfer: a peer that stops moving bytes ends the call after
// the stall limit (shortened here, so the suite takes seconds), while a slow trickle never does;
// and no answer body over 16 MiB is read.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <variant>

#include "commands/line_api.h"
#include "http/http_client.h"
#include "support/mock_line_api.h"
#include "support/rich_menu_calls.h"

namespace kobaro {
namespace {

using namespace std::chrono_literals;
using testing::MockLineApi;
using testing::RichMenuCommand;
using testing::SilentPort;

// The trickle test needs this longer than its 1.5 s gaps between bytes and shorter than its whole
// duration; the other stall tests wait it out in full.
constexpr auto kShortStall = 2500ms;
constexpr std::size_t kMiB = 1024 * 1024;
// Error texts name LINE's public address even though the connection goes to the mock, so the
// expected messages are built from these two.
const std::string kListUrl = "https://api.line.me/v2/bot/richmenu/list";
const std::string kPictureUrl = "https://api-data.line.me/v2/bot/richmenu/richmenu-big/content";

// The mock is one instance shared by the tests, so a script left behind would answer a later
// test's request. Resetting on both sides keeps them apart.
class HttpLimits : public ::testing::Test {
 protected:
  void SetUp() override { mock().reset(); }
  void TearDown() override { mock().reset(); }  // lets held connections go
  static MockLineApi& mock() { return MockLineApi::instance(); }

  // Takes the environment by value: only the copy gets the short limit, and a caller's own
  // environment keeps its setting.
  static HttpEnvironment short_stall(HttpEnvironment env) {
    env.stall_limit = kShortStall;
    return env;
  }
};

struct Timed {
  Outcome outcome;
  std::chrono::milliseconds took;
};

// Finishes the call and keeps its outcome before reading the clock a second time, so `took` covers
// the whole call. The steady clock keeps a change of the system time out of the measurement.
template <typename Call>
Timed timed(Call call) {
  const auto start = std::chrono::steady_clock::now();
  Outcome outcome = call();
  return {std::move(outcome), std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start)};
}

// The other tests shorten the limit or leave it alone, so this check on a default environment is
// what pins the shipped value here.
TEST_F(HttpLimits, TheShippedStallLimitIsSixtySeconds) {
  EXPECT_EQ(HttpEnvironment{}.stall_limit, 60s);
}

TEST_F(HttpLimits, APeerThatSendsNothingEndsTheCallAfterTheStallLimit) {
  // Must outlive the loop, because the first case holds only its port number.
  const SilentPort silent;
  const struct {
    const char* what;
    HttpEnvironment env;
  } cases[] = {
      // The connection is taken and even the TLS handshake gets no answer.
      {"silent port", short_stall(mock().environment(silent.port(), silent.port()))},
      // The request arrived whole; no answer head ever comes.
      {"request never answered", short_stall(mock().environment())},
  };
  for (const auto& c : cases) {
    // The silent port never gets as far as a request, so in that case this script stays unused
    // until the reset at the end of the pass drops it.
    mock().script({{"path", "/v2/bot/richmenu/list"}, {"answers", {{{"action", "hang"}}}}});
    const Timed call = timed([&] { return list_rich_menus(c.env, "test-token"); });
    ASSERT_FALSE(call.outcome.ok()) << c.what;
    EXPECT_EQ(call.outcome.error(), "error sending request for url (" + kListUrl + ")") << c.what;
    // The floor shows that the stall limit ended the call and not a refused connection, which
    // would fail at once. The ceiling leaves 3 s for a slow machine: 2.5 s to 5.5 s in all.
    EXPECT_GE(call.took, kShortStall) << c.what;
    EXPECT_LT(call.took, kShortStall + 3s) << c.what;
    mock().reset();
  }
}

TEST_F(HttpLimits, ABodyThatStopsMidwayEndsAsAnUnreadBody) {
  mock().script({{"path", "/v2/bot/richmenu/list"},
                 {"answers", {{{"status", 200},
                               {"headers", {{"Content-Type", "application/json"}}},
                               {"body", R"({"richmenus":[]})"},
                               {"action", "stall-mid-body"}}}}});
  const Timed call = timed([] { return list_rich_menus(short_stall(mock().environment()), "t"); });
  ASSERT_FALSE(call.outcome.ok());
  // The status and headers did arrive, so the failure belongs to reading the body: its text
  // differs from that of an unanswered request and names no address.
  EXPECT_EQ(call.outcome.error(), "error decoding response body");
  EXPECT_GE(call.took, kShortStall);
  EXPECT_LT(call.took, kShortStall + 3s);
}

// One byte every 1.5 s against a 2.5 s limit: an average of well under a byte a second, the
// scaled form of a byte every 5 s for 90 s against the shipped 60 s.
TEST_F(HttpLimits, ASlowTrickleIsNeverCut) {
  mock().script({{"method", "DELETE"},
                 {"answers", {{{"status", 400},
                               {"delayMs", 1500},
                               {"body", "slow!"},
                               {"pieces", 5},
                               {"pieceDelayMs", 1500}}}}});
  const Timed call = timed([] {
    return testing::run(RichMenuCommand::kDelete, short_stall(mock().environment()));
  });
  ASSERT_FALSE(call.outcome.ok());
  EXPECT_EQ(call.outcome.error(), "LINE API error 400: slow!");
  // The first delay and the four gaps between five one-byte pieces make 5 x 1.5 s = 7.5 s, three
  // times the limit. A limit on the whole call would have cut it at 2.5 s.
  EXPECT_GE(call.took, 7s);
}

TEST_F(HttpLimits, AListAnswerOverSixteenMebibytesIsRefused) {
  const std::string refused = "response body larger than 16 MiB refused for url (" + kListUrl + ")";
  // The limit is inclusive: 16777216 bytes pass and 16777217 do not.
  const struct {
    const char* what;
    std::size_t size;
    bool chunked;
    bool ok;
  } cases[] = {
      {"exactly 16 MiB", 16 * kMiB, false, true},
      {"one byte over", 16 * kMiB + 1, false, false},
      {"17 MiB announced", 17 * kMiB, false, false},
      {"17 MiB in chunks, no length", 17 * kMiB, true, false},
  };
  for (const auto& c : cases) {
    nlohmann::json headers = {{"Content-Type", "application/json"}};
    // Without an announced length the client has to count the bytes as they arrive; a check of
    // Content-Length alone would let this case through.
    if (c.chunked) headers["Transfer-Encoding"] = "chunked";
    mock().script({{"path", "/v2/bot/richmenu/list"},
                   {"answers", {{{"status", 200},
                                 {"headers", headers},
                                 {"body", R"({"richmenus":[{"richMenuId":"richmenu-1"}]})"},
                                 {"padTo", c.size}}}}});
    const Outcome outcome = list_rich_menus(mock().environment(), "test-token");
    ASSERT_EQ(outcome.ok(), c.ok) << c.what;
    if (c.ok) {
      // Reading the id back shows that the padded body still parses as JSON, so a body of exactly
      // the limit is usable and not merely let through.
      EXPECT_EQ(outcome.value()["richmenus"][0]["richMenuId"], "richmenu-1") << c.what;
    } else {
      EXPECT_EQ(outcome.error(), refused) << c.what;
    }
  }
}

TEST_F(HttpLimits, APictureOverSixteenMebibytesIsRefusedAndOneWithinIsReadWhole) {
  for (const std::size_t size : {17 * kMiB, 1 * kMiB}) {
    mock().script({{"method", "GET"},
                   {"path", "/v2/bot/richmenu/richmenu-big/content"},
                   {"answers", {{{"status", 200},
                                 {"headers", {{"Content-Type", "image/png"}}},
                                 {"bodyBase64", "iVBORw=="},
                                 {"padTo", size}}}}});
    // The client is used directly here, so the result is a variant of failure or response and not
    // a command's Outcome.
    std::optional<http::HttpClient> client = http::HttpClient::build(mock().environment(), {});
    ASSERT_TRUE(client);
    const http::HttpResult result = client->send({http::Method::kGet, kPictureUrl, {}, {}});
    if (size > http::kMaxAnswerBodyBytes) {
      ASSERT_TRUE(std::holds_alternative<http::HttpFailure>(result));
      EXPECT_EQ(std::get<http::HttpFailure>(result).text,
                "response body larger than 16 MiB refused for url (" + kPictureUrl + ")");
    } else {
      ASSERT_TRUE(std::holds_alternative<http::HttpResponse>(result));
      const auto& response = std::get<http::HttpResponse>(result);
      EXPECT_TRUE(response.body_read);
      EXPECT_EQ(response.body.size(), size);
      // The byte 0x89 is not valid UTF-8 on its own. Finding it unchanged shows that the client
      // hands over raw bytes, without the replacement characters that commands put into text.
      EXPECT_TRUE(response.body.starts_with("\x89PNG"));
    }
  }
}

}  // namespace
}  // namespace kobaro
