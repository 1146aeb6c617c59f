#include "ws/client.hpp"

#include "core/log.hpp"
#include "ws/hub.hpp"

namespace brivex {

using Clock = std::chrono::steady_clock;

Client::Client(Hub* hub, std::shared_ptr<net::WebSocketConnection> conn, std::string userID, std::string role,
               std::size_t sendCapacity, ClientTiming timing)
    : hub_(hub),
      conn_(std::move(conn)),
      userID_(std::move(userID)),
      role_(std::move(role)),
      capacity_(sendCapacity),
      timing_(timing) {}

bool Client::trySend(std::shared_ptr<const std::string> message) {
  {
    std::lock_guard lock(mu_);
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

void Client::ReadPump() {
  conn_->setReadLimit(timing_.maxMessageSize);
  conn_->setReadDeadline(Clock::now() + timing_.pongWait);
  // The connection owns this callback and runs it only while alive.
  net::WebSocketConnection* conn = conn_.get();
  auto wait = timing_.pongWait;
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
    self->hub_->Unregister(self);
    self->conn_->close();
  });
}

void Client::WritePump() {
  auto self = shared_from_this();
  conn_->post([self] {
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
  if (!writerStarted_ || writing_ || writerDone_) return;
  auto self = shared_from_this();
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
  {
    std::lock_guard lock(mu_);
    if (!send_.empty()) {
      message = std::move(send_.front());
      send_.pop_front();
    }
    closed = sendClosed_;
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
  if (closed) {
    writing_ = true;
    conn_->setWriteDeadline(Clock::now() + timing_.writeWait);
    conn_->asyncClose(0, [self](const net::WsError&) {
      self->writing_ = false;
      self->finishWriter();
    });
  }
}

void Client::finishWriter() {
  if (writerDone_) return;
  writerDone_ = true;
  conn_->stopTicker();
  conn_->close();
}

}  // namespace brivex
