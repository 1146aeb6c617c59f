#include "support/stub_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace brivex::testing {

StubHttpServer::StubHttpServer(Responder responder) : responder_(std::move(responder)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port is still 0 from the zero-initialisation, so the kernel picks a free port.
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(listenFd_, 16) != 0) {
    throw std::runtime_error("stub server: bind/listen failed");
  }
  socklen_t len = sizeof(addr);
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptThread_ = std::thread([this] {
    while (!stopping_) {
      pollfd p{listenFd_, POLLIN, 0};
      // The 100 ms poll timeout bounds how long the destructor waits for this loop to notice
      // stopping_.
      if (::poll(&p, 1, 100) <= 0) continue;
      int fd = ::accept(listenFd_, nullptr, nullptr);
      if (fd < 0) continue;
      std::lock_guard lock(mu_);
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  });
}

StubHttpServer::~StubHttpServer() {
  stopping_ = true;
  // The accept thread is joined first, so no worker can be added after the swap. Workers are then
  // joined outside the lock, because serve takes mu_ to record its request.
  acceptThread_.join();
  ::close(listenFd_);
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mu_);
    workers.swap(workers_);
  }
  for (auto& t : workers) t.join();
}

std::vector<StubHttpServer::Request> StubHttpServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

// Checks every 10 ms, with one last check after the deadline.
bool StubHttpServer::waitForRequests(size_t n, std::chrono::milliseconds timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (requests().size() >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return requests().size() >= n;
}

void StubHttpServer::serve(int fd) {
  std::string data;
  char buf[4096];
  size_t headerEnd = std::string::npos;
  // Reads until the blank line ending the head; a connection that closes first is dropped
  // unrecorded.
  while (headerEnd == std::string::npos) {
    ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
    if (n <= 0) {
      ::close(fd);
      return;
    }
    data.append(buf, static_cast<size_t>(n));
    headerEnd = data.find("\r\n\r\n");
  }
  Request req;
  std::string head = data.substr(0, headerEnd);
  size_t lineEnd = head.find("\r\n");
  std::string first = head.substr(0, lineEnd);
  size_t sp1 = first.find(' ');
  // "POST /v1/orders HTTP/1.1" gives method "POST" and target "/v1/orders".
  size_t sp2 = first.find(' ', sp1 + 1);
  req.method = first.substr(0, sp1);
  req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
  size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
  while (pos < head.size()) {
    size_t e = head.find("\r\n", pos);
    if (e == std::string::npos) e = head.size();
    std::string line = head.substr(pos, e - pos);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      // Names are lower-cased and leading spaces are trimmed from values; a repeated header keeps
      // its last value.
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      req.headers[name] = value;
    }
    pos = e + 2;
  }
  size_t length = 0;
  if (auto it = req.headers.find("content-length"); it != req.headers.end()) length = std::stoul(it->second);
  // The body starts with the bytes already read past the head, then reading goes on until
  // Content-Length is reached or the peer closes.
  req.body = data.substr(headerEnd + 4);
  while (req.body.size() < length) {
    ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
    if (n <= 0) break;
    req.body.append(buf, static_cast<size_t>(n));
  }
  {
    std::lock_guard lock(mu_);
    // The request is recorded before the responder and delay run, so waitForRequests sees it even
    // while the reply is held.
    requests_.push_back(req);
  }
  Reply reply = responder_(req);
  const auto until = std::chrono::steady_clock::now() + reply.delay;
  // The delay sleeps in 20 ms steps and ends early once stopping_ is set, so destruction isn't
  // held up by a long delay.
  while (std::chrono::steady_clock::now() < until && !stopping_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Every reply has a fixed reason phrase, a JSON content type, and Connection: close.
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Type: application/json\r\n" +
                    "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" +
                    reply.body;
  ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
  ::close(fd);
}

}  // namespace brivex::testing
