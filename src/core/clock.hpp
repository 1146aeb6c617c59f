#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "core/timestamp.hpp"

namespace brivex {

// Where services and repositories read the current time, so a test can hold
// it still. Every implementation may be called from any thread.
class Clock {
 public:
  virtual ~Clock();
  virtual Timestamp now() const = 0;
};

// The machine's real-time clock, with the process's local UTC offset.
class SystemClock final : public Clock {
 public:
  Timestamp now() const override;
};

// The one SystemClock shared by everyone who is not given a clock.
std::shared_ptr<const Clock> systemClock();

// A clock that stands still until set or advanced (tests). Thread-safe, so a
// test may move it while a service on another thread reads it.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(Timestamp at) : at_(at) {}

  Timestamp now() const override;
  void set(Timestamp at);
  void advance(int64_t nanos);

 private:
  mutable std::mutex mu_;
  Timestamp at_;
};

}  // namespace brivex
