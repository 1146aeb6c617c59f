#include "shell/browser_shell.hpp"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/json_body.hpp"
#include "core/log.hpp"
#include "net/server.hpp"
#include "net/static_files.hpp"
#include "net/websocket_connection.hpp"
#include "shell/embedded_assets.hpp"
#include "shell/launch_token.hpp"

namespace brivex::shell {

namespace {

// One page's event socket: messages are queued and written one at a time,
// because a connection allows only one outstanding write.
class EventSocket : public std::enable_shared_from_this<EventSocket> {
 public:
  explicit EventSocket(std::shared_ptr<net::WebSocketConnection> conn) : conn_(std::move(conn)) {}

  void send(std::shared_ptr<const std::string> message) {
    auto self = shared_from_this();
    conn_->post([self, message] {
      if (self->closed_) return;
      // A page that stopped reading must not make us hold events forever.
      if (self->queue_.size() >= 1024) {
        self->closed_ = true;
        self->conn_->close();
        return;
      }
      self->queue_.push_back(message);
      if (!self->writing_) self->writeNext();
    });
  }

  // Reads (and drops) until the page goes away, then calls onGone.
  void readUntilClosed(std::function<void()> onGone) {
    auto self = shared_from_this();
    conn_->setReadLimit(4096);
    conn_->asyncRead([self, onGone](const net::WsError& err, std::string) {
      if (err) {
        self->closed_ = true;
        self->conn_->close();
        onGone();
        return;
      }
      self->readUntilClosed(onGone);
    });
  }

  void close() {
    auto self = shared_from_this();
    conn_->post([self] {
      self->closed_ = true;
      self->conn_->close();
    });
  }

 private:
  void writeNext() {
    if (queue_.empty() || closed_) {
      writing_ = false;
      return;
    }
    writing_ = true;
    auto message = queue_.front();
    queue_.pop_front();
    auto self = shared_from_this();
    conn_->setWriteDeadline(net::WebSocketConnection::Clock::now() + std::chrono::seconds(10));
    conn_->asyncWriteText(message, [self](const net::WsError& err) {
      if (err) {
        self->closed_ = true;
        self->writing_ = false;
        self->conn_->close();
        return;
      }
      self->writeNext();
    });
  }

  std::shared_ptr<net::WebSocketConnection> conn_;
  // Touched only on the connection's strand.
  std::deque<std::shared_ptr<const std::string>> queue_;
  bool writing_ = false;
  bool closed_ = false;
};

}  // namespace

struct BrowserShell::Impl {
  ShellHooks hooks;
  uint16_t port = 0;
  std::string token = newLaunchToken();
  net::MemoryFiles files;

  std::mutex socketsMu;
  std::set<std::shared_ptr<EventSocket>> sockets;

  std::mutex stopMu;
  std::condition_variable stopCv;
  bool stopped = false;
  std::shared_ptr<ShellContext> ctx;

  void emit(const std::string& name, const std::string& payloadJSON) {
    nlohmann::ordered_json msg;
    msg["name"] = name;
    msg["payload"] = nlohmann::ordered_json::parse(payloadJSON, nullptr, false);
    if (msg["payload"].is_discarded()) msg["payload"] = nullptr;
    auto text = std::make_shared<const std::string>(encodeJSON(msg));
    std::vector<std::shared_ptr<EventSocket>> targets;
    {
      std::lock_guard lock(socketsMu);
      targets.assign(sockets.begin(), sockets.end());
    }
    for (auto& s : targets) s->send(text);
  }

  void handleBridge(const net::Request& req, net::Response& res) {
    if (!tokenEquals(req.headers.get("X-Brivex-Token"), token)) {
      res.setJSON(403, R"({"error":"yetkisiz","kind":"permission_denied"})");
      return;
    }
    if (req.method != "POST") {
      res.headers.set("Allow", "POST");
      res.setJSON(405, R"({"error":"yalnızca POST","kind":"invalid_input"})");
      return;
    }
    const std::string op = req.path.substr(std::string_view("/bridge/").size());
    auto result = hooks.bridge->call(op, req.body);
    if (!result) {
      BridgeFailure failure = encodeBridgeFailure(result.error());
      res.setJSON(failure.status, failure.body);
      return;
    }
    res.setJSON(200, *result);
  }

