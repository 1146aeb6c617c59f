#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace brivex::net {

// Something the server must be able to close when it stops.
class Closable {
 public:
  virtual ~Closable() = default;
  virtual void shutdown() = 0;
  // Stop in order: close once the request being answered (if any) is out.
  virtual void drain() { shutdown(); }
};

// The live sessions of one server, so stop() can close them all.
class SessionRegistry {
 public:
  void add(Closable* key, std::weak_ptr<Closable> session) {
    std::lock_guard lock(mu_);
    sessions_[key] = std::move(session);
  }
  void remove(Closable* key) {
    std::lock_guard lock(mu_);
    sessions_.erase(key);
  }
  void shutdownAll() {
    for (auto& s : live()) s->shutdown();
  }
  void drainAll() {
    for (auto& s : live()) s->drain();
  }

 private:
  std::vector<std::shared_ptr<Closable>> live() {
    std::vector<std::shared_ptr<Closable>> out;
    std::lock_guard lock(mu_);
    for (auto& [k, w] : sessions_) {
      if (auto s = w.lock()) out.push_back(std::move(s));
    }
    return out;
  }

  std::mutex mu_;
  std::unordered_map<Closable*, std::weak_ptr<Closable>> sessions_;
};

}  // namespace brivex::net
