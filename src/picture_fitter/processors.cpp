#include "picture_fitter/processors.h"

#include <sched.h>

#include <cerrno>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

#include <vips/vips.h>

namespace kobaro::fitter {

unsigned usable_processors() {
  // The kernel refuses a mask smaller than its own (EINVAL), which machines with more than the
  // fixed cpu_set_t's 1024 processors have: the mask grows until it is taken.
  for (int size = 1024; size <= 1 << 20; size *= 2) {
    cpu_set_t* mask = CPU_ALLOC(size);
    if (mask == nullptr) return 1;
    const std::size_t bytes = CPU_ALLOC_SIZE(size);
    const bool read = sched_getaffinity(0, bytes, mask) == 0;
    const int count = read ? CPU_COUNT_S(bytes, mask) : 0;
    const bool too_small = !read && errno == EINVAL;
    CPU_FREE(mask);
    if (!too_small) return count > 0 ? unsigned(count) : 1;
  }
  return 1;
}

void run_side_by_side(std::span<const std::function<void()>> tasks) {
  std::vector<std::jthread> threads;
  threads.reserve(tasks.size());
  for (const std::function<void()>& task : tasks) {
    try {
      threads.emplace_back([&task] {
        task();
        // A thread that used libvips gives back its own buffers as it ends.
        vips_thread_shutdown();
      });
    } catch (const std::system_error&) {
      task();
    }
  }
}

}  // namespace kobaro::fitter
