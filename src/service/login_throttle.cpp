#include "service/login_throttle.hpp"

#include <algorithm>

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

void LoginThrottle::makeRoom(Clock::time_point t) {
  if (clients_.size() < options_.maxClients) return;
  std::erase_if(clients_, [&](const auto& kv) {
    return kv.second.lockedUntil <= t && t - kv.second.lastSeen > options_.idleForget;
  });
  while (clients_.size() >= options_.maxClients) {
    auto oldest = std::min_element(clients_.begin(), clients_.end(), [](const auto& a, const auto& b) {
      return a.second.lastSeen < b.second.lastSeen;
    });
    clients_.erase(oldest);
  }
}

std::optional<int64_t> LoginThrottle::Admit(const std::string& client) {
  const auto t = now();
  std::lock_guard lock(mu_);
  auto it = clients_.find(client);
  if (it != clients_.end() && it->second.lockedUntil <= t &&
      t - it->second.lastSeen > options_.idleForget) {
    clients_.erase(it);
    it = clients_.end();
  }
  if (it == clients_.end()) {
    makeRoom(t);
    it = clients_.emplace(client, Entry{}).first;
  }
  Entry& e = it->second;
  if (e.lockedUntil > t) return ceilSeconds(e.lockedUntil - t);
  e.lastSeen = t;
  while (!e.failures.empty() && t - e.failures.front() >= options_.window) e.failures.pop_front();
  e.failures.push_back(t);
  if (static_cast<int>(e.failures.size()) >= options_.maxFailures || e.locks > 0) {
    // 30 s, 60 s, 120 s … capped; the shift is bounded so it cannot overflow.
    auto lockFor = options_.firstLock * (int64_t{1} << std::min(e.locks, 20));
    if (lockFor > options_.maxLock) lockFor = options_.maxLock;
    e.lockedUntil = t + lockFor;
    ++e.locks;
  }
  return std::nullopt;
}

void LoginThrottle::Succeeded(const std::string& client) {
  std::lock_guard lock(mu_);
  clients_.erase(client);
}

int64_t LoginThrottle::LockedFor(const std::string& client) {
  const auto t = now();
  std::lock_guard lock(mu_);
  auto it = clients_.find(client);
  if (it == clients_.end() || it->second.lockedUntil <= t) return 0;
  return ceilSeconds(it->second.lockedUntil - t);
}

size_t LoginThrottle::clientCount() {
  std::lock_guard lock(mu_);
  return clients_.size();
}

}  // namespace brivex
