// Who gives way when connections run short: strangers (no request has
// carried a credential yet) live briefly and in a pool of their own that
// makes room for newcomers; identified users count on their own and only
// their own oldest connection goes; the desk is never the one to go.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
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
using testing::get;
using testing::readUntilClosed;
using testing::RawClient;
using testing::statusOf;

// "Bearer <name>" (or "/ws?token=<name>") speaks for user <name>; "desk" is
// the reserved one. Stands in for a real token check.
net::Identity identifyByName(const net::Request& req) {
  std::string header = req.headers.get("Authorization");
  std::string name = header.starts_with("Bearer ") ? header.substr(7) : req.query("token");
  return {.user = name, .reserved = name == "desk"};
}

std::string getAs(const std::string& user, std::string_view target = "/ping") {
  return fmt::format("GET {} HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer {}\r\n\r\n", target, user);
}

std::string upgradeAs(const std::string& user) {
  return fmt::format(
      "GET /ws?token={} HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
      user);
}

// Requests to /hold wait until the test lets them go.
struct Gate {
  std::atomic<int> waiting{0};
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
};

class BudgetServer {
 public:
  explicit BudgetServer(net::ServerOptions options, std::shared_ptr<Gate> gate = std::make_shared<Gate>())
      : gate_(std::move(gate)) {
    options.address = "0.0.0.0";  // reachable from every 127.x source address
    options.port = 0;
    options.threads = 4;
    if (!options.identify) options.identify = identifyByName;
    net::Router router;
    router.handle("/ping", [](const net::Request&, net::Response& res) { res.setText(200, "pong"); });
    router.handle("/echo", [](const net::Request& req, net::Response& res) { res.setText(200, req.body); });
    router.handle("/hold", [g = gate_](const net::Request&, net::Response& res) {
      ++g->waiting;
      g->opened.wait();
      res.setText(200, "held");
    });
    router.handle("/ws", [](const net::Request&, net::Response& res) {
      res.onWebSocket = [](std::shared_ptr<net::WebSocketConnection> conn) { readUntilClosed(conn); };
    });
    server_ = std::make_unique<net::Server>(options, std::move(router));
    auto st = server_->listen();
    EXPECT_TRUE(st.has_value()) << (st ? "" : st.error().message());
    server_->start();
  }
  ~BudgetServer() {
    release();
    server_->stop();
  }
  uint16_t port() const { return server_->port(); }
  void release() {
    if (!released_.exchange(true)) gate_->open.set_value();
  }
  Gate& gate() { return *gate_; }

 private:
  std::shared_ptr<Gate> gate_;
  std::atomic<bool> released_{false};
  std::unique_ptr<net::Server> server_;
};

// A connection the server has answered once (as `user`, or as a stranger).
std::unique_ptr<RawClient> answered(const std::string& from, uint16_t port, const std::string& user = "") {
  auto c = std::make_unique<RawClient>(from, port);
  c->send(user.empty() ? get() : getAs(user));
  EXPECT_EQ(statusOf(c->readResponse()), 200) << "from " << from << " as '" << user << "'";
  return c;
}

// Strangers that connect and say nothing, accepted in this order.
std::vector<std::unique_ptr<RawClient>> silentStrangers(const std::vector<std::string>& from, uint16_t port) {
  std::vector<std::unique_ptr<RawClient>> out;
  for (const auto& address : from) {
    out.push_back(std::make_unique<RawClient>(address, port));
    // Accepted one after another, so "oldest" is well defined.
    std::this_thread::sleep_for(20ms);
  }
  return out;
}

bool stillOpen(RawClient& c, std::chrono::milliseconds wait = 300ms) { return !c.closedWithin(wait); }

