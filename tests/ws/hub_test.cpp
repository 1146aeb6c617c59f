#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "net/beast_client.hpp"
#include "net/test_server.hpp"
#include "ws/client.hpp"
#include "ws/hub.hpp"

namespace brivex {
namespace {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 5000ms) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return pred();
}

// Captures log lines for one test.
class LogCapture {
 public:
  LogCapture() {
    setLogSinkForTesting([this](std::string_view line) {
      std::lock_guard lock(mu_);
      lines_.emplace_back(line);
    });
  }
  ~LogCapture() { setLogSinkForTesting({}); }
  bool contains(std::string_view needle) const {
    std::lock_guard lock(mu_);
    for (const auto& l : lines_) {
      if (l.find(needle) != std::string::npos) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

// A hub running on its own thread and a server whose /ws?user=… registers a
// hub client, as the waiter API does after checking the token.
class HubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loop_ = std::thread([this] { hub.Run(); });
  }
  void start(ClientTiming timing = {}) {
    net::Router router;
    router.handle("/ws", [this, timing](const net::Request& req, net::Response& res) {
      res.onWebSocket = [this, timing, user = req.query("user"),
                         family = req.query("family")](std::shared_ptr<net::WebSocketConnection> conn) {
        auto client =
            std::make_shared<Client>(&hub, std::move(conn), user, "waiter", Client::kSendBufferSize, timing, family);
        hub.Register(client);
        client->WritePump();
        client->ReadPump();
      };
    });
    server_ = std::make_unique<testing::RunningServer>(std::move(router));
  }
  void TearDown() override {
    server_.reset();  // closes connections while the loop still takes unregisters
    hub.Stop();
    loop_.join();
  }

  std::unique_ptr<testing::WsClient> connect(const std::string& user, bool smallBuffer = false) {
    auto c = std::make_unique<testing::WsClient>();
    c->smallReceiveBuffer = smallBuffer;
    int before = hub.ClientCount();
    EXPECT_FALSE(c->connect(server_->port(), "/ws?user=" + user));
    EXPECT_TRUE(waitFor([&] { return hub.ClientCount() > before; })) << user;
    return c;
  }

  Event numbered(int i, std::size_t padding = 0) {
    nlohmann::ordered_json payload;
    payload["n"] = i;
    if (padding) payload["pad"] = std::string(padding, 'x');
    return Event{std::string(events::kOrderUpdated), payload};
  }

  Hub hub;
  LogCapture logs;
  std::unique_ptr<testing::RunningServer> server_;

 private:
  std::thread loop_;
};

TEST_F(HubTest, WithoutClientsTheCallbackStillGetsTheEvent) {
  start();
  std::promise<std::pair<std::string, nlohmann::ordered_json>> seen;
  hub.SetOnBroadcast([&](const std::string& type, const nlohmann::ordered_json& payload) {
    seen.set_value({type, payload});
  });
  hub.BroadcastEvent(Event{std::string(events::kOrderCancelled), {{"order_id", "o-1"}}});
  auto f = seen.get_future();
  ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
  auto [type, payload] = f.get();
  EXPECT_EQ(type, "order.cancelled");
  EXPECT_EQ(payload, (nlohmann::ordered_json{{"order_id", "o-1"}}));
}

// The window learns of events in the order they happened, and a slow window
// never holds up the caller that broadcasts.
TEST_F(HubTest, TheCallbackGetsEventsInCallOrderWithoutHoldingUpTheCaller) {
  start();
  std::mutex mu;
  std::vector<std::string> seen;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  hub.SetOnBroadcast([&](const std::string&, const nlohmann::ordered_json& payload) {
    if (payload.at("n") == 0) released.wait();  // the window is busy with the first one
    std::lock_guard lock(mu);
    seen.push_back(payload.at("n").dump());
  });
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < 50; ++n) hub.BroadcastEvent(Event{"order.updated", {{"n", n}}});
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);  // nobody waited for the window
  release.set_value();
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard lock(mu);
    return seen.size() == 50;
  }));
  std::lock_guard lock(mu);
  for (int n = 0; n < 50; ++n) EXPECT_EQ(seen[n], std::to_string(n)) << n;
}

