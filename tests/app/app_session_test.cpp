// The desk's login session: role checks on every bridge operation, the
// session's end when the user changes, and audit rows for desk changes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/bridge_dispatcher.hpp"
#include "app_fixture.hpp"

namespace brivex {
namespace {

using nlohmann::json;

// start() runs with no event sink. SetUp relies on the session having admin rights after start(),
// because GetAllUsers is refused without a login.
class AppSessionTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    start();
    app->registerBridge(bridge);
    admin = ok("GetAllUsers", json::array())[0];
  }
  // This is for calls that must succeed. A failure records the operation, its arguments and the
  // error, and returns a null json.
  json ok(const std::string& op, const json& args = json::array()) {
    auto r = bridge.call(op, args.dump());
    EXPECT_TRUE(r.has_value()) << op << " " << args.dump() << ": " << (r ? "" : r.error().message());
    return r ? json::parse(*r) : json();
  }
  // This is for calls that may be refused. It returns the raw Result, so a test can check the
  // exact message and the error kind.
  Result<std::string> call(const std::string& op, const json& args = json::array()) {
    return bridge.call(op, args.dump());
  }
  // Creates a user as admin and logs the desk in as them.
  json loginAs(const std::string& role, const std::string& pin) {
    // CreateUser needs the settings right, so this must run while the desk is still logged in as a
    // user who has it. The login that follows replaces the session.
    json u = ok("CreateUser", {"Kişi " + role, pin, role});
    ok("Login", json::array({pin}));
    return u;
  }
  BridgeDispatcher bridge;
  json admin;
};

// Each operation declares its right where it is registered; a sample of the
// program's own table, and none left without one (it would be admin-only).
TEST_F(AppSessionTest, EveryOperationIsRegisteredWithItsRight) {
  using perm::Capability;
  // Each pair is an operation name and the capability it must be registered with.
  const std::vector<std::pair<const char*, Capability>> cases = {
      {"Login", Capability::kPublic},           {"CreateUser", Capability::kSettings},
      {"QuickUpdatePrice", Capability::kSettings}, {"UpdateOrderItemStatus", Capability::kOrderRead},
      {"CancelOrderItem", Capability::kCancel},  {"ProcessPayment", Capability::kPayments},
      {"GetSalesReport", Capability::kReports},  {"GetAuditLog", Capability::kAudit},
      {"AddOrderItem", Capability::kOrderTaking}, {"ListPrintJobs", Capability::kOrderTaking},
  };
  for (const auto& [op, need] : cases) EXPECT_EQ(bridge.need(op), need) << op;
  // Every registered operation must have a capability. An unknown name has none at all, which is
  // different from needing a right.
  for (const auto& op : bridge.names()) EXPECT_TRUE(bridge.need(op).has_value()) << op << " has no right";
  EXPECT_FALSE(bridge.need("NoSuchOperation").has_value());
  // This lower bound catches a registration table that lost most of its entries.
  EXPECT_GT(bridge.names().size(), 80u);
}

// The desktop door of the role table: one operation per capability, tried
// by each role with harmless arguments. A refusal is exactly the one text;
// an allowed call may fail for its arguments but never with it.
TEST_F(AppSessionTest, EachRoleReachesOnlyItsOperations) {
  struct Case {
    const char* op;
    json args;
    bool cashier, waiter, kitchen;
  };
  // The three flags are whether a cashier, a waiter and a kitchen user may call the operation, in
  // that order.
  const std::vector<Case> cases = {
      {"GetCategories", json::array(), true, true, true},
      {"GetTables", json::array(), true, true, false},
      {"GetOpenOrders", json::array(), true, true, true},
      {"AddOrderItem", {"no-order", "no-item", 1, "", ""}, true, true, false},
      {"CancelOrderItem", {"no-line"}, true, true, false},
      {"ProcessPayment", {"no-order", "cash", 100, ""}, true, true, false},
      {"UpdateOrderItemStatus", {"no-line", "ready"}, true, false, true},
      {"GetSalesReport", {"2025-01-01", "2025-01-02"}, true, false, false},
      {"CreateUser", {"X", "55555", "admin"}, false, false, false},
      {"UpdateUser", {"no-such-user", "X", "", "admin"}, false, false, false},
      {"QuickUpdatePrice", {"no-item", 100}, false, false, false},
      {"SetPriceIncludesTax", {true}, false, false, false},
      {"GetAuditLog", {"", "", "", ""}, false, false, false},
  };
  const std::vector<std::tuple<std::string, std::string>> roles = {
      {"cashier", "4001"}, {"waiter", "4002"}, {"kitchen", "4003"}};
  for (const auto& [role, pin] : roles) {
    // The admin logs in again for each role, because loginAs creates the user through CreateUser,
    // and the previous role may not have that right.
    ok("Login", json::array({DefaultUserPins::fromEnvironment().admin}));
    loginAs(role, pin);
    for (const auto& c : cases) {
      // This picks the flag column that matches the role being tried.
      const bool allowed = role == "cashier" ? c.cashier : role == "waiter" ? c.waiter : c.kitchen;
      auto r = call(c.op, c.args);
      if (allowed) {
        // The arguments point at nothing that exists, so an allowed call may still fail. It only
        // must not fail with the refusal text.
        EXPECT_TRUE(r.has_value() || r.error().message() != "bu işlem için yetkiniz yok") << role << " " << c.op;
      } else {
        ASSERT_FALSE(r.has_value()) << role << " " << c.op;
        EXPECT_EQ(r.error().message(), "bu işlem için yetkiniz yok") << role << " " << c.op;
        EXPECT_EQ(r.error().kind(), ErrorKind::kPermissionDenied) << role << " " << c.op;
      }
    }
  }
  // Nothing refused left a trace.
  ok("Login", json::array({DefaultUserPins::fromEnvironment().admin}));
  // The 3 seeded users plus the 3 created by loginAs make 6. Any refused CreateUser or UpdateUser
  // that went through would change this count or a role.
  EXPECT_EQ(ok("GetAllUsers").size(), 6u);
}

