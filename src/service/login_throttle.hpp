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

// Slows PIN guessing per client (a waiter API address, a desktop terminal).
// Every admitted attempt counts as a failure until Succeeded() clears the
// client, so parallel guesses cannot slip past the limit. After maxFailures
// within `window`, the client is locked for firstLock; while its record
// lives, each further failure locks it again for twice as long, up to
// maxLock. A record is dropped after idleForget without attempts; at most
// maxClients are kept (the least recently seen goes first), so memory stays
// bounded whatever the number of addresses. Thread-safe.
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
    // The clock; tests pin it.
    std::function<Clock::time_point()> now;
  };

  LoginThrottle();
  explicit LoginThrottle(Options options);

  // Seconds the client must still wait (at least 1), or nullopt when the
  // attempt may go ahead — in which case it is counted as a failure now.
  std::optional<int64_t> Admit(const std::string& client);
  // The admitted attempt was right: the client starts afresh.
  void Succeeded(const std::string& client);
  // Seconds the client is locked for now (0: not locked); no attempt counted.
  int64_t LockedFor(const std::string& client);

  size_t clientCount();

 private:
  struct Entry {
    std::deque<Clock::time_point> failures;
    Clock::time_point lockedUntil{};
    Clock::time_point lastSeen{};
    int locks = 0;
  };

  Clock::time_point now() const { return options_.now ? options_.now() : Clock::now(); }
  void makeRoom(Clock::time_point t);

  Options options_;
  std::mutex mu_;
  std::unordered_map<std::string, Entry> clients_;
};

}  // namespace brivex
