/*
 * A WebSocket client for tests over a blocking loopback TCP socket. connect sends the upgrade
 * request and reads the answer's head; readText then parses frames out of the same buffer. fill is
 * the only reading path: it grows buf_ until it holds n bytes or the deadline passes. Bytes that
 * follow the response head stay in buf_, so a frame arriving together with the handshake answer
 * isn't lost.
 */
#include "ws_test_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brivex::testing {

WsTestClient::~WsTestClient() {
  if (fd_ >= 0) ::close(fd_);
}

int WsTestClient::connect(uint16_t port, const std::string& target) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return -1;
  const std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  ::send(fd_, req.data(), req.size(), MSG_NOSIGNAL);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  size_t end;
  while ((end = buf_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill(buf_.size() + 1, until)) return -1;
  }
  // Takes characters 9 to 11 of the status line: "HTTP/1.1 101 Switching Protocols" gives 101.
  const int status = std::stoi(buf_.substr(9, 3));
  // Removes only the head and its blank line; any frame bytes after it are kept for readText.
  buf_.erase(0, end + 4);
  return status;
}

// Returns false on deadline, poll error, or recv returning 0 (peer closed) or less. Bytes already
// read stay in buf_.
bool WsTestClient::fill(size_t n, std::chrono::steady_clock::time_point until) {
  while (buf_.size() < n) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    // Each wait is bounded by the time left until the shared deadline, not by a fresh full
    // timeout.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char tmp[4096];
    ssize_t r = ::recv(fd_, tmp, sizeof(tmp), 0);
    if (r <= 0) return false;
    buf_.append(tmp, static_cast<size_t>(r));
  }
  return true;
}

std::string WsTestClient::readText(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (!fill(2, until)) return "";
    const uint8_t b0 = static_cast<uint8_t>(buf_[0]);
    const uint8_t b1 = static_cast<uint8_t>(buf_[1]);
    size_t header = 2;
    // The low 7 bits give the length, or 126/127 to mark a 16- or 64-bit big-endian length. A
    // 300-byte payload has b1 = 126 and next bytes 0x01 0x2C, so len = 300 and header = 4.
    uint64_t len = b1 & 0x7f;
    if (len == 126) {
      if (!fill(4, until)) return "";
      len = (static_cast<uint8_t>(buf_[2]) << 8) | static_cast<uint8_t>(buf_[3]);
      header = 4;
    } else if (len == 127) {
      if (!fill(10, until)) return "";
      len = 0;
      for (int i = 0; i < 8; ++i) len = (len << 8) | static_cast<uint8_t>(buf_[2 + i]);
      header = 10;
    }
    // The whole frame must be buffered before it is cut out of buf_.
    if (!fill(header + len, until)) return "";
    std::string payload = buf_.substr(header, len);
    buf_.erase(0, header + len);
    // Opcode 1 is a text frame and 8 is close; anything else is dropped and the loop reads the
    // next frame.
    const int opcode = b0 & 0x0f;
    if (opcode == 0x1) return payload;
    if (opcode == 0x8) return "";
    // Pings and others are skipped; the server never fragments our events.
  }
}

}  // namespace brivex::testing
