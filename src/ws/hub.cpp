#include "ws/hub.hpp"

#include <thread>

#include "core/json_body.hpp"
#include "core/log.hpp"
#include "ws/client.hpp"

namespace brivex {

void Hub::Run() {
  for (;;) {
    Handoff* reg = nullptr;
    Handoff* unreg = nullptr;
    std::shared_ptr<const std::string> message;
    {
      std::unique_lock lock(qmu_);
      loopCv_.wait(lock, [&] {
        return stopping_ || !register_.empty() || !unregister_.empty() || !broadcast_.empty();
      });
      if (stopping_) return;
      // Several queues may be ready; take them in turn so none starves.
      for (unsigned i = 0; i < 3 && !reg && !unreg && !message; ++i) {
        switch ((turn_ + i) % 3) {
          case 0:
            if (!register_.empty()) {
              reg = register_.front();
              register_.pop_front();
            }
            break;
          case 1:
            if (!unregister_.empty()) {
              unreg = unregister_.front();
              unregister_.pop_front();
            }
            break;
          default:
            if (!broadcast_.empty()) {
              message = std::move(broadcast_.front());
              broadcast_.pop_front();
              spaceCv_.notify_one();
            }
            break;
        }
      }
      ++turn_;
    }
    if (reg) {
      addClient(reg->client);
    } else if (unreg) {
      removeClient(unreg->client);
    } else if (message) {
      fanOut(message);
    }
    if (reg || unreg) {
      std::lock_guard lock(qmu_);
      (reg ? reg : unreg)->taken = true;
      takenCv_.notify_all();
    }
  }
}

void Hub::Start() {
  std::lock_guard lock(threadMu_);
  if (loop_.joinable()) return;
  loop_ = std::thread([this] { Run(); });
}

void Hub::Stop() {
  {
    std::lock_guard lock(qmu_);
    stopping_ = true;
    loopCv_.notify_all();
    spaceCv_.notify_all();
    takenCv_.notify_all();
  }
  {
    std::lock_guard lock(threadMu_);
    if (loop_.joinable() && loop_.get_id() != std::this_thread::get_id()) loop_.join();
  }
  // The forwarder delivers what is queued, then ends: the window or page it
  // calls into goes away after the hub has stopped.
  // Called from a callback (the forwarder itself), the join is left to the
  // next Stop, at the latest the destructor's.
  std::thread forwarder;
  {
    std::lock_guard lock(fmu_);
    forwarderStop_ = true;
    fcv_.notify_all();
    if (forwarder_.get_id() != std::this_thread::get_id()) forwarder = std::move(forwarder_);
  }
  if (forwarder.joinable()) forwarder.join();
}

Hub::~Hub() { Stop(); }

void Hub::addClient(const std::shared_ptr<Client>& client) {
  {
    std::unique_lock lock(mu_);
    if (clients_.insert(client).second) fanOutList_.push_back(client);
  }
  logf("WS client bağlandı: {} (rol: {})", client->UserID(), client->Role());
  announceCount();
}

void Hub::announceCount() {
  BroadcastCallback callback;
  nlohmann::ordered_json payload;
  {
    std::shared_lock lock(mu_);
    callback = onBroadcast_;
    payload["connected_users"] = static_cast<int64_t>(clients_.size());
  }
  // Only the desk's count changes: handhelds are not told.
  if (callback) forward(std::move(callback), std::string(events::kClientsChanged), std::move(payload));
}

void Hub::removeClient(const std::shared_ptr<Client>& client) {
  bool removed = false;
  {
    std::unique_lock lock(mu_);
    if (clients_.erase(client) > 0) {
      client->closeSend();
      std::erase(fanOutList_, client);
      removed = true;
    }
  }
  logf("WS client ayrıldı: {}", client->UserID());
  if (removed) announceCount();
}

void Hub::fanOut(const std::shared_ptr<const std::string>& message) {
  // No lock while queueing: the list belongs to this loop. Only drops take
  // the exclusive lock, briefly.
  std::vector<std::shared_ptr<Client>> dropped;
  for (const auto& client : fanOutList_) {
    // A full queue means the handheld is not keeping up: drop it rather
    // than let it hold back everyone else.
    if (!client->trySend(message)) dropped.push_back(client);
  }
  if (dropped.empty()) return;
  {
    std::unique_lock lock(mu_);
    for (const auto& client : dropped) {
      client->closeSend();
      clients_.erase(client);
      std::erase(fanOutList_, client);
    }
  }
  announceCount();
}

void Hub::BroadcastEvent(const Event& event) {
  std::shared_ptr<const std::string> message;
  try {
    nlohmann::ordered_json wire;
    wire["type"] = event.type;
    wire["payload"] = event.payload;
    message = std::make_shared<const std::string>(encodeJSON(wire));
  } catch (const std::exception& e) {
    logf("Event serialize hatası: {}", e.what());
    return;
  }
  {
    std::unique_lock lock(qmu_);
    spaceCv_.wait(lock, [&] { return stopping_ || broadcast_.size() < kBroadcastCapacity; });
    if (!stopping_) {
      broadcast_.push_back(std::move(message));
      loopCv_.notify_one();
    }
  }
  BroadcastCallback callback;
  {
    std::shared_lock lock(mu_);
    callback = onBroadcast_;
  }
  if (callback) forward(std::move(callback), event.type, event.payload);
}

void Hub::forward(BroadcastCallback callback, std::string type, nlohmann::ordered_json payload) {
  std::lock_guard lock(fmu_);
  if (forwarderStop_) return;
  if (!forwarder_.joinable()) forwarder_ = std::thread([this] { forwardLoop(); });
  forwards_.push_back({std::move(callback), std::move(type), std::move(payload)});
  fcv_.notify_one();
}

void Hub::forwardLoop() {
  for (;;) {
    Forward f;
    {
      std::unique_lock lock(fmu_);
      fcv_.wait(lock, [&] { return forwarderStop_ || !forwards_.empty(); });
      if (forwards_.empty()) return;  // stopping, and everything delivered
      f = std::move(forwards_.front());
      forwards_.pop_front();
    }
    try {
      f.callback(f.type, f.payload);
    } catch (const std::exception& e) {
      logf("Event callback hatası: {}", e.what());
    }
  }
}

void Hub::handOff(std::deque<Handoff*>& queue, std::shared_ptr<Client> client) {
  Handoff h{std::move(client)};
  std::unique_lock lock(qmu_);
  if (stopping_) return;
  queue.push_back(&h);
  loopCv_.notify_one();
  takenCv_.wait(lock, [&] { return h.taken || stopping_; });
  if (!h.taken) std::erase(queue, &h);
}

void Hub::Register(std::shared_ptr<Client> client) { handOff(register_, std::move(client)); }

void Hub::Unregister(std::shared_ptr<Client> client) { handOff(unregister_, std::move(client)); }

void Hub::EndSessions(const std::string& userId, const std::string& family, uint16_t code,
                      const std::string& reason) {
  // Closing the send queue is all it takes here: the next fan-out drops the
  // client (its queue refuses), and the peer's close answer unregisters it.
  std::shared_lock lock(mu_);
  int ended = 0;
  for (const auto& client : clients_) {
    if (client->UserID() != userId || (!family.empty() && client->Family() != family)) continue;
    client->endSession(code, reason);
    ++ended;
  }
  if (ended > 0) logf("WS oturumu sonlandırıldı: {} ({} bağlantı)", userId, ended);
}

int Hub::ClientCount() const {
  std::shared_lock lock(mu_);
  return static_cast<int>(clients_.size());
}

void Hub::SetOnBroadcast(BroadcastCallback callback) {
  std::unique_lock lock(mu_);
  onBroadcast_ = std::move(callback);
}

}  // namespace brivex
