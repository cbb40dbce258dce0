// The channel access token leaves the native side only in the "Authorization" header, and the
// user's id only in the path of the user commands: neither is in an answer to the page, on a
// standard stream or in a file, whether LINE accepts the token, refuses it, or is never reached.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.h"
#include "bridge/worker_pool.h"
#include "support/fake_platform.h"
#include "support/japan_day.h"
#include "support/mock_line_api.h"
#include "support/page_call.h"
#include "support/rich_menu_calls.h"
#include "support/scratch_folder.h"

namespace kobaro {
namespace {

using nlohmann::json;
using testing::MockLineApi;

const std::string kToken = "kobaro-SECRET-9c1e7f3a-d4b2";
const std::string kUserId = "U5ec12e7a0b9d4c3f8a6e1d2c3b4a5f60";

// Sends the process's standard output and error into a file while it lives.
class CapturedStreams {
 public:
  explicit CapturedStreams(const std::filesystem::path& file) : file_(file) {
    std::fflush(nullptr);
    const int sink = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    for (const int stream : {1, 2}) {
      saved_.push_back(::dup(stream));
      ::dup2(sink, stream);
    }
    ::close(sink);
  }
  ~CapturedStreams() { restore(); }

  // Ends the capture and answers what was written meanwhile.
  std::string text() {
    restore();
    return testing::read_file(file_);
  }

 private:
  void restore() {
    if (saved_.empty()) return;
    std::fflush(nullptr);
    for (const int stream : {1, 2}) {
      ::dup2(saved_[stream - 1], stream);
      ::close(saved_[stream - 1]);
    }
    saved_.clear();
  }

  std::filesystem::path file_;
  std::vector<int> saved_;
};

class TokenSecrecy : public ::testing::Test {
 protected:
  static MockLineApi& mock() { return MockLineApi::instance(); }

  // One page call through the bridge with the real commands; answers the encoded answer.
  static std::string call(Dispatcher& dispatcher, const std::string& command, const json& args) {
    return testing::page_call(dispatcher, command, args);
  }

  // The page's calls of the account line, a registration, the menu list with a picture and the
  // default menu, the menu's statistics, a trial on the user's phone, a deletion and the
  // connectivity check, with `token`; answers every answer the page got.
  std::vector<std::string> page_calls(const HttpEnvironment& env, const std::string& token) {
    Dispatcher dispatcher(CommandContext{env, &platform_}, pool_,
                          [](std::function<void()> job) { job(); });
    std::vector<std::string> answers;
    const json menu = testing::one_area_menu("kobaro-20250131001502-1");
    answers.push_back(call(dispatcher, "get_bot_info", {{"token", token}}));
    answers.push_back(call(dispatcher, "validate_rich_menu", {{"token", token}, {"body", menu}}));
    answers.push_back(call(dispatcher, "create_rich_menu", {{"token", token}, {"body", menu}}));
    const json created = json::parse(answers.back());
    const std::string id = created.contains("ok") ? created["ok"] : "richmenu-unknown";
    answers.push_back(call(dispatcher, "upload_rich_menu_image",
                           {{"token", token},
                            {"richMenuId", id},
                            {"imageBytes", testing::menu_sized_png_head()},
                            {"contentType", "image/png"}}));
    answers.push_back(call(dispatcher, "list_rich_menus", {{"token", token}}));
    answers.push_back(call(dispatcher, "download_rich_menu_image",
                           {{"token", token}, {"richMenuId", id}}));
    answers.push_back(call(dispatcher, "get_default_rich_menu", {{"token", token}}));
    for (const char* report : {"get_rich_menu_stats_summary", "get_rich_menu_stats_daily"}) {
      answers.push_back(call(dispatcher, report,
                             {{"token", token},
                              {"richMenuId", id},
                              {"from", testing::japan_day(-30)},
                              {"to", testing::japan_day(-1)}}));
    }
    const json user = {{"token", token}, {"userId", kUserId}};
    answers.push_back(call(dispatcher, "link_rich_menu_to_user",
                           {{"token", token}, {"userId", kUserId}, {"richMenuId", id}}));
    answers.push_back(call(dispatcher, "get_user_rich_menu", user));
    answers.push_back(call(dispatcher, "unlink_rich_menu_from_user", user));
    answers.push_back(call(dispatcher, "delete_rich_menu", {{"token", token}, {"richMenuId", id}}));
    answers.push_back(call(dispatcher, "check_line_connectivity", json::object()));
    // The page never sends the token with a file command, but a text file could hold one.
    answers.push_back(call(dispatcher, "write_output_file",
                           {{"filename", "richmenu-ids-latest.json"}, {"contents", "[]"}}));
    return answers;
  }

