// At the desk the logged-in user is who acts, whatever user ids the page
// sends; removing another's line takes the right to cancel it; and an audit
// row that cannot be written reaches the desk as an alert.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/bridge_dispatcher.hpp"
#include "app_fixture.hpp"

namespace brivex {
namespace {

using nlohmann::json;

class AppDeskActor : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    start({}, [this](const std::string& name, const std::string& payload) {
      std::lock_guard lock(eventsMu);
      events.emplace_back(name, json::parse(payload));
    });
    app->registerBridge(bridge);
    admin = ok("GetAllUsers")[0];
    json cat = ok("CreateCategory", {"Izgara", "#111", "kitchen", 1});
    item = ok("CreateMenuItem", {cat["id"], "Adana Kebap", 25000, 10, 1})["id"];
    tables = ok("GetTables");
  }
  json ok(const std::string& op, const json& args = json::array()) {
    auto r = bridge.call(op, args.dump());
    EXPECT_TRUE(r.has_value()) << op << " " << args.dump() << ": " << (r ? "" : r.error().message());
    return r ? json::parse(*r) : json();
  }
  Result<std::string> call(const std::string& op, const json& args) { return bridge.call(op, args.dump()); }
  json loginAsWaiter() {
    json u = ok("CreateUser", {"Kişi waiter", "7272", "waiter"});
    ok("Login", json::array({"7272"}));
    return u;
  }
  std::vector<json> eventsNamed(const std::string& name) {
    EXPECT_TRUE(app->waitBackgroundIdle(std::chrono::seconds(10)));
    std::lock_guard lock(eventsMu);
    std::vector<json> out;
    for (const auto& [n, p] : events) {
      if (n == name) out.push_back(p);
    }
    return out;
  }

  BridgeDispatcher bridge;
  json admin, item, tables;
  std::mutex eventsMu;
  std::vector<std::pair<std::string, json>> events;
};

// The page sends the admin's id where it used to send the user's own: the
// waiter is still who opened, added and took the money.
TEST_F(AppDeskActor, WaiterPassingTheAdminsIdIsRecordedAsThemself) {
  json waiter = loginAsWaiter();
  const json adminId = admin["id"];
  json order = ok("CreateOrder", {tables[0]["id"], adminId, "dine_in"});
  EXPECT_EQ(order["waiter_id"], waiter["id"]);
  json added = ok("AddOrderItem", {order["id"], item, 2, "", adminId});
  EXPECT_EQ(added["items"][0]["created_by"], waiter["id"]);
  ok("ProcessPayment", {order["id"], "cash", 10000, adminId});

  json other = ok("CreateOrder", {tables[1]["id"], adminId, "dine_in"});
  json line = ok("AddOrderItem", {other["id"], item, 1, "", adminId})["items"][0];
  ok("ProcessPaymentForItems", {other["id"], json::array({line["id"]}), "card", 25000, adminId});

  for (const json& o : {order, other}) {
    json payments = ok("GetOrderPayments", json::array({o["id"]}));
    ASSERT_EQ(payments.size(), 1u) << payments.dump();
    EXPECT_EQ(payments[0]["processed_by"], waiter["id"]) << payments.dump();
  }
  ok("Login", json::array({DefaultUserPins::fromEnvironment().admin}));
  json rows = ok("GetAuditLog", {"", "", "", "payment"});
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& r : rows) EXPECT_EQ(r["user_id"], waiter["id"]) << r.dump();
}

// Removing a line someone else added is refused exactly as cancelling it is;
// a manager's PIN after the line lets it through.
TEST_F(AppDeskActor, RemovingAnotherUsersLineNeedsTheRightToCancelIt) {
  json order = ok("CreateOrder", {tables[0]["id"], admin["id"], "dine_in"});
  const json line = ok("AddOrderItem", {order["id"], item, 1, "", admin["id"]})["items"][0]["id"];
  loginAsWaiter();

  auto cancel = call("CancelOrderItem", json::array({line}));
  auto remove = call("RemoveOrderItem", json::array({line}));
  ASSERT_FALSE(cancel.has_value());
  ASSERT_FALSE(remove.has_value());
  EXPECT_EQ(remove.error().message(), cancel.error().message());
  EXPECT_EQ(remove.error().kind(), cancel.error().kind());
  EXPECT_EQ(remove.error().code(), cancel.error().code());
  EXPECT_EQ(ok("GetOrder", json::array({order["id"]}))["items"].size(), 1u);

  ok("RemoveOrderItem", {line, DefaultUserPins::fromEnvironment().admin});
  EXPECT_TRUE(ok("GetOrder", json::array({order["id"]}))["items"].empty());
  // Her own line goes without anyone's PIN.
  const json own = ok("AddOrderItem", {order["id"], item, 1, "", admin["id"]})["items"][0]["id"];
  ok("RemoveOrderItem", json::array({own}));
}

// The disk fills while the desk logs out and in: both rows are lost, but not
// silently. The login itself still goes through.
TEST_F(AppDeskActor, LoginWhoseAuditRowCannotBeWrittenAlertsTheDesk) {
  ASSERT_TRUE(app->db->ExecScript("CREATE TEMP TRIGGER full_disk BEFORE INSERT ON event_logs "
                                  "WHEN NEW.event_type IN ('user.login', 'user.logout') "
                                  "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")
                  .has_value());
  ok("Logout");
  ok("Login", json::array({DefaultUserPins::fromEnvironment().admin}));
  auto alerts = eventsNamed("pos:desk.alert");
  ASSERT_EQ(alerts.size(), 2u);
  for (const auto& a : alerts) {
    EXPECT_EQ(a, json({{"code", "audit_write_failed"}, {"message", "Denetim kaydı yazılamadı"}}));
  }
  // Nothing for a row that was written.
  ASSERT_TRUE(app->db->ExecScript("DROP TRIGGER full_disk").has_value());
  ok("Logout");
  EXPECT_EQ(eventsNamed("pos:desk.alert").size(), 2u);
}

}  // namespace
}  // namespace brivex
