/*
 * These tests run a Router and Server end to end over loopback, using RunningServer and the HTTP
 * and WebSocket clients from the test helpers. The HTTP tests cover exact-path routing and the
 * fallback, keep-alive and Connection: close, HEAD, handler exceptions, the body limit and bind
 * errors. They also cover how work is split between threads: slow handlers occupy the handler
 * pool, while quick handlers answer on the I/O thread. The WebSocket tests use EchoRoute, which
 * echoes each message and records the error that ended reading, plus inline routes for write and
 * read deadlines and pings. Blocking handlers wait with a 10 s bound, so a failing test ends
 * instead of hanging.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "net/beast_client.hpp"
#include "net/test_server.hpp"
#include "net/websocket_connection.hpp"

namespace brivex {
namespace {

using testing::httpRequest;
using testing::RunningServer;

// The echo exposes what the server parsed. For example, "/api/orders?id=a%20b" yields "GET
// /api/orders id=a b body=", which shows the query is percent-decoded and kept out of the path.
// The fallback answers 404 with the path.
net::Router echoRouter() {
  net::Router router;
  router.handle("/api/orders", [](const net::Request& req, net::Response& res) {
    res.setText(200, req.method + " " + req.path + " id=" + req.query("id") + " body=" + req.body);
  });
  router.setFallback([](const net::Request& req, net::Response& res) { res.setText(404, "fallback " + req.path); });
  return router;
}

// A trailing slash, a subpath and different letter case all miss the route and reach the fallback,
// while a query string does not affect the match.
TEST(Router, MatchesExactPathsOnly) {
  RunningServer server(echoRouter());
  struct Case {
    std::string target;
    int status;
    std::string body;
  } cases[] = {
      {"/api/orders", 200, "GET /api/orders id= body="},
      {"/api/orders?id=a%20b&x=1", 200, "GET /api/orders id=a b body="},
      {"/api/orders/", 404, "fallback /api/orders/"},
      {"/api/orders/open", 404, "fallback /api/orders/open"},
      {"/API/orders", 404, "fallback /API/orders"},
  };
  for (const auto& c : cases) {
    auto reply = httpRequest(server.port(), "GET", c.target);
    EXPECT_EQ(reply.status, c.status) << c.target;
    EXPECT_EQ(reply.body, c.body) << c.target;
  }
}

// With no setFallback call, an unmatched path gets a built-in 404 with the body "404 page not
// found\n".
TEST(Router, WithoutFallbackAnswers404) {
  net::Router router;
  RunningServer server(std::move(router));
  auto reply = httpRequest(server.port(), "GET", "/nothing");
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.body, "404 page not found\n");
}

TEST(Server, KeepsConnectionsAliveAcrossRequests) {
  RunningServer server(echoRouter());
  testing::HttpConnection conn(server.port());
  // Both requests go over the same HttpConnection, so the second one succeeds only if the server
  // kept the connection open.
  auto first = conn.request("POST", "/api/orders", "one");
  auto second = conn.request("POST", "/api/orders", "two");
  EXPECT_EQ(first.body, "POST /api/orders id= body=one");
  EXPECT_EQ(second.body, "POST /api/orders id= body=two");
  // The && lets a reply with no Connection header pass, as well as one with a value other than
  // close.
  EXPECT_FALSE(second.has("Connection") && second.header("Connection") == "close");
}

TEST(Server, ClosesAfterConnectionClose) {
  RunningServer server(echoRouter());
  testing::HttpConnection conn(server.port());
  auto reply = conn.request("GET", "/api/orders", "", {{"Connection", "close"}});
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(conn.closedByServer());
}

TEST(Server, HeadReportsLengthWithoutBody) {
  RunningServer server(echoRouter());
  auto reply = httpRequest(server.port(), "HEAD", "/api/orders");
  EXPECT_EQ(reply.status, 200);
  // The handler writes the echo with the method HEAD. The reply keeps that text's length in
  // Content-Length while sending no body bytes.
  EXPECT_EQ(reply.header("Content-Length"), std::to_string(std::string("HEAD /api/orders id= body=").size()));
  EXPECT_EQ(reply.body, "");
}

TEST(Server, HandlerExceptionBecomes500AndServerStaysUp) {
  net::Router router;
  router.handle("/boom", [](const net::Request&, net::Response&) { throw std::runtime_error("boom"); });
  router.handle("/ok", [](const net::Request&, net::Response& res) { res.setText(200, "ok"); });
  RunningServer server(std::move(router));
  // The second request succeeds after the throw, which shows that the exception became a 500
  // without stopping the server.
  EXPECT_EQ(httpRequest(server.port(), "GET", "/boom").status, 500);
  EXPECT_EQ(httpRequest(server.port(), "GET", "/ok").body, "ok");
}

TEST(Server, RefusesOversizedBodyWith413) {
  net::ServerOptions options;
  options.address = "127.0.0.1";
  // Limit of 1024 bytes: the 4096-byte body below is refused with 413.
  options.bodyLimit = 1024;
  net::Server server(options, echoRouter());
  ASSERT_TRUE(server.listen().has_value());
  server.start();
  testing::HttpConnection conn(server.port());
  auto reply = conn.request("POST", "/api/orders", std::string(4096, 'x'));
  EXPECT_EQ(reply.status, 413);
}

TEST(Server, SecondListenerOnSamePortFailsWithBindError) {
  RunningServer first(echoRouter());
  net::ServerOptions options;
  options.address = "127.0.0.1";
  options.port = first.port();
  net::Server second(options, echoRouter());
  // Listen returns an error value instead of throwing. Its message follows the form "listen tcp
  // <addr>:<port>: bind: address already in use".
  auto st = second.listen();
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(),
            "listen tcp 127.0.0.1:" + std::to_string(first.port()) + ": bind: address already in use");
  // The first server is untouched.
  EXPECT_EQ(httpRequest(first.port(), "GET", "/api/orders").status, 200);
}

// A "/slow" route whose handler holds its thread until released.
struct HeldRoute {
  // Unlike Held in the stop tests, there is no entry signal, so callers sleep 100 ms to let the
  // slow request reach the handler.
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;

  void add(net::Router& router) {
    router.handle("/slow", [this](const net::Request&, net::Response& res) {
      std::unique_lock lock(mu);
      cv.wait_for(lock, std::chrono::seconds(10), [this] { return released; });
      res.setText(200, "slow");
    });
  }
  void release() {
    {
      std::lock_guard lock(mu);
      released = true;
    }
    cv.notify_all();
  }
};

TEST(Server, SlowHandlerDoesNotBlockOtherConnections) {
  HeldRoute held;
  net::Router router;
  held.add(router);
  router.handle("/fast", [](const net::Request&, net::Response& res) { res.setText(200, "fast"); });
  RunningServer server(std::move(router));
  // The slow request runs on its own thread, because httpRequest blocks until the held handler
  // answers.
  std::thread slow([&] { EXPECT_EQ(httpRequest(server.port(), "GET", "/slow").body, "slow"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // This must answer while /slow is still held. The release comes only afterwards.
  EXPECT_EQ(httpRequest(server.port(), "GET", "/fast").body, "fast");
  held.release();
  slow.join();
}

// A quick handler answers from the I/O thread, so it is served even while
// every handler thread is busy; one that declines leaves the request to the
// route's handler, which then sees it whole.
TEST(Server, QuickHandlersAnswerWithoutTheHandlerPool) {
  HeldRoute held;
  net::Router router;
  held.add(router);
  // The second callback is the quick handler. Returning true means it answered. Returning false
  // passes the request on to the first callback.
  router.handle(
      "/list", [](const net::Request& req, net::Response& res) { res.setText(200, "full " + req.query("q") + req.body); },
      [](const net::Request& req, net::Response& res) {
        if (req.query("q") != "hit") return false;
        res.setText(200, "quick");
        return true;
      });
  // With one handler thread, the held /slow request occupies the whole pool, so the hit below can
  // only be answered by the quick handler.
  RunningServer server(std::move(router), /*threads=*/1);
  std::thread slow([&] { EXPECT_EQ(httpRequest(server.port(), "GET", "/slow").body, "slow"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The only handler thread is held by /slow.
  auto hit = httpRequest(server.port(), "GET", "/list?q=hit");
  EXPECT_EQ(hit.status, 200);
  EXPECT_EQ(hit.body, "quick");
  held.release();
  slow.join();
  // Once released, the pool is free again. q=miss declines the quick path, and the full handler
  // sees both the query and the POST body, giving "full missbody".
  EXPECT_EQ(httpRequest(server.port(), "POST", "/list?q=miss", "body").body, "full missbody");
}

// A WebSocket route that echoes every message and reports how reading ended.
struct EchoRoute {
  std::mutex mu;
  std::condition_variable cv;
  // Set once, when the read loop ends. waitEnded reads it under mu.
  std::optional<net::WsError> ended;
  // Applied to each connection through setReadLimit. The read-limit test sends messages just at
  // and just over this size.
  std::size_t limit = 4096;

  // Keeps exactly one read pending. Each message is echoed and another read is issued. The first
  // error is recorded under the lock, waiters are woken and the connection is closed. The captured
  // shared_ptr keeps the connection alive while a read is outstanding. Echo writes ignore their
  // result.
  void loop(std::shared_ptr<net::WebSocketConnection> conn) {
    conn->asyncRead([this, conn](const net::WsError& err, std::string msg) {
      if (err) {
        std::lock_guard lock(mu);
        ended = err;
        cv.notify_all();
        conn->close();
        return;
      }
      conn->asyncWriteText(std::make_shared<const std::string>("echo:" + msg), [](const net::WsError&) {});
      loop(conn);
    });
  }

  net::Router router() {
    net::Router r;
    r.handle("/ws", [this](const net::Request& req, net::Response& res) {
      // A request without an upgrade is answered 400 by the handler itself, and onWebSocket stays
      // unset.
      if (!req.webSocketUpgrade) return res.setText(400, "not websocket\n");
      // The server hands this callback the connection. The read limit is set before the first read
      // is issued.
      res.onWebSocket = [this](std::shared_ptr<net::WebSocketConnection> conn) {
        conn->setReadLimit(limit);
        loop(conn);
      };
    });
    return r;
  }

  net::WsError waitEnded() {
    std::unique_lock lock(mu);
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return ended.has_value(); });
    // Returns a default WsError if nothing was recorded within 10 s.
    return ended.value_or(net::WsError{});
  }
};

