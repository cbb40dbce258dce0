#include "commands/picture_helper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/program_files.h"
#include "picture_helper/frames.h"

namespace kobaro {

namespace {

namespace frames = picture_helper;
using Clock = std::chrono::steady_clock;

const std::string kCannotProcess = "画像を処理できませんでした: ";
const std::string kCrashed = "異常終了しました";
const std::string kMemoryLimit = "メモリの上限を超えました";
const std::string kTimeLimit = "時間の上限を超えました";
const std::string kCannotStart = "画像の自動調整機能を読み込めませんでした: ";

enum class Transfer { kDone, kClosed, kTimedOut };

// Waits until `fd` is ready for `events` or the deadline passes.
Transfer wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Transfer::kTimedOut;
    pollfd ready{fd, events, 0};
    const int n = poll(&ready, 1, int(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Transfer::kClosed;
    if (n > 0) return Transfer::kDone;
  }
}

Transfer send_all(int fd, const void* data, std::size_t length, Clock::time_point deadline) {
  const auto* at = static_cast<const char*>(data);
  while (length > 0) {
    if (const Transfer ready = wait_for(fd, POLLOUT, deadline); ready != Transfer::kDone) return ready;
    const ssize_t sent = send(fd, at, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (sent <= 0) return Transfer::kClosed;
    at += sent;
    length -= std::size_t(sent);
  }
  return Transfer::kDone;
}

Transfer receive_all(int fd, void* data, std::size_t length, Clock::time_point deadline) {
  auto* at = static_cast<char*>(data);
  while (length > 0) {
    if (const Transfer ready = wait_for(fd, POLLIN, deadline); ready != Transfer::kDone) return ready;
    const ssize_t got = recv(fd, at, length, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return Transfer::kClosed;
    at += got;
    length -= std::size_t(got);
  }
  return Transfer::kDone;
}

// The CPU time a process has used so far, in whole seconds rounded up.
std::optional<rlim_t> cpu_seconds_used(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name may hold spaces and parentheses: the fields start after the last ')'.
  const std::size_t end_of_name = text.rfind(')');
  if (end_of_name == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(end_of_name + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  // state is field 3; utime and stime are fields 14 and 15.
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) user = std::stoull(field);
    if (number == 15) system = std::stoull(field);
  }
  const long ticks = sysconf(_SC_CLK_TCK);
  return rlim_t((user + system + ticks - 1) / ticks);
}

bool set_limit(pid_t pid, int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit{soft, hard};
  return prlimit(pid, __rlimit_resource(resource), &limit, nullptr) == 0;
}

std::string reason_for(int status, bool timed_out) {
  if (timed_out) return kTimeLimit;
  if (WIFEXITED(status) && WEXITSTATUS(status) == frames::kOutOfMemoryExit) return kMemoryLimit;
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) return kTimeLimit;
  return kCrashed;
}

}  // namespace

PictureHelper::PictureHelper(std::string program, std::string missing, PictureHelperOptions options)
    : program_(std::move(program)),
      missing_(std::move(missing)),
      options_(std::move(options)),
      process_count_(std::max<std::size_t>(options_.processes, 1)),
      processes_(std::make_unique<Process[]>(process_count_)) {}

PictureHelper::~PictureHelper() {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < process_count_; ++i) {
    if (processes_[i].pid != 0) stop(processes_[i], false);
  }
}

std::vector<pid_t> PictureHelper::process_ids() const {
  std::vector<pid_t> ids;
  for (std::size_t i = 0; i < process_count_; ++i) {
    ids.push_back(processes_[i].pid.load());
  }
  return ids;
}

// An idle helper that already runs, else an idle one to start; waits while every one is busy.
PictureHelper::Process& PictureHelper::take_process() {
  std::unique_lock lock(mutex_);
  Process* taken = nullptr;
  process_free_.wait(lock, [&] {
    taken = nullptr;
    for (std::size_t i = 0; i < process_count_; ++i) {
      Process& candidate = processes_[i];
      if (candidate.busy) continue;
      if (candidate.pid != 0) {
        taken = &candidate;
        return true;
      }
      if (taken == nullptr) taken = &candidate;
    }
    return taken != nullptr;
  });
  taken->busy = true;
  return *taken;
}

void PictureHelper::give_back(Process& process) {
  {
    std::lock_guard lock(mutex_);
    process.busy = false;
  }
  process_free_.notify_one();
}

std::optional<std::string> PictureHelper::start(Process& process) {
  if (program_.empty()) return kCannotStart + missing_;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return kCannotStart + std::strerror(errno);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], frames::kChannel);
  // Whatever the window holds open (the display, the web process's sockets, the other helpers'
  // sockets) stays behind.
  posix_spawn_file_actions_addclosefrom_np(&actions, frames::kChannel + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char* const arguments[] = {const_cast<char*>(program_.c_str()), nullptr};
  char* const environment[] = {nullptr};  // none of the application's settings or secrets
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, program_.c_str(), &actions, &attributes, arguments, environment);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(ends[1]);
  if (failed != 0) {
    close(ends[0]);
    return kCannotStart + program_ + ": " + std::strerror(failed);
  }
  process.pid = pid;
  process.channel = ends[0];
  // The helper reads no picture before the first request, which comes after these.
  if (!set_limit(pid, RLIMIT_DATA, options_.memory_bytes, options_.memory_bytes) ||
      !set_limit(pid, RLIMIT_CORE, 0, 0)) {
    const std::string reason = std::strerror(errno);
    stop(process, false);
    return kCannotStart + reason;
  }
  return std::nullopt;
}

