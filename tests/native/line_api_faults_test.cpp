// LINE answering late, never, or with a body over the limit, seen the way the page sees it: through the
// bridge, whose network commands run on the worker pool and answer on the UI thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.h"
#include "bridge/worker_pool.h"
#include "commands/line_api.h"
#include "support/fake_platform.h"
#include "support/mock_line_api.h"

namespace kobaro {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::MockLineApi;
using Clock = std::chrono::steady_clock;

// The UI thread of the test: answers posted by the workers wait here until the test takes them.
class UiThread {
 public:
  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    posted_.notify_all();
  }

  // Runs posted jobs until `done` holds or `deadline` passes; answers whether `done` holds.
  bool run_until(const std::function<bool()>& done, Clock::time_point deadline) {
    while (!done()) {
      std::unique_lock lock(mutex_);
      if (!posted_.wait_until(lock, deadline, [this] { return !jobs_.empty(); })) return done();
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> jobs_;
};

class LineApiFaults : public ::testing::Test {
 protected:
  void SetUp() override { mock().reset(); }
  // Lets connections still held by the mock go, so that no worker is left waiting.
  void TearDown() override { mock().reset(); }
  static MockLineApi& mock() { return MockLineApi::instance(); }

  // Sends one page call; its answer lands in answers_[name] when the UI thread runs it.
  void call(const std::string& name, const json& message) {
    dispatcher_.dispatch(message.dump(), [this, name](std::string answer) {
      answered_at_[name] = Clock::now();
      answers_[name] = json::parse(answer);
    });
  }
  bool answered(const std::string& name) const { return answers_.count(name) > 0; }

  testing::FakePlatform platform_;
  UiThread ui_;
  std::map<std::string, json> answers_;
  std::map<std::string, Clock::time_point> answered_at_;
  Dispatcher dispatcher_{CommandContext{mock().environment(), &platform_}, pool_,
                         [this](std::function<void()> job) { ui_.post(std::move(job)); }};
  // Declared last, so that it is the first to go: it joins its workers while the dispatcher
  // whose jobs they run is still there.
  WorkerPool pool_;
};

const json kMenu = {{"size", {{"width", 2500}, {"height", 1686}}},
                    {"selected", false},
                    {"name", "kobaro-20250131001502-1"},
                    {"chatBarText", "メニュー"},
                    {"areas", json::array()}};

// Rich menu commands have no time-out: a creation that LINE never answers stays pending, one
// answered after eleven seconds succeeds, and meanwhile the page's other calls are answered.
TEST_F(LineApiFaults, RichMenuCommandsWaitWithoutATimeOutAndOtherCallsGoOn) {
  mock().script({{"method", "POST"},
                 {"path", "/v2/bot/richmenu"},
                 {"answers", {{{"action", "hang"}, {"hangMs", 60000}}}}});
  mock().script({{"method", "DELETE"},
                 {"path", "/v2/bot/richmenu/richmenu-late"},
                 {"answers", {{{"status", 200}, {"body", "{}"}, {"delayMs", 11000}}}}});
  const auto start = Clock::now();
  call("create",
       {{"command", "create_rich_menu"}, {"args", {{"token", "test-token"}, {"body", kMenu}}}});
  call("delete", {{"command", "delete_rich_menu"},
                  {"args", {{"token", "test-token"}, {"richMenuId", "richmenu-late"}}}});
  ASSERT_TRUE(mock().wait_for_requests(2, 10s));

  call("list", {{"command", "list_rich_menus"}, {"args", {{"token", "test-token"}}}});
  call("file", {{"command", "write_output_file"}, {"args", {{"filename", "/"}, {"contents", ""}}}});
  ASSERT_TRUE(ui_.run_until([this] { return answered("list"); }, start + 10s));
  EXPECT_EQ(answers_["list"], json::parse(R"({"ok":{"richmenus":[]}})"));
  EXPECT_TRUE(answered("file")) << "a file command answers inside its dispatch";
  EXPECT_FALSE(answered("delete"));

  ASSERT_TRUE(ui_.run_until([this] { return answered("delete"); }, start + 20s));
  EXPECT_EQ(answers_["delete"], json::parse(R"({"ok":null})"));
  EXPECT_GE(answered_at_["delete"] - start, 11s);

  ui_.run_until([this] { return answered("create"); }, start + 12s);
  EXPECT_FALSE(answered("create")) << "a creation gave up while LINE still held the connection";

  // The connection goes: the creation ends with the transport's text, answered once.
  mock().reset();
  ASSERT_TRUE(ui_.run_until([this] { return answered("create"); }, Clock::now() + 10s));
  EXPECT_EQ(
      answers_["create"],
      json({{"error", "error sending request for url (https://api.line.me/v2/bot/richmenu)"}}));
}

// Each probe of the connectivity check has ten seconds of its own: a first probe answered after
// four seconds and a second that never comes end the check after about fourteen.
TEST_F(LineApiFaults, EachProbeOfTheCheckGetsItsOwnTenSeconds) {
  mock().script({{"path", "/v2/bot/richmenu/list"},
                 {"answers", {{{"status", 401}, {"body", "{}"}, {"delayMs", 4000}}}}});
  mock().script({{"path", "/v2/bot/richmenu/test/content"}, {"answers", {{{"action", "hang"}}}}});
  const auto start = Clock::now();
  call("check", {{"command", "check_line_connectivity"}});
  ASSERT_TRUE(ui_.run_until([this] { return answered("check"); }, start + 30s));
  const auto elapsed = answered_at_["check"] - start;
  EXPECT_EQ(answers_["check"], json({{"error",
                                      "error sending request for url "
                                      "(https://api-data.line.me/v2/bot/richmenu/test/content)"}}));
  EXPECT_GE(elapsed, 13500ms);
  EXPECT_LT(elapsed, 20s);
}

// A list answer of some 50 MB is refused while it arrives: the page gets the refusal's text,
// never the 50 MB.
TEST_F(LineApiFaults, AHugeListAnswerIsRefusedOnItsWay) {
  const std::string name(50 * 1024 * 1024, 'x');
  mock().script(
      {{"path", "/v2/bot/richmenu/list"},
       {"answers",
        {{{"status", 200},
          {"body", R"({"richmenus":[{"richMenuId":"richmenu-1","name":")" + name + R"("}]})"},
          {"pieces", 50}}}}});
  call("list", {{"command", "list_rich_menus"}, {"args", {{"token", "test-token"}}}});
  ASSERT_TRUE(ui_.run_until([this] { return answered("list"); }, Clock::now() + 60s));
  EXPECT_EQ(answers_["list"],
            json({{"error", "response body larger than 16 MiB refused for url "
                            "(https://api.line.me/v2/bot/richmenu/list)"}}));
}

}  // namespace
}  // namespace kobaro