  testing::ScratchFolder scratch_;
  testing::ScopedEnvironment home_{"HOME", (scratch_.path() / "home").string()};
  testing::ScopedEnvironment no_config_home_{"XDG_CONFIG_HOME", std::nullopt};
  testing::FakePlatform platform_;
  WorkerPool pool_;
};

TEST_F(TokenSecrecy, NoAnswerStreamOrFileHoldsTheTokenOrTheUserId) {
  std::filesystem::create_directory(scratch_.path() / "home");
  const testing::RefusingPort refusing;
  const struct {
    const char* label;
    HttpEnvironment env;
    json valid_tokens;  // null: the mock's default, which does not include kToken
    std::string token;
  } cases[] = {
      {"accepted", mock().environment(), json::array({kToken}), kToken},
      {"refused", mock().environment(), nullptr, kToken},
      {"spaces kept", mock().environment(), nullptr, "  " + kToken + " "},
      {"not sendable", mock().environment(), nullptr, kToken + "\r\nX-Injected: 1"},
      {"unreachable", mock().environment(refusing.port(), refusing.port()), nullptr, kToken},
  };
  std::vector<std::string> answers;
  std::vector<testing::RecordedRequest> requests;
  std::string streams;
  {
    CapturedStreams captured(scratch_.path() / "streams.txt");
    for (const auto& c : cases) {
      mock().reset(c.valid_tokens);
      mock().set_friends({kUserId});
      for (std::string& answer : page_calls(c.env, c.token)) {
        answers.push_back(c.label + std::string(": ") + answer);
      }
      for (auto& request : mock().requests()) requests.push_back(std::move(request));
    }
    streams = captured.text();
  }

  for (const std::string& secret : {kToken, kUserId}) {
    for (const std::string& answer : answers) {
      EXPECT_EQ(answer.find(secret), std::string::npos) << answer;
    }
    EXPECT_EQ(streams.find(secret), std::string::npos) << streams;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch_.path())) {
      if (!entry.is_regular_file()) continue;
      EXPECT_EQ(testing::read_file(entry.path()).find(secret), std::string::npos) << entry.path();
    }
  }

  // The token did travel, in the header and nowhere else of the requests.
  // The user's id, in the path of the user commands and nowhere else of any request.
  size_t authorised = 0;
  size_t naming_the_user = 0;
  for (const auto& request : requests) {
    const auto authorization = request.header("Authorization");
    if (authorization && authorization->find(kToken) != std::string::npos) ++authorised;
    EXPECT_EQ(request.path.find(kToken), std::string::npos) << request.path;
    EXPECT_EQ(request.body.find(kToken), std::string::npos) << request.path;
    if (request.path.starts_with("/v2/bot/user/" + kUserId + "/richmenu")) ++naming_the_user;
    const std::string head_after_path =
        request.raw_head.substr(std::min(request.raw_head.size(), request.raw_head.find("\r\n")));
    EXPECT_EQ(head_after_path.find(kUserId), std::string::npos) << request.raw_head;
    EXPECT_EQ(request.body.find(kUserId), std::string::npos) << request.path;
  }
  EXPECT_EQ(authorised, 39u)
      << "thirteen Messaging API requests each for the accepted, refused and spaced token";
  EXPECT_EQ(naming_the_user, 9u) << "three user requests each for the same three tokens";
  // The accepted token really named its account, validated, registered, listed, downloaded,
  // read the statistics of, linked to the user, unlinked and deleted a menu, and learnt that no
  // default menu is set.
  EXPECT_EQ(answers[0].rfind("accepted: {\"ok\":{\"basicId\":", 0), 0u) << answers[0];
  EXPECT_EQ(answers[1], "accepted: {\"ok\":null}");
  EXPECT_EQ(answers[2].rfind("accepted: {\"ok\":\"richmenu-", 0), 0u) << answers[2];
  EXPECT_EQ(answers[3], "accepted: {\"ok\":null}");
  EXPECT_EQ(answers[5].rfind(R"(accepted: {"binary":{"imageBytes":0},"ok":{"contentType":"image/png"})", 0), 0u)
      << answers[5].substr(0, 80);
  EXPECT_EQ(answers[6], "accepted: {\"ok\":null}");
  EXPECT_EQ(answers[7].rfind(R"(accepted: {"ok":{"clicks":[{"bounds":)", 0), 0u) << answers[7];
  EXPECT_EQ(answers[8].rfind(R"(accepted: {"ok":{"clicks":[{"bounds":)", 0), 0u) << answers[8];
  EXPECT_EQ(answers[9], "accepted: {\"ok\":null}");
  EXPECT_EQ(answers[10], "accepted: " + json({{"ok", json::parse(answers[2].substr(10))["ok"]}}).dump());
  EXPECT_EQ(answers[11], "accepted: {\"ok\":null}");
  EXPECT_EQ(answers[12], "accepted: {\"ok\":null}");
}

// LINE may redirect a call; the token goes with it only to the same host.
TEST_F(TokenSecrecy, ARedirectCarriesTheTokenOnlyToTheSameHost) {
  const struct {
    std::string location;
    std::string host;
    std::optional<std::string> authorization;
  } cases[] = {
      {"/v2/bot/richmenu/list", "api.line.me", "Bearer " + kToken},
      {"https://api-data.line.me/v2/bot/richmenu/list", "api-data.line.me", std::nullopt},
  };
  Dispatcher dispatcher(CommandContext{mock().environment(), &platform_}, pool_,
                        [](std::function<void()> job) { job(); });
  for (const auto& c : cases) {
    mock().reset(json::array({kToken}));
    mock().script({{"host", "api.line.me"},
                   {"path", "/v2/bot/richmenu/list"},
                   {"answers", {{{"status", 307}, {"headers", {{"Location", c.location}}}}}}});
    call(dispatcher, "list_rich_menus", {{"token", kToken}});
    const auto requests = mock().requests();
    ASSERT_EQ(requests.size(), 2u) << c.location;
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + kToken);
    EXPECT_EQ(requests[1].header("Host"), c.host);
    EXPECT_EQ(requests[1].header("Authorization"), c.authorization) << requests[1].raw_head;
  }
}

}  // namespace
}  // namespace kobaro
