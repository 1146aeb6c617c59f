#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "db/database.hpp"

namespace brivex {

// One remembered answer of a request that carried an Idempotency-Key.
struct IdempotencyRecord {
  std::string userId;
  std::string key;
  std::string fingerprint;  // method, path and body of the first request
  // false: the answer was too large to keep; only that the key ran is known.
  bool kept = true;
  int status = 0;
  std::string contentType;
  std::string body;
};

// The `idempotency_keys` table: answers kept for `ttl` (24 h) so that a
// handheld's retry after a program restart, or hours later, is answered
// instead of done again. Stateless but for the clock; thread-safe.
class IdempotencyRepository {
 public:
  static constexpr int64_t kDefaultTTLSeconds = 24 * 3600;

  explicit IdempotencyRepository(DB db, std::shared_ptr<const Clock> clock = systemClock(),
                                 int64_t ttlSeconds = kDefaultTTLSeconds);

  // The record of (userId, key) written within the last ttl, or nullopt.
  [[nodiscard]] Result<std::optional<IdempotencyRecord>> Find(const std::string& userId, const std::string& key);
  // Stores the record (replacing an expired one under the same key), dated now.
  [[nodiscard]] Status Save(const IdempotencyRecord& record);
  // Deletes the records older than ttl; returns how many went.
  [[nodiscard]] Result<int64_t> Prune();

 private:
  static std::string rowId(const std::string& userId, const std::string& key);
  int64_t cutoff() const;

  DB db_;
  std::shared_ptr<const Clock> clock_;
  int64_t ttlSeconds_;
};

}  // namespace brivex
