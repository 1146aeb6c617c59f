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

void Hub::Stop() {
  std::lock_guard lock(qmu_);
  stopping_ = true;
  loopCv_.notify_all();
  spaceCv_.notify_all();
  takenCv_.notify_all();
}

void Hub::addClient(const std::shared_ptr<Client>& client) {
  {
    std::unique_lock lock(mu_);
    clients_.insert(client);
  }
  logf("WS client bağlandı: {} (rol: {})", client->UserID(), client->Role());
}

void Hub::removeClient(const std::shared_ptr<Client>& client) {
  {
    std::unique_lock lock(mu_);
    if (clients_.erase(client) > 0) client->closeSend();
  }
  logf("WS client ayrıldı: {}", client->UserID());
}

void Hub::fanOut(const std::shared_ptr<const std::string>& message) {
  std::unique_lock lock(mu_);
  for (auto it = clients_.begin(); it != clients_.end();) {
    if ((*it)->trySend(message)) {
      ++it;
    } else {
      // A full queue means the handheld is not keeping up: drop it rather
      // than let it hold back everyone else.
      (*it)->closeSend();
      it = clients_.erase(it);
    }
  }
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
  if (callback) {
    std::thread([callback = std::move(callback), type = event.type, payload = event.payload] {
      try {
        callback(type, payload);
      } catch (const std::exception& e) {
        logf("Event callback hatası: {}", e.what());
      }
    }).detach();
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

int Hub::ClientCount() const {
  std::shared_lock lock(mu_);
  return static_cast<int>(clients_.size());
}

void Hub::SetOnBroadcast(BroadcastCallback callback) {
  std::unique_lock lock(mu_);
  onBroadcast_ = std::move(callback);
}

}  // namespace brivex
