#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "net/router.hpp"

namespace brivex::net {

// Who a request speaks for, as far as the connection budget is concerned:
// the user of a credential it carries ("" = nobody), and whether that user's
// connections keep reserved room (the desk). Must not block: it runs on the
// I/O thread for every request.
struct Identity {
  std::string user;
  bool reserved = false;
};

struct ServerOptions {
  // "0.0.0.0" for every interface, "127.0.0.1" for loopback only.
  std::string address = "0.0.0.0";
  // 0 picks a free port; read it with Server::port() after listen().
  uint16_t port = 0;
  // Threads running request handlers. Handlers may block (a database write
  // waits for its sync), so keep more than there are cores.
  int threads = 8;
  // Threads moving bytes: reading requests, writing answers and WebSocket
  // events, and answering what is already in memory (quick handlers). No
  // blocking handler runs on them, so busy handlers never hold back the
  // events every listening handheld is waiting for. One is the fastest on the
  // cashier PC's two cores: a second one mostly fights the first for the
  // scheduler's lock (measured with bench/run_all.sh: read routes 42k vs
  // 32k requests/s, fan-out to 200 clients p50 3.8 vs 4.7 ms).
  int ioThreads = 1;
  // Largest request body accepted (413 above it).
  std::size_t bodyLimit = 8 * 1024 * 1024;

  // A keep-alive connection that sends no new request for this long is closed.
  std::chrono::milliseconds idleTimeout = std::chrono::seconds(60);
  // Connections no request has identified (see `identify`) live shorter:
  // their first request must be complete within firstRequestTimeout of the
  // connect, and they may wait at most anonymousIdleTimeout (or idleTimeout
  // when shorter) for the next one.
  std::chrono::milliseconds firstRequestTimeout = std::chrono::seconds(10);
  std::chrono::milliseconds anonymousIdleTimeout = std::chrono::seconds(15);
  // Counted from a request's first byte: its header block must be complete
  // within headerTimeout and then its body within bodyTimeout, or the
  // connection is closed (a trickling client holds no socket for long).
  std::chrono::milliseconds headerTimeout = std::chrono::seconds(5);
  std::chrono::milliseconds bodyTimeout = std::chrono::seconds(60);
  // An answer the client does not take in within this drops the connection.
  std::chrono::milliseconds writeTimeout = std::chrono::seconds(30);
  // stop() lets requests already being handled finish and be answered for
  // up to this long before it closes their connections.
  std::chrono::milliseconds stopGrace = std::chrono::seconds(3);
  // Open connections (HTTP and WebSocket) allowed per client IP address and
  // in total; 0 = no cap. Above a cap a new connection gets 503 with a JSON
  // {"error": …} body and Retry-After, and is closed. The total is lowered
  // to what the process's descriptor limit allows.
  std::size_t maxConnectionsPerAddress = 64;
  std::size_t maxConnections = 1024;
  // The pool of connections not identified yet, per address and in total:
  // when full, its oldest member not being answered is closed to make room
  // (strangers holding sockets cannot keep a logged-in device out). Refused
  // only when every member is being answered. Only a server that can tell
  // who is who (`identify` set) keeps this pool.
  std::size_t maxAnonymousPerAddress = 16;
  std::size_t maxAnonymous = 256;
  // Per identified user: HTTP connections (the user's oldest idle one is
  // closed beyond it), WebSockets from one address (one device; its oldest
  // is closed beyond it) and WebSockets in all (the user's oldest goes).
  // Reserved users are exempt. 0 = no cap.
  std::size_t maxHttpPerUser = 32;
  std::size_t maxWebSocketsPerUser = 4;
  std::size_t maxWebSocketsPerUserTotal = 256;
  // Tells who a request speaks for (its credential), so that its connection
  // leaves the anonymous pool. Unset: every connection stays anonymous.
  std::function<Identity(const Request&)> identify;
  // JSON bodies (those starting with "{" or "[") nested deeper than this are
  // answered 400 before any handler parses them; 0 = no check.
  int maxJsonDepth = 64;
};

// The refusal texts of a connection over a cap.
inline constexpr std::string_view kTooManyFromAddress =
    "Bu cihazdan çok fazla bağlantı açık; biraz sonra tekrar deneyin";
inline constexpr std::string_view kTooManyConnections =
    "Sunucu bağlantı sınırına ulaştı; biraz sonra tekrar deneyin";
// The answer to a JSON body nested deeper than maxJsonDepth.
inline constexpr std::string_view kJsonTooDeep = "İstek gövdesi çok fazla iç içe düzey içeriyor";

// Raises the process's soft limit of open files to its hard limit (a server
// holds one descriptor per connection) and returns the limit in force.
std::size_t raiseOpenFileLimit();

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
  // Stops accepting and closes idle connections at once; a connection whose
  // request is being handled is closed after its answer is written (within
  // stopGrace), then every connection left is closed and the threads joined.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace brivex::net
