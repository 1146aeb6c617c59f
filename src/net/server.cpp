#include "net/server.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <atomic>
#include <cctype>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <malloc.h>
#include <sys/resource.h>

#include "core/json_body.hpp"
#include "core/log.hpp"
#include "net/connection_limiter.hpp"
#include "net/request_reader.hpp"
#include "net/static_files.hpp"
#include "net/websocket_session.hpp"

namespace brivex::net {

namespace {

using tcp = asio::ip::tcp;

struct Shared {
  std::shared_ptr<asio::io_context> ioc;
  // Where handlers run, apart from the I/O threads.
  std::shared_ptr<asio::thread_pool> handlers;
  Router router;
  ServerOptions options;
  std::shared_ptr<SessionRegistry> registry = std::make_shared<SessionRegistry>();
  std::shared_ptr<ConnectionLimiter> limiter;
  // Refusals are logged at most once a second: a flood must not flood the log.
  std::atomic<int64_t> lastRefusalLog{0};
  // Requests taken from a connection and not yet answered (stop waits for them).
  std::atomic<int> inFlight{0};
};

// One keep-alive HTTP connection: read a request, run its handler, write the
// answer, repeat; or hand the socket over to a WebSocket session. Each phase
// has its own deadline: idle before a request's first byte, header and body
// while it arrives, write while the answer goes out. A deadline that passes
// closes the socket (Beast's stream timeout).
class HttpSession final : public Closable, public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, std::shared_ptr<Shared> shared, std::string remote)
      : stream_(std::move(socket)),
        shared_(std::move(shared)),
        remote_(std::move(remote)),
        firstRequestBy_(std::chrono::steady_clock::now() + shared_->options.firstRequestTimeout) {}
  ~HttpSession() override { shared_->registry->remove(this); }

  // The socket back, for a connection the limiter refused (before run()).
  tcp::socket takeSocket() { return stream_.release_socket(); }
  void holdSlot(ConnectionLimiter::Slot slot) { slot_ = std::move(slot); }

  void run() {
    shared_->registry->add(this, std::static_pointer_cast<Closable>(shared_from_this()));
    asio::post(stream_.get_executor(), [s = shared_from_this()] { s->doRead(); });
  }

  void shutdown() override {
    asio::post(stream_.get_executor(), [s = shared_from_this()] { s->closeNow(); });
  }

  void drain() override {
    asio::post(stream_.get_executor(), [s = shared_from_this()] {
      s->draining_ = true;
      if (!s->busy_) s->closeNow();
    });
  }

 private:
  static constexpr std::size_t kFirstRead = 4096;
  // After a body this large, the memory it took is handed back to the system.
  static constexpr std::size_t kLargeBody = 1 << 20;

  // How long the connection may wait for a request's first byte: a stranger
  // (no request has identified it) gets a short life.
  std::chrono::steady_clock::duration idleAllowance() const {
    const auto& o = shared_->options;
    if (shared_->limiter->identified(slot_)) return o.idleTimeout;
    std::chrono::steady_clock::duration idle = std::min(o.idleTimeout, o.anonymousIdleTimeout);
    if (!servedOne_) idle = std::min(idle, firstRequestBy_ - std::chrono::steady_clock::now());
    return idle;
  }

  // The header deadline, never past the first request's.
  std::chrono::steady_clock::duration headerAllowance() const {
    std::chrono::steady_clock::duration d = shared_->options.headerTimeout;
    if (!servedOne_) d = std::min(d, firstRequestBy_ - std::chrono::steady_clock::now());
    return d;
  }

