// Failures below HTTP: connections refused, reset or left hanging, certificates that must not
// be trusted, redirect loops, and calls that overlap.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "commands/line_api.h"
#include "support/mock_line_api.h"
#include "support/rich_menu_calls.h"

namespace kobaro {
namespace {

using namespace std::chrono_literals;
using testing::expected_call;
using testing::kRichMenuCommands;
using testing::MockLineApi;
using testing::RefusingPort;
using testing::RichMenuCommand;
using testing::run;

// The connectivity check asks these two hosts in this order. The addresses are written out in full
// because the error texts quote them.
const std::string kProbe1 = "https://api.line.me/v2/bot/richmenu/list";
const std::string kProbe2 = "https://api-data.line.me/v2/bot/richmenu/test/content";

// Each test changes where the hosts' connections lead or how the mock behaves, then compares the
// command's error text exactly. The helpers are static, so the lambdas run on other threads can
// use them without capturing the fixture.
class LineApiTransport : public ::testing::Test {
 protected:
  void SetUp() override { mock().reset(); }
  static MockLineApi& mock() { return MockLineApi::instance(); }

  // One text covers each way of getting no answer that is tested here: a refused or broken
  // connection, a rejected certificate and a timeout. The address is thus the one detail that
  // tells such failures apart.
  static std::string sending_error(const std::string& url) {
    return "error sending request for url (" + url + ")";
  }
  // Both hosts lead to `port`.
  static HttpEnvironment environment_on(int port) { return mock().environment(port, port); }
};

TEST_F(LineApiTransport, ARefusedConnectionNamesTheUrl) {
  const RefusingPort refusing;
  // The loop runs each rich menu command, as each has its own address to name; `expected_call`
  // supplies the one that the text must quote.
  for (const RichMenuCommand command : kRichMenuCommands) {
    const Outcome outcome = run(command, environment_on(refusing.port()));
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), sending_error(expected_call(command).url()));
  }
  const Outcome check = check_line_connectivity(environment_on(refusing.port()));
  ASSERT_FALSE(check.ok());
  EXPECT_EQ(check.error(), sending_error(kProbe1));
}

// The two probes share one client; the first that gets no answer ends the check, and the one after
// it is never sent.
TEST_F(LineApiTransport, TheConnectivityCheckStopsAtTheFirstHostWithoutAnAnswer) {
  const RefusingPort refusing;
  // Just the first host is down, and the second leads to the working mock. A second probe would
  // therefore be recorded, so the empty list proves that none was sent.
  const Outcome api_down = check_line_connectivity(mock().environment(refusing.port(), mock().port()));
  ASSERT_FALSE(api_down.ok());
  EXPECT_EQ(api_down.error(), sending_error(kProbe1));
  EXPECT_TRUE(mock().requests().empty());

  // Now the first host answers and the second refuses. The one recorded request is the first
  // probe, as its TLS server name shows.
  const Outcome data_down = check_line_connectivity(mock().environment(mock().port(), refusing.port()));
  ASSERT_FALSE(data_down.ok());
  EXPECT_EQ(data_down.error(), sending_error(kProbe2));
  ASSERT_EQ(mock().requests().size(), 1u);
  EXPECT_EQ(mock().requests()[0].servername, "api.line.me");
}

TEST_F(LineApiTransport, AConnectionThatEndsBeforeTheHeadIsASendingError) {
  for (const char* action : {"reset-before-head", "close-before-head"}) {
    for (const RichMenuCommand command : kRichMenuCommands) {
      // Scripted anew before each call, so that each command meets the broken connection itself
      // and not the mock's usual answer.
      mock().script({{"pathPrefix", "/v2/bot/"}, {"answers", {{{"action", action}}}}});
      const Outcome outcome = run(command, mock().environment());
      ASSERT_FALSE(outcome.ok());
      EXPECT_EQ(outcome.error(), sending_error(expected_call(command).url())) << action;
    }
  }
}

