/*
 * Runs posted closures on a fixed pool of threads. Post, WaitIdle, Stop and the workers share
 * queue_, running_ and stopping_ under mu_; taskCv_ wakes workers for new work or shutdown, and
 * idleCv_ is signalled after each task ends so WaitIdle and Stop recheck their conditions. Stop
 * sets stopping_ first, so Post refuses from then on while workers keep taking what is already
 * queued.
 */
#include "core/task_runner.hpp"

#include <exception>

#include "core/log.hpp"

namespace brivex {

// A capacity or worker count of 0 is raised to 1, so Post can accept work and some thread runs it.
TaskRunner::TaskRunner(std::size_t workers, std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {
  if (workers == 0) workers = 1;
  workers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

TaskRunner::~TaskRunner() { Stop(); }

bool TaskRunner::Post(std::function<void()>&& task) {
  if (!task) return false;
  {
    std::lock_guard lock(mu_);
    if (stopping_ || queue_.size() >= capacity_) return false;
    // The task is moved only here, after both checks pass, which is why a refused task is still
    // usable by the caller.
    queue_.push_back(std::move(task));
  }
  // Notified after the lock is released, so the woken worker does not block on mu_ straight away.
  taskCv_.notify_one();
  return true;
}

bool TaskRunner::WaitIdle(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  return idleCv_.wait_for(lock, timeout, [this] { return queue_.empty() && running_ == 0; });
}

bool TaskRunner::stopping() const {
  std::lock_guard lock(mu_);
  return stopping_;
}

std::size_t TaskRunner::Stop(std::chrono::milliseconds drain) {
  std::lock_guard stopLock(stopMu_);
  std::size_t dropped = 0;
  {
    std::unique_lock lock(mu_);
    stopping_ = true;
    taskCv_.notify_all();
    auto drained = [this] { return queue_.empty(); };
    if (drain == std::chrono::milliseconds::max()) {
      // With the unbounded drain, Stop waits until workers have taken every queued task, however
      // long that takes.
      idleCv_.wait(lock, drained);
    } else if (!idleCv_.wait_for(lock, drain, drained)) {
      dropped = queue_.size();
      queue_.clear();
    }
  }
  if (dropped > 0) logf("Kapanışta {} arka plan görevi çalıştırılmadan bırakıldı", dropped);
  // Workers leave once the queue is empty; joining waits for running tasks.
  for (auto& t : workers_) {
    if (t.joinable()) t.join();
  }
  // Emptied so a later Stop joins nothing; its queue is empty as well, because stopping_ refuses
  // Post, so it returns 0.
  workers_.clear();
  return dropped;
}

void TaskRunner::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mu_);
      taskCv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // While stopping, workers keep draining the queue; each returns only when it finds the queue
      // empty.
      if (queue_.empty()) return;  // stopping, and nothing left to run
      task = std::move(queue_.front());
      queue_.pop_front();
      // Counted under the same lock as the pop, so WaitIdle never sees an empty queue while a
      // taken task is not yet counted as running.
      ++running_;
    }
    try {
      task();
    } catch (const std::exception& e) {
      // Background work only logs; it must never take the process down.
      logf("arka plan görevi hatası: {}", e.what());
    } catch (...) {
      logLine("arka plan görevi hatası: bilinmeyen istisna");
    }
    task = nullptr;  // captured state goes before the task counts as done
    {
      std::lock_guard lock(mu_);
      --running_;
    }
    idleCv_.notify_all();
  }
}

}  // namespace brivex