TEST(WebSocket, UpgradesAndEchoesText) {
  EchoRoute route;
  RunningServer server(route.router());
  testing::WsClient client;
  // connect and write return a value that is false on success, hence ASSERT_FALSE.
  ASSERT_FALSE(client.connect(server.port(), "/ws"));
  ASSERT_FALSE(client.write("merhaba"));
  EXPECT_EQ(client.read().value_or(""), "echo:merhaba");
}

// Handlers that block (a database write waiting for its sync) must not hold
// back WebSocket traffic: with the only handler thread stuck, an event still
// goes out and comes back on the one I/O thread.
TEST(WebSocket, BusyHandlersDoNotHoldBackEvents) {
  EchoRoute route;
  net::Router router = route.router();
  std::mutex mu;
  std::condition_variable cv;
  bool entered = false, release = false;
  router.handle("/slow", [&](const net::Request&, net::Response& res) {
    std::unique_lock lock(mu);
    entered = true;
    cv.notify_all();
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
    res.setText(200, "slow");
  });
  // One handler thread and one I/O thread: the WebSocket echo must then travel through the I/O
  // thread alone.
  RunningServer server(std::move(router), /*threads=*/1, /*ioThreads=*/1);
  testing::WsClient client;
  ASSERT_FALSE(client.connect(server.port(), "/ws"));

  std::thread slow([&] { EXPECT_EQ(httpRequest(server.port(), "GET", "/slow").body, "slow"); });
  {
    std::unique_lock lock(mu);
    // Waiting for entered makes sure the only handler thread is taken before the message is sent.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return entered; }));
  }
  ASSERT_FALSE(client.write("olay"));
  // Read while the handler is still stuck: before it is released.
  auto echoed = client.read();
  {
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  slow.join();
  EXPECT_EQ(echoed.value_or(""), "echo:olay");
}

TEST(WebSocket, ReportsHowThePeerLeft) {
  struct Case {
    std::string name;
    std::function<void(testing::WsClient&)> leave;
    bool closedByPeer;
    uint16_t code;
  } cases[] = {
      {"close 1000", [](testing::WsClient& c) { c.close(testing::websocket::close_code::normal); }, true, 1000},
      {"close 1001", [](testing::WsClient& c) { c.close(testing::websocket::close_code::going_away); }, true,
       1001},
      {"dropped TCP", [](testing::WsClient& c) { c.drop(); }, true, 1006},
  };
  // Each case gets its own route and server, so the error recorded belongs to that case alone. A
  // dropped TCP connection is still reported as closedByPeer, with code 1006.
  for (auto& c : cases) {
    EchoRoute route;
    RunningServer server(route.router());
    testing::WsClient client;
    ASSERT_FALSE(client.connect(server.port(), "/ws")) << c.name;
    c.leave(client);
    auto err = route.waitEnded();
    EXPECT_TRUE(err.failed) << c.name;
    EXPECT_EQ(err.closedByPeer, c.closedByPeer) << c.name;
    EXPECT_EQ(err.closeCode, c.code) << c.name;
  }
}

// A handheld that stops reading: the write that cannot finish fails at its
// deadline and the connection drops; a deadline brought forward (here from
// ten minutes to a moment) is the one that counts, and writes that finish
// in time are not disturbed by the timer left armed between them.
TEST(WebSocket, WriteDeadlineEndsAWriteThePeerNeverTakes) {
  using Clock = net::WebSocketConnection::Clock;
  std::mutex mu;
  std::condition_variable cv;
  std::optional<net::WsError> failed;
  Clock::time_point start, failedAt;
  // Counts small writes that completed without error. Only the completion callbacks touch it.
  int written = 0;
  // Outlive the server: the completions below call them.
  std::shared_ptr<net::WebSocketConnection> conn;
  std::function<void()> next;
  // 8 MiB, together with the client's small receive buffer, so this write cannot finish once the
  // client stops reading.
  const auto big = std::make_shared<const std::string>(8 * 1024 * 1024, 'x');
  const auto small = std::make_shared<const std::string>("ok");
  // Three quick writes under a long deadline, then one that sticks.
  next = [&] {
    if (written < 3) {
      conn->setWriteDeadline(Clock::now() + std::chrono::minutes(10));
      conn->asyncWriteText(small, [&](const net::WsError& err) {
        // A failed small write ends the chain, so written stays below 3 and the check below fails.
        if (err) return;
        ++written;
        next();
      });
      return;
    }
    conn->setWriteDeadline(Clock::now() + std::chrono::minutes(10));
    start = Clock::now();
    conn->setWriteDeadline(start + std::chrono::milliseconds(300));
    conn->asyncWriteText(big, [&](const net::WsError& err) {
      std::lock_guard lock(mu);
      failed = err;
      failedAt = Clock::now();
      cv.notify_all();
    });
  };
  net::Router router;
  router.handle("/ws", [&](const net::Request&, net::Response& res) {
    res.onWebSocket = [&](std::shared_ptr<net::WebSocketConnection> c) {
      conn = std::move(c);
      next();
    };
  });
  RunningServer server(std::move(router));
  testing::WsClient client;
  client.smallReceiveBuffer = true;
  ASSERT_FALSE(client.connect(server.port(), "/ws"));
  // The client reads the three "ok" messages and then stops reading, which stalls the big write.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(client.read().value_or(""), "ok");
  std::unique_lock lock(mu);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return failed.has_value(); }));
  EXPECT_EQ(written, 3);
  EXPECT_TRUE(failed->failed);
  EXPECT_EQ(failed->message, "i/o timeout");
  // The failure must come well before the ten-minute deadline, within 5 s of start.
  EXPECT_LT(failedAt - start, std::chrono::seconds(5));
}

