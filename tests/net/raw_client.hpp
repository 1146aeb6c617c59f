#pragma once
// A blocking TCP client for the server's connection tests: it connects from
// a chosen loopback address, so one test can play several devices.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "net/websocket_connection.hpp"

namespace brivex::testing {

using namespace std::chrono_literals;

// A blocking TCP client that connects from a chosen loopback address, so one
// test can play several devices (the whole 127.0.0.0/8 reaches this host).
class RawClient {
 public:
  using Clock = std::chrono::steady_clock;

  RawClient(const std::string& from, uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in src{};
    src.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &src.sin_addr);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&src), sizeof src), 0) << from;
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &dst.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&dst), sizeof dst) == 0;
    EXPECT_TRUE(connected_) << "connect from " << from;
  }
  ~RawClient() { close(); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // False once the peer has reset the connection.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  // One HTTP response (headers and a Content-Length body), or "" when the
  // connection ends or `wait` passes first.
  std::string readResponse(std::chrono::milliseconds wait = 5000ms) {
    auto deadline = Clock::now() + wait;
    while (true) {
      size_t end = buffer_.find("\r\n\r\n");
      if (end != std::string::npos) {
        size_t length = 0;
        size_t cl = lowerCopy(buffer_.substr(0, end)).find("content-length:");
        if (cl != std::string::npos) length = std::stoul(buffer_.substr(cl + 15));
        if (buffer_.size() >= end + 4 + length) {
          std::string out = buffer_.substr(0, end + 4 + length);
          buffer_.erase(0, end + 4 + length);
          return out;
        }
      }
      if (!readSome(deadline)) return "";
    }
  }

  // True when the server closes (EOF or reset) before `wait` passes.
  bool closedWithin(std::chrono::milliseconds wait) {
    auto deadline = Clock::now() + wait;
    while (readSome(deadline)) {
    }
    return ended_;
  }

 private:
  static std::string lowerCopy(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }

  // Appends what arrives; false on EOF, reset or deadline.
  bool readSome(Clock::time_point deadline) {
    if (ended_) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char chunk[65536];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) {
      ended_ = true;
      return false;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  bool ended_ = false;
  std::string buffer_;
};

inline std::string get(std::string_view target = "/ping") {
  return fmt::format("GET {} HTTP/1.1\r\nHost: x\r\n\r\n", target);
}

inline int statusOf(const std::string& response) {
  if (response.size() < 12 || !response.starts_with("HTTP/1.1 ")) return 0;
  return std::stoi(response.substr(9, 3));
}

inline std::string bodyOf(const std::string& response) {
  size_t end = response.find("\r\n\r\n");
  return end == std::string::npos ? "" : response.substr(end + 4);
}

// Keeps a WebSocket open, as the hub's clients do, until the peer leaves.
inline void readUntilClosed(std::shared_ptr<net::WebSocketConnection> conn) {
  conn->asyncRead([conn](const net::WsError& err, std::string) {
    if (!err) readUntilClosed(conn);
  });
}

}  // namespace brivex::testing
