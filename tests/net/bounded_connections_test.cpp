// The server's bounds on what one client can hold: idle keep-alive
// connections, requests trickling in, answers never taken, and the caps on
// open connections per address and in total.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "net/server.hpp"
#include "net/websocket_connection.hpp"
#include "raw_client.hpp"

namespace brivex {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using testing::bodyOf;
using testing::get;
using testing::readUntilClosed;
using testing::RawClient;
using testing::statusOf;

net::Router testRouter() {
  net::Router router;
  router.handle("/ping", [](const net::Request&, net::Response& res) { res.setText(200, "pong"); });
  router.handle("/echo", [](const net::Request& req, net::Response& res) { res.setText(200, req.body); });
  router.handle("/big", [](const net::Request&, net::Response& res) { res.setText(200, std::string(64 << 20, 'x')); });
  router.handle("/ws", [](const net::Request&, net::Response& res) {
    res.onWebSocket = [](std::shared_ptr<net::WebSocketConnection> conn) { readUntilClosed(conn); };
  });
  return router;
}

class Bounded {
 public:
  explicit Bounded(net::ServerOptions options) {
    options.address = "0.0.0.0";  // reachable from every 127.x source address
    options.port = 0;
    options.threads = 4;
    server_ = std::make_unique<net::Server>(options, testRouter());
    auto st = server_->listen();
    EXPECT_TRUE(st.has_value()) << (st ? "" : st.error().message());
    server_->start();
  }
  uint16_t port() const { return server_->port(); }

 private:
  std::unique_ptr<net::Server> server_;
};

// An open connection the server has accepted and answered once.
std::unique_ptr<RawClient> servedConnection(const std::string& from, uint16_t port) {
  auto c = std::make_unique<RawClient>(from, port);
  c->send(get());
  EXPECT_EQ(statusOf(c->readResponse()), 200) << "from " << from;
  return c;
}

// A new client from `from` is answered 200, retrying while a closed
// connection's place is still being given back.
bool servedWithin(const std::string& from, uint16_t port, std::chrono::milliseconds wait) {
  auto deadline = Clock::now() + wait;
  while (Clock::now() < deadline) {
    RawClient c(from, port);
    c.send(get());
    if (statusOf(c.readResponse()) == 200) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST(BoundedConnections, IdleKeepAliveConnectionIsClosedButBusyOneIsNot) {
  net::ServerOptions options;
  options.idleTimeout = 400ms;
  Bounded server(options);

  RawClient idle("127.0.0.1", server.port());
  idle.send(get());
  ASSERT_EQ(statusOf(idle.readResponse()), 200);

  // Requests more often than the idle time keep a connection open.
  RawClient busy("127.0.0.1", server.port());
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(busy.send(get())) << "request " << i;
    ASSERT_EQ(statusOf(busy.readResponse()), 200) << "request " << i;
    std::this_thread::sleep_for(150ms);
  }
  EXPECT_TRUE(idle.closedWithin(5000ms));
}

TEST(BoundedConnections, TricklingRequestIsCutOff) {
  struct Case {
    std::string name;
    std::string head;  // sent at once
    std::string rest;  // then one byte every 100 ms
  } cases[] = {
      {"headers", "GET /ping HTTP/1.1\r\n", "Host: x\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n\r\n"},
      {"body", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 40\r\n\r\n", std::string(40, 'b')},
  };
  for (const auto& c : cases) {
    net::ServerOptions options;
    options.headerTimeout = 500ms;
    options.bodyTimeout = 500ms;
    Bounded server(options);
    RawClient slow("127.0.0.1", server.port());
    ASSERT_TRUE(slow.send(c.head)) << c.name;
    bool cut = false;
    for (char byte : c.rest) {
      std::this_thread::sleep_for(100ms);
      if (!slow.send(std::string_view(&byte, 1)) || slow.closedWithin(1ms)) {
        cut = true;
        break;
      }
    }
    if (!cut) cut = slow.closedWithin(2000ms);
    EXPECT_TRUE(cut) << c.name << ": the whole request trickled through";
    // The same request sent at a normal pace is answered.
    RawClient normal("127.0.0.1", server.port());
    normal.send(c.head + c.rest);
    EXPECT_EQ(statusOf(normal.readResponse()), 200) << c.name;
  }
}

TEST(BoundedConnections, AnswerNeverTakenDropsTheConnectionAndFreesItsPlace) {
  net::ServerOptions options;
  options.writeTimeout = 300ms;
  options.maxConnectionsPerAddress = 1;
  Bounded server(options);
  RawClient stuck("127.0.0.2", server.port());
  stuck.send(get("/big"));  // and never read
  // The one place of 127.0.0.2 comes back once the write deadline drops it.
  EXPECT_TRUE(servedWithin("127.0.0.2", server.port(), 10000ms));
}

TEST(BoundedConnections, AddressOverItsCapIsRefusedWhileOthersAreServed) {
  net::ServerOptions options;
  options.maxConnectionsPerAddress = 3;
  Bounded server(options);

  std::vector<std::unique_ptr<RawClient>> hog;
  for (int i = 0; i < 3; ++i) hog.push_back(servedConnection("127.0.0.2", server.port()));

  RawClient over("127.0.0.2", server.port());
  over.send(get());
  std::string refusal = over.readResponse();
  EXPECT_EQ(statusOf(refusal), 503) << refusal;
  EXPECT_NE(refusal.find("Retry-After: 1"), std::string::npos) << refusal;
  EXPECT_EQ(bodyOf(refusal), fmt::format("{{\"error\":\"{}\"}}\n", net::kTooManyFromAddress));
  EXPECT_TRUE(over.closedWithin(3000ms));

  // Another device is served as usual, and the hog's open connections still work.
  auto other = servedConnection("127.0.0.3", server.port());
  hog[0]->send(get());
  EXPECT_EQ(statusOf(hog[0]->readResponse()), 200);

  // Closing one gives the address its place back.
  hog[1]->close();
  EXPECT_TRUE(servedWithin("127.0.0.2", server.port(), 5000ms));
}

TEST(BoundedConnections, ServerOverItsTotalCapRefusesUntilAPlaceFrees) {
  net::ServerOptions options;
  options.maxConnectionsPerAddress = 0;
  options.maxConnections = 4;
  Bounded server(options);

  std::vector<std::unique_ptr<RawClient>> open;
  for (int i = 0; i < 4; ++i) open.push_back(servedConnection(fmt::format("127.0.1.{}", i + 1), server.port()));

  RawClient over("127.0.2.1", server.port());
  over.send(get());
  std::string refusal = over.readResponse();
  EXPECT_EQ(statusOf(refusal), 503) << refusal;
  EXPECT_EQ(bodyOf(refusal), fmt::format("{{\"error\":\"{}\"}}\n", net::kTooManyConnections));

  open.front()->close();
  EXPECT_TRUE(servedWithin("127.0.2.1", server.port(), 5000ms));
}

TEST(BoundedConnections, WebSocketKeepsItsPlaceUntilItCloses) {
  net::ServerOptions options;
  options.maxConnectionsPerAddress = 1;
  Bounded server(options);

  auto ws = std::make_unique<RawClient>("127.0.0.4", server.port());
  ws->send(
      "GET /ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
  ASSERT_EQ(statusOf(ws->readResponse()), 101);

  RawClient second("127.0.0.4", server.port());
  second.send(get());
  EXPECT_EQ(statusOf(second.readResponse()), 503);

  ws->close();
  EXPECT_TRUE(servedWithin("127.0.0.4", server.port(), 5000ms));
}

}  // namespace
}  // namespace brivex
