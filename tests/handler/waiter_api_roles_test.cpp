// Who may use which waiter route, PIN throttling, token kinds and refresh.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "waiter_api_fixture.hpp"

namespace brivex {
namespace {

using testing::httpRequest;
using testing::HttpReply;

// Test helpers. Users are created directly and get access tokens from auth, and requests go out
// with or without a bearer token.
class WaiterAPIRoles : public testing::WaiterAPIFixture {
 protected:
  // Issues an access token without logging in, so the PIN throttle is never involved.
  std::string tokenFor(const std::string& name, const std::string& pin, const std::string& role) {
    auto u = auth->CreateUser(name, pin, role);
    EXPECT_TRUE(u.has_value()) << name;
    return auth->generateTokenPair(*u)->accessToken;
  }
  HttpReply as(const std::string& tok, const std::string& method, const std::string& target,
               const std::string& body = "") {
    return httpRequest(port, method, target, body, {{"Authorization", "Bearer " + tok}});
  }
  // Sends no Authorization header, as a handheld does before it has a token.
  HttpReply login(const std::string& pin) {
    return httpRequest(port, "POST", "/api/auth/login", nlohmann::json({{"pin", pin}}).dump());
  }
};

// Role × route through the real server: 403 with the one refusal text for
// what a role may not reach, never 403 for what it may.
TEST_F(WaiterAPIRoles, EachRoleReachesOnlyItsRoutes) {
  const std::string waiterToken = tokenFor("Garson", "8642", "waiter");
  const std::string kitchen = tokenFor("Mutfak", "3579", "kitchen");
  const std::string cashier = tokenFor("Kasa", "1470", "cashier");
  const std::string admin = tokenFor("Yönetici", "1357", "admin");
  struct Case {
    const char* method;
    const char* path;
    bool waiter, kitchen, cashier, admin;
  };
  // Each row lists whether waiter, kitchen, cashier and admin may reach the route. Allowed means
  // not 403, not success.
  const std::vector<Case> cases = {
      {"GET", "/api/categories", true, true, true, true},
      {"GET", "/api/menu-items", true, true, true, true},
      {"GET", "/api/settings/tax", true, true, true, true},
      {"GET", "/api/tables", true, false, true, true},
      {"GET", "/api/tables/sections", true, false, true, true},
      {"GET", "/api/orders/open", true, true, true, true},
      {"GET", "/api/orders", true, true, true, true},
      {"GET", "/api/orders/by-table", true, true, true, true},
      {"GET", "/api/orders/my", true, true, true, true},
      {"POST", "/api/orders", true, false, true, true},
      {"POST", "/api/orders/add-item", true, false, true, true},
      {"POST", "/api/orders/update-qty", true, false, true, true},
      {"POST", "/api/orders/remove-item", true, false, true, true},
      {"POST", "/api/orders/send-to-kitchen", true, false, true, true},
      {"POST", "/api/orders/move-table", true, false, true, true},
      {"POST", "/api/orders/cancel", true, false, true, true},
      {"POST", "/api/orders/cancel-item", true, false, true, true},
      {"POST", "/api/orders/item-status", false, true, true, true},
      {"POST", "/api/orders/update-note", true, false, true, true},
      {"POST", "/api/orders/release-empty", true, false, true, true},
      {"GET", "/api/kitchen/orders", false, true, true, true},
      {"GET", "/api/users/names", true, true, true, true},
  };
  // A waiter may mark a line served, but not move the kitchen's states.
  EXPECT_NE(as(waiterToken, "POST", "/api/orders/item-status", R"({"order_item_id":"x","status":"served"})").status, 403);
  // The same route is refused when the requested status is ready. With the empty body used below,
  // the waiter is refused too, which is why the table marks item-status false for waiters.
  EXPECT_EQ(as(waiterToken, "POST", "/api/orders/item-status", R"({"order_item_id":"x","status":"ready"})").status, 403);
  for (const auto& c : cases) {
    for (auto [who, tok, allowed] : {std::tuple{"waiter", waiterToken, c.waiter}, std::tuple{"kitchen", kitchen, c.kitchen},
                                     std::tuple{"cashier", cashier, c.cashier}, std::tuple{"admin", admin, c.admin}}) {
      // An empty body: an allowed call fails on its input (400/4xx/5xx), a
      // refused one never gets that far.
      auto r = as(tok, c.method, c.path, "{}");
      if (allowed) {
        EXPECT_NE(r.status, 403) << who << " " << c.method << " " << c.path << ": " << r.body;
      } else {
        EXPECT_EQ(r.status, 403) << who << " " << c.method << " " << c.path;
        // The refusal body is compared byte for byte, trailing newline included, and is the same
        // text for every route.
        EXPECT_EQ(r.body, R"({"error":"bu işlem için yetkiniz yok"})" "\n") << who << " " << c.path;
      }
    }
  }
}

TEST_F(WaiterAPIRoles, KitchenTokenCannotOpenOrChangeOrders) {
  const std::string kitchen = tokenFor("Mutfak", "3579", "kitchen");
  auto open = as(kitchen, "POST", "/api/orders", nlohmann::json({{"table_id", masa1}}).dump());
  EXPECT_EQ(open.status, 403);
  // A refused open must not leave an orders row.
  EXPECT_EQ(rowCount("orders"), 0) << "a refusal changes nothing";
}

TEST_F(WaiterAPIRoles, SixthWrongPinIsThrottledWithRetryAfterAndRightPinWorksAfterTheWait) {
  // The time point is shared by the test and the throttle's clock lambda, so advancing *t moves
  // the throttle's time without real waiting.
  auto t = std::make_shared<LoginThrottle::Clock::time_point>(std::chrono::hours(5));
  LoginThrottle::Options o;
  o.now = [t] { return *t; };
  auth->setThrottle(o);
  for (int i = 0; i < 5; ++i) {
    auto r = login("0000");
    EXPECT_EQ(r.status, 401) << i;
    EXPECT_EQ(json(r)["error"], "Geçersiz PIN");
  }
  // The sixth attempt is refused even with the right PIN, so the throttle is checked before the
  // PIN.
  auto sixth = login("2468");
  EXPECT_EQ(sixth.status, 429);
  EXPECT_EQ(sixth.header("Retry-After"), "30");
  EXPECT_EQ(json(sixth)["error"], "Çok fazla hatalı deneme, 30 sn bekleyin");
  // The warning is logged, but none of the wrong PINs appears in the log.
  EXPECT_TRUE(logged("Çok fazla hatalı PIN denemesi: waiter 127.0.0.1"));
  EXPECT_FALSE(logged("0000")) << "a PIN never reaches the log";
  *t += std::chrono::seconds(30);
  // After the fake clock moves 30 seconds on, the right PIN logs in.
  auto after = login("2468");
  EXPECT_EQ(after.status, 200) << after.body;
}

TEST_F(WaiterAPIRoles, RefreshTokenOpensNoProtectedRouteButBuysANewPair) {
  // PIN 2468 belongs to the fixture's user, whose id the refresh reply must carry.
  auto l = login("2468");
  ASSERT_EQ(l.status, 200);
  const std::string refresh = json(l)["refresh_token"];
  // A refresh token used as a bearer token is refused, and so is the same token on the /ws
  // upgrade.
  auto misuse = as(refresh, "GET", "/api/tables");
  EXPECT_EQ(misuse.status, 401);
  EXPECT_EQ(json(misuse)["error"], "Geçersiz token");
  auto ws = httpRequest(port, "GET", "/ws?token=" + refresh);
  EXPECT_EQ(ws.status, 401);

  auto fresh = httpRequest(port, "POST", "/api/auth/refresh", nlohmann::json({{"refresh_token", refresh}}).dump());
  ASSERT_EQ(fresh.status, 200) << fresh.body;
  auto j = json(fresh);
  EXPECT_EQ(j["user"]["id"], waiter.id);
  EXPECT_EQ(as(j["access_token"], "GET", "/api/tables").status, 200);
  // An access token does not refresh.
  auto wrongKind =
      httpRequest(port, "POST", "/api/auth/refresh", nlohmann::json({{"refresh_token", j["access_token"]}}).dump());
  // Refresh accepts only refresh tokens. The route also answers GET with 405.
  EXPECT_EQ(wrongKind.status, 401);
  EXPECT_EQ(httpRequest(port, "GET", "/api/auth/refresh").status, 405);
}

TEST_F(WaiterAPIRoles, DeletedUsersTokenIsRefusedAtOnce) {
  auto l = login("2468");
  ASSERT_EQ(l.status, 200);
  const std::string access = json(l)["access_token"];
  const std::string refresh = json(l)["refresh_token"];
  EXPECT_EQ(as(access, "GET", "/api/tables").status, 200);
  // After the user is deleted, the access token, the refresh token and the /ws upgrade are all
  // refused at once, without waiting for the tokens to expire.
  ASSERT_TRUE(auth->DeleteUser(waiter.id).has_value());
  EXPECT_EQ(as(access, "GET", "/api/tables").status, 401);
  EXPECT_EQ(httpRequest(port, "POST", "/api/auth/refresh", nlohmann::json({{"refresh_token", refresh}}).dump()).status,
            401);
  EXPECT_EQ(httpRequest(port, "GET", "/ws?token=" + access).status, 401);
}

// A waiter voids its own unsent line alone; a sent line needs a manager's
// PIN on the spot, and the approver is in the audit row.
TEST_F(WaiterAPIRoles, WaiterVoidOfASentLineNeedsAManagerPin) {
  auto w = auth->CreateUser("Garson", "8642", "waiter");
  ASSERT_TRUE(w.has_value());
  const std::string wt = auth->generateTokenPair(*w)->accessToken;
  auto order = json(as(wt, "POST", "/api/orders", nlohmann::json({{"table_id", masa1}}).dump()));
  auto add = [&] {
    auto o = json(as(wt, "POST", "/api/orders/add-item",
                     nlohmann::json({{"order_id", order["id"]}, {"menu_item_id", kebap}, {"quantity", 1}}).dump()));
    return o["items"].back()["id"].get<std::string>();
  };
  // A line that has not been sent yet is voided by the waiter with no PIN.
  const std::string unsent = add();
  auto own = as(wt, "POST", "/api/orders/cancel-item", nlohmann::json({{"order_item_id", unsent}}).dump());
  EXPECT_EQ(own.status, 200) << own.body;

  const std::string sent = add();
  ASSERT_EQ(as(wt, "POST", "/api/orders/send-to-kitchen", nlohmann::json({{"order_id", order["id"]}}).dump()).status, 200);
  auto refused = as(wt, "POST", "/api/orders/cancel-item", nlohmann::json({{"order_item_id", sent}}).dump());
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(json(refused)["error"], "Yönetici onayı gerekli");
  // The waiter's own PIN is refused as an approver.
  auto selfApproved =
      as(wt, "POST", "/api/orders/cancel-item", nlohmann::json({{"order_item_id", sent}, {"approver_pin", "8642"}}).dump());
  EXPECT_EQ(selfApproved.status, 403) << "a waiter cannot approve";
  auto wrongPin =
      as(wt, "POST", "/api/orders/cancel-item", nlohmann::json({{"order_item_id", sent}, {"approver_pin", "0000"}}).dump());
  EXPECT_EQ(wrongPin.status, 403);
  EXPECT_EQ(json(wrongPin)["error"], "Geçersiz yönetici PIN'i");
  // After both refusals, the sent line is read back still in status sent.
  auto order2 = orderService->GetOrderByID(order["id"]);
  ASSERT_TRUE(order2.has_value());
  for (const auto& i : order2->items) {
    if (i.id == sent) {
      EXPECT_EQ(i.status, "sent") << "refusals change nothing";
    }
  }

  // The fixture's "Ayşe" (PIN 2468) is a cashier: her PIN approves.
  auto approved =
      as(wt, "POST", "/api/orders/cancel-item", nlohmann::json({{"order_item_id", sent}, {"approver_pin", "2468"}}).dump());
  ASSERT_EQ(approved.status, 200) << approved.body;
  auto rows = audit->List({});
  ASSERT_TRUE(rows.has_value());
  // One row per void, the refusals before left nothing behind.
  std::map<std::string, std::vector<AuditRow>> voids;  // by line
  // Void audit rows are grouped by the item_id in their details. Refused attempts are logged under
  // another action, so they do not appear here.
  for (const auto& r : *rows) {
    if (r.action == "order.item_cancelled") voids[r.details.value("item_id", "")].push_back(r);
  }
  // Exactly two lines were voided: the unsent one and the approved sent one.
  ASSERT_EQ(voids.size(), 2u);
  ASSERT_EQ(voids[sent].size(), 1u);
  const AuditRow& r = voids[sent][0];
  EXPECT_EQ(r.subjectId, order["id"].get<std::string>());
  EXPECT_EQ(r.userId, w->id);
  EXPECT_EQ(r.userName, "Garson");
  // The approver is the fixture user, not the waiter who made the request.
  EXPECT_EQ(r.approverId, waiter.id);
  EXPECT_EQ(r.approverName, "Ayşe");
  EXPECT_EQ(r.details["name"], "Adana Kebap");
  EXPECT_EQ(r.details["status_before"], "sent");
  EXPECT_EQ(r.terminal, "waiter");
  EXPECT_EQ(r.address, "127.0.0.1") << "the device, without the connection's port";
  ASSERT_EQ(voids[unsent].size(), 1u);
  EXPECT_EQ(voids[unsent][0].approverId, "") << "the own unsent line needed nobody";
}

// Refusals through the waiter API: the status comes from the error's kind and
// the text is the one the rule gives; nothing is changed or journalled.
TEST_F(WaiterAPIRoles, RefusalsAnswerTheKindsStatusWithTheRulesText) {
  const std::string wt = tokenFor("Garson", "8642", "waiter");
  const std::string kitchen = tokenFor("Mutfak", "3579", "kitchen");
  // Opens an order on the given table with one kebap line, and returns the order id and the line
  // id.
  auto open = [&](const std::string& tableId) {
    auto o = json(as(wt, "POST", "/api/orders", nlohmann::json({{"table_id", tableId}}).dump()));
    auto added = json(as(wt, "POST", "/api/orders/add-item",
                         nlohmann::json({{"order_id", o["id"]}, {"menu_item_id", kebap}}).dump()));
    return std::pair{o["id"].get<std::string>(), added["items"][0]["id"].get<std::string>()};
  };
  const auto [orderId, sentLine] = open(masa1);
  ASSERT_EQ(as(wt, "POST", "/api/orders/send-to-kitchen", nlohmann::json({{"order_id", orderId}}).dump()).status, 200);
  const auto [closedId, closedLine] = open(masa2);
  // The masa2 order is cancelled, so it is closed for the 409 cases.
  ASSERT_EQ(call("POST", "/api/orders/cancel", nlohmann::json({{"order_id", closedId}}).dump()).status, 200);
  // The journal's row count before the cases; the rows added by the cases are counted from it.
  const int64_t auditRows = rowCount("event_logs");

  struct Case {
    const char* name;
    std::string tok;
    std::string route;
    nlohmann::json body;
    int status;
    std::string error;
  } cases[] = {
      {"unknown order", wt, "/api/orders/add-item", {{"order_id", "yok"}, {"menu_item_id", kebap}}, 404,
       "sipariş bulunamadı: record not found"},
      {"negative count", wt, "/api/orders/add-item", {{"order_id", orderId}, {"menu_item_id", kebap}, {"quantity", -1}},
       400, "geçersiz adet"},
      {"negative new count", wt, "/api/orders/update-qty", {{"order_item_id", sentLine}, {"quantity", -3}}, 400,
       "geçersiz adet"},
      {"approver PIN as a number", wt, "/api/orders/cancel-item", {{"order_item_id", sentLine}, {"approver_pin", 2468}},
       400, "Geçersiz istek"},
      {"closed order", wt, "/api/orders/add-item", {{"order_id", closedId}, {"menu_item_id", kebap}}, 409,
       "kapalı siparişe ürün eklenemez"},
      {"closed order to the kitchen", wt, "/api/orders/send-to-kitchen", {{"order_id", closedId}}, 409,
       "kapalı sipariş mutfağa gönderilemez"},
      {"kitchen takes no orders", kitchen, "/api/orders/add-item", {{"order_id", orderId}, {"menu_item_id", kebap}},
       403, "bu işlem için yetkiniz yok"},
      {"kitchen cancels nothing", kitchen, "/api/orders/cancel-item", {{"order_item_id", sentLine}}, 403,
       "bu işlem için yetkiniz yok"},
      {"waiter sets no kitchen state", wt, "/api/orders/item-status", {{"order_item_id", sentLine}, {"status", "ready"}},
       403, "bu işlem için yetkiniz yok"},
      {"sent line without approval", wt, "/api/orders/cancel-item", {{"order_item_id", sentLine}}, 403,
       "Yönetici onayı gerekli"},
      {"order with a sent line without approval", wt, "/api/orders/cancel", {{"order_id", orderId}, {"reason", "x"}},
       403, "Yönetici onayı gerekli"},
  };
  for (const auto& c : cases) {
    auto r = as(c.tok, "POST", c.route, c.body.dump());
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    // The manager-approval refusals also carry their code, so the phone can
    // offer its PIN pad without reading the text.
    nlohmann::ordered_json want = {{"error", c.error}};
    // The expected body is ordered_json, so error comes before code, as in the reply.
    if (c.error == "Yönetici onayı gerekli") want["code"] = "manager_approval";
    EXPECT_EQ(r.body, want.dump() + "\n") << c.name;
  }
  // The order is left as it was: still preparing, with its single line still sent.
  auto order = orderService->GetOrderByID(orderId);
  ASSERT_TRUE(order.has_value());
  EXPECT_EQ(order->status, "preparing");
  ASSERT_EQ(order->items.size(), 1u);
  EXPECT_EQ(order->items[0].status, "sent");
  // A refused change journals nothing, except the refused voids themselves:
  // who tried to void what is a manager's question.
  std::vector<std::string> added;
  // Reads the newest rows, as many as were added during the cases, in id order. This assumes the
  // new ids follow each other with no gaps.
  ASSERT_TRUE(db->Query("SELECT event_type FROM event_logs WHERE id > (SELECT MAX(id) FROM event_logs) - ? ORDER BY id",
                        {rowCount("event_logs") - auditRows}, [&](const Row& r) { added.push_back(r.text(0)); })
                  .has_value());
  // One order.void_refused each for the refused line void and the refused whole-order cancel.
  // Refusals for role, input or a closed order wrote nothing.
  EXPECT_EQ(added, (std::vector<std::string>{"order.void_refused", "order.void_refused"}));
}

// A manager's PIN counts against the device's PIN throttle like a login: the
// refusal says when to try again, and a keyed retry after the wait is done
// afresh (a throttled answer is not one to replay).
TEST_F(WaiterAPIRoles, ThrottledApprovalSaysWhenToRetryAndIsNotReplayed) {
  auto t = std::make_shared<LoginThrottle::Clock::time_point>(std::chrono::hours(5));
  LoginThrottle::Options o;
  o.now = [t] { return *t; };
  auth->setThrottle(o);
  const std::string wt = tokenFor("Garson", "8642", "waiter");
  auto created = json(as(wt, "POST", "/api/orders", nlohmann::json({{"table_id", masa1}}).dump()));
  auto added = json(as(wt, "POST", "/api/orders/add-item",
                       nlohmann::json({{"order_id", created["id"]}, {"menu_item_id", ayran}}).dump()));
  const std::string line = added["items"][0]["id"];
  ASSERT_EQ(as(wt, "POST", "/api/orders/send-to-kitchen", nlohmann::json({{"order_id", created["id"]}}).dump()).status,
            200);
  // Each PIN has its own Idempotency-Key, so the retry with 2468 reuses the key of the throttled
  // try.
  auto voidWith = [&](const std::string& pin) {
    return httpRequest(port, "POST", "/api/orders/cancel-item",
                       nlohmann::json({{"order_item_id", line}, {"approver_pin", pin}}).dump(),
                       {{"Authorization", "Bearer " + wt}, {"Idempotency-Key", "void-" + pin}});
  };
  // Five wrong approver PINs count against the device's throttle, the same as five failed logins.
  for (const char* wrong : {"1111", "2222", "3333", "4444", "5555"}) {
    auto r = voidWith(wrong);
    EXPECT_EQ(r.status, 403) << wrong;
    EXPECT_EQ(json(r)["error"], "Geçersiz yönetici PIN'i") << wrong;
  }
  // The right PIN is still held back while the throttle is active.
  auto held = voidWith("2468");
  EXPECT_EQ(held.status, 429);
  EXPECT_EQ(held.header("Retry-After"), "30");
  EXPECT_EQ(json(held)["error"], "Çok fazla hatalı deneme, 30 sn bekleyin");

  *t += std::chrono::seconds(30);
  // After the wait, the same key is processed afresh. It gets 200 without the replay header, so
  // the 429 was not kept as an answer to replay.
  auto retried = voidWith("2468");
  ASSERT_EQ(retried.status, 200) << retried.body;
  EXPECT_FALSE(retried.has("Idempotent-Replayed"));
  EXPECT_EQ(json(retried)["items"][0]["status"], "cancelled");
}

}  // namespace
}  // namespace brivex
