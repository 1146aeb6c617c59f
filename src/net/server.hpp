#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/error.hpp"
#include "net/router.hpp"

namespace brivex::net {

struct ServerOptions {
  // "0.0.0.0" for every interface, "127.0.0.1" for loopback only.
  std::string address = "0.0.0.0";
  // 0 picks a free port; read it with Server::port() after listen().
  uint16_t port = 0;
  // Threads running sessions and handlers. Handlers may block, so keep more
  // than there are cores.
  int threads = 8;
  // Largest request body accepted (413 above it).
  std::size_t bodyLimit = 8 * 1024 * 1024;
};

// An HTTP/1.1 server with keep-alive and WebSocket upgrade. One session per
// connection; each request is parsed whole, routed, and answered in order.
// Thread-safe: start and stop may be called from any thread.
class Server {
 public:
  Server(ServerOptions options, Router router);
  ~Server();  // stops and joins
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens. Fails with e.g. "listen tcp :9090: bind: address
  // already in use"; nothing runs after a failure.
  [[nodiscard]] Status listen();
  // The bound port (after a successful listen).
  uint16_t port() const;
  // Starts accepting on the server's threads and returns at once.
  void start();
  // Stops accepting, closes every connection and joins the threads.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace brivex::net
