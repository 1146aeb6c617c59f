#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace brivex::net {

// Counts a server's open connections (HTTP and WebSocket alike) per client
// address and in total, so one misbehaving device cannot take every socket and
// thread from the others. Thread-safe.
class ConnectionLimiter : public std::enable_shared_from_this<ConnectionLimiter> {
 public:
  // A held place; the place is given back when the last copy goes. A slot
  // keeps its limiter alive (a session may close after its server is gone).
  using Slot = std::shared_ptr<void>;

  enum class Refusal { kNone, kPerAddress, kTotal };

  ConnectionLimiter(std::size_t perAddress, std::size_t total);

  // A place for one more connection from `address` (an IP address without
  // port), or null with the reason in `why` when a cap is reached. A cap of 0
  // means no cap. The limiter must be owned by a shared_ptr.
  Slot acquire(const std::string& address, Refusal& why);

  std::size_t total() const;
  std::size_t forAddress(const std::string& address) const;

 private:
  void release(const std::string& address);

  const std::size_t perAddress_;
  const std::size_t total_;
  mutable std::mutex mu_;
  std::unordered_map<std::string, std::size_t> byAddress_;
  std::size_t open_ = 0;
};

}  // namespace brivex::net
