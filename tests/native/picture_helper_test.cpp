// The picture helper process as the application runs it: a helper that is killed mid-fit, that
// reaches its memory limit, that crashes on purpose (the testable program's seam), or that passes
// its time limits answers its call with the Japanese text within 10 s, and the next call starts a
// new helper that fits. Also what the helper is given: an empty environment, only its socket,
// its limits and a seccomp filter.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "commands/picture_fitting.h"
#include "commands/picture_helper.h"
#include "support/drawn_pictures.h"
#include "support/scratch_folder.h"

namespace kobaro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using testing::announcing_size;
using testing::bytes_of;
using testing::output_of;

constexpr auto kAnswerWithin = 10s;

std::string helper_program() {
  const char* location = std::getenv("KOBARO_PICTURE_HELPER");
  return location != nullptr ? location : "";
}

std::string proc_text(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PictureHelperFailures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_FALSE(helper_program().empty()) << "KOBARO_PICTURE_HELPER names the built helper";
    folder_ = new testing::ScratchFolder();
    output_of("convert -size 1200x800 gradient:#2a6f97-#f4a261 -quality 90 " + path("photo.jpg"));
    // A progressive JPEG that announces 10000x10000 (exactly the pixel limit): the JPEG library
    // takes memory for all of its coefficients before it reads any.
    output_of("convert -size 64x48 xc:#06c755 -interlace JPEG " + path("small-progressive.jpg"));
    // A picture that keeps the helper busy for about three seconds of CPU time on a fast
    // machine: more than the test's one-second share, which the whole seconds of RLIMIT_CPU
    // stretch to almost two.
    slow_ = new Bytes(testing::slow_png(10000, 10000));
    photo_ = new Bytes(bytes_of(path("photo.jpg")));
    huge_ = new Bytes(announcing_size(bytes_of(path("small-progressive.jpg")), 10000, 10000));
  }
  static void TearDownTestSuite() {
    delete slow_;
    delete photo_;
    delete huge_;
    delete folder_;
  }

  static std::string path(const std::string& name) { return (folder_->path() / name).string(); }

  // Fits on a thread of its own, so that the test can act on the helper meanwhile.
  static std::future<Outcome> fitting(PictureHelper& helper, const Bytes& picture) {
    return std::async(std::launch::async,
                      [&helper, &picture] { return fit_picture_with(helper, picture, "cover", "#ffffff"); });
  }

  static void expect_answer_within_limit(std::future<Outcome>& answer, const std::string& reason,
                                         std::chrono::seconds within = kAnswerWithin) {
    ASSERT_EQ(answer.wait_for(within), std::future_status::ready);
    const Outcome outcome = answer.get();
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), "画像を処理できませんでした: " + reason);
  }

  static void expect_next_fit_succeeds(PictureHelper& helper, pid_t failed) {
    const Outcome outcome = fit_picture_with(helper, *photo_, "cover", "#ffffff");
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome.value()["width"], 2500);
    EXPECT_NE(helper.process_id(), 0);
    EXPECT_NE(helper.process_id(), failed);
  }

  // The helper that is working on the current call, once it has started.
  static pid_t running(PictureHelper& helper) {
    for (int tries = 0; tries < 500 && helper.process_id() == 0; ++tries) std::this_thread::sleep_for(10ms);
    return helper.process_id();
  }

  static testing::ScratchFolder* folder_;
  static Bytes* slow_;
  static Bytes* photo_;
  static Bytes* huge_;
};

testing::ScratchFolder* PictureHelperFailures::folder_ = nullptr;
Bytes* PictureHelperFailures::slow_ = nullptr;
Bytes* PictureHelperFailures::photo_ = nullptr;
Bytes* PictureHelperFailures::huge_ = nullptr;

