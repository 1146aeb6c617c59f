#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace brivex {

// A fixed set of worker threads taking tasks from one bounded queue. Post
// returns false, and runs nothing, when the queue is full or the runner is
// stopping. A task that throws is logged and its worker goes on. Stop refuses
// new tasks, lets the queued ones run for up to `drain`, drops (and logs) what
// is still queued then, and joins the workers, which waits for the tasks
// already running. Thread-safe; Stop must not be called from one of its tasks.
class TaskRunner {
 public:
  TaskRunner(std::size_t workers, std::size_t capacity);
  ~TaskRunner();  // Stop() without a bound
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  // A refused task is left untouched, so the caller may still run it.
  [[nodiscard]] bool Post(std::function<void()>&& task);
  // True once nothing is queued or running; false when `timeout` passed first.
  bool WaitIdle(std::chrono::milliseconds timeout) const;
  // Returns how many queued tasks were dropped unrun. Later calls return 0.
  std::size_t Stop(std::chrono::milliseconds drain = std::chrono::milliseconds::max());
  bool stopping() const;
  std::size_t capacity() const { return capacity_; }

 private:
  void work();

  const std::size_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable taskCv_;          // a task arrived, or stopping
  mutable std::condition_variable idleCv_;  // a task finished
  std::deque<std::function<void()>> queue_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  std::mutex stopMu_;  // one Stop at a time; the second finds nothing to join
};

}  // namespace brivex