TEST_F(AppSessionTest, BeforeLoginOnlyTheLoginScreensNeedsAnswer) {
  // After logout, only the operations in the two checks below answer.
  ok("Logout");
  EXPECT_TRUE(call("GetSystemInfo").has_value());
  EXPECT_TRUE(call("GetSessionSettings").has_value());
  // Every other operation fails with the unauthenticated kind and its own message, not with a
  // permission refusal.
  for (const char* op : {"GetTables", "GetAllUsers", "GetSession"}) {
    auto r = call(op);
    ASSERT_FALSE(r.has_value()) << op;
    EXPECT_EQ(r.error().message(), "oturum açılmamış") << op;
    EXPECT_EQ(r.error().kind(), ErrorKind::kUnauthenticated) << op;
  }
}

TEST_F(AppSessionTest, KitchenCannotCreateAdminsOrResetTheAdminPin) {
  loginAs("kitchen", "6060");
  auto created = call("CreateUser", {"Sahte Yönetici", "1111", "admin"});
  ASSERT_FALSE(created.has_value());
  // Only the PIN argument is filled in, aimed at the admin's id. The refusal must come before
  // anything is changed.
  auto reset = call("UpdateUser", {admin["id"], "", "2222", ""});
  ASSERT_FALSE(reset.has_value());
  EXPECT_EQ(reset.error().message(), "bu işlem için yetkiniz yok");
  // The admin can still log in with the original PIN.
  EXPECT_TRUE(call("Login", json::array({DefaultUserPins::fromEnvironment().admin})).has_value());
}

TEST_F(AppSessionTest, DeskSessionEndsWhenTheUserIsDeletedOrChanged) {
  json cashier = loginAs("cashier", "7070");
  EXPECT_TRUE(call("GetTables").has_value());
  // Another desk (the admin at the waiter API, say) deletes the user.
  ASSERT_TRUE(app->auth->DeleteUser(cashier["id"]).has_value());
  auto r = call("GetTables");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "oturum süresi doldu");
  // The expiry is reported once. After that the session is gone, and the next call gets the plain
  // not-logged-in message.
  EXPECT_EQ(call("GetTables").error().message(), "oturum açılmamış");

  ok("Login", json::array({DefaultUserPins::fromEnvironment().admin}));
  json waiter = loginAs("waiter", "7171");
  // Changing the role also ends the session, so the user has to log in again to get the new
  // rights.
  ASSERT_TRUE(app->auth->UpdateUser(waiter["id"], "", "", "admin").has_value());
  EXPECT_EQ(call("GetTables").error().message(), "oturum süresi doldu") << "a new role needs a new login";
}

TEST_F(AppSessionTest, WaiterPaymentsFollowTheSetting) {
  // The arguments are idle minutes, logout after payment and whether waiters may take payments,
  // matching the keys that GetSessionSettings returns.
  ok("SetSessionSettings", {5, false, false});
  json s = ok("GetSessionSettings");
  EXPECT_EQ(s, json({{"idle_minutes", 5}, {"logout_after_payment", false}, {"waiters_take_payments", false}}));
  loginAs("waiter", "7272");
  EXPECT_EQ(call("ProcessPayment", {"no-order", "cash", 100, ""}).error().message(), "bu işlem için yetkiniz yok");
  ok("Login", json::array({DefaultUserPins::fromEnvironment().admin}));
  // 0 idle minutes is accepted, so the range starts at 0.
  ok("SetSessionSettings", {0, true, true});
  EXPECT_EQ(ok("GetSessionSettings"),
            json({{"idle_minutes", 0}, {"logout_after_payment", true}, {"waiters_take_payments", true}}));
  // -1 is outside 0-240, so it is refused with the range message and the stored settings are left
  // as they were.
  auto bad = call("SetSessionSettings", {-1, true, true});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "boşta kalma süresi 0-240 dakika olmalı");
  // A login by PIN switches the session straight from the admin to the waiter.
  ok("Login", json::array({"7272"}));
  // Payments are now allowed for waiters, so the unknown order fails for another reason than the
  // refusal.
  auto r = call("ProcessPayment", {"no-order", "cash", 100, ""});
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().message(), "bu işlem için yetkiniz yok");
}

