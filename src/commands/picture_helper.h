#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "picture_fitter/fitter_abi.h"

namespace kobaro {

inline constexpr const char* kPictureHelperFile = "kobaro-picture-helper";

struct PictureHelperOptions {
  // The helper's data segment and private memory (RLIMIT_DATA): room for a 100-megapixel picture
  // decoded with its copies.
  std::uint64_t memory_bytes = 2048ull * 1024 * 1024;
  // CPU time each call may use (RLIMIT_CPU, moved forward before every call).
  int cpu_seconds = 60;
  // How long the application waits for one answer before it ends the helper.
  std::chrono::milliseconds wall_clock{90'000};
  // How many helper processes may work at once, each on one call; a second one starts only
  // when a call comes while the first is busy.
  std::size_t processes = 1;
  // A test seam of the testable program: a call whose picture starts with this text makes the
  // helper crash instead of fitting. Empty in the shipped program.
  std::string crash_marker;
};

// The fitter's answer: its result (bytes apart, owned here) or why the helper gave none, as the
// text the user reads.
struct FittedResult {
  KobaroFitResult result{};  // result.bytes stays null
  std::vector<std::uint8_t> bytes;
};
using HelperAnswer = std::variant<FittedResult, std::string>;

// The picture helper processes as the application sees them: each started when a call needs it
// (never through a shell: its program, an empty environment, the socket as its only
// descriptor), kept for later calls, one call at a time each; a call waits while all are busy.
// A helper that crashes, is killed or passes a limit answers its call with
// "画像を処理できませんでした: {reason}"; a later call starts a new one in its place.
class PictureHelper {
 public:
  // `program` is the helper's path; when empty, `missing` says why there is none.
  PictureHelper(std::string program, std::string missing, PictureHelperOptions options = {});
  ~PictureHelper();
  PictureHelper(const PictureHelper&) = delete;
  PictureHelper& operator=(const PictureHelper&) = delete;

  HelperAnswer fit(const KobaroFitRequest& request);

  // The first helper's process id, 0 when it does not run; read without waiting for a call
  // (tests act on the helper while it works).
  pid_t process_id() const { return processes_[0].pid.load(); }
  // Every helper's, in order.
  std::vector<pid_t> process_ids() const;

 private:
  struct Process {
    std::atomic<pid_t> pid = 0;
    int channel = -1;
    bool busy = false;
  };

  Process& take_process();
  void give_back(Process& process);
  HelperAnswer fit_in(Process& process, const KobaroFitRequest& request);
  std::optional<std::string> start(Process& process);
  void forget_if_ended(Process& process);
  std::string stop(Process& process, bool timed_out);
  void move_cpu_limit(const Process& process);

  const std::string program_;
  const std::string missing_;
  const PictureHelperOptions options_;
  const std::size_t process_count_;
  const std::unique_ptr<Process[]> processes_;
  std::mutex mutex_;  // guards which process is busy
  std::condition_variable process_free_;
};

// The helper beside the program, or in ../lib/kobaro-line-tool/ relative to it (the installed
// package); never found through the environment.
PictureHelper& installed_picture_helper();

// The testable program's seams, set once at start-up before any picture is fitted: a lower
// memory limit and the crash marker.
void use_picture_helper_seams(std::optional<std::uint64_t> memory_bytes,
                              std::optional<std::string> crash_marker);

}  // namespace kobaro
