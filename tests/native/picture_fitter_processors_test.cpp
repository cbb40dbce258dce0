// The processor count the picture fitter sizes libvips' threads by, read as the helper reads it:
// the processors the thread may run on, which `taskset` (and a container's cpuset) narrow, not
// the machine's count of processors.
#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

#include "picture_fitter/processors.h"

namespace kobaro::fitter {
namespace {

TEST(UsableProcessors, AreTheOnesTheAffinityMaskAllows) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  const int machine = CPU_COUNT(&allowed);
  EXPECT_EQ(usable_processors(), unsigned(machine));
  for (const int narrowed_to : {1, 2, 3}) {
    if (narrowed_to > machine) continue;
    SCOPED_TRACE(narrowed_to);
    // On a thread of its own, which alone is narrowed: the test process keeps its processors.
    std::thread([&] {
      cpu_set_t narrowed;
      CPU_ZERO(&narrowed);
      for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < narrowed_to; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
          CPU_SET(cpu, &narrowed);
          ++taken;
        }
      }
      ASSERT_EQ(sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
      EXPECT_EQ(usable_processors(), unsigned(narrowed_to));
    }).join();
  }
}

}  // namespace
}  // namespace kobaro::fitter
