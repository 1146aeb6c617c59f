#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace brivex::net {

// Why a WebSocket operation ended. `closedByPeer` with `closeCode` is a close
// frame from the other side (1000 normal, 1001 going away …); `closeCode` is
// 1006 when the connection dropped without one.
struct WsError {
  bool failed = false;
  bool closedByPeer = false;
  uint16_t closeCode = 0;
  std::string message;  // human-readable cause, e.g. "websocket: close 1000 (normal)"
  explicit operator bool() const { return failed; }
};

// An accepted server-side WebSocket (RFC 6455): text frames, no compression,
// no subprotocol. Pings and close frames from the peer are answered
// automatically. Completion callbacks run on the connection's own strand, so
// they never run concurrently with each other; at most one read and one write
// (text, ping or close) may be outstanding at a time. Every method may be
// called from any thread.
class WebSocketConnection : public std::enable_shared_from_this<WebSocketConnection> {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~WebSocketConnection() = default;

  // Messages larger than this fail the read (and close with 1009).
  virtual void setReadLimit(std::size_t bytes) = 0;
  // A pending or later read fails ("i/o timeout") once this instant passes.
  // Clock::time_point::max() clears it.
  virtual void setReadDeadline(Clock::time_point deadline) = 0;
  // A pending or later write fails (and the connection drops) once it passes.
  virtual void setWriteDeadline(Clock::time_point deadline) = 0;
  // Called on the strand for every pong received.
  virtual void setPongHandler(std::function<void()> onPong) = 0;

  // Reads one whole message (text or binary).
  virtual void asyncRead(std::function<void(const WsError&, std::string message)> done) = 0;
  // Writes one text frame. The text is kept alive by the connection. Called
  // on the strand it starts in place, and a refusal (closed, deadline passed)
  // may call `done` before it returns.
  virtual void asyncWriteText(std::shared_ptr<const std::string> text,
                              std::function<void(const WsError&)> done) = 0;
  // Writes a ping with an empty payload.
  virtual void asyncPing(std::function<void(const WsError&)> done) = 0;
  // Writes a close frame (`code` 0 = empty body) and starts the closing
  // handshake; reads see the peer's answer as a close.
  virtual void asyncClose(uint16_t code, std::string reason, std::function<void(const WsError&)> done) = 0;

  // Calls onTick on the strand every `period` until stopTicker() or close().
  virtual void startTicker(Clock::duration period, std::function<void()> onTick) = 0;
  virtual void stopTicker() = 0;

  // Drops the TCP connection at once; pending operations fail. Idempotent.
  virtual void close() = 0;

  // Runs fn on the connection's strand (serialised with its callbacks).
  virtual void post(std::function<void()> fn) = 0;

  virtual std::string remoteAddress() const = 0;
};

}  // namespace brivex::net
