#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kobaro {

// Threads that run queued jobs in arrival order, started when first needed. Network commands
// wait on their sockets here (without a time-out, as long as LINE keeps the connection), so the
// pool grows a thread whenever none is idle, up to `max_threads`, rather than let a hung call
// hold up the next one.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned max_threads = 32) : max_threads_(max_threads) {}
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Lets queued jobs finish, then joins the threads.
  ~WorkerPool();

  void post(std::function<void()> job);

 private:
  void work();

  unsigned max_threads_;
  unsigned idle_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

}  // namespace kobaro
