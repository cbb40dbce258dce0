/*
 * Starts programs for the tests, either kept running behind two pipes or run to their end. Both
 * ways go through spawn and wait on the process by polling, and a process that overstays is ended
 * by end_process, which also reaps it. Output read past a line break waits in pending_ for the
 * next read_line.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

extern char** environ;

namespace kobaro::testing {
namespace {

using Clock = std::chrono::steady_clock;

// argv needs at least one element: its first is the program, looked up on PATH. The pointers in
// args point into argv's strings, and the list must end in a null pointer.
pid_t spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], actions, nullptr, args.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + argv[0]);
  }
  return pid;
}

// Waits for the process to end; true with its status, false once `timeout` has passed.
bool wait_for_exit(pid_t pid, std::chrono::milliseconds timeout, int& status) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // waitpid gives 0 while the child still runs; an error, such as no such child, ends the wait
    // with false at once.
    if (done == pid || done < 0) return done == pid;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void end_process(pid_t pid) {
  int status = 0;
  kill(pid, SIGTERM);
  if (wait_for_exit(pid, std::chrono::seconds(5), status)) return;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int in[2];
  int out[2];
  // Close-on-exec keeps the pipe ends out of the child, except the two copies made by dup2, which
  // do not carry the flag.
  if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  try {
    pid_ = spawn(argv, &actions);
  } catch (...) {
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    throw;
  }
  posix_spawn_file_actions_destroy(&actions);
  // Without closing the child's ends here, our own copy of out[1] would keep read from ever
  // reporting the end of the output.
  close(in[0]);
  close(out[1]);
  stdin_ = in[1];
  stdout_ = out[0];
}

ChildProcess::~ChildProcess() {
  end_process(pid_);
  close(stdin_);
  close(stdout_);
}

std::string ChildProcess::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    // One read can bring several lines; the first is returned and the rest is kept, so this looks
    // before polling.
    if (const size_t end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) throw std::runtime_error("no line from the child process in time");
    pollfd ready{stdout_, POLLIN, 0};
    // A timeout and an interrupting signal both come back here; the loop then works out the time
    // left again.
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(stdout_, buffer, sizeof buffer);
    if (got <= 0) throw std::runtime_error("the child process closed its output");
    pending_.append(buffer, static_cast<size_t>(got));
  }
}

void run_to_end(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  const pid_t pid = spawn(argv, nullptr);
  int status = 0;
  if (!wait_for_exit(pid, timeout, status)) {
    end_process(pid);
    throw std::runtime_error(argv[0] + " did not finish in time");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
}

}  // namespace kobaro::testing
