// WebSocket frames as the server's connection reads them: a real
// WebSocketSession on a loopback socket accepts an upgrade, then the input
// arrives from the client side as raw frame bytes, followed by the client's
// end of stream. The session must read whole messages up to the hub's size
// limit, answer or fail everything else, and always finish (no hang).

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>

#include <poll.h>

#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "net/websocket_session.hpp"

using namespace brivex;
using namespace brivex::net;
using tcp = boost::asio::ip::tcp;

namespace {

// The same limit the hub's clients set.
constexpr std::size_t kReadLimit = 4096;

struct Loopback {
  std::shared_ptr<asio::io_context> ioc = std::make_shared<asio::io_context>();
  tcp::acceptor acceptor{*ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  std::shared_ptr<SessionRegistry> registry = std::make_shared<SessionRegistry>();
};

http::request<http::string_body> upgradeRequest() {
  http::request<http::string_body> req{http::verb::get, "/ws", 11};
  req.set(http::field::host, "127.0.0.1");
  req.set(http::field::upgrade, "websocket");
  req.set(http::field::connection, "Upgrade");
  req.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
  req.set(http::field::sec_websocket_version, "13");
  return req;
}

void readAll(const std::shared_ptr<WebSocketSession>& ws, std::shared_ptr<int> messages) {
  ws->asyncRead([ws, messages](const WsError& err, std::string message) {
    if (err) {
      FUZZ_CHECK(!err.message.empty(), "a failed read says why");
      ws->close();
      return;
    }
    FUZZ_CHECK(message.size() <= kReadLimit, "no message beyond the read limit");
    ++*messages;
    readAll(ws, messages);
  });
}

// The fuzzer's own timer signals can interrupt a blocking connect or accept
// (EINTR); the connection then completes on its own, so wait for it rather
// than abort the run.
void connectThroughSignals(tcp::socket& client, const tcp::endpoint& to) {
  beast::error_code ec;
  client.connect(to, ec);
  while (ec == asio::error::interrupted || ec == asio::error::already_started || ec == asio::error::in_progress) {
    pollfd p{client.native_handle(), POLLOUT, 0};
    (void)::poll(&p, 1, 1000);
    client.connect(to, ec);
  }
  if (ec == asio::error::already_connected) ec = {};
  FUZZ_CHECK(!ec, "the loopback connection opens");
}

tcp::socket acceptThroughSignals(tcp::acceptor& acceptor) {
  beast::error_code ec;
  for (;;) {
    tcp::socket s = acceptor.accept(ec);
    if (ec != asio::error::interrupted) {
      FUZZ_CHECK(!ec, "the loopback connection is accepted");
      return s;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Loopback net;
  tcp::socket client(*net.ioc);
  connectThroughSignals(client, net.acceptor.local_endpoint());
  tcp::socket server = acceptThroughSignals(net.acceptor);
  // Reset instead of TIME_WAIT: a long run must not use up the local ports.
  client.set_option(asio::socket_base::linger(true, 0));
  server.set_option(asio::socket_base::linger(true, 0));

  auto ws = std::make_shared<WebSocketSession>(net.ioc, std::move(server), net.registry);
  auto messages = std::make_shared<int>(0);
  bool accepted = false;
  ws->accept(upgradeRequest(), Headers{}, [&](bool ok, std::string) {
    accepted = ok;
    if (!ok) return;
    ws->setReadLimit(kReadLimit);
    readAll(ws, messages);
  });

  beast::error_code ec;
  asio::write(client, asio::buffer(data, size), ec);
  client.shutdown(tcp::socket::shutdown_send, ec);
  net.ioc->restart();
  net.ioc->run();
  FUZZ_CHECK(accepted, "the upgrade is accepted");
  client.close(ec);
  return 0;
}
