// The command bridge from the page's message to the answer: the table's names and rows, argument
// decoding with the bridge's own refusal texts, facility calls, malformed messages, and one answer
// per call (file commands inside the dispatch, network commands later on the UI thread).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bridge/arguments.h"
#include "bridge/call_message.h"
#include "bridge/command_table.h"
#include "bridge/dispatcher.h"
#include "bridge/worker_pool.h"
#include "common/json_text.h"
#include "support/fake_platform.h"
#include "support/scratch_folder.h"

namespace kobaro {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// An upper bound for the failing case: a wait ends as soon as the answer has run, so a passing
// test does not spend this time.
constexpr auto kAnswerTimeout = 30s;

// A loopback port standing in for both Messaging API hosts. It counts the connections that reach
// it and closes each at once, so a command that does send fails fast instead of waiting for TLS.
class CountingPort {
 public:
  // Leaving `sin_port` at zero lets the kernel pick a free port, so tests running side by side do
  // not collide. `getsockname` then writes the chosen port back into `address`, which is why
  // `port_` is read after it. The thread starts last, once the socket it polls is listening.
  CountingPort() {
    // The socket has to be non-blocking: `connections` calls `accept4` until it fails, and on a
    // blocking socket that last call would wait for another client while holding the mutex.
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(socket_, 64) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    // The 20 ms poll limit bounds how long the destructor waits, since the thread looks at
    // `stopping_` between polls. Clients are taken through `connections`, so the count is kept in
    // one place whichever thread accepts them.
    server_ = std::thread([this] {
      while (!stopping_) {
        pollfd ready{socket_, POLLIN, 0};
        if (::poll(&ready, 1, 20) > 0) connections();
      }
    });
  }
  ~CountingPort() {
    // The flag comes first so that the loop can end, then the join, and the descriptor is closed
    // last. Closed any earlier, its number could be reused while the thread still polls it.
    stopping_ = true;
    server_.join();
    ::close(socket_);
  }

  int port() const { return port_; }

  // Every connection made before this call, accepted (and closed) now if still queued.
  int connections() {
    // Both the server thread and the test thread get here. The lock is held from accept to count,
    // so a caller that obtains it cannot miss a client the other thread has accepted but not yet
    // counted.
    std::lock_guard lock(mutex_);
    // The loop drains the whole listen queue and stops at the first failing `accept4`, which on an
    // empty queue returns -1 at once.
    for (int client; (client = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
      ::close(client);
      ++count_;
    }
    return count_;
  }

 private:
  int socket_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  // Guarded by `mutex_`. It is a running total that is not reset, so a test that makes several
  // connections compares against the last value it saw.
  int count_ = 0;
  // Atomic because the server thread reads it without taking `mutex_`.
  std::atomic<bool> stopping_{false};
  std::thread server_;
};

// The test thread plays the UI thread: answers of worker commands queue here until it runs them.
class UiQueue {
 public:
  // May be called from any thread. The job is queued under the lock and the waiter woken after it
  // is released, so the woken thread does not run straight into a held mutex.
  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

  // Runs queued jobs on the calling thread until `done` holds; false once `timeout` has passed.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    // One deadline covers the whole wait, however many jobs run. `done` is tested between jobs and
    // without the lock: `run_queued` passes a test that takes `mutex_` itself, which would
    // deadlock if it were held here. Jobs left over once `done` holds stay queued.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      std::unique_lock lock(mutex_);
      // With a predicate, `wait_until` returns the predicate's value even when the deadline has
      // passed. A job that is already queued is therefore still run with a timeout of zero, and
      // false means that the queue was empty at the deadline.
      if (!wake_.wait_until(lock, deadline, [this] { return !jobs_.empty(); })) return false;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      // The job runs unlocked, because it may call `post`, which takes the same mutex.
      lock.unlock();
      job();
    }
    return true;
  }

  // Drains the queue without waiting for more. With three jobs queued, each pass finds one at once
  // despite the zero timeout, and the fourth test of `done` sees an empty queue and ends the loop.
  // Jobs posted by those jobs are run too.
  void run_queued() {
    run_until(
        [this] {
          std::lock_guard lock(mutex_);
          return jobs_.empty();
        },
        0ms);
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
};

// What one dispatched call received.
struct CallRecord {
  // A list and not a single text, so that a second answer to the same call is recorded and
  // `TearDown` can report it. `threads` holds the thread of each answer at the same index.
  std::vector<std::string> answers;
  std::vector<std::thread::id> threads;
};

// `args` goes in as it is, even when it is null, a list or a number, so tests can send argument
// values that are not objects.
std::string call_message(std::string_view command, const json& args) {
  return to_json_text({{"command", command}, {"args", args}});
}

// Leaves the `args` key out altogether, which is a different message from one whose `args` is
// null.
std::string call_message(std::string_view command) { return to_json_text({{"command", command}}); }

// A head followed by a NUL and raw parts, as the page's transport sends typed arrays.
std::string call_message_with_parts(const json& head, const std::vector<std::string>& parts) {
  // JSON text may carry a NUL only in escaped form, so the first raw NUL in the message ends the
  // head, whatever bytes the parts hold. The part lengths are not added here: the caller states
  // them in `head`, which lets a test declare wrong ones.
  std::string message = to_json_text(head);
  message.push_back('\0');
  for (const auto& part : parts) message += part;
  return message;
}

// The complete answer object. Comparing with it also fails when an answer carries a further member
// next to `error`.
json refusal(const std::string& text) { return {{"error", text}}; }

// A user id the user commands accept, and how a refusal describes that form.
constexpr const char* kUser = "U0123456789abcdef0123456789abcdef";
constexpr const char* kUserIdForm = "expected a user ID `U` followed by 32 of `0-9a-f`";

// The command and the key each appear twice in this text. The first check of
// `SnakeCaseDuplicatesAreNeverRead` spells one such text out in full, so a slip in this helper
// does not go unnoticed.
json missing_key(const std::string& command, const std::string& key) {
  return refusal("invalid args `" + key + "` for command `" + command + "`: command " + command +
                 " missing required key " + key);
}

// `reason` is the part that differs from case to case; the key in front of it tells which argument
// decoding stopped at.
json mismatch(const std::string& command, const std::string& key, const std::string& reason) {
  return refusal("invalid args `" + key + "` for command `" + command + "`: " + reason);
}

// Runs a real dispatcher and worker pool against a fake platform and the counting port. A call
// goes in through `dispatch`. A worker command's answer is posted to `ui_` and reaches its
// `CallRecord` when the test thread runs that queue, while a main-thread command answers before
// `dispatch` returns. `TearDown` then checks every recorded call, including those whose answer a
// test did not wait for.
class Bridge : public ::testing::Test {
 protected:
  // Members are initialised in the order of their declaration, not of this list. `context()` reads
  // `port_` and `platform_`, and the dispatcher is handed `*pool_`, so all three must stay
  // declared above `dispatcher_`.
  Bridge()
      : pool_(std::make_unique<WorkerPool>(4)),
        dispatcher_(context(), *pool_, [this](std::function<void()> job) { ui_.post(job); }) {}

