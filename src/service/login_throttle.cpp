#include "service/login_throttle.hpp"

#include <algorithm>
#include <utility>

namespace brivex {
namespace {

int64_t ceilSeconds(LoginThrottle::Clock::duration d) {
  using namespace std::chrono;
  auto s = duration_cast<seconds>(d);
  if (s < d) s += seconds(1);
  return std::max<int64_t>(1, s.count());
}

}  // namespace

LoginThrottle::LoginThrottle() : LoginThrottle(Options{}) {}
LoginThrottle::LoginThrottle(Options options) : options_(std::move(options)) {}

bool LoginThrottle::forgettable(const Entry& e, Clock::time_point t) const {
  // Measured from the last failure, not the last attempt: a device where
  // staff log in all day long must not carry one morning's lock for ever,
  // and a right PIN must not keep a guesser's record young either.
  return e.lockedUntil <= t && t - e.lastFailure > options_.idleForget;
}

void LoginThrottle::makeRoom(Clock::time_point t) {
  if (clients_.size() < options_.maxClients) return;
  std::erase_if(clients_, [&](const auto& kv) { return forgettable(kv.second, t); });
  while (clients_.size() >= options_.maxClients) {
    auto oldest = std::min_element(clients_.begin(), clients_.end(), [](const auto& a, const auto& b) {
      return a.second.lastSeen < b.second.lastSeen;
    });
    clients_.erase(oldest);
  }
}

bool LoginThrottle::updateFlood(Clock::time_point t) {
  while (!recent_.empty() && t - recent_.front() >= options_.window) recent_.pop_front();
  const bool now = static_cast<int>(recent_.size()) > options_.floodFailures;
  // A wave that dips below the line and comes back within the window is
  // the same wave: the desk hears of it once.
  if (now && !flooding_ && (!alerted_ || t - lastFlood_ >= options_.window)) {
    floodAlert_ = true;
    alerted_ = true;
  }
  if (now) lastFlood_ = t;
  flooding_ = now;
  return now;
}

std::optional<int64_t> LoginThrottle::Admit(const std::string& client, bool* firstRefusal) {
  const auto t = now();
  std::lock_guard lock(mu_);
  auto it = clients_.find(client);
  if (it != clients_.end() && forgettable(it->second, t)) {
    clients_.erase(it);
    it = clients_.end();
  }
  if (it == clients_.end()) {
    makeRoom(t);
    it = clients_.emplace(client, Entry{}).first;
  }
  Entry& e = it->second;
  auto refuse = [&](Clock::time_point until) {
    if (firstRefusal) *firstRefusal = e.notedUntil != until;
    e.notedUntil = until;
    return ceilSeconds(until - t);
  };
  if (e.lockedUntil > t) return refuse(e.lockedUntil);
  // In a flood every address is slowed, even one that has not failed yet
  // (a new one has no lastSeen and goes ahead).
  if (updateFlood(t) && e.lastSeen != Clock::time_point{} && t - e.lastSeen < options_.floodSpacing) {
    return refuse(e.lastSeen + options_.floodSpacing);
  }
  e.lastSeen = t;
  while (!e.failures.empty() && t - e.failures.front().at >= options_.window) e.failures.pop_front();
  Failure f{.at = t, .lockedUntilBefore = e.lockedUntil, .locksBefore = e.locks, .lastFailureBefore = e.lastFailure};
  e.lastFailure = t;
  if (static_cast<int>(e.failures.size()) + 1 >= options_.maxFailures || e.locks > 0) {
    // 30 s, 60 s, 120 s … capped; the shift is bounded so it cannot overflow.
    auto lockFor = options_.firstLock * (int64_t{1} << std::min(e.locks, 20));
    if (lockFor > options_.maxLock) lockFor = options_.maxLock;
    e.lockedUntil = t + lockFor;
    ++e.locks;
    f.locked = true;
  }
  e.failures.push_back(f);
  recent_.push_back(t);
  // Bounded, with room to spare so a right PIN taken back does not end a
  // wave that is still going on.
  while (static_cast<int>(recent_.size()) > 4 * (options_.floodFailures + 1)) recent_.pop_front();
  updateFlood(t);
  return std::nullopt;
}

void LoginThrottle::Succeeded(const std::string& client) {
  const auto t = now();
  std::lock_guard lock(mu_);
  if (!recent_.empty()) recent_.pop_back();
  updateFlood(t);
  auto it = clients_.find(client);
  if (it == clients_.end() || it->second.failures.empty()) return;
  Entry& e = it->second;
  const Failure f = e.failures.back();
  e.failures.pop_back();
  e.lastFailure = f.lastFailureBefore;
  // Undo the lock this attempt set, unless a later attempt locked again.
  if (f.locked && e.locks == f.locksBefore + 1) {
    e.locks = f.locksBefore;
    e.lockedUntil = f.lockedUntilBefore;
  }
}

int64_t LoginThrottle::LockedFor(const std::string& client) {
  const auto t = now();
  std::lock_guard lock(mu_);
  auto it = clients_.find(client);
  if (it == clients_.end() || it->second.lockedUntil <= t) return 0;
  return ceilSeconds(it->second.lockedUntil - t);
}

int64_t LoginThrottle::RetryAfter(const std::string& client) {
  const auto t = now();
  std::lock_guard lock(mu_);
  auto it = clients_.find(client);
  if (it == clients_.end()) return 0;
  const Entry& e = it->second;
  if (e.lockedUntil > t) return ceilSeconds(e.lockedUntil - t);
  if (updateFlood(t) && e.lastSeen != Clock::time_point{} && t - e.lastSeen < options_.floodSpacing) {
    return ceilSeconds(e.lastSeen + options_.floodSpacing - t);
  }
  return 0;
}

bool LoginThrottle::TakeFloodAlert() {
  std::lock_guard lock(mu_);
  return std::exchange(floodAlert_, false);
}

bool LoginThrottle::Flooding() {
  const auto t = now();
  std::lock_guard lock(mu_);
  return updateFlood(t);
}

size_t LoginThrottle::clientCount() {
  std::lock_guard lock(mu_);
  return clients_.size();
}

}  // namespace brivex
