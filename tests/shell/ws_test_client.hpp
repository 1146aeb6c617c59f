#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace brivex::testing {

// A minimal RFC 6455 client for tests: handshake, then text frames in.
class WsTestClient {
 public:
  ~WsTestClient();
  // Connects to 127.0.0.1:port and upgrades `target`; returns the HTTP
  // status of the answer (101 on success).
  int connect(uint16_t port, const std::string& target);
  // The next text message, or "" on time-out or close.
  std::string readText(std::chrono::milliseconds timeout);

 private:
  bool fill(size_t n, std::chrono::steady_clock::time_point until);
  int fd_ = -1;
  std::string buf_;
};

}  // namespace brivex::testing
