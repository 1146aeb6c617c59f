#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace brivex {

// What the shell hands to start-up: a way to emit named events to the
// interface page, and an end signal raised when the application shuts down
// (the window closed, or the process was asked to stop). Thread-safe.
class ShellContext {
 public:
  // Receives (name, payload as compact JSON text); called from any thread.
  using Emitter = std::function<void(const std::string& name, const std::string& payloadJSON)>;

  explicit ShellContext(Emitter emitter = {}) : emitter_(std::move(emitter)) {}

  void emit(const std::string& name, const std::string& payloadJSON) const {
    if (emitter_) emitter_(name, payloadJSON);
  }

  // Ends the context once; wakes every waiter.
  void end() {
    std::lock_guard lock(mu_);
    ended_ = true;
    cv_.notify_all();
  }
  bool ended() const {
    std::lock_guard lock(mu_);
    return ended_;
  }
  void waitEnded() const {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return ended_; });
  }

 private:
  Emitter emitter_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool ended_ = false;
};

}  // namespace brivex
