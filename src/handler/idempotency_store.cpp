#include "handler/idempotency_store.hpp"

namespace brivex {

namespace {
// Map and list bookkeeping per entry, so many tiny answers cannot slip past
// the byte budget.
constexpr std::size_t kEntryOverhead = 128;
}  // namespace

IdempotencyStore::IdempotencyStore() : IdempotencyStore(Limits{}) {}

IdempotencyStore::IdempotencyStore(Limits limits, Clock clock)
    : limits_(limits), clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {}

std::string IdempotencyStore::mapKey(std::string_view userId, std::string_view key) {
  std::string k;
  k.reserve(userId.size() + key.size() + 1);
  k.append(userId);
  k.push_back('\n');  // neither part can contain a line feed
  k.append(key);
  return k;
}

IdempotencyStore::Claim IdempotencyStore::Begin(std::string_view userId, std::string_view key,
                                                std::string fingerprint) {
  const std::string k = mapKey(userId, key);
  std::unique_lock lock(mu_);
  expireLocked(clock_());
  auto it = entries_.find(k);
  if (it != entries_.end() && !it->second.done) {
    if (it->second.fingerprint != fingerprint) return {Outcome::kMismatch, {}};
    // A retry overtook its own first attempt: wait for that answer.
    done_.wait_for(lock, limits_.waitForFirst, [&] {
      auto cur = entries_.find(k);
      return cur == entries_.end() || cur->second.done;
    });
    it = entries_.find(k);
    if (it != entries_.end() && !it->second.done) return {Outcome::kInProgress, {}};
  }
  if (it != entries_.end()) {
    if (it->second.fingerprint != fingerprint) return {Outcome::kMismatch, {}};
    return {Outcome::kReplay, it->second.answer};
  }
  Entry e;
  e.bytes = kEntryOverhead + k.size() + fingerprint.size();
  e.fingerprint = std::move(fingerprint);
  e.at = clock_();
  evictForLocked(e.bytes, 1);
  order_.push_back(k);
  e.order = std::prev(order_.end());
  bytes_ += e.bytes;
  entries_.emplace(k, std::move(e));
  return {Outcome::kProceed, {}};
}

void IdempotencyStore::Complete(std::string_view userId, std::string_view key, Stored answer) {
  const std::string k = mapKey(userId, key);
  {
    std::lock_guard lock(mu_);
    auto it = entries_.find(k);
    if (it == entries_.end()) return;
    const std::size_t extra = answer.body.size() + answer.contentType.size();
    if (it->second.bytes + extra > limits_.maxBytes) {
      eraseLocked(it);
    } else {
      // Make room first; the entry itself is in progress and never evicted.
      evictForLocked(extra, 0);
      it = entries_.find(k);
      if (it != entries_.end()) {
        it->second.answer = std::move(answer);
        it->second.done = true;
        // Expiry counts from the answer: a retry has the full window.
        it->second.at = clock_();
        order_.splice(order_.end(), order_, it->second.order);
        it->second.bytes += extra;
        bytes_ += extra;
      }
    }
  }
  done_.notify_all();
}

void IdempotencyStore::Abandon(std::string_view userId, std::string_view key) {
  {
    std::lock_guard lock(mu_);
    auto it = entries_.find(mapKey(userId, key));
    if (it != entries_.end() && !it->second.done) eraseLocked(it);
  }
  done_.notify_all();
}

std::size_t IdempotencyStore::size() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

std::size_t IdempotencyStore::bytes() const {
  std::lock_guard lock(mu_);
  return bytes_;
}

void IdempotencyStore::eraseLocked(std::unordered_map<std::string, Entry>::iterator it) {
  bytes_ -= it->second.bytes;
  order_.erase(it->second.order);
  entries_.erase(it);
}

void IdempotencyStore::expireLocked(std::chrono::steady_clock::time_point now) {
  // The list is in answer order, so the expired ones are at its front; a
  // request still running is skipped (its waiters need the entry).
  for (auto li = order_.begin(); li != order_.end();) {
    auto it = entries_.find(*li);
    ++li;
    if (it == entries_.end()) continue;
    if (now - it->second.at < limits_.ttl) break;
    if (it->second.done) eraseLocked(it);
  }
}

void IdempotencyStore::evictForLocked(std::size_t incomingBytes, std::size_t incomingEntries) {
  for (auto li = order_.begin(); li != order_.end();) {
    const bool full = entries_.size() + incomingEntries > limits_.maxEntries || bytes_ + incomingBytes > limits_.maxBytes;
    if (!full) break;
    auto it = entries_.find(*li);
    ++li;
    if (it != entries_.end() && it->second.done) eraseLocked(it);
  }
}

}  // namespace brivex
