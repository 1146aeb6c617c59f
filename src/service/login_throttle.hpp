#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace brivex {

// Slows PIN guessing per client (a waiter API address, the desk) and overall.
// Every admitted attempt counts as a failure until Succeeded() takes back
// that one attempt, so parallel guesses cannot slip past the limit, and a
// right PIN never clears the wrong ones around it: interleaving one's own PIN
// buys no extra guesses. After maxFailures within `window`, the client is
// locked for firstLock; while its record lives, each further failure locks it
// again for twice as long, up to maxLock. A record is dropped once it is
// unlocked and has had no failure for idleForget; at most maxClients are kept
// (the least recently seen goes first), so memory stays bounded whatever the
// number of addresses.
//
// Across all clients, more than floodFailures failures within `window` is a
// flood: while it lasts every client gets at most one attempt per
// floodSpacing, and TakeFloodAlert() reports the start of each wave once (a
// wave resuming within `window` of its last flooded moment is the same one).
// Thread-safe.
class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  struct Options {
    int maxFailures = 5;
    std::chrono::seconds window{300};
    std::chrono::seconds firstLock{30};
    std::chrono::seconds maxLock{900};
    std::chrono::seconds idleForget{1800};
    size_t maxClients = 4096;
    int floodFailures = 30;
    std::chrono::seconds floodSpacing{2};
    // The clock; tests pin it.
    std::function<Clock::time_point()> now;
  };

  LoginThrottle();
  explicit LoginThrottle(Options options);

  // Seconds the client must still wait (at least 1), or nullopt when the
  // attempt may go ahead — in which case it is counted as a failure now.
  // `firstRefusal`, when given, says whether this is the first refusal of
  // the current wait (so a caller can note a wait once, not every try).
  std::optional<int64_t> Admit(const std::string& client, bool* firstRefusal = nullptr);
  // The admitted attempt was right: that attempt (and a lock it caused) is
  // taken back; earlier failures and the lock escalation stay.
  void Succeeded(const std::string& client);
  // Seconds the client is locked for now (0: not locked); no attempt counted.
  int64_t LockedFor(const std::string& client);
  // Seconds before the client's next attempt is admitted: the lock, or in
  // a flood the rest of its spacing (0: now).
  int64_t RetryAfter(const std::string& client);
  // True once when a flood wave has begun since the last call.
  bool TakeFloodAlert();
  // Whether failures across all clients are above the flood level now.
  bool Flooding();

  size_t clientCount();

 private:
  struct Failure {
    Clock::time_point at;
    bool locked = false;  // this attempt set the lock below
    Clock::time_point lockedUntilBefore{};
    int locksBefore = 0;
    Clock::time_point lastFailureBefore{};
  };
  struct Entry {
    std::deque<Failure> failures;  // within the window
    Clock::time_point lockedUntil{};
    Clock::time_point lastSeen{};
    Clock::time_point lastFailure{};
    Clock::time_point notedUntil{};  // end of the last wait a refusal reported
    int locks = 0;
  };

  Clock::time_point now() const { return options_.now ? options_.now() : Clock::now(); }
  void makeRoom(Clock::time_point t);
  bool forgettable(const Entry& e, Clock::time_point t) const;
  // Recomputes the flood state; mu_ held.
  bool updateFlood(Clock::time_point t);

  Options options_;
  std::mutex mu_;
  std::unordered_map<std::string, Entry> clients_;
  // The failures of all clients within the window (bounded): more than
  // floodFailures of them is a flood.
  std::deque<Clock::time_point> recent_;
  bool flooding_ = false;
  bool floodAlert_ = false;
  bool alerted_ = false;
  Clock::time_point lastFlood_{};  // the last moment it was a flood
};

}  // namespace brivex
