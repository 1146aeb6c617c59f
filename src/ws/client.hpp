#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "net/websocket_connection.hpp"

namespace brivex {

class Hub;

// Timing and size limits of a client connection. The defaults are the
// product's; tests shorten them.
struct ClientTiming {
  std::chrono::steady_clock::duration pongWait = std::chrono::seconds(60);
  std::chrono::steady_clock::duration pingPeriod = std::chrono::seconds(54);
  std::chrono::steady_clock::duration writeWait = std::chrono::seconds(10);
  std::size_t maxMessageSize = 4096;
};

// One connected handheld. Its reader and writer run as asynchronous loops on
// the connection's strand, so a slow or dead peer holds no thread.
class Client : public std::enable_shared_from_this<Client> {
 public:
  static constexpr std::size_t kSendBufferSize = 256;

  // The close code of a session whose user or login has ended.
  static constexpr uint16_t kSessionEndedCode = 4001;

  // `family`: the login whose token opened the connection (may be empty).
  Client(Hub* hub, std::shared_ptr<net::WebSocketConnection> conn, std::string userID, std::string role,
         std::size_t sendCapacity = kSendBufferSize, ClientTiming timing = {}, std::string family = {});

  // Starts the reading loop: discards incoming messages, keeps the read
  // deadline moving on pongs, and on any failure unregisters the client and
  // closes the connection.
  void ReadPump();
  // Starts the writing loop: one text frame per queued event, a ping every
  // ping period, a close frame once the hub closes the send queue.
  void WritePump();

  const std::string& UserID() const { return userID_; }
  const std::string& Role() const { return role_; }
  const std::string& Family() const { return family_; }

  // Hub loop only. Queues a serialized event without waiting; false when the
  // queue is full (or already closed).
  bool trySend(std::shared_ptr<const std::string> message);
  // Hub loop only. Closes the send queue once; queued events are still
  // written, then the close frame.
  void closeSend();
  // Any thread. The session is over: events still queued are dropped, the
  // peer gets one last message {"type":"session.ended","payload":{"reason"}}
  // and a close frame with `code`.
  void endSession(uint16_t code, const std::string& reason);

 private:
  void readNext();
  void pump();
  void finishWriter();

  Hub* hub_;
  std::shared_ptr<net::WebSocketConnection> conn_;
  std::string userID_;
  std::string role_;
  std::string family_;
  std::size_t capacity_;
  ClientTiming timing_;

  std::mutex mu_;  // guards send_ and sendClosed_ (hub loop vs writer)
  std::deque<std::shared_ptr<const std::string>> send_;
  bool sendClosed_ = false;
  uint16_t closeCode_ = 0;  // 0: an empty close frame
  std::string closeText_;   // the close frame's reason

  // Writer state, touched only on the connection's strand.
  bool writing_ = false;
  bool pingDue_ = false;
  bool writerDone_ = false;
  bool writerStarted_ = false;
};

}  // namespace brivex
