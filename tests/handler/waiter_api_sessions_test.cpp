// Sessions end with their user or their login: WebSockets close with 4001
// at once, tokens are refused, refresh tokens rotate and a reused one ends
// its whole login. Real server on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "waiter_api_fixture.hpp"

namespace brivex {
namespace {

using namespace std::chrono_literals;
using testing::httpRequest;
using testing::HttpReply;

class WaiterAPISessions : public testing::WaiterAPIFixture {
 protected:
  struct Login {
    std::string access, refresh;
  };
  Login login(const std::string& pin) {
    auto r = httpRequest(port, "POST", "/api/auth/login", nlohmann::json({{"pin", pin}}).dump());
    EXPECT_EQ(r.status, 200) << r.body;
    auto j = json(r);
    return {j.value("access_token", ""), j.value("refresh_token", "")};
  }
  HttpReply refresh(const std::string& token) {
    return httpRequest(port, "POST", "/api/auth/refresh", nlohmann::json({{"refresh_token", token}}).dump());
  }
  HttpReply as(const std::string& tok, const std::string& method, const std::string& target) {
    return httpRequest(port, method, target, "", {{"Authorization", "Bearer " + tok}});
  }
  // `live`: the sockets the hub holds once this one is in (an ended one
  // leaves when its close handshake is done).
  std::unique_ptr<testing::WsClient> listen(const std::string& access, int live) {
    auto ws = std::make_unique<testing::WsClient>();
    EXPECT_FALSE(ws->connect(port, "/ws?token=" + access));
    EXPECT_TRUE(waitUntil([&] { return hub->ClientCount() == live; })) << hub->ClientCount();
    return ws;
  }
  // The socket's last message and its close: session.ended with the
  // reason, then a close frame with 4001, within `within`.
  void expectEnded(testing::WsClient& ws, const std::string& reason, std::chrono::milliseconds within,
                   const std::string& what) {
    const auto start = std::chrono::steady_clock::now();
    auto last = ws.read(within);
    ASSERT_TRUE(last.has_value()) << what << ": " << ws.lastError.message();
    auto j = nlohmann::json::parse(*last);
    EXPECT_EQ(j["type"], "session.ended") << what << ": " << *last;
    EXPECT_EQ(j["payload"]["reason"], reason) << what;
    EXPECT_FALSE(ws.read(within).has_value()) << what;
    EXPECT_TRUE(ws.sawCloseFrame()) << what << ": " << ws.lastError.message();
    EXPECT_EQ(ws.closeReason().code, 4001) << what;
    EXPECT_EQ(std::string(ws.closeReason().reason), reason) << what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, within) << what;
  }
};

// Each way a user's right ends closes their sockets within a second; the
// other users' sockets keep receiving.
TEST_F(WaiterAPISessions, EndedUsersWebSocketsCloseWithin1sAndOthersStay) {
  struct Case {
    const char* what;
    std::function<void(const User&, const Login&)> end;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"deleted", [&](const User& u, const Login&) { ASSERT_TRUE(auth->DeleteUser(u.id).has_value()); },
       "Kullanıcı silindi"},
      {"PIN changed", [&](const User& u, const Login&) { ASSERT_TRUE(auth->UpdateUser(u.id, "", "9911", "").has_value()); },
       "Kullanıcı bilgileri değişti, yeniden giriş yapın"},
      {"role changed", [&](const User& u, const Login&) { ASSERT_TRUE(auth->UpdateUser(u.id, "", "", "kitchen").has_value()); },
       "Kullanıcı bilgileri değişti, yeniden giriş yapın"},
      {"logged out", [&](const User&, const Login& l) {
         auto r = as(l.access, "POST", "/api/auth/logout");
         ASSERT_EQ(r.status, 200) << r.body;
         EXPECT_EQ(json(r)["status"], "logged_out");
       }, "Oturum kapatıldı"},
  };
  const Login bystander = login("2468");
  auto staying = listen(bystander.access, 1);
  int n = 0;
  for (const auto& c : cases) {
    auto u = auth->CreateUser(std::string("Garson ") + c.what, "8642", "waiter");
    ASSERT_TRUE(u.has_value()) << c.what;
    const Login l = login("8642");
    auto ws = listen(l.access, 2);
    c.end(*u, l);
    expectEnded(*ws, c.reason, 1000ms, c.what);
    EXPECT_EQ(as(l.access, "GET", "/api/tables").status, 401) << c.what;
    EXPECT_EQ(refresh(l.refresh).status, 401) << c.what;
    EXPECT_EQ(httpRequest(port, "GET", "/ws?token=" + l.access).status, 401) << c.what;
    (void)auth->DeleteUser(u->id);

    // The bystander still gets events, in order, after each end.
    hub->BroadcastEvent(Event{"order.updated", {{"n", n}}});
    auto msg = staying->read(5000ms);
    ASSERT_TRUE(msg.has_value()) << c.what << ": " << staying->lastError.message();
    EXPECT_EQ(nlohmann::json::parse(*msg)["payload"]["n"], n) << c.what;
    ++n;
  }
  EXPECT_EQ(as(bystander.access, "GET", "/api/tables").status, 200);
}