TEST(ConnectionBudget, StrangersGetAShortLifeAndUsersTheLongOne) {
  struct Case {
    std::string name;
    std::function<void(net::ServerOptions&)> configure;
    std::function<void(RawClient&)> act;
    bool closed;  // within `wait` after act
    std::chrono::milliseconds wait;
  } cases[] = {
      {"silent stranger", [](net::ServerOptions& o) { o.firstRequestTimeout = 500ms; }, [](RawClient&) {}, true,
       2500ms},
      // Each byte comes well within the header time, the first one late:
      // the first request's own deadline ends it.
      {"stranger dribbling its first headers",
       [](net::ServerOptions& o) {
         o.firstRequestTimeout = 800ms;
         o.headerTimeout = 10s;
       },
       [](RawClient& c) {
         std::this_thread::sleep_for(300ms);
         c.send("GET /ping HTTP/1.1\r\n");
         for (int i = 0; i < 10; ++i) {
           std::this_thread::sleep_for(100ms);
           if (!c.send("X")) break;
         }
       },
       true, 2500ms},
      {"stranger idle after its answer", [](net::ServerOptions& o) { o.anonymousIdleTimeout = 400ms; },
       [](RawClient& c) {
         c.send(get());
         EXPECT_EQ(statusOf(c.readResponse()), 200);
       },
       true, 2500ms},
      {"user idle after an answer", [](net::ServerOptions& o) { o.anonymousIdleTimeout = 400ms; },
       [](RawClient& c) {
         c.send(getAs("ana"));
         EXPECT_EQ(statusOf(c.readResponse()), 200);
       },
       false, 1500ms},
  };
  for (const auto& c : cases) {
    net::ServerOptions options;
    c.configure(options);
    BudgetServer server(options);
    RawClient client("127.0.0.1", server.port());
    c.act(client);
    EXPECT_EQ(client.closedWithin(c.wait), c.closed) << c.name;
    if (!c.closed) {
      // Not only open: still answering.
      client.send(getAs("ana"));
      EXPECT_EQ(statusOf(client.readResponse()), 200) << c.name;
    }
  }
}

TEST(ConnectionBudget, FullStrangerPoolClosesItsOldestToLetANewcomerIn) {
  net::ServerOptions options;
  options.maxAnonymous = 6;
  options.maxAnonymousPerAddress = 0;
  BudgetServer server(options);
  auto user = answered("127.0.5.1", server.port(), "ana");
  auto strangers = silentStrangers(
      {"127.0.6.1", "127.0.6.2", "127.0.6.3", "127.0.6.4", "127.0.6.5", "127.0.6.6"}, server.port());

  // A handheld's new connection is a stranger until its request arrives.
  RawClient newcomer("127.0.7.1", server.port());
  newcomer.send(getAs("bob"));
  EXPECT_EQ(statusOf(newcomer.readResponse()), 200);
  EXPECT_TRUE(strangers.front()->closedWithin(2000ms)) << "the oldest stranger made room";
  for (size_t i = 1; i < strangers.size(); ++i) EXPECT_TRUE(stillOpen(*strangers[i])) << "stranger " << i;

  // The newcomer left the pool (it is bob's now): one stranger fits again,
  // the next pushes out a stranger, never an identified user.
  auto refill = silentStrangers({"127.0.7.2"}, server.port());
  EXPECT_TRUE(stillOpen(*strangers[1]));
  RawClient another("127.0.7.3", server.port());
  another.send(get());
  EXPECT_EQ(statusOf(another.readResponse()), 200);
  EXPECT_TRUE(strangers[1]->closedWithin(2000ms));
  newcomer.send(getAs("bob"));
  EXPECT_EQ(statusOf(newcomer.readResponse()), 200);
  user->send(getAs("ana"));
  EXPECT_EQ(statusOf(user->readResponse()), 200);
}

TEST(ConnectionBudget, StrangersOfOneAddressMakeRoomAmongThemselves) {
  net::ServerOptions options;
  options.maxAnonymousPerAddress = 3;
  BudgetServer server(options);
  auto strangers = silentStrangers({"127.0.8.1", "127.0.8.2", "127.0.8.1", "127.0.8.1"}, server.port());

  auto fourth = answered("127.0.8.1", server.port());
  EXPECT_TRUE(strangers[0]->closedWithin(2000ms)) << "oldest of 127.0.8.1";
  EXPECT_TRUE(stillOpen(*strangers[1])) << "127.0.8.2 is not 127.0.8.1's to push out";
  EXPECT_TRUE(stillOpen(*strangers[2]));
  EXPECT_TRUE(stillOpen(*strangers[3]));
}

