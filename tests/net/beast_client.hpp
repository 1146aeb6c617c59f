#pragma once
// Small blocking HTTP and WebSocket clients for the network tests, with
// timeouts so a broken server fails a test instead of hanging it. Beast stays
// in beast_client.cpp (compiled once): the tests that use these clients see
// only this small interface, which keeps their compile time down.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brivex::testing {

using namespace std::chrono_literals;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpReply {
  int status = 0;
  std::string body;
  HeaderList headers;  // in the order received
  // Header names compare case-insensitively; "" when absent.
  std::string header(std::string_view name) const;
  bool has(std::string_view name) const;
};

// A network or protocol failure seen by a client: false when there was none.
class ClientError {
 public:
  enum class Kind { kNone, kTimedOut, kClosed, kEof, kReset, kOther };
  ClientError() = default;
  ClientError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  explicit operator bool() const { return kind_ != Kind::kNone; }
  Kind kind() const { return kind_; }
  const std::string& message() const { return text_; }

 private:
  Kind kind_ = Kind::kNone;
  std::string text_;
};

namespace websocket {
// The close codes the tests send (RFC 6455).
enum class close_code : uint16_t { normal = 1000, going_away = 1001 };
struct close_reason {
  uint16_t code = 0;
  std::string reason;
};
}  // namespace websocket

// One keep-alive HTTP connection. Throws std::runtime_error when it cannot
// connect or a request fails.
class HttpConnection {
 public:
  explicit HttpConnection(uint16_t port);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  HttpReply request(const std::string& method, const std::string& target, const std::string& body = "",
                    const HeaderList& headers = {});
  // True when the server has closed the connection (a read sees EOF).
  bool closedByServer();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

HttpReply httpRequest(uint16_t port, const std::string& method, const std::string& target,
                      const std::string& body = "", const HeaderList& headers = {});

// A WebSocket client whose reads time out.
class WsClient {
 public:
  WsClient();
  ~WsClient();
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  // Connects and performs the handshake; returns the error (false on
  // success) and, on an HTTP refusal, the refusal's status, body and headers.
  ClientError connect(uint16_t port, const std::string& target, HttpReply* refusal = nullptr);
  // One message, or nullopt with `lastError` set (closed, timeout …). After a
  // timeout the stream is unusable: Beast fails a cancelled WebSocket.
  std::optional<std::string> read(std::chrono::milliseconds timeout = 5000ms);
  bool sawCloseFrame() const { return lastError.kind() == ClientError::Kind::kClosed; }
  websocket::close_reason closeReason() const;
  ClientError write(const std::string& text);
  // Starts the closing handshake with `code` and waits for it to finish.
  void close(websocket::close_code code);
  // Drops the TCP connection without a close frame.
  void drop();

  ClientError lastError;
  int pings = 0;
  // Set before connect: a small receive window makes a client that stops
  // reading back up quickly.
  bool smallReceiveBuffer = false;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace brivex::testing