// Logging out ends that phone's login, not the same user's other phone.
TEST_F(WaiterAPISessions, LogoutEndsOneLoginOnly) {
  const Login a = login("2468");
  const Login b = login("2468");
  auto wsA = listen(a.access, 1);
  auto wsB = listen(b.access, 2);
  ASSERT_EQ(as(a.access, "POST", "/api/auth/logout").status, 200);
  expectEnded(*wsA, "Oturum kapatıldı", 1000ms, "logged-out phone");
  EXPECT_EQ(as(b.access, "GET", "/api/tables").status, 200);
  hub->BroadcastEvent(Event{"order.updated", {{"n", 1}}});
  auto msg = wsB->read(5000ms);
  ASSERT_TRUE(msg.has_value()) << wsB->lastError.message();
  EXPECT_EQ(nlohmann::json::parse(*msg)["type"], "order.updated");

  auto again = as(a.access, "POST", "/api/auth/logout");
  EXPECT_EQ(again.status, 401);
  EXPECT_EQ(json(again)["error"], "Geçersiz token");
  EXPECT_EQ(httpRequest(port, "POST", "/api/auth/logout").status, 401) << "no token";
  EXPECT_EQ(httpRequest(port, "GET", "/api/auth/logout").status, 405);
}

// Each refresh returns a new pair and retires the old refresh token; the
// retired one used again ends the login for the thief and the owner alike.
TEST_F(WaiterAPISessions, ReusedRefreshTokenRevokesTheWholeLogin) {
  const Login first = login("2468");
  auto ownerSocket = listen(first.access, 1);
  auto r2 = refresh(first.refresh);
  ASSERT_EQ(r2.status, 200) << r2.body;
  const std::string refresh2 = json(r2)["refresh_token"];
  const std::string access2 = json(r2)["access_token"];
  EXPECT_NE(refresh2, first.refresh);
  auto r3 = refresh(refresh2);
  ASSERT_EQ(r3.status, 200) << r3.body;
  const std::string refresh3 = json(r3)["refresh_token"];
  const std::string access3 = json(r3)["access_token"];
  EXPECT_EQ(as(access3, "GET", "/api/tables").status, 200);

  // A copy of the first refresh token turns up.
  auto replay = refresh(first.refresh);
  EXPECT_EQ(replay.status, 401);
  EXPECT_EQ(json(replay)["error"], "Geçersiz token");
  expectEnded(*ownerSocket, "Oturum başka bir cihazda kullanıldı, yeniden giriş yapın", 1000ms, "owner's socket");
  for (const std::string& access : {first.access, access2, access3}) {
    EXPECT_EQ(as(access, "GET", "/api/tables").status, 401);
  }
  EXPECT_EQ(refresh(refresh3).status, 401) << "the owner's current token too";
  EXPECT_EQ(refresh(refresh2).status, 401);
  // A new login works as ever.
  const Login again = login("2468");
  EXPECT_EQ(as(again.access, "GET", "/api/tables").status, 200);
}

}  // namespace
}  // namespace brivex
