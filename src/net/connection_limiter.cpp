#include "net/connection_limiter.hpp"

namespace brivex::net {

ConnectionLimiter::ConnectionLimiter(std::size_t perAddress, std::size_t total)
    : perAddress_(perAddress), total_(total) {}

ConnectionLimiter::Slot ConnectionLimiter::acquire(const std::string& address, Refusal& why) {
  std::lock_guard lock(mu_);
  why = Refusal::kNone;
  if (total_ != 0 && open_ >= total_) {
    why = Refusal::kTotal;
    return nullptr;
  }
  std::size_t& mine = byAddress_[address];
  if (perAddress_ != 0 && mine >= perAddress_) {
    why = Refusal::kPerAddress;
    return nullptr;
  }
  ++mine;
  ++open_;
  return Slot(static_cast<void*>(this),
              [self = shared_from_this(), address](void*) { self->release(address); });
}

void ConnectionLimiter::release(const std::string& address) {
  std::lock_guard lock(mu_);
  auto it = byAddress_.find(address);
  if (it != byAddress_.end() && --it->second == 0) byAddress_.erase(it);
  if (open_ > 0) --open_;
}

std::size_t ConnectionLimiter::total() const {
  std::lock_guard lock(mu_);
  return open_;
}

std::size_t ConnectionLimiter::forAddress(const std::string& address) const {
  std::lock_guard lock(mu_);
  auto it = byAddress_.find(address);
  return it == byAddress_.end() ? 0 : it->second;
}

}  // namespace brivex::net