// A waiter's void of sent work goes through only with a manager's PIN, given
// after the optional reason; the reason stays the reason and the row names
// the approver.
TEST_F(AppSessionTest, WaiterVoidsOfSentWorkNeedAManagerPinAfterTheReason) {
  // Both orders are created, filled and sent while the admin is logged in, so the waiter only
  // handles voids of work already sent.
  const std::string adminPin = DefaultUserPins::fromEnvironment().admin;
  json cat = ok("CreateCategory", {"Izgara", "#111", "kitchen", 1});
  json item = ok("CreateMenuItem", {cat["id"], "Adana Kebap", 25000, 10, 1});
  json tables = ok("GetTables");
  json first = ok("CreateOrder", {tables[0]["id"], admin["id"], "dine_in"});
  json second = ok("CreateOrder", {tables[1]["id"], admin["id"], "dine_in"});
  for (const json& o : {first, second}) {
    ok("AddOrderItem", {o["id"], item["id"], 1, "", admin["id"]});
    ok("SendToKitchen", json::array({o["id"]}));
  }
  const std::string line = ok("GetOrder", json::array({first["id"]}))["items"][0]["id"];
  loginAs("waiter", "7474");

  struct Case {
    const char* op;
    json args;
    // A null refusal means the call must succeed. Otherwise it holds the exact message expected.
    const char* refusal;  // nullptr: done
  };
  // The order matters: the first four cases all aim at the same line, and only the last of them
  // may cancel it. The PIN comes after the reason, which is empty here.
  const std::vector<Case> cases = {
      {"CancelOrderItem", json::array({line}), "Yönetici onayı gerekli"},
      {"CancelOrderItem", {line, "", "7474"}, "Yönetici onayı gerekli"},  // a waiter cannot approve
      {"CancelOrderItem", {line, "", "9999"}, "Geçersiz yönetici PIN'i"},
      {"CancelOrderItem", {line, "", adminPin}, nullptr},
      {"CancelOrder", {second["id"], "Masa vazgeçti"}, "Yönetici onayı gerekli"},
      {"CancelOrder", {second["id"], "Masa vazgeçti", adminPin}, nullptr},
  };
  for (const auto& c : cases) {
    auto r = call(c.op, c.args);
    if (c.refusal) {
      ASSERT_FALSE(r.has_value()) << c.op << " " << c.args.dump();
      EXPECT_EQ(r.error().message(), c.refusal) << c.args.dump();
    } else {
      EXPECT_TRUE(r.has_value()) << c.op << " " << c.args.dump() << ": " << r.error().message();
    }
  }

  ok("Login", json::array({adminPin}));
  EXPECT_EQ(ok("GetOrder", json::array({first["id"]}))["items"][0]["status"], "cancelled");
  EXPECT_EQ(ok("GetOrder", json::array({second["id"]}))["status"], "cancelled");
  // The fourth argument filters the audit rows by area. The loop below looks only at the two
  // cancel actions.
  json rows = ok("GetAuditLog", {"", "", "", "order"});
  int seen = 0;
  for (const auto& r : rows) {
    if (r["action"] != "order.item_cancelled" && r["action"] != "order.cancelled") continue;
    ++seen;
    EXPECT_EQ(r["user_name"], "Kişi waiter") << r.dump();
    EXPECT_EQ(r["approver_name"], "Admin") << r.dump();
    // No value in the details may equal the approving PIN, so the PIN is never written to the
    // audit row.
    for (const auto& [key, value] : r["details"].items()) {
      EXPECT_NE(value, json(adminPin)) << "the PIN is stored as " << key;
    }
    if (r["action"] == "order.cancelled") {
      EXPECT_EQ(r["details"]["reason"], "Masa vazgeçti");
    }
  }
  // One row each for the line void and the order cancel.
  EXPECT_EQ(seen, 2);
}

