#include "core/clock.hpp"

namespace brivex {

Clock::~Clock() = default;

Timestamp SystemClock::now() const { return Timestamp::now(); }

std::shared_ptr<const Clock> systemClock() {
  // Never destroyed: a default argument may still be read during static
  // destruction (a service held by a global).
  static const auto* const clock = new std::shared_ptr<const Clock>(std::make_shared<SystemClock>());
  return *clock;
}

Timestamp FixedClock::now() const {
  std::lock_guard lock(mu_);
  return at_;
}

void FixedClock::set(Timestamp at) {
  std::lock_guard lock(mu_);
  at_ = at;
}

void FixedClock::advance(int64_t nanos) {
  std::lock_guard lock(mu_);
  at_ = at_.addNanos(nanos);
}

}  // namespace brivex