// The desk's "bağlı" count follows handhelds joining and leaving, and the
// handhelds themselves are not told.
TEST_F(HubTest, TheDeskHearsTheClientCountOnEachJoinAndLeave) {
  start();
  std::mutex mu;
  std::vector<int64_t> counts;
  hub.SetOnBroadcast([&](const std::string& type, const nlohmann::ordered_json& payload) {
    if (type != events::kClientsChanged) return;
    std::lock_guard lock(mu);
    counts.push_back(payload.at("connected_users").get<int64_t>());
  });
  auto seen = [&] {
    std::lock_guard lock(mu);
    return counts;
  };
  auto a = connect("a");
  auto b = connect("b");
  ASSERT_TRUE(waitFor([&] { return seen().size() == 2; }));
  a.reset();  // the phone goes away
  ASSERT_TRUE(waitFor([&] { return seen().size() == 3; }));
  EXPECT_EQ(seen(), (std::vector<int64_t>{1, 2, 1}));
  EXPECT_EQ(hub.ClientCount(), 1);

  hub.BroadcastEvent(numbered(7));
  auto first = b->read();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(nlohmann::json::parse(*first)["type"], "order.updated") << *first;

  // The last one leaves too; then the callback, which holds this test's
  // locals, is let go before they are.
  b.reset();
  ASSERT_TRUE(waitFor([&] { return seen().size() == 4; }));
  EXPECT_EQ(seen().back(), 0);
  hub.SetOnBroadcast({});
}

TEST_F(HubTest, EveryClientGetsEveryEventOnceInOrder) {
  start();
  auto a = connect("a");
  auto b = connect("b");
  EXPECT_EQ(hub.ClientCount(), 2);
  hub.BroadcastEvent(Event{std::string(events::kOrderCancelled), {{"order_id", "<o&1>"}}});
  // Fewer than a queue's 256, so no scheduling delay can make a reader "slow".
  for (int i = 0; i < 200; ++i) hub.BroadcastEvent(numbered(i));
  for (auto* c : {a.get(), b.get()}) {
    // The wire form: exactly type and payload, HTML-significant characters escaped.
    EXPECT_EQ(c->read().value_or(""),
              R"({"type":"order.cancelled","payload":{"order_id":"\u003co\u00261\u003e"}})");
    for (int i = 0; i < 200; ++i) {
      auto msg = c->read();
      ASSERT_TRUE(msg.has_value()) << "event " << i;
      auto j = nlohmann::json::parse(*msg);
      ASSERT_EQ(j["payload"]["n"], i);
      EXPECT_EQ(j["type"], "order.updated");
    }
  }
  EXPECT_TRUE(logs.contains("WS client bağlandı: a (rol: waiter)"));
}

TEST_F(HubTest, ClientThatStopsReadingIsDroppedWithCloseFrameOthersUnaffected) {
  // The slow client's stalled write must outlast the whole broadcast on a
  // loaded machine; with the product's 10 s it would be cut without a close
  // frame instead.
  ClientTiming timing;
  timing.writeWait = std::chrono::seconds(60);
  start(timing);
  auto slow = connect("slow", /*smallBuffer=*/true);
  auto fast = connect("fast");
  constexpr int kEvents = 1500;
  std::atomic<int> fastGot{0};
  std::thread reader([&] {
    for (int i = 0; i < kEvents; ++i) {
      auto msg = fast->read(10000ms);
      if (!msg) return;
      if (nlohmann::json::parse(*msg)["payload"]["n"] != i) return;
      ++fastGot;
    }
  });
  // Paced so the fast reader stays well inside its own 256-event queue; the
  // slow client's queue fills regardless.
  for (int i = 0; i < kEvents; ++i) {
    ASSERT_TRUE(waitFor([&] { return i - fastGot.load() < 100; }, 10000ms)) << "fast reader stuck at " << fastGot;
    hub.BroadcastEvent(numbered(i, 16 * 1024));
  }
  reader.join();
  EXPECT_EQ(fastGot.load(), kEvents) << fast->lastError.message();  // never held up by the slow one
  EXPECT_TRUE(waitFor([&] { return hub.ClientCount() == 1; })) << hub.ClientCount();

  // The slow client then finds an in-order prefix of the events and a close frame.
  int got = 0;
  while (auto msg = slow->read(5000ms)) {
    ASSERT_EQ(nlohmann::json::parse(*msg)["payload"]["n"], got);
    ++got;
  }
  EXPECT_TRUE(slow->sawCloseFrame()) << slow->lastError.message() << " after " << got << " events";
  EXPECT_GT(got, 0);
  EXPECT_LT(got, kEvents);
  EXPECT_TRUE(waitFor([&] { return logs.contains("WS client ayrıldı: slow"); }));
}

TEST_F(HubTest, OversizedMessageDisconnectsAndUnregisters) {
  start();
  auto c = connect("big");
  ASSERT_FALSE(c->write(std::string(4096, 'k')));  // at the limit: fine
  c->write(std::string(5000, 'k'));
  EXPECT_FALSE(c->read().has_value());
  EXPECT_TRUE(waitFor([&] { return hub.ClientCount() == 0; }));
  EXPECT_TRUE(waitFor([&] { return logs.contains("WS client ayrıldı: big"); }));
  EXPECT_FALSE(logs.contains("WS okuma hatası"));
}