TEST(WebSocket, MessageOverReadLimitFailsTheRead) {
  EchoRoute route;
  RunningServer server(route.router());
  testing::WsClient client;
  ASSERT_FALSE(client.connect(server.port(), "/ws"));
  ASSERT_FALSE(client.write(std::string(4096, 'a')));
  // A message of 4096 bytes, exactly the limit, is still accepted and echoed.
  EXPECT_EQ(client.read().value_or(""), "echo:" + std::string(4096, 'a'));
  // The write result is not checked, because the server closes the connection on this oversized
  // message.
  client.write(std::string(5000, 'b'));
  EXPECT_FALSE(client.read().has_value());
  EXPECT_TRUE(client.sawCloseFrame());
  // The server closes with code 1009, and its own read reports that the limit, not the peer, ended
  // it.
  EXPECT_EQ(client.closeReason().code, 1009);
  auto err = route.waitEnded();
  EXPECT_FALSE(err.closedByPeer);
  EXPECT_EQ(err.message, "websocket: read limit exceeded");
}

TEST(WebSocket, PlainRequestToUpgradeRouteIsAnsweredByHandler) {
  EchoRoute route;
  RunningServer server(route.router());
  auto reply = httpRequest(server.port(), "GET", "/ws");
  EXPECT_EQ(reply.status, 400);
}