  void handleEvents(const net::Request& req, net::Response& res) {
    if (!tokenEquals(req.query("token"), token)) {
      res.setJSON(403, R"({"error":"yetkisiz"})");
      return;
    }
    if (!req.webSocketUpgrade) {
      res.setText(400, "WebSocket bekleniyor");
      return;
    }
    res.onWebSocket = [this](std::shared_ptr<net::WebSocketConnection> conn) {
      auto socket = std::make_shared<EventSocket>(std::move(conn));
      {
        std::lock_guard lock(socketsMu);
        sockets.insert(socket);
      }
      socket->readUntilClosed([this, weak = std::weak_ptr<EventSocket>(socket)] {
        if (auto s = weak.lock()) {
          std::lock_guard lock(socketsMu);
          sockets.erase(s);
        }
      });
    };
  }

  void handleFile(const net::Request& req, net::Response& res) {
    if (req.path.starts_with("/bridge/")) {
      handleBridge(req, res);
      return;
    }
    if (req.method != "GET" && req.method != "HEAD") {
      res.headers.set("Allow", "GET, HEAD");
      res.setText(405, "405 method not allowed");
      return;
    }
    if (!files.serve(req, res, req.path)) res.setText(404, "404 page not found");
  }
};

BrowserShell::BrowserShell(ShellHooks hooks, uint16_t port) : impl_(std::make_unique<Impl>()) {
  impl_->hooks = std::move(hooks);
  impl_->port = port;
  for (const auto& f : embeddedFiles()) impl_->files.add(std::string(f.path), f.bytes);
}

BrowserShell::~BrowserShell() = default;

void BrowserShell::stop() {
  std::lock_guard lock(impl_->stopMu);
  impl_->stopped = true;
  impl_->stopCv.notify_all();
}

Status BrowserShell::run() {
  Impl* impl = impl_.get();
  net::Router router;
  router.handle("/bridge/events", [impl](const net::Request& req, net::Response& res) { impl->handleEvents(req, res); });
  router.setFallback([impl](const net::Request& req, net::Response& res) { impl->handleFile(req, res); });

  net::ServerOptions options;
  options.address = "127.0.0.1";  // never reachable from another computer
  options.port = impl->port;
  options.threads = 8;
  // Every client is this computer: caps per address mean nothing here.
  // What carries the launch token is the desk, whose connections never give
  // way to others; whatever else holds local sockets lives in the anonymous
  // pool and is closed, oldest first, to make room for the desk's page.
  options.maxConnectionsPerAddress = 0;
  options.maxAnonymousPerAddress = 0;
  options.identify = [impl](const net::Request& req) -> net::Identity {
    if (tokenEquals(req.headers.get("X-Brivex-Token"), impl->token) || tokenEquals(req.query("token"), impl->token)) {
      return {.user = "desk", .reserved = true};
    }
    return {};
  };
  net::Server server(options, std::move(router));
  if (auto st = server.listen(); !st) return st;

  impl->ctx = std::make_shared<ShellContext>(
      [impl](const std::string& name, const std::string& payload) { impl->emit(name, payload); });
  server.start();

  // The page may load (and call) while start-up still runs; the bridge's
  // gate holds such calls until it has finished.
  std::function<void()> startup = [impl] {
    if (impl->hooks.startup) impl->hooks.startup(impl->ctx);
  };
  std::thread startupThread;
  if (!impl->hooks.post || !impl->hooks.post(std::move(startup))) startupThread = std::thread(std::move(startup));

  std::printf("UI: http://127.0.0.1:%u/?token=%s\n", static_cast<unsigned>(server.port()), impl->token.c_str());
  std::fflush(stdout);

  {
    std::unique_lock lock(impl->stopMu);
    impl->stopCv.wait(lock, [impl] { return impl->stopped; });
  }
  // No new calls; the ones being handled are answered (bounded), then the
  // context ends and the program has its say.
  {
    std::lock_guard lock(impl->socketsMu);
    for (auto& s : impl->sockets) s->close();
  }
  server.stop();
  impl->ctx->end();
  if (impl->hooks.onShutdown) impl->hooks.onShutdown();
  if (startupThread.joinable()) startupThread.join();
  return {};
}

}  // namespace brivex::shell