// RLIMIT_CPU counts the whole life of the process, and the helper is kept: before each call
// the soft limit moves to what it has used plus one call's share (the hard limit, which only
// the system may raise, stays as the helper inherited it).
void PictureHelper::move_cpu_limit(const Process& process) {
  const std::optional<rlim_t> used = cpu_seconds_used(process.pid);
  rlimit current{};
  if (!used || prlimit(process.pid, RLIMIT_CPU, nullptr, &current) != 0) return;
  set_limit(process.pid, RLIMIT_CPU, std::min(*used + rlim_t(options_.cpu_seconds), current.rlim_max),
            current.rlim_max);
}

// Ends the helper and answers why it failed the call.
std::string PictureHelper::stop(Process& process, bool timed_out) {
  const pid_t pid = process.pid;
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  close(process.channel);
  process.pid = 0;
  process.channel = -1;
  return kCannotProcess + reason_for(status, timed_out);
}

// A kept helper that ended between calls (killed from outside, say) is replaced without
// costing the next call its answer.
void PictureHelper::forget_if_ended(Process& process) {
  if (process.pid == 0 || waitpid(process.pid, nullptr, WNOHANG) != process.pid) return;
  close(process.channel);
  process.pid = 0;
  process.channel = -1;
}

HelperAnswer PictureHelper::fit(const KobaroFitRequest& request) {
  Process& process = take_process();
  HelperAnswer answer = fit_in(process, request);
  give_back(process);
  return answer;
}

// One call on a process that no other call uses meanwhile.
HelperAnswer PictureHelper::fit_in(Process& process, const KobaroFitRequest& request) {
  forget_if_ended(process);
  if (process.pid == 0) {
    if (auto failed = start(process)) return *failed;
  }
  move_cpu_limit(process);
  const Clock::time_point deadline = Clock::now() + options_.wall_clock;
  const bool crash = !options_.crash_marker.empty() && request.length >= options_.crash_marker.size() &&
                     std::memcmp(request.bytes, options_.crash_marker.data(), options_.crash_marker.size()) == 0;
  const frames::RequestHead head = frames::request_head(request, crash);
  frames::AnswerHead answer;
  const int channel = process.channel;
  Transfer transfer = send_all(channel, &head, sizeof head, deadline);
  if (transfer == Transfer::kDone) transfer = send_all(channel, request.bytes, request.length, deadline);
  if (transfer == Transfer::kDone) transfer = receive_all(channel, &answer, sizeof answer, deadline);
  // A helper that answers nonsense is treated as one that crashed.
  if (transfer == Transfer::kDone &&
      (answer.magic != frames::kMagic || answer.length > request.byte_limit)) {
    transfer = Transfer::kClosed;
  }
  FittedResult fitted;
  if (transfer == Transfer::kDone) {
    fitted.result = frames::fit_result(answer);
    fitted.bytes.resize(answer.length);
    transfer = receive_all(channel, fitted.bytes.data(), fitted.bytes.size(), deadline);
  }
  if (transfer != Transfer::kDone) return stop(process, transfer == Transfer::kTimedOut);
  return fitted;
}

namespace {

struct HelperSeams {
  std::optional<std::uint64_t> memory_bytes;
  std::optional<std::string> crash_marker;
};

HelperSeams& helper_seams() {
  static HelperSeams seams;
  return seams;
}

}  // namespace

void use_picture_helper_seams(std::optional<std::uint64_t> memory_bytes,
                              std::optional<std::string> crash_marker) {
  helper_seams() = {memory_bytes, std::move(crash_marker)};
}

PictureHelper& installed_picture_helper() {
  static PictureHelper helper = [] {
    PictureHelperOptions options;
    // Section 6 shrinks a list's pictures and a loaded set's six are checked while they arrive:
    // two at a time use both cores of a small machine.
    options.processes = 2;
    if (helper_seams().memory_bytes) options.memory_bytes = *helper_seams().memory_bytes;
    if (helper_seams().crash_marker) options.crash_marker = *helper_seams().crash_marker;
    std::string error;
    const std::optional<std::string> executable = running_executable(error);
    if (!executable) return PictureHelper({}, error, options);
    for (const std::string& location : program_file_locations(*executable, kPictureHelperFile)) {
      if (access(location.c_str(), X_OK) == 0) return PictureHelper(location, {}, options);
    }
    return PictureHelper({}, std::string(kPictureHelperFile) + " not found", options);
  }();
  return helper;
}

}  // namespace kobaro