  void doRead() {
    parser_.emplace();
    configureRequestParser(*parser_, shared_->options.bodyLimit);
    if (buffer_.size() > 0) {
      // A pipelined request is already here.
      readHeader();
      return;
    }
    stream_.expires_after(idleAllowance());
    stream_.async_read_some(buffer_.prepare(kFirstRead),
                            [s = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec) {
                                // Idle time over, or the client left between requests.
                                s->stream_.close();
                                return;
                              }
                              s->buffer_.commit(n);
                              s->readHeader();
                            });
  }

  void readHeader() {
    stream_.expires_after(headerAllowance());
    http::async_read_header(stream_, buffer_, *parser_, [s = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        s->onReadError(ec);
        return;
      }
      if (s->parser_->is_done()) {
        s->handle();
        return;
      }
      s->stream_.expires_after(s->shared_->options.bodyTimeout);
      http::async_read(s->stream_, s->buffer_, *s->parser_, [s](beast::error_code rec, std::size_t) {
        if (rec) {
          s->onReadError(rec);
          return;
        }
        s->handle();
      });
    });
  }

  void onReadError(beast::error_code ec) {
    if (ec == http::error::end_of_stream) {
      closeSend();
      return;
    }
    ParseFailure failure = describeParseError(ec);
    if (failure.status != 0) {
      writeError(failure.status, failure.text);
      return;
    }
    // A timeout (the stream is already closed) or a dropped connection: no
    // one is listening for an answer.
    stream_.close();
  }

  // An answer already in memory is written at once from this thread; any
  // other handler runs on the handler pool and its answer comes back to this
  // connection's strand. Nothing else touches the parser meanwhile: the
  // connection reads its next request only after the answer is written.
  void handle() {
    stream_.expires_never();
    busy_ = true;
    servedOne_ = true;
    ++shared_->inFlight;
    shared_->limiter->setBusy(slot_, true);
    Request req = toRequest(parser_->get(), remote_);
    largeBody_ = req.body.size() >= kLargeBody;
    if (shared_->options.identify) {
      Identity who;
      try {
        who = shared_->options.identify(req);
      } catch (const std::exception& e) {
        logf("HTTP kimlik hatası: {} {}: {}", req.method, req.path, e.what());
      }
      if (!who.user.empty()) shared_->limiter->identify(slot_, who.user, who.reserved);
    }
    if (shared_->options.maxJsonDepth > 0 && !jsonDepthWithin(req.body, shared_->options.maxJsonDepth)) {
      // Before any handler parses it: nlohmann would build (and the
      // allocator keep) one value per level.
      Response res;
      res.setJSON(400, encodeJSON(nlohmann::json{{"error", std::string(kJsonTooDeep)}, {"kind", "invalid_input"}}));
      res.headers.set("Connection", "close");
      answer(req, std::move(res));
      return;
    }
    {
      Response res;
      bool answered = false;
      try {
        answered = shared_->router.tryQuick(req, res);
      } catch (const std::exception& e) {
        logf("HTTP handler hatası: {} {}: {}", req.method, req.path, e.what());
      }
      if (answered) {
        answer(req, std::move(res));
        return;
      }
    }
    asio::post(*shared_->handlers, [s = shared_from_this(), req = std::move(req)] {
      Response res;
      try {
        s->shared_->router.dispatch(req, res);
      } catch (const std::exception& e) {
        logf("HTTP handler hatası: {} {}: {}", req.method, req.path, e.what());
        res = Response{};
        res.setText(500, "Internal Server Error\n");
      }
      asio::post(s->stream_.get_executor(), [s, req = std::move(req), res = std::move(res)]() mutable {
        s->answer(req, std::move(res));
      });
    });
  }

  void answer(const Request& req, Response res) {
    auto& msg = parser_->get();
    if (res.onWebSocket) {
      if (req.webSocketUpgrade) {
        upgrade(std::move(res));
        return;
      }
      if (res.onWebSocketFailure) {
        res.onWebSocketFailure(
            "websocket: the client is not using the websocket protocol: 'upgrade' token not found in "
            "'Connection' header");
      }
      Response bad;
      bad.setText(400, "Bad Request\n");
      res = std::move(bad);
    }
    write(std::move(res), msg.keep_alive(), msg.version(), req.method == "HEAD");
  }

  void upgrade(Response res) {
    finished();
    auto ws = std::make_shared<WebSocketSession>(shared_->ioc, stream_.release_socket(), shared_->registry);
    // The connection keeps counting against its address's (and user's) caps;
    // past the user's WebSocket cap their oldest socket is closed.
    shared_->limiter->becameWebSocket(slot_, std::weak_ptr<Closable>(std::static_pointer_cast<Closable>(ws)));
    ws->holdSlot(std::move(slot_));
    auto onOpen = std::move(res.onWebSocket);
    auto onFail = std::move(res.onWebSocketFailure);
    ws->accept(parser_->release(), std::move(res.headers),
               [ws, onOpen = std::move(onOpen), onFail = std::move(onFail)](bool ok, std::string error) {
                 if (ok) {
                   onOpen(ws);
                 } else if (onFail) {
                   onFail(error);
                 }
               });
  }

  void write(Response res, bool keepAlive, unsigned version, bool head) {
    auto out = std::make_shared<http::response<http::string_body>>();
    out->version(version);
    out->result(static_cast<unsigned>(res.status));
    for (const auto& [name, value] : res.headers.fields()) out->insert(name, value);
    out->set(http::field::date, httpDate(static_cast<int64_t>(std::time(nullptr))));
    bool closeAfter = !keepAlive;
    if (auto it = out->find(http::field::connection); it != out->end() && beast::iequals(it->value(), "close")) {
      closeAfter = true;
    }
    out->keep_alive(!closeAfter);
    int status = res.status;
    if (status == 204 || status == 304 || (status >= 100 && status < 200)) {
      out->erase(http::field::content_length);
    } else if (head) {
      out->content_length(res.body.size());
    } else {
      out->body() = std::move(res.body);
      out->prepare_payload();
    }
    stream_.expires_after(shared_->options.writeTimeout);
    http::async_write(stream_, *out, [s = shared_from_this(), out](beast::error_code ec, std::size_t) {
      s->finished();
      if (s->largeBody_) {
        // The request and its body are gone by now; without this the
        // allocator keeps their pages (a flood of large bodies would leave
        // the process that large for good).
        s->largeBody_ = false;
        s->buffer_.shrink_to_fit();
        ::malloc_trim(0);
      }
      if (ec) {
        s->stream_.close();
        return;
      }
      if (s->draining_) {
        s->closeNow();
        return;
      }
      if (out->need_eof()) {
        s->closeSend();
        return;
      }
      s->doRead();
    });
  }

  void writeError(int status, std::string text) {
    Response res;
    res.setText(status, text + "\n");
    res.headers.set("Connection", "close");
    write(std::move(res), false, 11, false);
  }

  // The request taken by handle() has been answered (or handed over).
  void finished() {
    if (!busy_) return;
    busy_ = false;
    --shared_->inFlight;
    shared_->limiter->setBusy(slot_, false);
  }

  void closeNow() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }

  void closeSend() {
    stream_.expires_never();
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

  beast::tcp_stream stream_;
  std::shared_ptr<Shared> shared_;
  ConnectionLimiter::Slot slot_;
  beast::flat_buffer buffer_;
  std::optional<RequestParser> parser_;
  std::string remote_;
  // The first request must be in by then (while the connection is anonymous).
  std::chrono::steady_clock::time_point firstRequestBy_;
  // On the connection's strand only.
  bool busy_ = false;
  bool draining_ = false;
  bool servedOne_ = false;
  bool largeBody_ = false;
};