  void TearDown() override {
    // The pool's jobs reach into the dispatcher, so the pool goes first; once it has joined, no
    // further answer can be posted, and every call must have had exactly one.
    pool_.reset();
    // Runs whatever the joined workers had still posted, such as a second answer to a call, so
    // that it is recorded before the answers are counted.
    ui_.run_queued();
    for (const auto& call : calls_) {
      EXPECT_EQ(call->answers.size(), 1u);
      for (const auto thread : call->threads) EXPECT_EQ(thread, std::this_thread::get_id());
    }
  }

  // Each `connect_to` entry has the form host, 443, loopback address, port: a connection meant for
  // port 443 of that host goes to the counting port. Both hosts need an entry, or calls to the
  // other one would leave the machine and go uncounted.
  CommandContext context() {
    CommandContext c;
    const std::string target = ":443:127.0.0.1:" + std::to_string(port_.port());
    c.http.connect_to = {c.http.api_host + target, c.http.data_host + target};
    c.platform = &platform_;
    return c;
  }

  // Does not wait. The callback owns a share of the record, so an answer that arrives late still
  // has somewhere to go after the test body has dropped its own pointer, and `calls_` keeps the
  // record for `TearDown`.
  std::shared_ptr<CallRecord> dispatch(std::string_view message) {
    auto call = std::make_shared<CallRecord>();
    calls_.push_back(call);
    dispatcher_.dispatch(message, [call](std::string answer) {
      call->answers.push_back(std::move(answer));
      call->threads.push_back(std::this_thread::get_id());
    });
    return call;
  }

  // Dispatches and waits for the answer, decoded.
  json answer(std::string_view message) {
    auto call = dispatch(message);
    // Other calls' answers may run in here as well, since the queue is shared; the wait ends when
    // this call has its own.
    const bool answered = ui_.run_until([&] { return !call->answers.empty(); }, kAnswerTimeout);
    // The failure is recorded without ending the test, and a null value is returned, because
    // `front()` on an empty list would be undefined. A comparison with an expected answer then
    // fails as well.
    if (!answered) {
      ADD_FAILURE() << "no answer within the time limit";
      return nullptr;
    }
    return json::parse(call->answers.front());
  }

  // The call is answered with `expected` and nothing was touched: no folder looked up, no dialog
  // shown, no connection made to the Messaging API.
  void expect_refused(std::string_view message, const json& expected) {
    SCOPED_TRACE(std::string(message));
    EXPECT_EQ(answer(message), expected);
    EXPECT_TRUE(platform_.untouched());
    // Compares with zero and not with an earlier count. In a test that also makes accepted network
    // calls, the refusals therefore have to come first.
    EXPECT_EQ(port_.connections(), 0);
  }

