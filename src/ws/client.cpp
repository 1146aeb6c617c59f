/*
 * Drives one WebSocket client with two asynchronous loops on the connection's strand. The reader
 * discards incoming frames, extends its deadline on pongs and unregisters the client from the hub
 * when reading fails. The writer drains a mutex-guarded queue filled by trySend and endSession. It
 * sends a ping whenever the ticker fires and a close frame once the queue is closed and empty.
 * Every producer posts pump() to the strand, and each write completion calls pump() again to keep
 * the loop going.
 */
#include "ws/client.hpp"

#include <nlohmann/json.hpp>

#include "core/json_body.hpp"
#include "core/log.hpp"
#include "domain/events.hpp"
#include "ws/hub.hpp"

namespace brivex {

using Clock = std::chrono::steady_clock;

Client::Client(Hub* hub, std::shared_ptr<net::WebSocketConnection> conn, std::string userID, std::string role,
               std::size_t sendCapacity, ClientTiming timing, std::string family)
    : hub_(hub),
      conn_(std::move(conn)),
      userID_(std::move(userID)),
      role_(std::move(role)),
      family_(std::move(family)),
      capacity_(sendCapacity),
      timing_(timing) {}

bool Client::trySend(std::shared_ptr<const std::string> message) {
  {
    std::lock_guard lock(mu_);
    // A full queue refuses instead of blocking; with the default capacity of 256, a 257th pending
    // message is rejected.
    if (sendClosed_ || send_.size() >= capacity_) return false;
    send_.push_back(std::move(message));
  }
  conn_->post([self = shared_from_this()] { self->pump(); });
  return true;
}

void Client::closeSend() {
  {
    std::lock_guard lock(mu_);
    if (sendClosed_) return;
    sendClosed_ = true;
  }
  conn_->post([self = shared_from_this()] { self->pump(); });
}

void Client::endSession(uint16_t code, const std::string& reason) {
  nlohmann::ordered_json wire;
  // The last message is built before taking the lock; if the queue is already closed, it is simply
  // discarded.
  wire["type"] = std::string(events::kSessionEnded);
  wire["payload"]["reason"] = reason;
  auto last = std::make_shared<const std::string>(encodeJSON(wire));
  {
    std::lock_guard lock(mu_);
    if (sendClosed_) return;
    // Nothing more of the restaurant's business reaches a session that has
    // lost its right, not even what was already queued.
    send_.clear();
    send_.push_back(std::move(last));
    sendClosed_ = true;
    closeCode_ = code;
    closeText_ = reason;
  }
  conn_->post([self = shared_from_this()] { self->pump(); });
}

void Client::ReadPump() {
  conn_->setReadLimit(timing_.maxMessageSize);
  conn_->setReadDeadline(Clock::now() + timing_.pongWait);
  // The connection owns this callback and runs it only while alive.
  net::WebSocketConnection* conn = conn_.get();
  auto wait = timing_.pongWait;
  // Each pong pushes the deadline out by pongWait again. With the defaults, a ping goes out every
  // 54 s, before the 60 s deadline lapses.
  conn_->setPongHandler([conn, wait] { conn->setReadDeadline(Clock::now() + wait); });
  readNext();
}

void Client::readNext() {
  conn_->asyncRead([self = shared_from_this()](const net::WsError& err, std::string) {
    if (!err) {
      self->readNext();  // handhelds send nothing we use
      return;
    }
    if (err.closedByPeer && err.closeCode != 1001 && err.closeCode != 1006) {
      logf("WS okuma hatası: {}", err.message);
    }
    // Any read error or close ends the read loop here, after removing the client from the hub and
    // closing the connection.
    self->hub_->Unregister(self);
    self->conn_->close();
  });
}

void Client::WritePump() {
  auto self = shared_from_this();
  conn_->post([self] {
    // The writer stays idle until this flag is set, so messages queued before WritePump are kept
    // and sent once it starts.
    self->writerStarted_ = true;
    self->pump();
  });
  conn_->startTicker(timing_.pingPeriod, [self] {
    self->pingDue_ = true;
    self->pump();
  });
}

// Runs on the connection's strand; at most one write is in flight.
void Client::pump() {
  // writerDone_ makes pump a no-op after a write failure or the close frame.
  if (!writerStarted_ || writing_ || writerDone_) return;
  auto self = shared_from_this();
  // A due ping goes out before any queued message.
  if (pingDue_) {
    pingDue_ = false;
    writing_ = true;
    conn_->setWriteDeadline(Clock::now() + timing_.writeWait);
    conn_->asyncPing([self](const net::WsError& err) {
      self->writing_ = false;
      if (err) {
        self->finishWriter();
        return;
      }
      self->pump();
    });
    return;
  }
  std::shared_ptr<const std::string> message;
  bool closed = false;
  uint16_t code = 0;
  std::string text;
  {
    std::lock_guard lock(mu_);
    if (!send_.empty()) {
      message = std::move(send_.front());
      send_.pop_front();
    }
    closed = sendClosed_;
    code = closeCode_;
    text = closeText_;
  }
  if (message) {
    writing_ = true;
    conn_->setWriteDeadline(Clock::now() + timing_.writeWait);
    conn_->asyncWriteText(std::move(message), [self](const net::WsError& err) {
      self->writing_ = false;
      if (err) {
        self->finishWriter();
        return;
      }
      self->pump();
    });
    return;
  }
  // The close frame is sent only after the queue is empty, so events queued before closeSend still
  // go out first.
  if (closed) {
    writing_ = true;
    conn_->setWriteDeadline(Clock::now() + timing_.writeWait);
    conn_->asyncClose(code, std::move(text), [self](const net::WsError&) {
      self->writing_ = false;
      self->finishWriter();
    });
  }
}

void Client::finishWriter() {
  // Several completion paths reach this; the guard stops the ticker and closes only once.
  if (writerDone_) return;
  writerDone_ = true;
  conn_->stopTicker();
  conn_->close();
}

}  // namespace brivex
