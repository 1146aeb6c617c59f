/*
 * These tests check how net::Server stops, using a "/held" route whose handler parks its thread on
 * a condition variable. It first fulfils a promise, so a test knows a request is in flight before
 * it calls stop. The first test checks that stopping drops idle keep-alive connections at once,
 * refuses new connections, and returns only after the held request is answered. The second checks
 * that, with a short grace, the held connection is cut without a reply and stop returns within a
 * bound. Each Held serves one "/held" request, because a second set_value on the same promise
 * throws.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "net/beast_client.hpp"
#include "net/server.hpp"

namespace brivex {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// "/held" keeps its handler thread until released (or 10 s pass).
struct Held {
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;
  std::promise<void> entered;

  net::Router router() {
    net::Router r;
    r.handle("/held", [this](const net::Request&, net::Response& res) {
      entered.set_value();
      std::unique_lock lock(mu);
      // The predicate form returns as soon as released is true, or after 10 s. The handler answers
      // "held" in either case, so a stuck test still ends.
      cv.wait_for(lock, 10s, [this] { return released; });
      res.setText(200, "held");
    });
    r.handle("/fast", [](const net::Request&, net::Response& res) { res.setText(200, "fast"); });
    return r;
  }
  void release() {
    {
      // Setting the flag under the mutex before notifying means a waiter that checks the predicate
      // cannot miss the release.
      std::lock_guard lock(mu);
      released = true;
    }
    cv.notify_all();
  }
};

std::unique_ptr<net::Server> startServer(net::Router router, std::chrono::milliseconds grace) {
  net::ServerOptions options;
  options.address = "127.0.0.1";
  options.stopGrace = grace;
  auto server = std::make_unique<net::Server>(options, std::move(router));
  // Listen must succeed before start, and the port is read afterwards from server->port().
  EXPECT_TRUE(server->listen().has_value());
  server->start();
  return server;
}

// Each probe uses its own io_context and the error_code form of connect, so a refused connection
// returns false instead of throwing.
bool accepts(uint16_t port) {
  asio::io_context ioc;
  tcp::socket socket(ioc);
  boost::system::error_code ec;
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  return !ec;
}

TEST(ServerStop, AnswersTheRequestInFlightAndClosesIdleConnectionsAtOnce) {
  Held held;
  auto server = startServer(held.router(), 5s);
  const uint16_t port = server->port();
  testing::HttpConnection idle(port);
  ASSERT_EQ(idle.request("GET", "/fast").body, "fast");

  auto inFlight = std::async(std::launch::async, [port] { return testing::httpRequest(port, "GET", "/held"); });
  // Waiting for entry ensures that stop begins while the handler thread is occupied.
  held.entered.get_future().wait();
  auto stopped = std::async(std::launch::async, [&] { server->stop(); });

  EXPECT_TRUE(idle.closedByServer()) << "an idle keep-alive connection is not waited for";
  // The pause gives stop time to close the listener before the probe below.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(accepts(port)) << "no new connection once stopping";
  // wait_for(0ms) polls without blocking. A timeout means stop has not returned yet.
  EXPECT_EQ(stopped.wait_for(0ms), std::future_status::timeout) << "stop waits for the request in flight";

  held.release();
  const auto reply = inFlight.get();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "held");
  // get() also rethrows anything that stop threw.
  stopped.get();
}

TEST(ServerStop, GivesUpOnAHandlerThatOutlastsTheGrace) {
  Held held;
  auto server = startServer(held.router(), 200ms);
  const uint16_t port = server->port();
  auto inFlight = std::async(std::launch::async, [port] {
    try {
      return testing::httpRequest(port, "GET", "/held").status;
    } catch (const std::exception&) {
      // Any exception from httpRequest is reported as status 0.
      return 0;  // cut off: no answer
    }
  });
  held.entered.get_future().wait();
  // The handler itself is joined, so release it after the grace has passed.
  std::thread releaser([&] {
    // The release comes at about 1 s, well past the 200 ms grace. The 3 s bound on took therefore
    // allows for that release but not for the handler's full 10 s wait.
    std::this_thread::sleep_for(1s);
    held.release();
  });
  const auto t0 = std::chrono::steady_clock::now();
  server->stop();
  const auto took = std::chrono::steady_clock::now() - t0;
  releaser.join();
  EXPECT_EQ(inFlight.get(), 0) << "the connection was closed before the late answer";
  EXPECT_LT(took, 3s);
}

}  // namespace
}  // namespace brivex
