/*
 * Stores remembered answers in `idempotency_keys`, one row per user and key joined by rowId. Find
 * and Prune share one cutoff, computed from the clock and the ttl, so a record is either findable
 * or prunable. Save overwrites by row id.
 */
#include "repository/idempotency_repo.hpp"

namespace brivex {

// A null clock falls back to the system clock.
IdempotencyRepository::IdempotencyRepository(DB db, std::shared_ptr<const Clock> clock, int64_t ttlSeconds)
    : db_(std::move(db)), clock_(clock ? std::move(clock) : systemClock()), ttlSeconds_(ttlSeconds) {}

std::string IdempotencyRepository::rowId(const std::string& userId, const std::string& key) {
  // Neither part can hold a line feed (user ids are UUIDs, keys visible ASCII).
  return userId + "\n" + key;
}

// Find keeps rows with created_unix above this value and Prune deletes rows at or below it. For
// example, with now at 100000 and a ttl of 86400 the cutoff is 13600, so a row stamped 13600 has
// already expired.
int64_t IdempotencyRepository::cutoff() const { return clock_->now().unixSeconds() - ttlSeconds_; }

Result<std::optional<IdempotencyRecord>> IdempotencyRepository::Find(const std::string& userId,
                                                                     const std::string& key) {
  std::optional<IdempotencyRecord> out;
  auto st = db_->Query(
      "SELECT fingerprint, kept, status, content_type, body FROM idempotency_keys "
      "WHERE id = ? AND created_unix > ?",
      {rowId(userId, key), cutoff()}, [&](const Row& r) {
        IdempotencyRecord rec;
        rec.userId = userId;
        rec.key = key;
        rec.fingerprint = r.text(0);
        rec.kept = r.boolean(1);
        rec.status = static_cast<int>(r.int64(2));
        rec.contentType = r.text(3);
        rec.body = r.text(4);
        out = std::move(rec);
      });
  if (!st) return std::unexpected(st.error());
  return out;
}

Status IdempotencyRepository::Save(const IdempotencyRecord& rec) {
  const Timestamp now = clock_->now();
  // OR REPLACE overwrites any row with the same id, whether expired or not, and a record that was
  // not kept is stored with an empty body.
  auto n = db_->Exec(
      "INSERT OR REPLACE INTO idempotency_keys "
      "(id, user_id, key, fingerprint, kept, status, content_type, body, created_at, created_unix) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {rowId(rec.userId, rec.key), rec.userId, rec.key, rec.fingerprint, rec.kept, rec.status, rec.contentType,
       rec.kept ? rec.body : std::string(), now, now.unixSeconds()});
  if (!n) return std::unexpected(n.error());
  return {};
}

Result<int64_t> IdempotencyRepository::Prune() {
  return db_->Exec("DELETE FROM idempotency_keys WHERE created_unix <= ?", {cutoff()});
}

}  // namespace brivex
