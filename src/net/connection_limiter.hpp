#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/session_registry.hpp"

namespace brivex::net {

// The caps of a ConnectionLimiter. 0 = no cap.
struct ConnectionBudget {
  // Hard caps over every open connection (anonymous or not): above them a
  // new connection is refused.
  std::size_t perAddress = 64;
  std::size_t total = 512;
  // Connections nobody has identified yet (no request has carried a valid
  // credential). They live in a pool of their own: when it is full, the
  // oldest anonymous connection not being answered is closed to make room,
  // so strangers holding sockets can never keep a device with a login (whose
  // new connection is anonymous until its first request) out.
  std::size_t anonymousPerAddress = 16;
  std::size_t anonymousTotal = 256;
  // Per identified user: HTTP connections (beyond it the user's oldest idle
  // one is closed), WebSockets from one address (one device: beyond it its
  // oldest socket of that user goes) and WebSockets in all (beyond it the
  // user's oldest socket goes). Several handhelds may share one login, so
  // the device, not the login, gets the small cap.
  std::size_t httpPerUser = 32;
  std::size_t webSocketsPerUser = 4;
  std::size_t webSocketsPerUserTotal = 256;
};

// Counts a server's open connections per client address, per identified user
// and in total, and decides which connection gives way when a pool is full.
// Thread-safe.
class ConnectionLimiter : public std::enable_shared_from_this<ConnectionLimiter> {
 public:
  // A held place; the place is given back when the last copy goes (or when
  // the limiter closes the connection to make room). A slot keeps its
  // limiter alive (a session may close after its server is gone).
  class Ticket;
  using Slot = std::shared_ptr<Ticket>;

  enum class Refusal { kNone, kPerAddress, kTotal };

  explicit ConnectionLimiter(ConnectionBudget budget);

  // A place for one more (anonymous) connection from `address` (an IP
  // address without port), or null with the reason in `why` when a hard cap
  // is reached or the anonymous pool is full of connections being answered.
  // `closer` is shut down when the connection must make room for another.
  // The limiter must be owned by a shared_ptr.
  Slot acquire(const std::string& address, std::weak_ptr<Closable> closer, Refusal& why);

  // The connection carried a credential of `user`; it leaves the anonymous
  // pool and counts for that user. `reserved` users (the desk) are never
  // closed to make room for anyone else.
  void identify(const Slot& slot, const std::string& user, bool reserved);
  // Answering a request (not evictable) or waiting for the next one.
  void setBusy(const Slot& slot, bool busy);
  // The connection became a WebSocket (the session that closes it changes).
  void becameWebSocket(const Slot& slot, std::weak_ptr<Closable> closer);

  bool identified(const Slot& slot) const;

  std::size_t total() const;
  std::size_t forAddress(const std::string& address) const;
  std::size_t anonymous() const;

 private:
  enum class Kind { kHttp, kWebSocket };
  struct Entry {
    std::string address;
    std::string user;  // "" while anonymous
    bool reserved = false;
    bool busy = false;
    Kind kind = Kind::kHttp;
    std::weak_ptr<Closable> closer;
  };
  using Victims = std::vector<std::shared_ptr<Closable>>;

  void release(uint64_t id);
  // Under mu_. Removes the entry from every count and index.
  void forget(std::map<uint64_t, Entry>::iterator it);
  void index(uint64_t id, const Entry& e);
  void unindex(uint64_t id, const Entry& e);
  // Under mu_: evicts the oldest entry of `ids` other than `keep` and queues
  // its closer. False when there is none.
  bool evictOldest(const std::set<uint64_t>& ids, uint64_t keep, Victims& out);
  static void closeAll(Victims& victims);

  const ConnectionBudget budget_;
  mutable std::mutex mu_;
  uint64_t nextId_ = 1;
  std::map<uint64_t, Entry> entries_;
  std::unordered_map<std::string, std::size_t> byAddress_;
  std::unordered_map<std::string, std::size_t> anonByAddress_;
  std::size_t anonTotal_ = 0;
  // Evictable entries, oldest first (ids grow with age).
  std::set<uint64_t> anonIdle_;
  std::unordered_map<std::string, std::set<uint64_t>> anonIdleByAddress_;
  std::unordered_map<std::string, std::size_t> httpByUser_;
  std::unordered_map<std::string, std::set<uint64_t>> idleHttpByUser_;
  std::unordered_map<std::string, std::set<uint64_t>> webSocketsByUser_;
  // Keyed by user and address.
  std::unordered_map<std::string, std::set<uint64_t>> webSocketsByDevice_;
};

class ConnectionLimiter::Ticket {
 public:
  Ticket(std::shared_ptr<ConnectionLimiter> owner, uint64_t id) : owner_(std::move(owner)), id_(id) {}
  ~Ticket() { owner_->release(id_); }
  Ticket(const Ticket&) = delete;
  Ticket& operator=(const Ticket&) = delete;

 private:
  friend class ConnectionLimiter;
  std::shared_ptr<ConnectionLimiter> owner_;
  uint64_t id_;
};

}  // namespace brivex::net
