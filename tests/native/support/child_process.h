#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace kobaro::testing {

// A program started by a test, with pipes to its standard input and output. Ended (terminated,
// then killed if it lingers) when the object goes.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line of standard output without its line break; throws after `timeout`.
  std::string read_line(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string pending_;
};

// Runs a program to its end; throws unless it exits with 0 within `timeout`.
void run_to_end(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

}  // namespace kobaro::testing