// The commands fall into two groups. Those that take something out of the body fail with the
// decoding error, even under status 400. The others go by the status, and a lost body merely
// leaves the text after `LINE API error 400: ` empty. A user's menu under 404 succeeds although
// its body is cut, because that status alone means that no menu is linked.
TEST_F(LineApiTransport, ABodyCutShortFailsTheReadersAndCountsAsEmptyForTheOthers) {
  const struct {
    int status;
    RichMenuCommand command;
    bool ok;
    std::string error;
  } cases[] = {
      {200, RichMenuCommand::kCreate, false, "error decoding response body"},
      {200, RichMenuCommand::kList, false, "error decoding response body"},
      {200, RichMenuCommand::kUpload, true, ""},
      {200, RichMenuCommand::kDelete, true, ""},
      {400, RichMenuCommand::kCreate, false, "error decoding response body"},
      {400, RichMenuCommand::kList, false, "error decoding response body"},
      {400, RichMenuCommand::kUpload, false, "LINE API error 400: "},
      {400, RichMenuCommand::kDelete, false, "LINE API error 400: "},
      {200, RichMenuCommand::kBotInfo, false, "error decoding response body"},
      {400, RichMenuCommand::kBotInfo, false, "error decoding response body"},
      {200, RichMenuCommand::kValidate, true, ""},
      {400, RichMenuCommand::kValidate, false, "LINE API error 400: "},
      {200, RichMenuCommand::kStatsSummary, false, "error decoding response body"},
      {400, RichMenuCommand::kStatsDaily, false, "error decoding response body"},
      {200, RichMenuCommand::kLinkToUser, true, ""},
      {400, RichMenuCommand::kLinkToUser, false, "LINE API error 400: "},
      {200, RichMenuCommand::kUserMenu, false, "error decoding response body"},
      {404, RichMenuCommand::kUserMenu, true, ""},
      {200, RichMenuCommand::kUnlinkUser, true, ""},
      {429, RichMenuCommand::kUnlinkUser, false, "LINE API error 429: "},
  };
  for (const auto& c : cases) {
    // The part that arrives holds a complete `richMenuId`, so a command that used what it had got
    // so far would give itself away by succeeding.
    mock().script({{"pathPrefix", "/v2/bot/"},
                   {"answers",
                    {{{"status", c.status},
                      {"body", R"({"richMenuId":"richmenu-cut","message":"cu)"},
                      {"action", "reset-mid-body"}}}}});
    const Outcome outcome = run(c.command, mock().environment());
    SCOPED_TRACE(expected_call(c.command).name + " " + std::to_string(c.status));
    // The message picks the value or the error according to the outcome, so that an unexpected
    // result shows what came back.
    ASSERT_EQ(outcome.ok(), c.ok) << (outcome.ok() ? outcome.value().dump() : outcome.error());
    if (!c.ok) EXPECT_EQ(outcome.error(), c.error);
  }
}

TEST_F(LineApiTransport, ALateAnswerInPiecesIsReadWhole) {
  // The answer starts after 300 ms and comes in five pieces 80 ms apart, some 0.6 to 0.7 s in all,
  // far below the check's ten seconds. The id can be read just if the pieces are joined whole and
  // in order.
  mock().script({{"path", "/v2/bot/richmenu"},
                 {"answers",
                  {{{"status", 200},
                    {"body", R"({"richMenuId":"richmenu-slow-and-in-pieces"})"},
                    {"delayMs", 300},
                    {"pieces", 5},
                    {"pieceDelayMs", 80}}}}});
  const Outcome outcome = run(RichMenuCommand::kCreate, mock().environment());
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(outcome.value(), "richmenu-slow-and-in-pieces");
}

// One port's certificate comes from an authority the client does not trust, the other's is for a
// different host. Both the issuer and the name must be checked for this test to pass.
TEST_F(LineApiTransport, CertificatesOfAnUntrustedAuthorityOrAnotherHostAreRefused) {
  for (const int port : {mock().untrusted_port(), mock().wrong_host_port()}) {
    for (const RichMenuCommand command : kRichMenuCommands) {
      const Outcome outcome = run(command, environment_on(port));
      ASSERT_FALSE(outcome.ok());
      EXPECT_EQ(outcome.error(), sending_error(expected_call(command).url()));
    }
    const Outcome check = check_line_connectivity(environment_on(port));
    ASSERT_FALSE(check.ok());
    EXPECT_EQ(check.error(), sending_error(kProbe1));
  }
  // The handshake fails before HTTP begins, so no request, and with it no token, has reached the
  // mock.
  EXPECT_TRUE(mock().requests().empty());
}

