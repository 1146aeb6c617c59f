#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "ws/event.hpp"

namespace brivex {

class Client;

// Fans every event out to the connected WebSocket clients and to an optional
// callback (the desktop window). Only the Run loop changes the client set, so
// one slow client can never hold up the others: the loop only ever makes
// non-blocking puts into client queues.
class Hub {
 public:
  using BroadcastCallback = std::function<void(const std::string& type, const nlohmann::ordered_json& payload)>;
  static constexpr std::size_t kBroadcastCapacity = 256;

  Hub() = default;
  ~Hub();
  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;

  // The loop: registers, unregisters and broadcasts until Stop(). Start()
  // runs it on the hub's own thread; tests may call Run on one of theirs.
  void Run();
  void Start();
  // Makes Run return and releases callers waiting in Register/Unregister/
  // BroadcastEvent (later events are dropped); joins the thread Start()
  // made and the forwarding thread once it has handed over what was queued.
  void Stop();

  // Serializes the event once, queues it for every client (waiting while the
  // broadcast queue is full) and hands (type, payload) to the callback on the
  // hub's forwarding thread, so the caller never waits for the window.
  // Thread-safe; events reach each client and the callback in call order.
  void BroadcastEvent(const Event& event);
  // Hand a client to the loop; returns once the loop has taken it.
  void Register(std::shared_ptr<Client> client);
  void Unregister(std::shared_ptr<Client> client);
  // Ends the WebSockets of a user (family empty) or of one login at once:
  // each gets a session.ended message with `reason` and a close frame with
  // `code`, and no event after that. Thread-safe; does not wait.
  void EndSessions(const std::string& userId, const std::string& family, uint16_t code, const std::string& reason);
  // Registered clients, read under the shared lock.
  int ClientCount() const;
  // The callback also gets "clients.changed" {"connected_users"} whenever a
  // client joins or leaves (the desk's "bağlı" count); clients do not.
  void SetOnBroadcast(BroadcastCallback callback);

 private:
  struct Handoff {
    std::shared_ptr<Client> client;
    bool taken = false;
  };

  void addClient(const std::shared_ptr<Client>& client);
  void removeClient(const std::shared_ptr<Client>& client);
  void announceCount();
  void fanOut(const std::shared_ptr<const std::string>& message);
  void handOff(std::deque<Handoff*>& queue, std::shared_ptr<Client> client);
  void forward(BroadcastCallback callback, std::string type, nlohmann::ordered_json payload);
  void forwardLoop();

  mutable std::shared_mutex mu_;  // guards clients_ and onBroadcast_
  std::unordered_set<std::shared_ptr<Client>> clients_;
  BroadcastCallback onBroadcast_;
  // The loop's own copy of clients_ for fan-out: only the loop changes the
  // set, so it reads this without any lock while other threads may take the
  // shared lock for ClientCount.
  std::vector<std::shared_ptr<Client>> fanOutList_;

  // Events for the callback, delivered in order by one thread started on
  // the first event (not a thread per event).
  struct Forward {
    BroadcastCallback callback;
    std::string type;
    nlohmann::ordered_json payload;
  };
  std::mutex fmu_;
  std::condition_variable fcv_;
  std::deque<Forward> forwards_;
  std::thread forwarder_;
  bool forwarderStop_ = false;

  std::mutex qmu_;  // guards the three queues and stopping_
  std::condition_variable loopCv_;
  std::condition_variable spaceCv_;
  std::condition_variable takenCv_;
  std::deque<std::shared_ptr<const std::string>> broadcast_;
  std::deque<Handoff*> register_;
  std::deque<Handoff*> unregister_;
  bool stopping_ = false;
  unsigned turn_ = 0;

  std::mutex threadMu_;  // guards loop_
  std::thread loop_;
};

}  // namespace brivex
