#pragma once

#include <functional>
#include <span>

namespace kobaro::fitter {

// The processors the calling thread may run on: its affinity mask, which `taskset` and a
// container's cpuset narrow, where the machine's count of online processors (sysconf,
// std::thread::hardware_concurrency) does not. At least 1.
unsigned usable_processors();

// Runs every task, each on a thread of its own where one can be started, and returns once all
// have ended. The helper's address-space limit counts thread stacks, so a picture near it may
// leave no room for one more thread: that task then runs on the calling thread, later but with
// the same result, where a thread that cannot start would have ended the helper.
void run_side_by_side(std::span<const std::function<void()>> tasks);

}  // namespace kobaro::fitter
