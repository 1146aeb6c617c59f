/*
 * Keeps each open connection as an Entry under a growing id and mirrors it into per-address,
 * anonymous, per-user and per-device counts and id sets, which acquire, identify and
 * becameWebSocket use to refuse a newcomer or pick the oldest evictable entry. Every change to an
 * entry's fields is bracketed by unindex and index so the counts follow the entries. Evicted
 * entries are forgotten at once under mu_, their closers are shut down only after the lock is
 * released, and the Ticket's later release of that id finds nothing.
 */
#include "net/connection_limiter.hpp"

namespace brivex::net {

ConnectionLimiter::ConnectionLimiter(ConnectionBudget budget) : budget_(budget) {}

namespace {
// A newline between the parts keeps user "ab" at "c" apart from user "a" at "bc".
std::string deviceKey(const std::string& user, const std::string& address) { return user + '\n' + address; }
}  // namespace

ConnectionLimiter::Slot ConnectionLimiter::acquire(const std::string& address, std::weak_ptr<Closable> closer,
                                                   Refusal& why) {
  Victims victims;
  Slot slot;
  {
    std::lock_guard lock(mu_);
    why = Refusal::kNone;
    // Hard caps, total and then per address, never evict: a full server or address refuses
    // outright.
    if (budget_.total != 0 && entries_.size() >= budget_.total) {
      why = Refusal::kTotal;
      return nullptr;
    }
    auto mine = byAddress_.find(address);
    if (budget_.perAddress != 0 && mine != byAddress_.end() && mine->second >= budget_.perAddress) {
      why = Refusal::kPerAddress;
      return nullptr;
    }
    // The anonymous pools make room by closing their oldest waiting member:
    // the newcomer may be a handheld whose request carries a login.
    auto anonMine = anonByAddress_.find(address);
    if (budget_.anonymousPerAddress != 0 && anonMine != anonByAddress_.end() &&
        anonMine->second >= budget_.anonymousPerAddress) {
      auto idle = anonIdleByAddress_.find(address);
      // Example: with a cap of 16 and 16 anonymous connections from the address, its oldest idle
      // one is forgotten (15) and the newcomer makes 16 again; if all 16 are busy the newcomer is
      // refused. A keep of 0 skips nothing, since ids start at 1.
      if (idle == anonIdleByAddress_.end() || !evictOldest(idle->second, 0, victims)) {
        why = Refusal::kPerAddress;
        return nullptr;
      }
    }
    // An eviction made just above has already lowered anonTotal_ by one before this check.
    if (budget_.anonymousTotal != 0 && anonTotal_ >= budget_.anonymousTotal && !evictOldest(anonIdle_, 0, victims)) {
      why = Refusal::kTotal;
    } else {
      // The new entry starts anonymous, idle and HTTP, so index files it among the anonymous idle
      // sets and a later newcomer may evict it.
      uint64_t id = nextId_++;
      Entry& e = entries_[id];
      e.address = address;
      e.closer = std::move(closer);
      index(id, e);
      slot = std::make_shared<Ticket>(shared_from_this(), id);
    }
  }
  // Closers are shut down only after mu_ is released, so no shutdown runs while the limiter is
  // locked.
  closeAll(victims);
  return slot;
}

void ConnectionLimiter::identify(const Slot& slot, const std::string& user, bool reserved) {
  // Anonymous requests and repeats of the same user change nothing; a different user re-files the
  // entry under the new name.
  if (!slot || user.empty()) return;
  Victims victims;
  {
    std::lock_guard lock(mu_);
    auto it = entries_.find(slot->id_);
    if (it == entries_.end() || it->second.user == user) return;
    unindex(it->first, it->second);
    it->second.user = user;
    it->second.reserved = reserved;
    index(it->first, it->second);
    // Past the user's cap their own oldest waiting connection goes, never
    // this one and never anybody else's.
    if (!reserved && budget_.httpPerUser != 0 && httpByUser_[user] > budget_.httpPerUser) {
      // The count already includes this entry, hence the strict comparison: with a cap of 32 and
      // 33 connections, one idle connection of the user goes, leaving 32. At most one goes per
      // call, and with none idle the count stays over.
      if (auto idle = idleHttpByUser_.find(user); idle != idleHttpByUser_.end()) {
        evictOldest(idle->second, it->first, victims);
      }
    }
  }
  closeAll(victims);
}

void ConnectionLimiter::setBusy(const Slot& slot, bool busy) {
  if (!slot) return;
  std::lock_guard lock(mu_);
  auto it = entries_.find(slot->id_);
  // Busy decides membership in the idle sets, so the entry is re-filed; an unchanged flag skips
  // the work.
  if (it == entries_.end() || it->second.busy == busy) return;
  unindex(it->first, it->second);
  it->second.busy = busy;
  index(it->first, it->second);
}

void ConnectionLimiter::becameWebSocket(const Slot& slot, std::weak_ptr<Closable> closer) {
  if (!slot) return;
  Victims victims;
  {
    std::lock_guard lock(mu_);
    auto it = entries_.find(slot->id_);
    if (it == entries_.end()) return;
    // Unindex must see the entry as index filed it, so it runs before kind, busy and closer
    // change.
    unindex(it->first, it->second);
    it->second.kind = Kind::kWebSocket;
    it->second.busy = false;
    it->second.closer = std::move(closer);
    index(it->first, it->second);
    const Entry& e = it->second;
    // The user's oldest socket gives way (a phone that reconnects leaves
    // its dead one behind, and the newest is the one in use). Each set
    // holds this entry, so it never empties (and is never erased) here.
    if (!e.user.empty() && !e.reserved) {
      auto evictBeyond = [&](std::set<uint64_t>& mine, std::size_t cap) {
        // entries_ is a std::map, so `it` stays valid while other entries are erased. Example: cap
        // 4 and a fifth socket on this device: the oldest other one goes, leaving 4.
        while (cap != 0 && mine.size() > cap && evictOldest(mine, it->first, victims)) {
        }
      };
      evictBeyond(webSocketsByDevice_[deviceKey(e.user, e.address)], budget_.webSocketsPerUser);
      evictBeyond(webSocketsByUser_[e.user], budget_.webSocketsPerUserTotal);
    }
  }
  closeAll(victims);
}

bool ConnectionLimiter::identified(const Slot& slot) const {
  if (!slot) return false;
  std::lock_guard lock(mu_);
  auto it = entries_.find(slot->id_);
  return it != entries_.end() && !it->second.user.empty();
}

void ConnectionLimiter::index(uint64_t id, const Entry& e) {
  // Anonymous entries count only in the anonymous pools, identified WebSockets only in the socket
  // sets, identified HTTP connections in the per-user count and, when idle, the idle set.
  ++byAddress_[e.address];
  if (e.user.empty()) {
    ++anonByAddress_[e.address];
    ++anonTotal_;
    // An anonymous WebSocket has nothing being answered: it may always go.
    if (!e.busy) {
      anonIdle_.insert(id);
      anonIdleByAddress_[e.address].insert(id);
    }
    return;
  }
  if (e.kind == Kind::kWebSocket) {
    webSocketsByUser_[e.user].insert(id);
    webSocketsByDevice_[deviceKey(e.user, e.address)].insert(id);
    return;
  }
  ++httpByUser_[e.user];
  if (!e.busy) idleHttpByUser_[e.user].insert(id);
}

void ConnectionLimiter::unindex(uint64_t id, const Entry& e) {
  // Emptied keys are erased, so the maps hold only addresses and users with live entries.
  auto dropCount = [](auto& map, const std::string& key) {
    auto it = map.find(key);
    if (it != map.end() && --it->second == 0) map.erase(it);
  };
  auto dropId = [id](auto& map, const std::string& key) {
    auto it = map.find(key);
    if (it == map.end()) return;
    it->second.erase(id);
    if (it->second.empty()) map.erase(it);
  };
  dropCount(byAddress_, e.address);
  if (e.user.empty()) {
    dropCount(anonByAddress_, e.address);
    --anonTotal_;
    anonIdle_.erase(id);
    dropId(anonIdleByAddress_, e.address);
    return;
  }
  if (e.kind == Kind::kWebSocket) {
    dropId(webSocketsByUser_, e.user);
    dropId(webSocketsByDevice_, deviceKey(e.user, e.address));
    return;
  }
  dropCount(httpByUser_, e.user);
  dropId(idleHttpByUser_, e.user);
}

void ConnectionLimiter::forget(std::map<uint64_t, Entry>::iterator it) {
  unindex(it->first, it->second);
  entries_.erase(it);
}

bool ConnectionLimiter::evictOldest(const std::set<uint64_t>& ids, uint64_t keep, Victims& out) {
  // A std::set iterates in ascending order, so the first id that qualifies is the oldest.
  for (uint64_t id : ids) {
    if (id == keep) continue;
    auto it = entries_.find(id);
    if (it == entries_.end()) continue;
    // Its place is free from now on, whenever its session actually ends.
    if (auto closer = it->second.closer.lock()) out.push_back(std::move(closer));
    // A closer whose session is already gone queues nothing, yet the entry is still forgotten.
    forget(it);
    return true;
  }
  return false;
}

void ConnectionLimiter::closeAll(Victims& victims) {
  for (auto& v : victims) v->shutdown();
}

void ConnectionLimiter::release(uint64_t id) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(id);
  // Called from a Ticket's destructor; an id already evicted is no longer in entries_ and is
  // ignored.
  if (it != entries_.end()) forget(it);
}

std::size_t ConnectionLimiter::total() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

std::size_t ConnectionLimiter::forAddress(const std::string& address) const {
  std::lock_guard lock(mu_);
  auto it = byAddress_.find(address);
  return it == byAddress_.end() ? 0 : it->second;
}

std::size_t ConnectionLimiter::anonymous() const {
  std::lock_guard lock(mu_);
  return anonTotal_;
}

}  // namespace brivex::net