TEST_F(HubTest, OnlyUnexpectedCloseCodesAreLoggedAsReadErrors) {
  start();
  struct Case {
    std::string user;
    std::function<void(testing::WsClient&)> leave;
    bool logged;
  } cases[] = {
      {"normal", [](testing::WsClient& c) { c.close(testing::websocket::close_code::normal); }, true},
      {"away", [](testing::WsClient& c) { c.close(testing::websocket::close_code::going_away); }, false},
      {"dropped", [](testing::WsClient& c) { c.drop(); }, false},
  };
  for (auto& c : cases) {
    auto client = connect(c.user);
    c.leave(*client);
    EXPECT_TRUE(waitFor([&] { return logs.contains("WS client ayrıldı: " + c.user); })) << c.user;
  }
  EXPECT_TRUE(logs.contains("WS okuma hatası: websocket: close 1000 (normal)"));
  EXPECT_FALSE(logs.contains("close 1001"));
  EXPECT_FALSE(logs.contains("close 1006"));
  EXPECT_EQ(hub.ClientCount(), 0);
}

TEST_F(HubTest, PingsKeepAnsweringClientsAliveAndSilentOnesAreCut) {
  ClientTiming timing;
  timing.pingPeriod = 100ms;
  timing.pongWait = 600ms;
  timing.writeWait = 1s;
  start(timing);
  auto answering = connect("answering");
  auto silent = connect("silent");
  // The reading client answers pings while three pong waits pass without any
  // event (a timed-out read would break the test client, so it reads once).
  std::optional<std::string> msg;
  std::thread reader([&] { msg = answering->read(8000ms); });
  EXPECT_TRUE(waitFor([&] { return logs.contains("WS client ayrıldı: silent"); }));
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(hub.ClientCount(), 1);
  hub.BroadcastEvent(numbered(7));
  reader.join();
  ASSERT_TRUE(msg.has_value()) << answering->lastError.message();
  EXPECT_EQ(nlohmann::json::parse(*msg)["payload"]["n"], 7);
  EXPECT_GE(answering->pings, 5);
}

// Ending one login closes only its sockets; ending a user closes all of
// theirs. Each gets the reason and a 4001 close;
// everyone else keeps receiving.
TEST_F(HubTest, EndSessionsClosesOneLoginOrAllOfAUsersSockets) {
  start();
  auto phone1 = connect("ali&family=f1");
  auto phone2 = connect("ali&family=f2");
  auto other = connect("ece&family=f3");
  auto expectEnded = [](testing::WsClient& ws, const std::string& reason, const char* what) {
    auto last = ws.read(5000ms);
    ASSERT_TRUE(last.has_value()) << what << ": " << ws.lastError.message();
    auto j = nlohmann::json::parse(*last);
    EXPECT_EQ(j["type"], "session.ended") << what;
    EXPECT_EQ(j["payload"]["reason"], reason) << what;
    EXPECT_FALSE(ws.read(5000ms).has_value()) << what;
    EXPECT_TRUE(ws.sawCloseFrame()) << what << ": " << ws.lastError.message();
    EXPECT_EQ(ws.closeReason().code, Client::kSessionEndedCode) << what;
  };
  hub.EndSessions("ali", "f1", Client::kSessionEndedCode, "Oturum kapatıldı");
  expectEnded(*phone1, "Oturum kapatıldı", "one login");
  hub.BroadcastEvent(numbered(1));
  for (auto* ws : {phone2.get(), other.get()}) {
    auto msg = ws->read(5000ms);
    ASSERT_TRUE(msg.has_value()) << ws->lastError.message();
    EXPECT_EQ(nlohmann::json::parse(*msg)["payload"]["n"], 1);
  }
  hub.EndSessions("ali", "", Client::kSessionEndedCode, "Kullanıcı silindi");
  expectEnded(*phone2, "Kullanıcı silindi", "the whole user");
  hub.BroadcastEvent(numbered(2));
  auto msg = other->read(5000ms);
  ASSERT_TRUE(msg.has_value()) << other->lastError.message();
  EXPECT_EQ(nlohmann::json::parse(*msg)["payload"]["n"], 2);
  EXPECT_TRUE(waitFor([&] { return hub.ClientCount() == 1; })) << hub.ClientCount();
  hub.EndSessions("nobody", "", Client::kSessionEndedCode, "x");  // no one to end: nothing happens
  EXPECT_EQ(hub.ClientCount(), 1);
}

TEST(Hub, RegisterWaitsForTheLoop) {
  Hub hub;
  std::atomic<bool> returned{false};
  std::thread caller([&] {
    hub.Register(std::make_shared<Client>(&hub, nullptr, "u", "waiter"));
    returned = true;
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(returned.load());
  std::thread loop([&] { hub.Run(); });
  EXPECT_TRUE(waitFor([&] { return returned.load(); }));
  EXPECT_EQ(hub.ClientCount(), 1);
  hub.Stop();
  loop.join();
  caller.join();
}

}  // namespace
}  // namespace brivex