// The last case adds a rejected certificate on the second host, which must end the check just as a
// refused connection does.
TEST_F(LineApiTransport, TheFirstFailingProbeDecidesAndTheSecondIsNotSentAfterIt) {
  const RefusingPort refusing;
  const struct {
    int api_port;
    int data_port;
    std::string error;
    size_t requests;
  } cases[] = {
      {refusing.port(), mock().port(), sending_error(kProbe1), 0},
      {mock().port(), refusing.port(), sending_error(kProbe2), 1},
      {mock().port(), mock().untrusted_port(), sending_error(kProbe2), 1},
  };
  for (const auto& c : cases) {
    // The counts below are for one check alone, so the requests of the case before must be cleared
    // first.
    mock().reset();
    const Outcome check = check_line_connectivity(mock().environment(c.api_port, c.data_port));
    ASSERT_FALSE(check.ok());
    EXPECT_EQ(check.error(), c.error);
    EXPECT_EQ(mock().requests().size(), c.requests);
  }
}

TEST_F(LineApiTransport, TenRedirectsAreFollowedAndTheEleventhFails) {
  // The redirect leads back to the scripted path itself, so each hop uses up one of the scripted
  // answers until `repeat` runs out.
  const nlohmann::json to_list = {{"status", 302},
                                  {"headers", {{"Location", "/v2/bot/richmenu/list"}}}};
  nlohmann::json ten = to_list;
  ten["repeat"] = 10;
  mock().script({{"path", "/v2/bot/richmenu/list"}, {"answers", {ten}}});
  const Outcome followed = run(RichMenuCommand::kList, mock().environment());
  ASSERT_TRUE(followed.ok()) << followed.error();
  EXPECT_EQ(followed.value(), nlohmann::json::parse(R"({"richmenus":[]})"));
  // Eleven requests are the first one plus ten followed redirects. The eleventh finds the script
  // used up and gets the mock's ordinary list.
  EXPECT_EQ(mock().requests().size(), 11u);

  mock().reset();
  nlohmann::json eleven = to_list;
  eleven["repeat"] = 11;
  mock().script({{"path", "/v2/bot/richmenu/list"}, {"answers", {eleven}}});
  const Outcome looped = run(RichMenuCommand::kList, mock().environment());
  ASSERT_FALSE(looped.ok());
  EXPECT_EQ(looped.error(), "error following redirect for url (" + kProbe1 + ")");
  // The count is again eleven, but the outcome differs: the eleventh answer is one more redirect,
  // and it is not followed. The error has a text of its own, distinct from the sending error.
  EXPECT_EQ(mock().requests().size(), 11u);

  mock().reset();
  mock().script({{"path", "/v2/bot/richmenu/list"}, {"answers", {eleven}}});
  const Outcome check = check_line_connectivity(mock().environment());
  ASSERT_FALSE(check.ok());
  EXPECT_EQ(check.error(), "error following redirect for url (" + kProbe1 + ")");
}

TEST_F(LineApiTransport, ARedirectToAnUnreachablePlaceNamesThatPlace) {
  const RefusingPort refusing;
  HttpEnvironment env = mock().environment();
  // In curl's form, host:port:connect-to-host:connect-to-port. It takes the new host's connections
  // to the refusing local port, so the test looks up no real name.
  env.connect_to.push_back("elsewhere.line.me:443:127.0.0.1:" + std::to_string(refusing.port()));
  mock().script(
      {{"path", "/v2/bot/richmenu/richmenu-test"},
       {"answers",
        {{{"status", 308}, {"headers", {{"Location", "https://elsewhere.line.me/gone"}}}}}}});
  const Outcome outcome = run(RichMenuCommand::kDelete, env);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), sending_error("https://elsewhere.line.me/gone"));
}

TEST_F(LineApiTransport, AClientThatCannotBeBuiltSendsNothing) {
  HttpEnvironment env = mock().environment();
  // The authority file does not exist, so the set-up of the client fails before any address
  // matters. That is why the text names no URL and is the same for each command.
  env.extra_ca_file = ::testing::TempDir() + "/no-such-authority.pem";
  for (const RichMenuCommand command : kRichMenuCommands) {
    const Outcome outcome = run(command, env);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), "builder error");
  }
  const Outcome check = check_line_connectivity(env);
  ASSERT_FALSE(check.ok());
  EXPECT_EQ(check.error(), "builder error");
  EXPECT_TRUE(mock().requests().empty());
}

