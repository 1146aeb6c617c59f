#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/error.hpp"

namespace brivex {

class IdempotencyRepository;

// Remembers the answers to mutating requests that carried an Idempotency-Key,
// so a handheld that lost an answer on bad Wi-Fi can send the same request
// again without the work being done twice. Keys are per user: two waiters may
// use the same key for different things. Entries expire after `ttl` and the
// store stays within `maxEntries` and `maxBytes` (oldest answers go first).
// With a repository the answers are also written to the database (kept 24 h
// there), so a retry after a restart or after the memory's window is still
// answered; memory stays the fast path and holds the requests still running.
// Thread-safe.
class IdempotencyStore {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  struct Limits {
    std::size_t maxEntries = 10000;
    std::size_t maxBytes = 32u << 20;
    std::chrono::seconds ttl{600};
    // How long a repeat waits for the first request with its key to finish.
    std::chrono::milliseconds waitForFirst{15000};
    // A larger answer is not kept (memory or database): a repeat learns only
    // that the key ran (kDuplicate).
    std::size_t maxAnswerBytes = 1u << 20;
    // How often the database's expired answers are deleted.
    std::chrono::seconds pruneEvery{60};
  };

  struct Stored {
    int status = 0;
    std::string body;
    std::string contentType;
  };

  enum class Outcome {
    kProceed,     // first use: do the work, then Complete() or Abandon()
    kReplay,      // answered before: send `stored`
    kMismatch,    // the key was used with another request
    kInProgress,  // the first request with the key is still running
    kDuplicate,   // answered before, but the answer was too large to keep
  };

  struct Claim {
    Outcome outcome = Outcome::kProceed;
    Stored stored;
  };

  IdempotencyStore();
  explicit IdempotencyStore(Limits limits, Clock clock = nullptr,
                            std::shared_ptr<IdempotencyRepository> repository = nullptr);

  // Looks the key up, in memory and then in the database. `fingerprint`
  // identifies the request (method, path, body); the same key with a
  // different fingerprint is a mismatch. A repeat that arrives while the
  // first is still running waits for its answer, at most `waitForFirst`.
  // kProceed reserves the key for the caller. A database that cannot be read
  // is logged and counts as "not seen".
  Claim Begin(std::string_view userId, std::string_view key, std::string fingerprint);

  // Stores the answer of a reserved key, in memory and in the database. An
  // answer above maxAnswerBytes is recorded without its body (repeats get
  // kDuplicate); one only too large for the memory budget is kept in the
  // database alone. Returns the database's error (logged; memory still
  // answers repeats while the program runs).
  Status Complete(std::string_view userId, std::string_view key, Stored answer);

  // Releases a reserved key without an answer, so a retry runs again.
  void Abandon(std::string_view userId, std::string_view key);

  std::size_t size() const;
  std::size_t bytes() const;

 private:
  struct Entry {
    std::string fingerprint;
    bool done = false;
    bool kept = true;
    Stored answer;
    std::chrono::steady_clock::time_point at;
    std::size_t bytes = 0;
    std::list<std::string>::iterator order;
  };

  static std::string mapKey(std::string_view userId, std::string_view key);
  void expireLocked(std::chrono::steady_clock::time_point now);
  void eraseLocked(std::unordered_map<std::string, Entry>::iterator it);
  void evictForLocked(std::size_t incomingBytes, std::size_t incomingEntries);
  // Marks a reserved entry answered (kept or not); false when the answer did
  // not fit the memory budget and the entry was dropped.
  bool finishLocked(const std::string& k, Stored answer, bool kept);
  void pruneDatabase();

  Limits limits_;
  Clock clock_;
  std::shared_ptr<IdempotencyRepository> repository_;
  std::chrono::steady_clock::time_point lastPrune_{};
  mutable std::mutex mu_;
  std::condition_variable done_;
  std::unordered_map<std::string, Entry> entries_;
  std::list<std::string> order_;  // oldest first
  std::size_t bytes_ = 0;
};

}  // namespace brivex
