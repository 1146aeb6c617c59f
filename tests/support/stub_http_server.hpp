#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brivex::testing {

// A loopback HTTP/1.1 server for tests: records every request and answers
// with what the responder returns (one request per connection).
class StubHttpServer {
 public:
  struct Request {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
  };
  struct Reply {
    int status = 200;
    std::string body = "{}";
    // Hold the answer this long (a server that does not answer).
    std::chrono::milliseconds delay{0};
  };
  using Responder = std::function<Reply(const Request&)>;

  explicit StubHttpServer(Responder responder);
  ~StubHttpServer();

  uint16_t port() const { return port_; }
  std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }
  std::vector<Request> requests() const;
  // Waits until at least n requests have arrived (false on time-out).
  bool waitForRequests(size_t n, std::chrono::milliseconds timeout) const;

 private:
  void serve(int fd);

  Responder responder_;
  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  mutable std::mutex mu_;
  std::vector<Request> requests_;
  std::vector<std::thread> workers_;
};

}  // namespace brivex::testing