// Payments and moves are journalled with the logged-in user; a refused
// payment leaves no row.
TEST_F(AppSessionTest, PaymentsAndMovesNameTheDeskUser) {
  json cat = ok("CreateCategory", {"Izgara", "#111", "kitchen", 1});
  json item = ok("CreateMenuItem", {cat["id"], "Adana Kebap", 25000, 10, 1});
  json tables = ok("GetTables");
  json order = ok("CreateOrder", {tables[0]["id"], admin["id"], "dine_in"});
  // Two portions at 25000 make a total of 50000.
  ok("AddOrderItem", {order["id"], item["id"], 2, "", admin["id"]});
  loginAs("cashier", "7575");
  ok("MoveOrderToTable", {order["id"], tables[1]["id"]});
  // An unknown order is refused and must leave no payment row.
  EXPECT_FALSE(call("ProcessPayment", {"no-such-order", "cash", 100, ""}).has_value());
  ok("ProcessPayment", {order["id"], "cash", 20000, ""});
  // 20000 + 30000 = 50000 matches the total, so this second payment closes the order.
  ok("ProcessPayment", {order["id"], "card", 30000, ""});

  ok("Login", json::array({DefaultUserPins::fromEnvironment().admin}));
  json payments = ok("GetAuditLog", {"", "", "", "payment"});
  // Rows come newest first: index 0 is the closing card payment, and index 1 is the first cash
  // payment of 20000.
  ASSERT_EQ(payments.size(), 2u) << payments.dump();
  EXPECT_EQ(payments[0]["action"], "payment.taken");
  EXPECT_EQ(payments[0]["subject_id"], order["id"]);
  EXPECT_EQ(payments[0]["details"]["method"], "card");
  EXPECT_EQ(payments[0]["details"]["closed"], true);
  EXPECT_EQ(payments[1]["details"]["amount"], 20000);
  for (const auto& r : payments) EXPECT_EQ(r["user_name"], "Kişi cashier") << r.dump();
  json orders = ok("GetAuditLog", {"", "", "", "order"});
  int moves = 0;
  for (const auto& r : orders) {
    if (r["action"] != "order.moved") continue;
    ++moves;
    EXPECT_EQ(r["subject_id"], order["id"]);
    EXPECT_EQ(r["user_name"], "Kişi cashier");
  }
  // Exactly one move is recorded, even though other order rows exist.
  EXPECT_EQ(moves, 1);
}

TEST_F(AppSessionTest, PriceChangeIsAuditedWithBeforeAfterAndWho) {
  json cat = ok("CreateCategory", {"Izgara", "#111", "kitchen", 1});
  json item = ok("CreateMenuItem", {cat["id"], "Adana Kebap", 25000, 10, 1});
  ok("QuickUpdatePrice", {item["id"], 100});
  json rows = ok("GetAuditLog", {"", "", "", "menu"});
  // Creating the category and the item also writes menu rows, so there are at least two. The price
  // change is the newest, at index 0.
  ASSERT_GE(rows.size(), 2u);
  const json& change = rows[0];
  EXPECT_EQ(change["action"], "menu.price_changed");
  EXPECT_EQ(change["subject_id"], item["id"]);
  // Prices are recorded in minor units, before and after the change.
  EXPECT_EQ(change["details"]["before"]["price"], 25000);
  EXPECT_EQ(change["details"]["after"]["price"], 100);
  EXPECT_EQ(change["details"]["name"], "Adana Kebap");
  EXPECT_EQ(change["user_id"], admin["id"]);
  EXPECT_EQ(change["user_name"], "Admin");
  EXPECT_EQ(change["terminal"], "desktop");

  // A refused change leaves no row and no change.
  loginAs("cashier", "7373");
  // A cashier lacks the settings right, so the call is refused and writes no row.
  EXPECT_FALSE(call("QuickUpdatePrice", {item["id"], 1}).has_value());
  ok("Login", json::array({DefaultUserPins::fromEnvironment().admin}));
  EXPECT_EQ(ok("GetAuditLog", {"", "", "", "menu"}).size(), rows.size());
  // The CSV export uses the same filter and writes display labels separated by semicolons.
  std::string csv = ok("ExportAuditCSV", {"", "", "", "menu"});
  EXPECT_NE(csv.find(";Menü;Fiyat değişikliği;"), std::string::npos) << csv;
}

TEST_F(AppSessionTest, StaffChangesAtTheDeskNameWhoMadeThem) {
  json u = ok("CreateUser", {"Mehmet", "8181", "waiter"});
  ok("UpdateUser", {u["id"], "", "", "cashier"});
  ok("DeleteUser", json::array({u["id"]}));
  json rows = ok("GetAuditLog", {"", "", "", "user"});
  std::vector<std::string> actions;
  for (const auto& r : rows) {
    if (r["subject_id"] == u["id"]) {
      actions.push_back(r["action"]);
      EXPECT_EQ(r["user_name"], "Admin") << r.dump();
    }
  }
  // Rows come newest first, so the order is the reverse of the three calls.
  EXPECT_EQ(actions, (std::vector<std::string>{"user.deleted", "user.updated", "user.created"}));
}

}  // namespace
}  // namespace brivex