// A connection over a cap: answers 503 at once, without waiting for the
// request, then reads and discards what the client still sends until it
// closes (closing with unread bytes would reset the connection and the client
// would never see the answer). Every step has a short deadline.
class Refusal final : public Closable, public std::enable_shared_from_this<Refusal> {
 public:
  Refusal(tcp::socket socket, std::string_view message, std::shared_ptr<SessionRegistry> registry)
      : stream_(std::move(socket)), registry_(std::move(registry)) {
    std::string body = encodeJSON(nlohmann::json{{"error", std::string(message)}}) + "\n";
    answer_ = fmt::format(
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nRetry-After: 1\r\n"
        "Connection: close\r\nContent-Length: {}\r\n\r\n{}",
        body.size(), body);
  }

  ~Refusal() override { registry_->remove(this); }

  void run() {
    // Registered so that stopping the server does not wait for the answer.
    registry_->add(this, std::static_pointer_cast<Closable>(shared_from_this()));
    // On the connection's strand, like its shutdown().
    asio::post(stream_.get_executor(), [s = shared_from_this()] { s->answer(); });
  }

 private:
  void answer() {
    stream_.expires_after(std::chrono::seconds(5));
    asio::async_write(stream_, asio::buffer(answer_), [s = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        s->stream_.close();
        return;
      }
      beast::error_code sec;
      s->stream_.socket().shutdown(tcp::socket::shutdown_send, sec);
      s->stream_.expires_after(std::chrono::seconds(2));
      s->discard();
    });
  }

  // Not named drain(): that is Closable's, which stop() calls from its own
  // thread (a read started there raced the connection's strand).
  void discard() {
    stream_.async_read_some(asio::buffer(sink_), [s = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        s->stream_.close();
        return;
      }
      s->discard();
    });
  }

  void shutdown() override {
    asio::post(stream_.get_executor(), [s = shared_from_this()] { s->stream_.close(); });
  }

  beast::tcp_stream stream_;
  std::shared_ptr<SessionRegistry> registry_;
  std::string answer_;
  std::array<char, 4096> sink_{};
};

}  // namespace