TEST_F(PictureHelperFailures, KilledMidFit) {
  PictureHelper helper(helper_program(), {});
  std::future<Outcome> answer = fitting(helper, *slow_);
  const pid_t pid = running(helper);
  ASSERT_NE(pid, 0);
  // Stopped well inside the fit, which takes seconds, so that no machine is fast enough to end it
  // before the kill.
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  ASSERT_EQ(answer.wait_for(0s), std::future_status::timeout) << "the fit ended before the kill";
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  expect_answer_within_limit(answer, "異常終了しました");
  expect_next_fit_succeeds(helper, pid);
}

TEST_F(PictureHelperFailures, LimitsAndTheInjectedCrash) {
  struct Case {
    const char* name;
    PictureHelperOptions options;
    const Bytes* picture;
    std::string reason;
    std::chrono::seconds within;
    bool stopped = false;  // the helper is stopped (SIGSTOP) once it has the picture
  };
  PictureHelperOptions low_memory;
  low_memory.memory_bytes = 200ull * 1024 * 1024;
  PictureHelperOptions short_wait;
  short_wait.wall_clock = 3s;
  PictureHelperOptions little_cpu;
  little_cpu.cpu_seconds = 1;
  PictureHelperOptions crashing;
  crashing.crash_marker = "KOBARO-TEST-CRASH";
  static const std::string marker_text = "KOBARO-TEST-CRASH and then anything";
  static const Bytes marked(marker_text.begin(), marker_text.end());
  const Case cases[] = {
      {"memory limit", low_memory, huge_, "メモリの上限を超えました", kAnswerWithin},
      // A stopped helper makes no progress at all, however fast the machine.
      {"wall clock", short_wait, slow_, "時間の上限を超えました", kAnswerWithin, true},
      // One or two seconds of CPU time (the limit is counted in whole seconds), which a busy
      // machine may stretch on the clock.
      {"cpu time", little_cpu, slow_, "時間の上限を超えました", 60s},
      {"injected crash", crashing, &marked, "異常終了しました", kAnswerWithin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureHelper helper(helper_program(), {}, c.options);
    // A helper that has already served a call is the one that fails: the limits hold per call.
    expect_next_fit_succeeds(helper, 0);
    const pid_t kept = helper.process_id();
    std::future<Outcome> answer = fitting(helper, *c.picture);
    if (c.stopped) {
      std::this_thread::sleep_for(200ms);
      ASSERT_EQ(kill(kept, SIGSTOP), 0);
    }
    expect_answer_within_limit(answer, c.reason, c.within);
    EXPECT_EQ(helper.process_id(), 0);
    expect_next_fit_succeeds(helper, kept);
  }
}

TEST_F(PictureHelperFailures, OneHelperServesConcurrentCallsAndTheFittersRefusals) {
  PictureHelper helper(helper_program(), {});
  std::vector<std::future<Outcome>> answers;
  for (int i = 0; i < 3; ++i) answers.push_back(fitting(helper, *photo_));
  const Bytes not_a_picture{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'};
  answers.push_back(fitting(helper, not_a_picture));
  for (std::size_t i = 0; i < answers.size(); ++i) {
    ASSERT_EQ(answers[i].wait_for(60s), std::future_status::ready);
    const Outcome outcome = answers[i].get();
    if (i < 3) {
      ASSERT_TRUE(outcome.ok()) << outcome.error();
      EXPECT_EQ(outcome.bytes().at("imageBytes").size(), outcome.value()["byteLength"].get<std::size_t>());
    } else {
      ASSERT_FALSE(outcome.ok());
      EXPECT_EQ(outcome.error(),
                "画像として読み込めませんでした。JPEG・PNG・HEIC・WebP・GIFなどの画像ファイルを選んでください");
    }
  }
  const pid_t pid = helper.process_id();
  ASSERT_NE(pid, 0);
  // A refusal is the fitter's answer, not a failure of the helper: the same one serves on.
  expect_next_fit_succeeds(helper, 0);
  EXPECT_EQ(helper.process_id(), pid);
}

TEST_F(PictureHelperFailures, ASecondHelperStartsOnlyForACallWhileTheFirstIsBusy) {
  PictureHelperOptions options;
  options.processes = 2;
  PictureHelper helper(helper_program(), {}, options);
  for (int i = 0; i < 2; ++i) {
    const Outcome outcome = fit_picture_with(helper, *photo_, "cover", "#ffffff");
    ASSERT_TRUE(outcome.ok()) << outcome.error();
  }
  const pid_t first = helper.process_ids()[0];
  EXPECT_NE(first, 0);
  EXPECT_EQ(helper.process_ids()[1], 0) << "calls in turn are served by the running helper";

  // The slow picture keeps the first helper busy for seconds: the photo goes to a second one
  // and is answered while the slow one is still being worked on.
  std::future<Outcome> slow = fitting(helper, *slow_);
  ASSERT_EQ(running(helper), first);
  std::this_thread::sleep_for(100ms);
  std::future<Outcome> photo = fitting(helper, *photo_);
  ASSERT_EQ(photo.wait_for(60s), std::future_status::ready);
  const Outcome fitted = photo.get();
  ASSERT_TRUE(fitted.ok()) << fitted.error();
  EXPECT_EQ(slow.wait_for(0s), std::future_status::timeout) << "the photo waited for the slow picture";
  const std::vector<pid_t> both = helper.process_ids();
  EXPECT_EQ(both[0], first);
  EXPECT_NE(both[1], 0);
  EXPECT_NE(both[1], first);
  EXPECT_EQ(slow.wait_for(90s), std::future_status::ready);
}

// The limits leave room for the largest picture accepted: 100 megapixels as the widest 16-bit
// RGBA interlaced PNG, which is decoded whole before it is shrunk and whose rows every libvips
// thread buffers, fitted by a helper that already served a call (its idle threads kept).
TEST_F(PictureHelperFailures, TheWidestPictureWithinThePixelLimitFitsInsideTheLimits) {
  const Bytes widest = testing::slow_png(50000, 2000);
  PictureHelper helper(helper_program(), {});
  expect_next_fit_succeeds(helper, 0);
  std::future<Outcome> answer = fitting(helper, widest);
  ASSERT_EQ(answer.wait_for(90s), std::future_status::ready);
  const Outcome outcome = answer.get();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(outcome.value()["width"], 2500);
  EXPECT_EQ(outcome.value()["height"], 1686);
}

TEST_F(PictureHelperFailures, TheHelperGetsNoEnvironmentNoOtherDescriptorAndNoNetwork) {
  const testing::ScopedEnvironment token("KOBARO_TEST_SECRET", "channel-access-token-like-value");
  PictureHelperOptions options;
  options.memory_bytes = 1536ull * 1024 * 1024;
  PictureHelper helper(helper_program(), {}, options);
  expect_next_fit_succeeds(helper, 0);
  const pid_t pid = helper.process_id();
  EXPECT_EQ(proc_text(pid, "environ"), "");
  std::vector<std::string> descriptors;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    descriptors.push_back(entry.path().filename().string());
  }
  std::sort(descriptors.begin(), descriptors.end());
  EXPECT_EQ(descriptors, (std::vector<std::string>{"0", "1", "2", "3"}));
  const std::string status = proc_text(pid, "status");
  EXPECT_NE(status.find("NoNewPrivs:\t1"), std::string::npos) << status;
  EXPECT_NE(status.find("Seccomp:\t2"), std::string::npos) << "no seccomp filter:\n" << status;
  const std::string limits = proc_text(pid, "limits");
  EXPECT_NE(limits.find("Max data size             1610612736           1610612736           bytes"),
            std::string::npos) << limits;
  EXPECT_NE(limits.find("Max core file size        0                    0                    bytes"),
            std::string::npos) << limits;
}

}  // namespace
}  // namespace kobaro