  // Connections must reach the counting port directly.
  testing::ScopedEnvironment no_https_proxy_{"https_proxy", std::nullopt};
  testing::ScopedEnvironment no_https_proxy_upper_{"HTTPS_PROXY", std::nullopt};
  testing::ScopedEnvironment no_all_proxy_{"all_proxy", std::nullopt};
  testing::ScopedEnvironment no_all_proxy_upper_{"ALL_PROXY", std::nullopt};
  // Declared below the proxy variables, so the environment is already set when the port, the pool
  // and the dispatcher are made, and is restored after they are gone.
  CountingPort port_;
  testing::FakePlatform platform_;
  UiQueue ui_;
  std::unique_ptr<WorkerPool> pool_;
  // Declared after `pool_`, so plain destruction would take the dispatcher away while workers
  // might still use it. That is why `TearDown` resets the pool by hand.
  Dispatcher dispatcher_;
  std::vector<std::shared_ptr<CallRecord>> calls_;
};

// The check goes from these rows to the table, so a new command is covered once it has a row here.
// `kMainThread` commands answer inside the dispatch and `kWorker` ones through the UI queue, so a
// changed row also changes when the page gets its answer.
TEST(CommandTable, HoldsTheCommandsWithTheirThreads) {
  const struct {
    const char* name;
    Execution execution;
  } rows[] = {
      {"create_rich_menu", Execution::kWorker},
      {"upload_rich_menu_image", Execution::kWorker},
      {"list_rich_menus", Execution::kWorker},
      {"delete_rich_menu", Execution::kWorker},
      {"check_line_connectivity", Execution::kWorker},
      {"write_output_file", Execution::kMainThread},
      {"save_output_file_dialog", Execution::kMainThread},
      {"write_text_file", Execution::kMainThread},
      {"download_rich_menu_image", Execution::kWorker},
      {"get_default_rich_menu", Execution::kWorker},
      {"read_output_file", Execution::kMainThread},
      {"list_output_files", Execution::kMainThread},
      {"write_registration_journal", Execution::kMainThread},
      {"remove_registration_journal", Execution::kMainThread},
      {"recover_registration_journals", Execution::kMainThread},
      {"get_rich_menu_stats_summary", Execution::kWorker},
      {"get_rich_menu_stats_daily", Execution::kWorker},
      {"link_rich_menu_to_user", Execution::kWorker},
      {"get_user_rich_menu", Execution::kWorker},
      {"unlink_rich_menu_from_user", Execution::kWorker},
      {"draw_add_friend_qr", Execution::kWorker},
  };
  for (const auto& row : rows) {
    const CommandEntry* entry = find_command(row.name);
    // Ends the test here, because the next lines read through the pointer.
    ASSERT_NE(entry, nullptr) << row.name;
    EXPECT_EQ(entry->name, row.name);
    EXPECT_EQ(entry->execution, row.execution) << row.name;
  }
}

// Decoding stops at the first key it cannot find, so each case names one key even where several
// are missing. With no arguments at all, `create_rich_menu` reports `token` and not `body`. The
// summary case whose `from` is the malformed `2026` still reports `richMenuId`, because that key
// is read before the dates.
TEST_F(Bridge, MissingKeysAreReportedInTheOrderOfEachRow) {
  const struct {
    const char* command;
    json args;
    const char* key;
  } cases[] = {
      {"create_rich_menu", json::object(), "token"},
      {"create_rich_menu", {{"body", json::object()}}, "token"},
      {"create_rich_menu", {{"token", "t"}}, "body"},
      {"upload_rich_menu_image", json::object(), "token"},
      {"upload_rich_menu_image",
       {{"token", "t"}, {"imageBytes", {1, 2}}, {"contentType", "image/png"}},
       "richMenuId"},
      {"upload_rich_menu_image", {{"token", "t"}, {"richMenuId", "r"}}, "imageBytes"},
      {"upload_rich_menu_image",
       {{"token", "t"}, {"richMenuId", "r"}, {"imageBytes", {1}}},
       "contentType"},
      {"list_rich_menus", json::object(), "token"},
      {"delete_rich_menu", {{"richMenuId", "r"}}, "token"},
      {"delete_rich_menu", {{"token", "t"}}, "richMenuId"},
      {"write_output_file", json::object(), "filename"},
      {"write_output_file", {{"contents", "{}"}}, "filename"},
      {"write_output_file", {{"filename", "a.json"}}, "contents"},
      {"save_output_file_dialog", json::object(), "filename"},
      {"save_output_file_dialog", {{"filename", "a.json"}}, "contents"},
      {"write_text_file", {{"contents", "x"}}, "path"},
      {"write_text_file", {{"path", "a.json"}}, "contents"},
      {"download_rich_menu_image", {{"richMenuId", "r"}}, "token"},
      {"download_rich_menu_image", {{"token", "t"}}, "richMenuId"},
      {"get_default_rich_menu", json::object(), "token"},
      {"read_output_file", {{"file", "a.json"}}, "filename"},
      {"write_registration_journal", {{"contents", "[]"}}, "timestamp"},
      {"write_registration_journal", {{"timestamp", "20261216235959"}}, "contents"},
      {"remove_registration_journal", json::object(), "timestamp"},
      {"get_rich_menu_stats_summary", {{"richMenuId", "r"}, {"from", "20260801"}}, "token"},
      {"get_rich_menu_stats_summary", {{"token", "t"}, {"from", "2026"}}, "richMenuId"},
      {"get_rich_menu_stats_daily", {{"token", "t"}, {"richMenuId", "r"}, {"to", "20260801"}},
       "from"},
      {"get_rich_menu_stats_daily", {{"token", "t"}, {"richMenuId", "r"}, {"from", "20260801"}},
       "to"},
      {"link_rich_menu_to_user", {{"userId", kUser}, {"richMenuId", "r"}}, "token"},
      {"link_rich_menu_to_user", {{"token", "t"}, {"richMenuId", "r"}}, "userId"},
      {"link_rich_menu_to_user", {{"token", "t"}, {"userId", kUser}}, "richMenuId"},
      {"get_user_rich_menu", {{"userId", kUser}}, "token"},
      {"get_user_rich_menu", {{"token", "t"}}, "userId"},
      {"unlink_rich_menu_from_user", {{"userId", kUser}}, "token"},
      {"unlink_rich_menu_from_user", {{"token", "t"}, {"user_id", kUser}}, "userId"},
      {"draw_add_friend_qr", {{"basic_id", "@216ru5ga"}}, "basicId"},
      // Keys match exactly: neither other spellings nor another command's keys stand in.
      {"write_text_file", {{"filename", "a.json"}, {"contents", "x"}}, "path"},
      {"write_output_file", {{"Filename", "a.json"}, {"contents", "x"}}, "filename"},
      {"create_rich_menu", {{"Token", "t"}, {"body", json::object()}}, "token"},
  };
  for (const auto& c : cases) {
    expect_refused(call_message(c.command, c.args), missing_key(c.command, c.key));
  }
}

TEST_F(Bridge, SnakeCaseDuplicatesAreNeverRead) {
  // The expected text is written out here and not built by `missing_key`, which ties the helper to
  // the real wording. In each of these calls the snake-case key carries a usable value, so the
  // refusal shows that the value was not picked up.
  expect_refused(call_message("delete_rich_menu", {{"token", "t"}, {"rich_menu_id", "r"}}),
                 refusal("invalid args `richMenuId` for command `delete_rich_menu`: command "
                         "delete_rich_menu missing required key richMenuId"));
  expect_refused(call_message("upload_rich_menu_image", {{"token", "t"},
                                                         {"rich_menu_id", "r"},
                                                         {"imageBytes", {1}},
                                                         {"contentType", "image/png"}}),
                 missing_key("upload_rich_menu_image", "richMenuId"));
  expect_refused(call_message("upload_rich_menu_image", {{"token", "t"},
                                                         {"richMenuId", "r"},
                                                         {"image_bytes", {1}},
                                                         {"contentType", "image/png"}}),
                 missing_key("upload_rich_menu_image", "imageBytes"));
  expect_refused(call_message("upload_rich_menu_image", {{"token", "t"},
                                                         {"richMenuId", "r"},
                                                         {"imageBytes", {1}},
                                                         {"content_type", "image/png"}}),
                 missing_key("upload_rich_menu_image", "contentType"));
}

TEST_F(Bridge, AnArgumentObjectThatIsNoObjectHasNoKeys) {
  // The list holds two strings that would do as file name and contents, which shows that arguments
  // are not taken by position. Each of these values is treated like an object without keys, so the
  // first key of the row is reported.
  for (const json& args : {json(nullptr), json::array({"a.json", "x"}), json("a.json"), json(1)}) {
    expect_refused(call_message("write_output_file", args),
                   missing_key("write_output_file", "filename"));
  }
  // Here the message has no `args` at all, and the outcome is the same.
  expect_refused(call_message("list_rich_menus"), missing_key("list_rich_menus", "token"));
}

TEST_F(Bridge, ValuesOfTheWrongTypeAreMismatches) {
  // A reason starts with `invalid type` when the value is of the wrong kind and with `invalid
  // value` when the kind is right but the number is out of range: for `thumbnailWidth`, `"192"`
  // and 96.5 are the first, 0 and 1025 the second. 18446744073709551615 is the largest unsigned
  // 64-bit number; passed through a signed one it would be printed as -1, so its case also pins
  // how large numbers are kept.
  const struct {
    const char* command;
    json args;
    const char* key;
    const char* reason;
  } cases[] = {
      {"write_output_file",
       {{"filename", nullptr}, {"contents", "x"}},
       "filename",
       "invalid type: null, expected a string"},
      {"write_output_file",
       {{"filename", 42}, {"contents", "x"}},
       "filename",
       "invalid type: integer `42`, expected a string"},
      {"write_output_file",
       {{"filename", -7}, {"contents", "x"}},
       "filename",
       "invalid type: integer `-7`, expected a string"},
      {"write_output_file",
       {{"filename", 1.5}, {"contents", "x"}},
       "filename",
       "invalid type: floating point `1.5`, expected a string"},
      {"write_output_file",
       {{"filename", "a.json"}, {"contents", true}},
       "contents",
       "invalid type: boolean `true`, expected a string"},
      {"save_output_file_dialog",
       {{"filename", json::array({"a"})}, {"contents", "x"}},
       "filename",
       "invalid type: a sequence, expected a string"},
      {"write_text_file",
       {{"path", {{"p", "a"}}}, {"contents", "x"}},
       "path",
       "invalid type: a map, expected a string"},
      // A type mismatch ends decoding at that key, before later keys are even looked at.
      {"write_text_file",
       {{"path", false}},
       "path",
       "invalid type: boolean `false`, expected a string"},
      {"create_rich_menu", {{"token", nullptr}}, "token", "invalid type: null, expected a string"},
      // A thumbnail's width is a whole number of pixels from 1 to 1024.
      {"download_rich_menu_image",
       {{"token", "t"}, {"richMenuId", "r"}, {"thumbnailWidth", "192"}},
       "thumbnailWidth",
       "invalid type: a string, expected an integer from 1 to 1024"},
      {"download_rich_menu_image",
       {{"token", "t"}, {"richMenuId", "r"}, {"thumbnailWidth", 96.5}},
       "thumbnailWidth",
       "invalid type: floating point `96.5`, expected an integer from 1 to 1024"},
      {"download_rich_menu_image",
       {{"token", "t"}, {"richMenuId", "r"}, {"thumbnailWidth", 0}},
       "thumbnailWidth",
       "invalid value: integer `0`, expected an integer from 1 to 1024"},
      {"download_rich_menu_image",
       {{"token", "t"}, {"richMenuId", "r"}, {"thumbnailWidth", 1025}},
       "thumbnailWidth",
       "invalid value: integer `1025`, expected an integer from 1 to 1024"},
      {"download_rich_menu_image",
       {{"token", "t"}, {"richMenuId", "r"}, {"thumbnailWidth", -3}},
       "thumbnailWidth",
       "invalid value: integer `-3`, expected an integer from 1 to 1024"},
      {"download_rich_menu_image",
       {{"token", "t"}, {"richMenuId", "r"}, {"thumbnailWidth", 18446744073709551615ull}},
       "thumbnailWidth",
       "invalid value: integer `18446744073709551615`, expected an integer from 1 to 1024"},
      // Whether the whole picture also comes decoded is a yes or no.
      {"download_rich_menu_image",
       {{"token", "t"}, {"richMenuId", "r"}, {"decoded", "true"}},
       "decoded",
       "invalid type: a string, expected a boolean"},
      {"download_rich_menu_image",
       {{"token", "t"}, {"richMenuId", "r"}, {"decoded", 1}},
       "decoded",
       "invalid type: integer `1`, expected a boolean"},
      {"delete_rich_menu",
       {{"token", "t"}, {"richMenuId", 123}},
       "richMenuId",
       "invalid type: integer `123`, expected a string"},
      {"list_rich_menus",
       {{"token", json::array()}},
       "token",
       "invalid type: a sequence, expected a string"},
      {"upload_rich_menu_image",
       {{"token", "t"}, {"richMenuId", "r"}, {"imageBytes", "iVBORw0K"}, {"contentType", "x"}},
       "imageBytes",
       "invalid type: a string, expected a sequence of bytes"},
      {"upload_rich_menu_image",
       {{"token", "t"}, {"richMenuId", "r"}, {"imageBytes", nullptr}, {"contentType", "x"}},
       "imageBytes",
       "invalid type: null, expected a sequence of bytes"},
      {"upload_rich_menu_image",
       {{"token", "t"}, {"richMenuId", "r"}, {"imageBytes", {{"0", 1}}}, {"contentType", "x"}},
       "imageBytes",
       "invalid type: a map, expected a sequence of bytes"},
      {"upload_rich_menu_image",
       {{"token", "t"}, {"richMenuId", "r"}, {"imageBytes", {1, 2}}, {"contentType", nullptr}},
       "contentType",
       "invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    expect_refused(call_message(c.command, c.args), mismatch(c.command, c.key, c.reason));
  }
}

// A period is two real days written yyyyMMdd, the second not before the first; how long it is
// and how far back it starts are LINE's to judge.
TEST_F(Bridge, APeriodIsTwoRealDaysOfEightDigitsInOrder) {
  // The leap-year cases cover both century rules: 2000 is divisible by 400 and has a 29 February,
  // 2100 is divisible by 100 but not by 400 and has none. 20270101 against 20261231 shows that the
  // order is that of whole dates, since month and day alone would put them the other way round.
  // The full-width digits are eight characters as well, but not ASCII ones.
  const struct {
    json from;
    json to;
    const char* key;  // the key refused, or nullptr when the call goes out
    const char* reason;
  } cases[] = {
      {"20260801", "20260831", nullptr, ""},
      {"20260801", "20260801", nullptr, ""},
      {"20240229", "20240229", nullptr, ""},  // a leap day
      {"20000229", "20000301", nullptr, ""},  // every 400th year is a leap year
      {"20251231", "20260101", nullptr, ""},
      {"00010101", "99991231", nullptr, ""},
      {"20250229", "20250301", "from", "expected a date `yyyyMMdd`, found `20250229`"},
      {"21000229", "21000301", "from", "expected a date `yyyyMMdd`, found `21000229`"},
      {"20260431", "20260501", "from", "expected a date `yyyyMMdd`, found `20260431`"},
      {"20260132", "20260201", "from", "expected a date `yyyyMMdd`, found `20260132`"},
      {"20260100", "20260101", "from", "expected a date `yyyyMMdd`, found `20260100`"},
      {"20261301", "20261302", "from", "expected a date `yyyyMMdd`, found `20261301`"},
      {"20260001", "20260101", "from", "expected a date `yyyyMMdd`, found `20260001`"},
      {"2026081", "20260831", "from", "expected a date `yyyyMMdd`, found `2026081`"},
      {"202608011", "20260831", "from", "expected a date `yyyyMMdd`, found `202608011`"},
      {"", "20260831", "from", "expected a date `yyyyMMdd`, found ``"},
      {"2026-08-01", "20260831", "from", "expected a date `yyyyMMdd`, found `2026-08-01`"},
      {"+2026080", "20260831", "from", "expected a date `yyyyMMdd`, found `+2026080`"},
      {" 2026080", "20260831", "from", "expected a date `yyyyMMdd`, found ` 2026080`"},
      {"2026080a", "20260831", "from", "expected a date `yyyyMMdd`, found `2026080a`"},
      {"２０２６０８０１", "20260831", "from",
       "expected a date `yyyyMMdd`, found `２０２６０８０１`"},
      {20260801, "20260831", "from", "invalid type: integer `20260801`, expected a string"},
      {"20260801", nullptr, "to", "invalid type: null, expected a string"},
      // `from` is judged first, then `to` as a day, then the two together.
      {"20260230", "2026", "from", "expected a date `yyyyMMdd`, found `20260230`"},
      {"20260801", "20260230", "to", "expected a date `yyyyMMdd`, found `20260230`"},
      {"20260802", "20260801", "to",
       "expected a date `yyyyMMdd` not before `20260802` (`from`), found `20260801`"},
      {"20240301", "20240229", "to",
       "expected a date `yyyyMMdd` not before `20240301` (`from`), found `20240229`"},
      {"20270101", "20261231", "to",
       "expected a date `yyyyMMdd` not before `20270101` (`from`), found `20261231`"},
  };
  // Takes the case as `auto` because its struct has no name to write. Token and menu id are valid,
  // so a refusal can come from the two dates alone.
  const auto message = [](const char* command, const auto& c) {
    return call_message(command, {{"token", "t"}, {"richMenuId", "r"}, {"from", c.from}, {"to", c.to}});
  };
  const char* const commands[] = {"get_rich_menu_stats_summary", "get_rich_menu_stats_daily"};
  // The refusals first: the counting port must not have seen a connection yet.
  for (const char* command : commands) {
    for (const auto& c : cases) {
      if (c.key) expect_refused(message(command, c), mismatch(command, c.key, c.reason));
    }
  }
  // The port's count at the end of the previous accepted call. Each further call has to raise it,
  // which shows that this very call went out and not merely one before it.
  int connections = 0;
  for (const char* command : commands) {
    for (const auto& c : cases) {
      if (c.key) continue;
      SCOPED_TRACE(message(command, c));
      const json got = answer(message(command, c));
      // Even an accepted call ends in an error, because the port hangs up on it. What matters is
      // which error it is.
      ASSERT_TRUE(got.contains("error")) << got;
      // `rfind` with position 0 can match at the very start and nowhere else, so `npos` means that
      // the text does not begin with the bridge's refusal prefix.
      EXPECT_EQ(got["error"].get<std::string>().rfind("invalid args", 0), std::string::npos) << got;
      // Greater than, not one more: the test does not fix how many connections a single call
      // makes.
      EXPECT_GT(port_.connections(), connections);
      connections = port_.connections();
    }
  }
}

// A user id is LINE's form exactly: `U` and 32 lower-case hexadecimal digits, nothing around it.
// The refusal does not repeat what it was given.
TEST_F(Bridge, AUserIdIsExactlyUAnd32LowerCaseHexDigits) {
  // Exactly 32 digits, so the cases can be derived from it: `substr(1)` leaves 31, and an added
  // `0` makes 33. Where `substr(0, 16)`, a slash and `substr(17)` are joined, one digit is
  // replaced and the length stays right, so the character itself must be what is refused. The case
  // with a NUL in place of a digit does the same for code that would stop reading there.
  const std::string hex = "0123456789abcdef0123456789abcdef";
  const struct {
    json user_id;
    const char* reason;  // nullptr when the call goes out
  } cases[] = {
      {"U" + hex, nullptr},
      {"Uffffffffffffffffffffffffffffffff", nullptr},
      {"U00000000000000000000000000000000", nullptr},
      {"U" + hex.substr(1), kUserIdForm},             // 31 digits
      {"U" + hex + "0", kUserIdForm},                 // 33 digits
      {"u" + hex, kUserIdForm},
      {"U0123456789ABCDEF0123456789abcdef", kUserIdForm},
      {"U0123456789abcdeg0123456789abcdef", kUserIdForm},
      {" U" + hex, kUserIdForm},
      {"U" + hex + " ", kUserIdForm},
      {"U" + hex + "\n", kUserIdForm},
      {"U" + hex.substr(0, 16) + "/" + hex.substr(17), kUserIdForm},
      {"all", kUserIdForm},
      {"", kUserIdForm},
      {"U", kUserIdForm},
      {"Ｕ" + hex, kUserIdForm},  // a full-width U
      {"C" + hex, kUserIdForm},   // a group chat's id
      {std::string("U") + hex.substr(0, 10) + std::string(1, '\0') + hex.substr(11), kUserIdForm},
      {12345, "invalid type: integer `12345`, expected a string"},
      {nullptr, "invalid type: null, expected a string"},
      {json::array({"U" + hex}), "invalid type: a sequence, expected a string"},
  };
  // `richMenuId` is sent to all three commands so that one lambda serves them. The test thus
  // relies on a command that has no use for the key passing over it.
  const auto message = [](const char* command, const json& user_id) {
    return call_message(command, {{"token", "t"}, {"userId", user_id}, {"richMenuId", "r"}});
  };
  const char* const commands[] = {"link_rich_menu_to_user", "get_user_rich_menu",
                                  "unlink_rich_menu_from_user"};
  // The refusals first: the counting port must not have seen a connection yet.
  for (const char* command : commands) {
    for (const auto& c : cases) {
      if (c.reason) expect_refused(message(command, c.user_id), mismatch(command, "userId", c.reason));
    }
  }
  // The user id is read before the link's menu, after the token.
  expect_refused(call_message("link_rich_menu_to_user", {{"token", "t"}, {"userId", "x"}}),
                 mismatch("link_rich_menu_to_user", "userId", kUserIdForm));
  // Token and user id are both wrong here, and the answer names the one that is read first.
  expect_refused(call_message("link_rich_menu_to_user", {{"token", 1}, {"userId", "x"}}),
                 mismatch("link_rich_menu_to_user", "token", "invalid type: integer `1`, expected a string"));
  int connections = 0;
  for (const char* command : commands) {
    for (const auto& c : cases) {
      if (c.reason) continue;
      SCOPED_TRACE(message(command, c.user_id));
      const json got = answer(message(command, c.user_id));
      ASSERT_TRUE(got.contains("error")) << got;
      EXPECT_EQ(got["error"].get<std::string>().rfind("invalid args", 0), std::string::npos) << got;
      EXPECT_GT(port_.connections(), connections);
      connections = port_.connections();
    }
  }
}

// A basic id is `@` and LINE's characters of an id; the drawing needs no network.
TEST_F(Bridge, ABasicIdIsAnAtSignAndLettersDigitsDotsUnderscoresOrHyphens) {
  const char* const form = "expected a basic ID `@` followed by letters, digits, `.`, `_` or `-`";
  const struct {
    // In the case with a NUL, the length 10 has to be given: built from the bare literal, the
    // string would end at the NUL and be `@216`, which is a valid id.
    json basic_id;
    const char* reason;  // nullptr when it is drawn
  } cases[] = {
      {"@216ru5ga", nullptr},
      {"@Kobaro.Cafe_2-go", nullptr},
      {"@-", nullptr},
      {"@", form},
      {"", form},
      {"216ru5ga", form},
      {"@@216ru5ga", form},
      {"@216ru5ga ", form},
      {" @216ru5ga", form},
      {"@216/ru5ga", form},
      {"@216ru5ga?x=1", form},
      {"@216%40ru5ga", form},
      {"@こばろ", form},
      {"＠216ru5ga", form},
      {"@216ru5ga\n", form},
      {std::string("@216\0ru5ga", 10), form},
      {42, "invalid type: integer `42`, expected a string"},
      {nullptr, "invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.basic_id.dump());
    const json message_args = {{"basicId", c.basic_id}};
    if (c.reason) {
      expect_refused(call_message("draw_add_friend_qr", message_args),
                     mismatch("draw_add_friend_qr", "basicId", c.reason));
      continue;
    }
    const json got = answer(call_message("draw_add_friend_qr", message_args));
    ASSERT_TRUE(got.contains("ok")) << got;
    // The accepted characters need no escaping in a link, so what follows the `@` is expected
    // unchanged: `@-` ends in `%40-`.
    EXPECT_EQ(got["ok"]["link"], "https://line.me/R/ti/p/%40" + c.basic_id.get<std::string>().substr(1));
    // Just the start of the picture is looked at; the drawing itself is read back in the tests of
    // `draw_add_friend_qr`.
    EXPECT_TRUE(got["ok"]["svg"].get<std::string>().starts_with("<svg ")) << got;
  }
  // Repeated after the loop because `expect_refused` checks the refused calls, while the ids that
  // were drawn must not have caused a connection either.
  EXPECT_EQ(port_.connections(), 0);
  EXPECT_TRUE(platform_.untouched());
}

TEST_F(Bridge, ByteArrayElementsMustBeIntegersFrom0To255) {
  // The index counts from zero and names the first bad element: in 0, 255, 256 both bounds pass
  // and index 2 is reported. 256 and 4294967296 (2 to the 32nd) have a low byte of zero, so
  // narrowing them before the range check would let them through as 0. The smallest 64-bit number
  // is written as a subtraction because its positive counterpart does not fit the literal's type.
  const struct {
    json elements;
    const char* reason;
  } cases[] = {
      {{0, 255, 256}, "invalid value at index 2: integer `256`, expected an integer from 0 to 255"},
      {{-1}, "invalid value at index 0: integer `-1`, expected an integer from 0 to 255"},
      {{7, 1.5},
       "invalid value at index 1: floating point `1.5`, expected an integer from 0 to 255"},
      {{1, 2, true}, "invalid value at index 2: boolean `true`, expected an integer from 0 to 255"},
      // NaN and the infinities become null in the page's JSON text.
      {{nullptr}, "invalid value at index 0: null, expected an integer from 0 to 255"},
      {{"7"}, "invalid value at index 0: a string, expected an integer from 0 to 255"},
      {{json::array({1})},
       "invalid value at index 0: a sequence, expected an integer from 0 to 255"},
      {{4294967296ULL},
       "invalid value at index 0: integer `4294967296`, expected an integer from 0 to 255"},
      {{-9223372036854775807LL - 1},
       "invalid value at index 0: integer `-9223372036854775808`, expected an integer from 0 to "
       "255"},
  };
  for (const auto& c : cases) {
    // The other arguments are all valid, so the refusal can come from `imageBytes` alone.
    const json args = {{"token", "t"},
                       {"richMenuId", "r"},
                       {"imageBytes", c.elements},
                       {"contentType", "image/png"}};
    expect_refused(call_message("upload_rich_menu_image", args),
                   mismatch("upload_rich_menu_image", "imageBytes", c.reason));
  }
}

TEST(Arguments, DecodeTheWholeByteRangeAndJsonValuesUnchanged) {
  Arguments args("upload_rich_menu_image",
                 {{"imageBytes", {0, 1, 127, 128, 254, 255}},
                  {"empty", json::array()},
                  {"body", {{"size", {{"width", 2500}}}, {"areas", json::array()}}},
                  {"nothing", nullptr}});
  // The values from 128 up would turn negative in a signed byte, so the list covers both sides of
  // that step and both ends of the range.
  EXPECT_EQ(args.bytes("imageBytes"), (std::vector<std::uint8_t>{0, 1, 127, 128, 254, 255}));
  // An empty list is a value of its own and gives no bytes; it is not treated as a missing key.
  EXPECT_TRUE(args.bytes("empty").empty());
  EXPECT_EQ(args.json_value("body"), json({{"size", {{"width", 2500}}}, {"areas", json::array()}}));
  // A key that holds null is present. `json_value` hands the null on, whereas `text` refuses it as
  // the wrong type.
  EXPECT_TRUE(args.json_value("nothing").is_null());
}

TEST(Arguments, RawPartsDecodeToTheSameBytesAsAList) {
  // The fixed seed gives the same picture on every run, so a failure can be repeated.
  std::mt19937 random(3);
  std::string picture(1 << 20, '\0');
  for (auto& byte : picture) byte = static_cast<char>(random());
  picture[0] = '\0';  // a NUL inside a part is data, not a separator
  // Characters above 127 may be negative as `char`; the conversion to `uint8_t` wraps them modulo
  // 256, so -1 becomes 255 and the bytes stay the same.
  const std::vector<std::uint8_t> expected(picture.begin(), picture.end());

  // `parts` gives the lengths in the order of the bytes, and `binary` maps an argument to an index
  // in that list. Here `other` is part 0, the three bytes right after the NUL, and `imageBytes` is
  // part 1, which starts at offset 3. Listing the two keys against the order of their parts shows
  // that the index decides.
  const json head = {{"command", "upload_rich_menu_image"},
                     {"args", {{"token", "t"}, {"richMenuId", "r"}, {"contentType", "image/png"}}},
                     {"parts", {3, picture.size()}},
                     {"binary", {{"imageBytes", 1}, {"other", 0}}}};
  auto parsed = parse_call_message(call_message_with_parts(head, {"abc", picture}));
  // The parser returns either the message or an error text. The streamed `std::get` is evaluated
  // when the assertion fails, which is when the variant holds the text.
  ASSERT_TRUE(std::holds_alternative<CallMessage>(parsed)) << std::get<std::string>(parsed);
  CallMessage& call = std::get<CallMessage>(parsed);
  EXPECT_EQ(call.command, "upload_rich_menu_image");
  Arguments raw(call.command, call.args, std::move(call.binary));
  EXPECT_TRUE(raw.bytes("imageBytes") == expected);
  EXPECT_EQ(raw.bytes("other"), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
  // Arguments from the head can still be read when others came as raw parts.
  EXPECT_EQ(raw.text("token"), "t");

  // The same bytes once more as a JSON list of numbers, the other way a byte argument can arrive.
  Arguments listed("upload_rich_menu_image", {{"imageBytes", json(expected)}});
  EXPECT_TRUE(listed.bytes("imageBytes") == expected);
}

TEST_F(Bridge, RawPartsAreRefusedWhereTextIsExpectedAndKeepTheReportingOrder) {
  // `richMenuId` is missing while `imageBytes` is there as a raw part. The refusal names the
  // missing key, so a raw part does not move ahead in the order of reading.
  const json head = {{"command", "upload_rich_menu_image"},
                     {"args", {{"token", "t"}, {"contentType", "image/png"}}},
                     {"parts", {2}},
                     {"binary", {{"imageBytes", 0}}}};
  expect_refused(call_message_with_parts(head, {"\x89P"}),
                 missing_key("upload_rich_menu_image", "richMenuId"));

  // The part's bytes would make a perfectly good string. They are refused for having come as
  // bytes, not for what they contain.
  const json token_as_bytes = {{"command", "list_rich_menus"},
                               {"args", json::object()},
                               {"parts", {5}},
                               {"binary", {{"token", 0}}}};
  expect_refused(call_message_with_parts(token_as_bytes, {"token"}),
                 mismatch("list_rich_menus", "token", "invalid type: bytes, expected a string"));

  // A lone brace is not valid JSON, yet the reason speaks of the type: the part is turned down
  // without being parsed.
  const json body_as_bytes = {{"command", "create_rich_menu"},
                              {"args", {{"token", "t"}}},
                              {"parts", {1}},
                              {"binary", {{"body", 0}}}};
  expect_refused(
      call_message_with_parts(body_as_bytes, {"{"}),
      mismatch("create_rich_menu", "body", "invalid type: bytes, expected any valid JSON value"));
}

TEST_F(Bridge, UnknownAndDifferentlyCasedNamesAreNotFound) {
  // Names are compared whole and as written. Neither case nor surrounding spaces are evened out,
  // and `list_rich_menu` and `create_rich_menus` show that a shorter or longer name does not match
  // either. An empty name is still a name: it gets the "not found" text with nothing between its
  // two spaces, not the "no command name" error of a malformed message.
  for (const char* name : {"frobnicate", "Write_Output_File", "WRITE_TEXT_FILE", "writeOutputFile",
                           "write_output_file ", " list_rich_menus", "list_rich_menu",
                           "create_rich_menus", "", "plugin:fs|write_file"}) {
    expect_refused(call_message(name, {{"filename", "a.json"}, {"contents", "x"}}),
                   refusal("Command " + std::string(name) + " not found"));
  }
}

TEST_F(Bridge, CallsToTheShellsFacilitiesAreNotAllowed) {
  // These names get a different text from unknown commands. The arguments include a path and a
  // link that a dialog or opener could act on, and `expect_refused` checks that the platform was
  // not asked to.
  for (const char* name : {"dialog:save", "dialog:open", "dialog:message", "opener:open_url",
                           "opener:reveal_item_in_dir", "core:window:set_size", "core:event:listen",
                           "core:webview:create_webview_window", "core:app:version"}) {
    expect_refused(call_message(name, {{"path", "/tmp/x"}, {"url", "https://example.com"}}),
                   refusal("Command " + std::string(name) + " not allowed by ACL"));
  }
}

TEST_F(Bridge, MalformedMessagesGetAnErrorAnswerAndRunNothing) {
  // Left open after a comma so that each case can add its own `parts` or `binary` and close the
  // object. The command and its arguments are complete, so if the damaged framing were overlooked
  // the call would run and touch the platform.
  const std::string write_head =
      "{\"command\":\"write_output_file\",\"args\":{\"filename\":\"a.json\",\"contents\":\"x\"},";
  const struct {
    // The NUL is added as `std::string(1, '\0')` because appending the literal `"\0"` would add
    // nothing.
    std::string message;
    // The expected end of the error text, not all of it. The columns count from one: the message
    // that breaks off after `"write_output_file",` is 32 characters long, so its error stands at
    // column 33. For the framing cases, three bytes follow the NUL: a length of 4 reaches past
    // them and a length of 2 leaves one over. With a single part, index 0 is the one valid index,
    // and with no parts not even that.
    std::string error;
  } cases[] = {
      {"",
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
       "literal at line 1 column 1"},
      {"{\"command\": \"write_output_file\",", "at line 1 column 33"},
      {"[\"write_output_file\"]", "malformed bridge message: no command name"},
      {"{\"args\": {}}", "malformed bridge message: no command name"},
      {"{\"command\": 7}", "malformed bridge message: no command name"},
      {"{\"command\": \"write_output_file\", \"args\": {\"filename\": \"\\ud800\", \"contents\": "
       "\"\"}}",
       "syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF must be "
       "followed by U+DC00..U+DFFF at line 1 column 62"},
      {"{\"command\": \"write_output_file\", \"args\": {\"filename\": \"a\xFF\"}}",
       "syntax error while parsing value - invalid string: ill-formed UTF-8 byte at line 1 "
       "column 57"},
      {"{\"command\": \"list_rich_menus\", \"args\": {\"token\": 1e400}}",
       "number overflow at line 1 column 54"},
      {write_head + "\"parts\":[4]}" + std::string(1, '\0') + "abc",
       "malformed bridge message: part length out of range"},
      {write_head + "\"parts\":[2]}" + std::string(1, '\0') + "abc",
       "malformed bridge message: bytes beyond the declared parts"},
      {write_head + "\"parts\":[]}" + std::string(1, '\0') + "abc",
       "malformed bridge message: bytes beyond the declared parts"},
      {write_head + "\"parts\":[-1]}" + std::string(1, '\0') + "abc",
       "malformed bridge message: part length out of range"},
      {write_head + "\"parts\":[1.5]}" + std::string(1, '\0') + "abc",
       "malformed bridge message: part length out of range"},
      {write_head + "\"parts\":3}" + std::string(1, '\0') + "abc",
       "malformed bridge message: parts is not a list"},
      {write_head + "\"parts\":[3],\"binary\":{\"contents\":1}}" + std::string(1, '\0') + "abc",
       "malformed bridge message: binary part index out of range"},
      {write_head + "\"parts\":[3],\"binary\":[0]}" + std::string(1, '\0') + "abc",
       "malformed bridge message: binary is not a map"},
      {write_head + "\"binary\":{\"contents\":0}}",
       "malformed bridge message: binary part index out "
       "of range"},
  };
  for (const auto& c : cases) {
    // Printed in escaped form because some of the messages contain a NUL or a byte that is not
    // UTF-8.
    SCOPED_TRACE(::testing::PrintToString(c.message));
    const json got = answer(c.message);
    ASSERT_TRUE(got.is_object() && got.contains("error")) << got;
    const std::string error = got["error"].get<std::string>();
    // Compares the tail of the answer with the expected text. The `min` keeps the subtraction from
    // wrapping round when the answer is the shorter one; the whole answer is compared then, and
    // the check fails with both texts shown.
    EXPECT_EQ(error.substr(error.size() - std::min(error.size(), c.error.size())), c.error);
    EXPECT_TRUE(platform_.untouched());
  }
}

TEST_F(Bridge, NestingBeyondTheLimitIsRefusedWithoutCrashing) {
  // The brackets sit inside the message object and its `args`, so `kMaxJsonDepth` of them already
  // go past the limit by those two levels. The 100000 case is there for code that recurses once
  // per level, which could run out of stack before it ever came to refuse.
  for (const int depth : {kMaxJsonDepth, 100000}) {
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    const json got =
        answer("{\"command\":\"write_output_file\",\"args\":{\"filename\":" + deep + "}}");
    ASSERT_TRUE(got.contains("error")) << depth;
    EXPECT_NE(got["error"].get<std::string>().find("nesting deeper than " +
                                                   std::to_string(kMaxJsonDepth) + " levels"),
              std::string::npos)
        << got;
  }
  // `answer` does not look at the platform by itself, so this one check covers both depths.
  EXPECT_TRUE(platform_.untouched());
}

TEST_F(Bridge, FileCommandsRunAndAnswerInsideTheDispatch) {
  testing::ScratchFolder home;
  // The test makes neither `Documents` nor the folder below it; the write succeeds only if the
  // command creates what is missing.
  platform_.folder_answer = home.path() / "Documents";

  auto written = dispatch(
      call_message("write_output_file", {{"filename", "richmenu-ids.json"}, {"contents", "[]"}}));
  // Checked straight after the dispatch, without running `ui_`. If the answer were posted to the
  // queue, the list would still be empty here.
  ASSERT_EQ(written->answers.size(), 1u);
  const auto path = home.path() / "Documents" / "KobaroLineTool" / "richmenu-ids.json";
  EXPECT_EQ(json::parse(written->answers[0]), json({{"ok", path.string()}}));
  EXPECT_EQ(testing::read_file(path), "[]");

  platform_.save_answer = Platform::Cancelled{};
  auto cancelled = dispatch(call_message("save_output_file_dialog",
                                         {{"filename", "richmenu-ids.json"}, {"contents", "x"}}));
  ASSERT_EQ(cancelled->answers.size(), 1u);
  // Cancelling the dialog is a success with a null value, not an error, so the page has to tell it
  // from a saved file by that null.
  EXPECT_EQ(json::parse(cancelled->answers[0]), json({{"ok", nullptr}}));
  EXPECT_EQ(platform_.proposed_names, std::vector<std::string>{"richmenu-ids.json"});

  platform_.folder_answer = Platform::FolderError{"unknown path"};
  auto failed =
      dispatch(call_message("write_output_file", {{"filename", "a.json"}, {"contents", ""}}));
  ASSERT_EQ(failed->answers.size(), 1u);
  EXPECT_EQ(json::parse(failed->answers[0]),
            refusal("ドキュメントフォルダを取得できませんでした: unknown path"));

  // The documents folder still answers with an error at this point. `write_text_file` succeeds all
  // the same, because it writes to the path it is given.
  auto text_file = dispatch(call_message(
      "write_text_file", {{"path", (home.path() / "t.txt").string()}, {"contents", "テキスト"}}));
  ASSERT_EQ(text_file->answers.size(), 1u);
  EXPECT_EQ(json::parse(text_file->answers[0]), json({{"ok", nullptr}}));
  EXPECT_EQ(testing::read_file(home.path() / "t.txt"), "テキスト");
}

TEST_F(Bridge, WorkerCommandsAnswerLaterOnTheUiThreadEachExactlyOnce) {
  // Both kinds of call lack a required key, so they pass through the workers and the UI queue
  // without needing the network. With 24 calls for a pool of 4 their answers may come in any
  // order.
  std::vector<std::shared_ptr<CallRecord>> calls;
  for (int i = 0; i < 24; ++i) {
    calls.push_back(dispatch(i % 2 ? call_message("list_rich_menus", json::object())
                                   : call_message("delete_rich_menu", {{"token", "t"}})));
    // The answer goes through the UI queue, which only this thread runs.
    EXPECT_TRUE(calls.back()->answers.empty());
  }
  ASSERT_TRUE(ui_.run_until(
      [&] {
        // Waits for all the calls together, since answers run in the order they were posted and
        // not in that of the calls.
        for (const auto& call : calls) {
          if (call->answers.empty()) return false;
        }
        return true;
      },
      kAnswerTimeout));
  for (size_t i = 0; i < calls.size(); ++i) {
    // The two commands have different refusals, so an answer delivered to the wrong call can be
    // noticed.
    EXPECT_EQ(json::parse(calls[i]->answers.front()),
              i % 2 ? missing_key("list_rich_menus", "token")
                    : missing_key("delete_rich_menu", "richMenuId"));
  }
  EXPECT_EQ(port_.connections(), 0);
  // TearDown checks, after the pool has stopped, that no call got a second answer.
}

// The counting port shows that a call the bridge accepts does reach the network, which is what
// makes "no connection" meaningful for the refused calls above.
TEST_F(Bridge, AcceptedNetworkCallsAreSent) {
  // The first three send no `args`, an empty object and null: for a command without required keys
  // all of these will do. The last adds `rich_menu_id` with a number, which would be a type error
  // if that spelling were read, and the call goes out regardless.
  const std::string cases[] = {
      call_message("check_line_connectivity"),
      call_message("check_line_connectivity", json::object()),
      call_message("check_line_connectivity", nullptr),
      call_message("delete_rich_menu", {{"token", "t"}, {"richMenuId", "r"}, {"rich_menu_id", 5}}),
  };
  int connections = 0;
  for (const auto& message : cases) {
    SCOPED_TRACE(message);
    const json got = answer(message);
    // The port closes the connection before TLS, so the command fails with the transport's
    // text, not with a refusal of its arguments.
    ASSERT_TRUE(got.contains("error")) << got;
    EXPECT_EQ(got["error"].get<std::string>().rfind("invalid args", 0), std::string::npos) << got;
    EXPECT_GT(port_.connections(), connections);
    // Read again after the check, so that a connection which arrived in between is not credited to
    // the next call.
    connections = port_.connections();
  }
  EXPECT_TRUE(platform_.untouched());
}

TEST(RunCommand, TurnsEscapingExceptionsIntoOneErrorText) {
  // The entries are built here and handed to `run_command` directly, so they need no row in the
  // command table. Their functions use neither the arguments nor the context, which is why `args`
  // can serve both and the context can be empty.
  const CommandEntry throws_error{"boom", Execution::kMainThread,
                                  [](Arguments&, const CommandContext&) -> Outcome {
                                    throw std::runtime_error("disk on fire");
                                  }};
  // A thrown `int` is not a `std::exception` and has no text to pass on, so the answer is the bare
  // prefix. A handler for `std::exception` alone would let it escape.
  const CommandEntry throws_other{"boom", Execution::kMainThread,
                                  [](Arguments&, const CommandContext&) -> Outcome { throw 7; }};
  Arguments args("boom", json::object());
  const Outcome first = run_command(throws_error, args, {});
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error(), "internal error: disk on fire");
  const Outcome second = run_command(throws_other, args, {});
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "internal error");
}

TEST(EncodeAnswer, CarriesEachResultShapeOrTheErrorText) {
  EXPECT_EQ(encode_answer(Outcome::success("richmenu-1")), "{\"ok\":\"richmenu-1\"}");
  // A success without a value is encoded as an explicit null, so the `ok` key is there for the
  // page to test.
  EXPECT_EQ(encode_answer(Outcome::success()), "{\"ok\":null}");
  EXPECT_EQ(encode_answer(Outcome::success({{"richmenus", json::array()}})),
            "{\"ok\":{\"richmenus\":[]}}");
  EXPECT_EQ(encode_answer(Outcome::failure("LINE API error 401: {\"message\":\"ステータス\"}")),
            "{\"error\":\"LINE API error 401: {\\\"message\\\":\\\"ステータス\\\"}\"}");
}

TEST(EncodeAnswer, ByteMembersFollowTheHeadAsPartsInKeyOrder) {
  const std::vector<std::uint8_t> picture{0x89, 'P', 0x00, 'N', 0xFF};
  const std::vector<std::uint8_t> thumb{0x00};
  // `imageBytes` is given first, but `a` sorts before it, so `a` becomes part 0 with 1 byte and
  // `imageBytes` part 1 with 5. That matches `"parts":[1,5]` in the head.
  const std::string encoded = encode_answer(Outcome::success_with_bytes(
      {{"contentType", "image/png"}}, {{"imageBytes", picture}, {"a", thumb}}));
  // Both byte members contain a NUL themselves. The separator is the first one in the text,
  // because the head cannot hold a raw NUL.
  const size_t nul = encoded.find('\0');
  ASSERT_NE(nul, std::string::npos);
  EXPECT_EQ(encoded.substr(0, nul),
            "{\"binary\":{\"a\":0,\"imageBytes\":1},\"ok\":{\"contentType\":\"image/png\"},"
            "\"parts\":[1,5]}");
  // One byte of `a` followed by the five of `imageBytes`. The length 6 has to be stated, since the
  // literal begins with a NUL and would otherwise give an empty string.
  EXPECT_EQ(encoded.substr(nul + 1), std::string("\x00\x89P\x00N\xFF", 6));
  // An error never carries parts, and a plain success stays plain JSON.
  EXPECT_EQ(encode_answer(Outcome::success_with_bytes({{"k", 1}}, {})), "{\"ok\":{\"k\":1}}");
}

}  // namespace
}  // namespace kobaro