TEST(WebSocket, ReadDeadlineEndsAnIdleConnection) {
  std::promise<net::WsError> ended;
  net::Router router;
  router.handle("/ws", [&](const net::Request&, net::Response& res) {
    res.onWebSocket = [&](std::shared_ptr<net::WebSocketConnection> conn) {
      // The client sends nothing, so the pending read fails when the 200 ms deadline passes.
      conn->setReadDeadline(net::WebSocketConnection::Clock::now() + std::chrono::milliseconds(200));
      conn->asyncRead([&, conn](const net::WsError& err, std::string) {
        ended.set_value(err);
        conn->close();
      });
    };
  });
  RunningServer server(std::move(router));
  testing::WsClient client;
  ASSERT_FALSE(client.connect(server.port(), "/ws"));
  auto future = ended.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  auto err = future.get();
  EXPECT_EQ(err.message, "i/o timeout");
  EXPECT_FALSE(err.closedByPeer);
}

TEST(WebSocket, TickerSendsPingsTheClientSees) {
  net::Router router;
  router.handle("/ws", [&](const net::Request&, net::Response& res) {
    res.onWebSocket = [](std::shared_ptr<net::WebSocketConnection> conn) {
      net::WebSocketConnection* raw = conn.get();
      // One write at a time on a connection, as the hub's clients do.
      auto busy = std::make_shared<std::atomic<bool>>(false);
      // Every 50 ms a ping is sent, but the busy flag skips a tick while the previous ping's write
      // is still pending.
      conn->startTicker(std::chrono::milliseconds(50), [raw, busy] {
        if (busy->exchange(true)) return;
        raw->asyncPing([busy](const net::WsError&) { *busy = false; });
      });
      // A pending read closes the connection when reading ends for any reason.
      conn->asyncRead([conn](const net::WsError&, std::string) { conn->close(); });
    };
  });
  RunningServer server(std::move(router));
  testing::WsClient client;
  ASSERT_FALSE(client.connect(server.port(), "/ws"));
  // During this read of up to 1000 ms the client counts and answers pings. At a 50 ms interval, at
  // least two must arrive.
  client.read(std::chrono::milliseconds(1000));  // pings are answered inside reads
  EXPECT_GE(client.pings, 2);
}

}  // namespace
}  // namespace brivex
