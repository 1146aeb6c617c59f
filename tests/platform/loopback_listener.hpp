#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace brivex::testing {

// A printer stand-in on 127.0.0.1: accepts connections and keeps what each
// one sent until it closed. In never-read mode it accepts but reads nothing,
// with a tiny receive buffer, like a jammed printer. `port` 0 picks a free one.
class LoopbackListener {
 public:
  explicit LoopbackListener(bool neverRead = false, uint16_t port = 0) : neverRead_(neverRead) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (neverRead_) {
      // A small receive buffer makes a sender that is never read fill up and block quickly.
      int small = 4096;
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~LoopbackListener() {
    // The 50 ms poll timeouts in run let the thread see stop_ promptly. A connection still open at
    // that moment is cut short, and its partial bytes are still stored as a job.
    stop_ = true;
    thread_.join();
    ::close(fd_);
    for (int c : held_) ::close(c);
  }

  uint16_t port() const { return port_; }
  // Connections accepted so far.
  size_t accepted() const { return accepted_.load(); }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // Waits until `count` connections have been read to their end.
  std::vector<std::vector<uint8_t>> waitForJobs(size_t count,
                                                std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mu_);
    // Returns a copy of whatever has arrived, either once count is reached or when the timeout
    // passes, so callers must check the size themselves.
    cv_.wait_for(lock, timeout, [&] { return jobs_.size() >= count; });
    return jobs_;
  }

 private:
  void run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      ++accepted_;
      if (neverRead_) {
        held_.push_back(c);
        continue;
      }
      std::vector<uint8_t> data;
      uint8_t buf[65536];
      while (!stop_) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 50) <= 0) continue;
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        data.insert(data.end(), buf, buf + n);
      }
      ::close(c);
      std::lock_guard lock(mu_);
      jobs_.push_back(std::move(data));
      cv_.notify_all();
    }
  }

  bool neverRead_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> accepted_{0};
  std::thread thread_;
  std::vector<int> held_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::vector<uint8_t>> jobs_;
};

}  // namespace brivex::testing
