#pragma once

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

#include <vips/vips.h>

#include "picture_fitter/processors.h"

namespace kobaro::testing {

// Runs `work` on a thread of its own held to `count` of the processors the test may use, as
// `taskset` holds the helper: the fitter's parts that share out their work see only those.
template <typename Work>
void on_processors(unsigned count, Work work) {
  std::thread([&] {
    cpu_set_t allowed, narrowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    CPU_ZERO(&narrowed);
    for (unsigned cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
      if (CPU_ISSET(cpu, &allowed)) {
        CPU_SET(cpu, &narrowed);
        ++taken;
      }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
    ASSERT_EQ(fitter::usable_processors(), count);
    work();
    vips_thread_shutdown();
  }).join();
}

}  // namespace kobaro::testing
