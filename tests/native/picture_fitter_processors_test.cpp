// The processor count the picture fitter sizes libvips' threads by, read as the helper reads it:
// the processors the thread may run on, which `taskset` (and a container's cpuset) narrow, not
// the machine's count of processors.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <vips/vips.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "picture_fitter/processors.h"
#include "support/on_processors.h"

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
    kobaro::testing::on_processors(unsigned(narrowed_to),
                                   [&] { EXPECT_EQ(usable_processors(), unsigned(narrowed_to)); });
  }
}

// Each task's thread, in the order the tasks were given.
std::vector<std::thread::id> threads_of_tasks(int count) {
  std::vector<std::thread::id> ran(static_cast<std::size_t>(count));
  std::vector<std::function<void()>> tasks;
  for (int i = 0; i < count; ++i) tasks.emplace_back([&ran, i] { ran[i] = std::this_thread::get_id(); });
  run_side_by_side(tasks);
  return ran;
}

// The threads give libvips' buffers back as they end, as the fitter's do once libvips is up.
class WithLibvips : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("picture_fitter_processors_test"), 0); }
};

using RunSideBySide = WithLibvips;
using RunSideBySideDeathTest = WithLibvips;

TEST_F(RunSideBySide, RunsEveryTaskOnAThreadOfItsOwn) {
  const std::vector<std::thread::id> ran = threads_of_tasks(4);
  for (const std::thread::id& id : ran) {
    EXPECT_NE(id, std::thread::id());
    EXPECT_NE(id, std::this_thread::get_id());
  }
}

// The address space the process has mapped, in bytes.
std::size_t mapped_bytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (statm != nullptr) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return pages * std::size_t(sysconf(_SC_PAGESIZE));
}

// Held to its address space as it is plus one MiB, as a picture near the helper's limit leaves
// it, the process has no room for a thread stack; every task must still run, on the calling
// thread. Exits 0 when they did.
[[noreturn]] void run_tasks_held_to_the_address_space() {
  // The tasks' own memory comes first, so that only the stacks meet the limit.
  std::vector<std::thread::id> ran(3);
  std::vector<std::function<void()>> tasks;
  for (int i = 0; i < 3; ++i) tasks.emplace_back([&ran, i] { ran[i] = std::this_thread::get_id(); });
  const rlimit held{mapped_bytes() + (1u << 20), RLIM_INFINITY};
  if (setrlimit(RLIMIT_AS, &held) != 0) std::_Exit(2);
  run_side_by_side(tasks);
  for (const std::thread::id& id : ran) {
    if (id != std::this_thread::get_id()) std::_Exit(3);
  }
  std::_Exit(0);
}

TEST_F(RunSideBySideDeathTest, RunsTasksOnTheCallingThreadWhenNoThreadCanStart) {
  EXPECT_EXIT(run_tasks_held_to_the_address_space(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kobaro::fitter
