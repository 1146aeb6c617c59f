#include "handler/idempotency_store.hpp"

#include "core/log.hpp"
#include "repository/idempotency_repo.hpp"

namespace brivex {

namespace {
// Map and list bookkeeping per entry, so many tiny answers cannot slip past
// the byte budget.
constexpr std::size_t kEntryOverhead = 128;
}  // namespace

IdempotencyStore::IdempotencyStore() : IdempotencyStore(Limits{}) {}

IdempotencyStore::IdempotencyStore(Limits limits, Clock clock, std::shared_ptr<IdempotencyRepository> repository)
    : limits_(limits),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      repository_(std::move(repository)) {}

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
  for (;;) {
    expireLocked(clock_());
    auto it = entries_.find(k);
    if (it != entries_.end() && !it->second.done) {
      if (it->second.fingerprint != fingerprint) return {Outcome::kMismatch, {}};
      // A retry overtook its own first attempt: wait for that answer.
      const bool finished = done_.wait_for(lock, limits_.waitForFirst, [&] {
        auto cur = entries_.find(k);
        return cur == entries_.end() || cur->second.done;
      });
      if (!finished) return {Outcome::kInProgress, {}};
      continue;  // answered, or released: look again
    }
    if (it != entries_.end()) {
      if (it->second.fingerprint != fingerprint) return {Outcome::kMismatch, {}};
      if (!it->second.kept) return {Outcome::kDuplicate, {}};
      return {Outcome::kReplay, it->second.answer};
    }
    break;
  }

  // Not in memory: reserve the key, so a repeat waits on this request while
  // the database is asked.
  Entry e;
  e.bytes = kEntryOverhead + k.size() + fingerprint.size();
  e.fingerprint = fingerprint;
  e.at = clock_();
  evictForLocked(e.bytes, 1);
  order_.push_back(k);
  e.order = std::prev(order_.end());
  bytes_ += e.bytes;
  entries_.emplace(k, std::move(e));
  if (!repository_) return {Outcome::kProceed, {}};

  // Without the lock: a request completing its key holds the database and
  // then takes this lock.
  lock.unlock();
  auto found = repository_->Find(std::string(userId), std::string(key));
  if (!found) logf("İstek anahtarı okunamadı: {}", found.error().message());
  lock.lock();
  if (!found || !*found) return {Outcome::kProceed, {}};

  const IdempotencyRecord& rec = **found;
  if (rec.fingerprint != fingerprint) {
    if (auto it = entries_.find(k); it != entries_.end() && !it->second.done) eraseLocked(it);
    lock.unlock();
    done_.notify_all();
    return {Outcome::kMismatch, {}};
  }
  Stored stored{rec.status, rec.body, rec.contentType};
  (void)finishLocked(k, stored, rec.kept);
  lock.unlock();
  done_.notify_all();
  if (!rec.kept) return {Outcome::kDuplicate, {}};
  return {Outcome::kReplay, std::move(stored)};
}

bool IdempotencyStore::finishLocked(const std::string& k, Stored answer, bool kept) {
  auto it = entries_.find(k);
  if (it == entries_.end()) return false;
  if (!kept) answer = Stored{};
  const std::size_t extra = answer.body.size() + answer.contentType.size();
  if (it->second.bytes + extra > limits_.maxBytes) {
    eraseLocked(it);
    return false;
  }
  // Make room first; the entry itself is in progress and never evicted.
  evictForLocked(extra, 0);
  it = entries_.find(k);
  if (it == entries_.end()) return false;
  it->second.answer = std::move(answer);
  it->second.kept = kept;
  it->second.done = true;
  // Expiry counts from the answer: a retry has the full window.
  it->second.at = clock_();
  order_.splice(order_.end(), order_, it->second.order);
  it->second.bytes += extra;
  bytes_ += extra;
  return true;
}

Status IdempotencyStore::Complete(std::string_view userId, std::string_view key, Stored answer) {
  const std::string k = mapKey(userId, key);
  const bool kept = answer.body.size() <= limits_.maxAnswerBytes;
  IdempotencyRecord rec;
  std::string fingerprint;
  {
    std::lock_guard lock(mu_);
    auto it = entries_.find(k);
    if (it == entries_.end() || it->second.done) return {};
    fingerprint = it->second.fingerprint;
    if (repository_) {
      rec = IdempotencyRecord{std::string(userId), std::string(key), fingerprint, kept, answer.status,
                              answer.contentType, kept ? answer.body : std::string()};
    }
    (void)finishLocked(k, std::move(answer), kept);
  }
  done_.notify_all();
  if (!repository_) return {};
  pruneDatabase();
  auto st = repository_->Save(rec);
  if (!st) logf("İstek anahtarı kaydedilemedi: {}", st.error().message());
  return st;
}

void IdempotencyStore::pruneDatabase() {
  {
    std::lock_guard lock(mu_);
    const auto now = clock_();
    if (lastPrune_ != std::chrono::steady_clock::time_point{} && now - lastPrune_ < limits_.pruneEvery) return;
    lastPrune_ = now;
  }
  if (auto n = repository_->Prune(); !n) logf("Eski istek anahtarları silinemedi: {}", n.error().message());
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