TEST_F(LineApiTransport, OverlappingCreationsAreAnsweredIndependently) {
  // The mock holds both requests until both have arrived, so they must really overlap.
  mock().script({{"method", "POST"},
                 {"path", "/v2/bot/richmenu"},
                 {"barrier", 2},
                 {"answers", {{{"repeat", 2}}}}});
  // `std::launch::async` is required: a deferred call would start just at `get`, and `wait_for`
  // would report `deferred` instead of `ready`. Run one after the other, the first would wait at
  // the barrier for a second that has not begun.
  auto first = std::async(std::launch::async,
                          [] { return run(RichMenuCommand::kCreate, mock().environment()); });
  auto second = std::async(std::launch::async,
                           [] { return run(RichMenuCommand::kCreate, mock().environment()); });
  ASSERT_EQ(first.wait_for(20s), std::future_status::ready);
  ASSERT_EQ(second.wait_for(20s), std::future_status::ready);
  const Outcome a = first.get();
  const Outcome b = second.get();
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_TRUE(b.ok()) << b.error();
  // Different ids, both stored at the mock, show that neither call took the other's answer and
  // that each made one menu.
  EXPECT_NE(a.value(), b.value());
  std::set<std::string> stored;
  for (const auto& menu : mock().menus()) stored.insert(menu.at("richMenuId"));
  EXPECT_EQ(stored, (std::set<std::string>{a.value(), b.value()}));
}

// The keep-alive timer of the client's established connection to `port`, in seconds, read from
// the kernel's socket table; nullopt while no such timer runs.
std::optional<double> keepalive_timer_seconds(int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  // The first line holds the column titles and is skipped.
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer;
    fields >> slot >> local >> remote >> state >> queues >> timer;
    // Addresses are written as hex address, colon, hex port: `0100007F:1F90` gives 0x1F90 = 8080.
    const int remote_port = std::stoi(remote.substr(remote.find(':') + 1), nullptr, 16);
    // State 01 is "established"; timer kind 2 is the keep-alive timer, counted in 1/100 s.
    if (remote_port == port && state == "01" && timer.starts_with("02:")) {
      // Skips the kind and its colon: `02:000005DC` leaves 0x5DC = 1500, which is 15.0 s.
      return std::stoul(timer.substr(3), nullptr, 16) / 100.0;
    }
  }
  return std::nullopt;
}

TEST_F(LineApiTransport, AHostThatNeverAnswersFailsTheCheckAfterTenSeconds) {
  mock().script({{"path", "/v2/bot/richmenu/list"}, {"answers", {{{"action", "hang"}}}}});
  const auto start = std::chrono::steady_clock::now();
  // The check runs on a thread of its own, since this one has to look at the socket while the call
  // is still waiting.
  auto check =
      std::async(std::launch::async, [] { return check_line_connectivity(mock().environment()); });
  // Once the request has arrived the connection is established, which the table lookup below
  // depends on.
  ASSERT_TRUE(mock().wait_for_requests(1, 5s));

  // While the connection sits idle, the kernel's keep-alive timer runs on 15 seconds.
  std::optional<double> keepalive;
  // Tries for about a second, 50 times 20 ms, because another timer can stand in that column until
  // the sent data is acknowledged.
  for (int i = 0; i < 50 && !keepalive; ++i) {
    keepalive = keepalive_timer_seconds(mock().port());
    if (!keepalive) std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(keepalive.has_value());
  // The timer counts down, so 15 is the upper limit and the lower one leaves room for a slow
  // machine. The system's usual two hours would fail the first comparison.
  EXPECT_LE(*keepalive, 15.0);
  EXPECT_GT(*keepalive, 5.0);

  if (check.wait_for(20s) != std::future_status::ready) {
    mock().reset();  // lets the hanging connection go, so the call can end
    FAIL() << "the check did not end within 20 s";
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const Outcome outcome = check.get();
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), sending_error(kProbe1));
  // The bounds leave slack around ten seconds. The single request shows that the time is that of
  // one probe and that the second was not tried after it.
  EXPECT_GE(elapsed, 9500ms);
  EXPECT_LT(elapsed, 15s);
  EXPECT_EQ(mock().requests().size(), 1u);
}

}  // namespace
}  // namespace kobaro
