// The kitchen screen's board: which orders and lines it shows, their
// stations, and when each line was sent.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/bridge_dispatcher.hpp"
#include "app_fixture.hpp"

namespace brivex {
namespace {

using nlohmann::json;

class AppKitchen : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    storeSettings({{"kitchen_warn_minutes", "7"}, {"kitchen_late_minutes", "abc"}});
    start();
    app->registerBridge(bridge);
    json grill = ok("CreateCategory", {"Izgara", "#111", "kitchen", 90});
    json drinks = ok("CreateCategory", {"Bar", "#222", "bar", 91});
    json ready = ok("CreateCategory", {"Hazır", "#333", "none", 92});
    kofte = ok("CreateMenuItem", {grill["id"], "Köfte", 15000, 10, 1})["id"];
    ayran = ok("CreateMenuItem", {drinks["id"], "Ayran", 3000, 10, 1})["id"];
    su = ok("CreateMenuItem", {ready["id"], "Su", 1000, 10, 1})["id"];
    user = ok("GetAllUsers", json::array())[0];
    tables = ok("GetTables", json::array());
  }
  json ok(const std::string& op, json args) {
    auto r = bridge.call(op, args.dump());
    EXPECT_TRUE(r.has_value()) << op << " " << args.dump() << ": " << (r ? "" : r.error().message());
    return r ? json::parse(*r) : json();
  }
  json board() {
    EXPECT_TRUE(app->waitBackgroundIdle(std::chrono::seconds(20)));
    auto b = app->kitchen->Board();
    EXPECT_TRUE(b.has_value()) << (b ? "" : b.error().message());
    return b ? json::parse(b->dump()) : json();
  }
  std::string order(int table) { return ok("CreateOrder", {tables[table]["id"], user["id"], "dine_in"})["id"]; }
  std::string add(const std::string& orderId, const std::string& item, const std::string& note = "") {
    return ok("AddOrderItem", {orderId, item, 1, note, user["id"]})["items"].back()["id"];
  }

  BridgeDispatcher bridge;
  std::string kofte, ayran, su;
  json user, tables;
};

TEST_F(AppKitchen, BoardShowsSentLinesWithStationsOldestOrderFirst) {
  const std::string first = order(0);
  const std::string k = add(first, kofte, "az pişmiş");
  add(first, ayran);
  add(first, su);
  ok("SendToKitchen", json::array({first}));
  const std::string second = order(1);
  add(second, kofte);
  ok("SendToKitchen", json::array({second}));
  const std::string untaken = order(2);
  add(untaken, kofte);  // still being taken: not the kitchen's yet

  json b = board();
  EXPECT_EQ(b["warn_minutes"], 7);
  EXPECT_EQ(b["late_minutes"], 20);  // unreadable setting: the default
  ASSERT_EQ(b["orders"].size(), 2u) << b.dump();
  const json& card = b["orders"][0];
  EXPECT_EQ(card["id"], first);
  EXPECT_EQ(b["orders"][1]["id"], second);
  EXPECT_EQ(card["table_name"], tables[0]["name"]);
  EXPECT_EQ(card["waiter_name"], user["name"]);
  EXPECT_EQ(card["active"], true);
  ASSERT_EQ(card["items"].size(), 2u) << card.dump();  // "Su" goes to no station
  EXPECT_EQ(card["items"][0]["name"], "Köfte");
  EXPECT_EQ(card["items"][0]["station"], "kitchen");
  EXPECT_EQ(card["items"][0]["note"], "az pişmiş");
  EXPECT_EQ(card["items"][1]["station"], "bar");
  EXPECT_LE(card["sent_at"].get<std::string>(), b["orders"][1]["sent_at"].get<std::string>());

  // A line added and sent later keeps its own send time; the card's clock
  // runs from the oldest line still in the kitchen.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  add(first, kofte);
  ok("SendToKitchen", json::array({first}));
  b = board();
  const json& again = b["orders"][0];
  ASSERT_EQ(again["items"].size(), 3u);
  EXPECT_LT(again["items"][0]["sent_at"].get<std::string>(), again["items"][2]["sent_at"].get<std::string>());
  EXPECT_EQ(again["sent_at"], again["items"][0]["sent_at"]);

  // Cancelled lines stay, struck through on the screen; when everything is
  // ready the order is no longer active but still listed for recall.
  ok("CancelOrderItem", json::array({k}));
  const json lines = board()["orders"][0]["items"];
  for (const auto& i : lines) {
    if (i["id"] == k) {
      EXPECT_EQ(i["status"], "cancelled");
    }
  }
  for (const auto& i : lines) {
    if (i["status"] != "cancelled") ok("UpdateOrderItemStatus", {i["id"], "ready"});
  }
  b = board();
  json found;
  for (const auto& o : b["orders"]) {
    if (o["id"] == first) found = o;
  }
  ASSERT_FALSE(found.is_null());
  EXPECT_EQ(found["active"], false) << b.dump(1);
}

}  // namespace
}  // namespace brivex

namespace brivex {
namespace {

// Lines that follow their guests keep their kitchen state: the board shows
// a moved line under its new table, a merged check under the target's, and
// a paket order by its kind and customer. Through the desk's own door.
TEST_F(AppKitchen, MovedAndMergedLinesShowUnderTheirNewTableAndPaketByCustomer) {
  const std::string first = order(0);
  const std::string k = add(first, kofte);
  add(first, ayran);
  ok("SendToKitchen", json::array({first}));
  json moved = ok("MoveOrderItems", json::array({first, json::array({{{"item_id", k}, {"quantity", 1}}}),
                                                 tables[2]["id"]}));
  EXPECT_EQ(moved["target"]["items"][0]["status"], "sent");
  auto cardOf = [](const json& b, const std::string& itemId) {
    for (const auto& o : b["orders"])
      for (const auto& i : o["items"])
        if (i["id"] == itemId) return o;
    return json();
  };
  json b = board();
  EXPECT_EQ(cardOf(b, k)["table_name"], tables[2]["name"]) << b.dump();

  // The rest merged into the new table's check: one card there.
  json merged = ok("MergeOrders", json::array({first, moved["target"]["id"]}));
  EXPECT_EQ(merged["items"].size(), 2u);
  b = board();
  ASSERT_EQ(b["orders"].size(), 1u) << b.dump();
  EXPECT_EQ(b["orders"][0]["table_name"], tables[2]["name"]);

  json paket = ok("CreatePaketOrder", json::array({{{"order_type", "takeaway"}, {"customer", {{"name", "Ayşe"}}}}}));
  const std::string p = add(paket["id"], kofte);
  ok("SendToKitchen", json::array({paket["id"]}));
  json card = cardOf(board(), p);
  EXPECT_EQ(card["order_type"], "takeaway");
  EXPECT_EQ(card["customer_name"], "Ayşe");
  EXPECT_EQ(card["table_name"], "");
}

}  // namespace
}  // namespace brivex
