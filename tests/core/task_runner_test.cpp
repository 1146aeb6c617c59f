/*
 * Tests TaskRunner, a fixed set of worker threads fed from a bounded queue. Post refuses a task
 * when the queue is full, the task is empty or the runner is stopping, and a refused task stays
 * with the caller. Stop drains queued tasks, optionally within a time bound, joins the workers and
 * returns how many tasks it dropped. WaitIdle waits until nothing is queued or running. Gate holds
 * tasks inside a worker so a test can fill the queue at a known moment.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/log.hpp"
#include "core/task_runner.hpp"

namespace brivex {
namespace {

using namespace std::chrono_literals;

// Holds every task that calls wait() until open() is called.
class Gate {
 public:
  // Blocks while the flag is false and returns at once if it is already true.
  void wait() { opened_.wait(false); }
  void open() {
    // The store comes before the notify, so a woken waiter sees true and a later waiter never
    // blocks.
    opened_ = true;
    opened_.notify_all();
  }

 private:
  std::atomic<bool> opened_{false};
};

TEST(TaskRunner, StopRunsEveryQueuedTaskBeforeJoining) {
  // Judging by these tests, the arguments are the worker count and then the queue capacity.
  TaskRunner runner(2, 100);
  Gate gate;
  std::atomic<int> done{0};
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(runner.Post([&] {
      gate.wait();
      ++done;
    })) << i;
  }
  // Both workers are held with 48 tasks still queued when Stop begins.
  auto stopped = std::async(std::launch::async, [&] { return runner.Stop(); });
  std::this_thread::sleep_for(50ms);
  // Still blocked after 50 ms shows Stop waits for queued tasks instead of dropping them.
  EXPECT_EQ(stopped.wait_for(0ms), std::future_status::timeout);
  gate.open();
  EXPECT_EQ(stopped.get(), 0u);
  EXPECT_EQ(done.load(), 50);
}

TEST(TaskRunner, StopDropsWhatTheDrainBoundLeavesQueued) {
  TaskRunner runner(1, 10);
  Gate gate;
  std::atomic<int> ran{0};
  std::atomic<bool> started{false};
  ASSERT_TRUE(runner.Post([&] {
    started = true;
    gate.wait();
    ++ran;
  }));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(runner.Post([&] { ++ran; }));
  while (!started) std::this_thread::yield();

  std::vector<std::string> logs;
  setLogSinkForTesting([&](std::string_view line) { logs.emplace_back(line); });
  // The only worker is held for 300 ms, longer than the 100 ms bound. The three queued tasks are
  // never started, so Stop returns 3 and logs one line with that count.
  auto stopped = std::async(std::launch::async, [&] { return runner.Stop(100ms); });
  std::this_thread::sleep_for(300ms);
  gate.open();  // the running task still finishes: join waits for it
  EXPECT_EQ(stopped.get(), 3u);
  setLogSinkForTesting({});
  EXPECT_EQ(ran.load(), 1);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0], "Kapanışta 3 arka plan görevi çalıştırılmadan bırakıldı");
}

TEST(TaskRunner, RefusesTasksOnceStopped) {
  TaskRunner runner(2, 10);
  std::atomic<int> ran{0};
  ASSERT_TRUE(runner.Post([&] { ++ran; }));
  // An unbounded Stop ran the one queued task.
  EXPECT_EQ(runner.Stop(), 0u);
  EXPECT_TRUE(runner.stopping());
  EXPECT_FALSE(runner.Post([&] { ++ran; }));
  EXPECT_EQ(runner.Stop(), 0u);  // a second stop is harmless
  EXPECT_EQ(ran.load(), 1);
}

TEST(TaskRunner, RefusesBeyondItsQueueAndAcceptsAgainOnceThereIsRoom) {
  TaskRunner runner(1, 3);
  Gate gate;
  std::atomic<bool> started{false};
  std::atomic<int> ran{0};
  ASSERT_TRUE(runner.Post([&] {
    started = true;
    gate.wait();
  }));
  while (!started) std::this_thread::yield();  // the worker holds it; the queue is empty
  // Capacity counts only waiting tasks, not the one a worker is running. With the worker held,
  // three posts fit and the fourth is refused.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(runner.Post([&] { ++ran; })) << i;
  EXPECT_FALSE(runner.Post([&] { ++ran; }));
  EXPECT_FALSE(runner.Post({})) << "an empty task is refused";
  std::function<void()> kept = [&] { ++ran; };
  // Post moves from its argument only on acceptance, so the refused function is still callable.
  EXPECT_FALSE(runner.Post(std::move(kept)));
  ASSERT_TRUE(kept) << "a refused task stays with the caller";
  kept();
  gate.open();
  ASSERT_TRUE(runner.WaitIdle(5s));
  // Three queued tasks plus the direct call to kept give 4.
  EXPECT_EQ(ran.load(), 4);
  EXPECT_TRUE(runner.Post([&] { ++ran; }));
  ASSERT_TRUE(runner.WaitIdle(5s));
  EXPECT_EQ(ran.load(), 5);
}

TEST(TaskRunner, ThrowingTaskIsLoggedAndTheWorkerGoesOn) {
  std::vector<std::string> logs;
  std::mutex logMu;
  // The mutex guards logs because the worker thread writes to it.
  setLogSinkForTesting([&](std::string_view line) {
    std::lock_guard lock(logMu);
    logs.emplace_back(line);
  });
  TaskRunner runner(1, 10);  // one worker: the task after the throws needs it alive
  std::atomic<bool> after{false};
  ASSERT_TRUE(runner.Post([] { throw std::runtime_error("yazıcı yok"); }));
  ASSERT_TRUE(runner.Post([] { throw 42; }));
  ASSERT_TRUE(runner.Post([&] { after = true; }));
  ASSERT_TRUE(runner.WaitIdle(5s));
  setLogSinkForTesting({});
  EXPECT_TRUE(after.load());
  ASSERT_EQ(logs.size(), 2u);
  // A std::exception logs its what() after the prefix; any other thrown type logs a fixed text.
  EXPECT_EQ(logs[0], "arka plan görevi hatası: yazıcı yok");
  EXPECT_EQ(logs[1], "arka plan görevi hatası: bilinmeyen istisna");
}

TEST(TaskRunner, WaitIdleCountsRunningTasksNotOnlyQueuedOnes) {
  TaskRunner runner(2, 10);
  // A zero timeout returns at once; a fresh runner already counts as idle.
  EXPECT_TRUE(runner.WaitIdle(0ms)) << "a fresh runner is idle";
  Gate gate;
  std::atomic<bool> started{false};
  ASSERT_TRUE(runner.Post([&] {
    started = true;
    gate.wait();
  }));
  while (!started) std::this_thread::yield();  // queue empty, one task running
  // The queue is empty, but a running task still keeps the runner from being idle.
  EXPECT_FALSE(runner.WaitIdle(50ms));
  gate.open();
  EXPECT_TRUE(runner.WaitIdle(5s));
}

}  // namespace
}  // namespace brivex
