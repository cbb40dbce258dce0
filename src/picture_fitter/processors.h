#pragma once

namespace kobaro::fitter {

// The processors the calling thread may run on: its affinity mask, which `taskset` and a
// container's cpuset narrow, where the machine's count of online processors (sysconf,
// std::thread::hardware_concurrency) does not. At least 1.
unsigned usable_processors();

}  // namespace kobaro::fitter
