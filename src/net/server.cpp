#include "net/server.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/executor_work_guard.hpp>

#include <atomic>
#include <cctype>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/log.hpp"
#include "net/static_files.hpp"
#include "net/websocket_session.hpp"

namespace brivex::net {

namespace {

using tcp = asio::ip::tcp;

struct Shared {
  std::shared_ptr<asio::io_context> ioc;
  Router router;
  ServerOptions options;
  std::shared_ptr<SessionRegistry> registry = std::make_shared<SessionRegistry>();
};

// One keep-alive HTTP connection: read a request, run its handler, write the
// answer, repeat; or hand the socket over to a WebSocket session.
class HttpSession final : public Closable, public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, std::shared_ptr<Shared> shared)
      : stream_(std::move(socket)), shared_(std::move(shared)) {
    beast::error_code ec;
    auto ep = stream_.socket().remote_endpoint(ec);
    if (!ec) remote_ = fmt::format("{}:{}", ep.address().to_string(), ep.port());
  }
  ~HttpSession() override { shared_->registry->remove(this); }

  void run() {
    shared_->registry->add(this, std::static_pointer_cast<Closable>(shared_from_this()));
    asio::post(stream_.get_executor(), [s = shared_from_this()] { s->doRead(); });
  }

  void shutdown() override {
    asio::post(stream_.get_executor(), [s = shared_from_this()] {
      beast::error_code ec;
      s->stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
      s->stream_.close();
    });
  }

 private:
  void doRead() {
    parser_.emplace();
    parser_->body_limit(shared_->options.bodyLimit);
    parser_->header_limit(64 * 1024);
    http::async_read(stream_, buffer_, *parser_,
                     [s = shared_from_this()](beast::error_code ec, std::size_t) { s->onRead(ec); });
  }

  void onRead(beast::error_code ec) {
    if (ec == http::error::end_of_stream) {
      closeSend();
      return;
    }
    if (ec == http::error::body_limit) {
      writeError(413, "http: request body too large");
      return;
    }
    if (ec == http::error::header_limit) {
      writeError(431, "431 Request Header Fields Too Large");
      return;
    }
    if (ec) {
      // Parse errors answer 400; a dropped connection has no one to answer.
      if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
          ec != http::error::partial_message) {
        writeError(400, "400 Bad Request");
      } else {
        stream_.close();
      }
      return;
    }
    handle();
  }

  void handle() {
    auto& msg = parser_->get();
    Request req;
    req.method = std::string(msg.method_string());
    req.target = std::string(msg.target());
    std::size_t q = req.target.find('?');
    req.path = req.target.substr(0, q);
    if (q != std::string::npos) req.rawQuery = req.target.substr(q + 1);
    for (const auto& field : msg) req.headers.add(field.name_string(), field.value());
    req.body = std::move(msg.body());
    req.remoteAddress = remote_;
    req.webSocketUpgrade = websocket::is_upgrade(msg);

    Response res;
    try {
      shared_->router.dispatch(req, res);
    } catch (const std::exception& e) {
      logf("HTTP handler hatası: {} {}: {}", req.method, req.path, e.what());
      res = Response{};
      res.setText(500, "Internal Server Error\n");
    }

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
    auto ws = std::make_shared<WebSocketSession>(shared_->ioc, stream_.release_socket(), shared_->registry);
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
    http::async_write(stream_, *out, [s = shared_from_this(), out](beast::error_code ec, std::size_t) {
      if (ec) {
        s->stream_.close();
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

  void closeSend() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

  beast::tcp_stream stream_;
  std::shared_ptr<Shared> shared_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string remote_;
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
      std::make_shared<HttpSession>(std::move(socket), shared)->run();
      doAccept();
    });
  }
};

Server::Server(ServerOptions options, Router router) : impl_(std::make_unique<Impl>()) {
  impl_->shared->options = std::move(options);
  impl_->shared->router = std::move(router);
  impl_->shared->ioc = std::make_shared<asio::io_context>(std::max(1, impl_->shared->options.threads));
}

Server::~Server() { stop(); }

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
  impl_->doAccept();
  for (int i = 0; i < std::max(1, impl_->shared->options.threads); ++i) {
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
  impl_->shared->registry->shutdownAll();
  impl_->work.reset();
  // Wait for in-flight handlers and closes; then nothing is left queued.
  for (auto& t : impl_->threads) t.join();
  impl_->threads.clear();
  if (!impl_->started && impl_->acceptor) {
    beast::error_code ec;
    impl_->acceptor->close(ec);
  }
}

}  // namespace brivex::net