struct Server::Impl {
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  std::unique_ptr<tcp::acceptor> acceptor;
  std::unique_ptr<asio::steady_timer> retryTimer;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::vector<std::thread> threads;
  std::mutex mu;
  uint16_t port = 0;
  bool started = false;
  bool stopped = false;

  // Gives the connection a session, or refuses it when its address or the
  // server is at its cap.
  void admit(tcp::socket socket) {
    beast::error_code ec;
    auto ep = socket.remote_endpoint(ec);
    if (ec) return;  // already gone
    std::string address = ep.address().to_string();
    auto session = std::make_shared<HttpSession>(std::move(socket), shared, fmt::format("{}:{}", address, ep.port()));
    ConnectionLimiter::Refusal why;
    auto slot = shared->limiter->acquire(address, std::static_pointer_cast<Closable>(session), why);
    if (!slot) {
      std::string_view message = why == ConnectionLimiter::Refusal::kTotal ? kTooManyConnections : kTooManyFromAddress;
      int64_t now = static_cast<int64_t>(std::time(nullptr));
      int64_t last = shared->lastRefusalLog.load();
      if (now != last && shared->lastRefusalLog.compare_exchange_strong(last, now)) {
        logf("Bağlantı reddedildi: {}: {}", address, message);
      }
      std::make_shared<Refusal>(session->takeSocket(), message, shared->registry)->run();
      return;
    }
    session->holdSlot(std::move(slot));
    session->run();
  }

  void doAccept() {
    acceptor->async_accept(asio::make_strand(*shared->ioc), [this](beast::error_code ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
      if (ec) {
        // Out of descriptors and the like: wait a little rather than spin.
        retryTimer->expires_after(std::chrono::milliseconds(50));
        retryTimer->async_wait([this](beast::error_code tec) {
          if (!tec && acceptor->is_open()) doAccept();
        });
        return;
      }
      socket.set_option(tcp::no_delay(true), ec);
      admit(std::move(socket));
      doAccept();
    });
  }
};

Server::Server(ServerOptions options, Router router) : impl_(std::make_unique<Impl>()) {
  impl_->shared->options = std::move(options);
  impl_->shared->router = std::move(router);
  impl_->shared->ioc = std::make_shared<asio::io_context>(std::max(1, impl_->shared->options.ioThreads));
  const auto& o = impl_->shared->options;
  ConnectionBudget budget{.perAddress = o.maxConnectionsPerAddress,
                          .total = o.maxConnections,
                          .anonymousPerAddress = o.identify ? o.maxAnonymousPerAddress : 0,
                          .anonymousTotal = o.identify ? o.maxAnonymous : 0,
                          .httpPerUser = o.maxHttpPerUser,
                          .webSocketsPerUser = o.maxWebSocketsPerUser,
                          .webSocketsPerUserTotal = o.maxWebSocketsPerUserTotal};
  // Every connection is a descriptor; keep some for the database, printers
  // and log files.
  constexpr std::size_t kSpareDescriptors = 128;
  std::size_t files = raiseOpenFileLimit();
  std::size_t room = files > 2 * kSpareDescriptors ? files - kSpareDescriptors : files / 2;
  if (budget.total == 0 || budget.total > room) budget.total = room;
  impl_->shared->limiter = std::make_shared<ConnectionLimiter>(budget);
}