TEST(ConnectionBudget, RefusesWithTheServersTextOnlyWhenEveryStrangerIsBeingAnswered) {
  net::ServerOptions options;
  options.maxAnonymous = 2;
  BudgetServer server(options);
  RawClient a("127.0.9.1", server.port());
  RawClient b("127.0.9.2", server.port());
  a.send(get("/hold"));
  b.send(get("/hold"));
  for (int i = 0; i < 200 && server.gate().waiting.load() < 2; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(server.gate().waiting.load(), 2);

  RawClient over("127.0.9.3", server.port());
  over.send(get());
  std::string refusal = over.readResponse();
  EXPECT_EQ(statusOf(refusal), 503) << refusal;
  EXPECT_NE(refusal.find(std::string(net::kTooManyConnections)), std::string::npos) << refusal;

  // Answered requests leave room again, and no one was cut off meanwhile.
  server.release();
  EXPECT_EQ(statusOf(a.readResponse()), 200);
  EXPECT_EQ(statusOf(b.readResponse()), 200);
  auto later = answered("127.0.9.3", server.port());
}

TEST(ConnectionBudget, PastItsCapAUsersOwnOldestConnectionGoes) {
  struct Case {
    std::string name;
    std::function<void(net::ServerOptions&)> configure;
    std::function<std::string(const std::string& user)> request;
    int expectedStatus;
    std::vector<std::string> from;  // ana's three connections; bob's comes from the first
  } cases[] = {
      {"http", [](net::ServerOptions& o) { o.maxHttpPerUser = 2; },
       [](const std::string& user) { return getAs(user); }, 200, {"127.0.10.1", "127.0.10.2", "127.0.10.3"}},
      // One device's sockets of one login: several handhelds may share it.
      {"websockets of one device", [](net::ServerOptions& o) { o.maxWebSocketsPerUser = 2; }, upgradeAs, 101,
       {"127.0.10.1", "127.0.10.1", "127.0.10.1"}},
      {"websockets in all",
       [](net::ServerOptions& o) {
         o.maxWebSocketsPerUser = 0;
         o.maxWebSocketsPerUserTotal = 2;
       },
       upgradeAs, 101, {"127.0.10.1", "127.0.10.2", "127.0.10.3"}},
  };
  for (const auto& c : cases) {
    net::ServerOptions options;
    c.configure(options);
    BudgetServer server(options);
    auto open = [&](const std::string& from, const std::string& user) {
      auto client = std::make_unique<RawClient>(from, server.port());
      client->send(c.request(user));
      EXPECT_EQ(statusOf(client->readResponse()), c.expectedStatus) << c.name << " " << user << " from " << from;
      std::this_thread::sleep_for(20ms);
      return client;
    };
    auto bob = open(c.from[0], "bob");
    auto first = open(c.from[0], "ana");
    auto second = open(c.from[1], "ana");
    EXPECT_TRUE(stillOpen(*first)) << c.name << ": within the cap";
    auto third = open(c.from[2], "ana");
    EXPECT_TRUE(first->closedWithin(2000ms)) << c.name << ": ana's oldest";
    EXPECT_TRUE(stillOpen(*second)) << c.name;
    EXPECT_TRUE(stillOpen(*third)) << c.name;
    EXPECT_TRUE(stillOpen(*bob)) << c.name << ": another user's connection is not ana's to close";
  }
}

// The desk's loopback server: every client is 127.0.0.1, and whatever local
// program holds sockets must not keep the cashier's page from its answers.
TEST(ConnectionBudget, IdleLocalConnectionsNeverKeepTheDeskOut) {
  net::ServerOptions options;
  options.maxConnectionsPerAddress = 0;
  options.maxAnonymousPerAddress = 0;
  options.maxAnonymous = 16;
  BudgetServer server(options);
  auto desk = answered("127.0.0.1", server.port(), "desk");
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 70; ++i) idle.push_back(std::make_unique<RawClient>("127.0.0.1", server.port()));
  std::this_thread::sleep_for(200ms);

  for (int call = 0; call < 5; ++call) {
    auto fresh = answered("127.0.0.1", server.port(), "desk");
    desk->send(getAs("desk"));
    EXPECT_EQ(statusOf(desk->readResponse()), 200) << "call " << call;
  }
  // Five desk connections and the first one are all still there.
  EXPECT_TRUE(stillOpen(*desk));
}

TEST(ConnectionBudget, WebSocketOfAUserLeavesTheStrangersPool) {
  net::ServerOptions options;
  options.maxAnonymous = 2;
  options.maxAnonymousPerAddress = 0;
  BudgetServer server(options);
  RawClient ws("127.0.11.1", server.port());
  ws.send(upgradeAs("kitchen"));
  ASSERT_EQ(statusOf(ws.readResponse()), 101);
  // Strangers come and go; the user's socket is not one of them.
  for (int i = 0; i < 6; ++i) auto s = answered(fmt::format("127.0.11.{}", 10 + i), server.port());
  auto s1 = silentStrangers({"127.0.12.1", "127.0.12.2", "127.0.12.3"}, server.port());
  EXPECT_TRUE(stillOpen(ws));
}

}  // namespace
}  // namespace brivex