Server::~Server() { stop(); }

std::size_t raiseOpenFileLimit() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return 1024;
  if (lim.rlim_cur < lim.rlim_max) {
    rlimit want = lim;
    want.rlim_cur = lim.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &want) == 0) lim = want;
  }
  if (lim.rlim_cur == RLIM_INFINITY) return 1 << 20;
  return static_cast<std::size_t>(lim.rlim_cur);
}

Status Server::listen() {
  std::lock_guard lock(impl_->mu);
  const auto& opt = impl_->shared->options;
  std::string shown = (opt.address == "0.0.0.0" || opt.address.empty()) ? std::string() : opt.address;
  std::string where = fmt::format("listen tcp {}:{}", shown, opt.port);
  beast::error_code ec;
  auto address = asio::ip::make_address(opt.address.empty() ? "0.0.0.0" : opt.address, ec);
  if (ec) return fail(fmt::format("{}: {}", where, ec.message()));
  auto acceptor = std::make_unique<tcp::acceptor>(*impl_->shared->ioc);
  tcp::endpoint endpoint(address, opt.port);
  acceptor->open(endpoint.protocol(), ec);
  if (!ec) acceptor->set_option(asio::socket_base::reuse_address(true), ec);
  if (ec) return fail(fmt::format("{}: socket: {}", where, ec.message()));
  acceptor->bind(endpoint, ec);
  auto lowerFirst = [](std::string s) {
    if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
  };
  if (ec) return fail(fmt::format("{}: bind: {}", where, lowerFirst(ec.message())));
  acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail(fmt::format("{}: listen: {}", where, lowerFirst(ec.message())));
  impl_->port = acceptor->local_endpoint().port();
  impl_->acceptor = std::move(acceptor);
  impl_->retryTimer = std::make_unique<asio::steady_timer>(*impl_->shared->ioc);
  return {};
}

uint16_t Server::port() const { return impl_->port; }

void Server::start() {
  std::lock_guard lock(impl_->mu);
  if (impl_->started || !impl_->acceptor) return;
  impl_->started = true;
  impl_->work.emplace(impl_->shared->ioc->get_executor());
  impl_->shared->handlers = std::make_shared<asio::thread_pool>(std::max(1, impl_->shared->options.threads));
  impl_->doAccept();
  for (int i = 0; i < std::max(1, impl_->shared->options.ioThreads); ++i) {
    impl_->threads.emplace_back([ioc = impl_->shared->ioc] { ioc->run(); });
  }
}

void Server::stop() {
  std::lock_guard lock(impl_->mu);
  if (impl_->stopped) return;
  impl_->stopped = true;
  if (impl_->acceptor) {
    asio::post(*impl_->shared->ioc, [this] {
      beast::error_code ec;
      impl_->acceptor->close(ec);
      impl_->retryTimer->cancel();
    });
  }
  // In order: idle connections close now, busy ones once answered; whatever
  // is left after the grace period is cut off.
  if (impl_->started) {
    impl_->shared->registry->drainAll();
    const auto deadline = std::chrono::steady_clock::now() + impl_->shared->options.stopGrace;
    while (impl_->shared->inFlight.load() > 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  impl_->shared->registry->shutdownAll();
  impl_->work.reset();
  // Wait for in-flight handlers, then for the answers and closes they queued.
  if (impl_->shared->handlers) impl_->shared->handlers->join();
  for (auto& t : impl_->threads) t.join();
  impl_->threads.clear();
  // An answer queued by a handler that finished after the I/O threads had
  // left would keep its session (and this server's shared state) alive for
  // good: run what is left here, on closed sockets, so it is freed.
  if (impl_->started && impl_->shared->ioc) {
    impl_->shared->ioc->restart();
    impl_->shared->ioc->poll();
  }
  if (!impl_->started && impl_->acceptor) {
    beast::error_code ec;
    impl_->acceptor->close(ec);
  }
}

}  // namespace brivex::net
