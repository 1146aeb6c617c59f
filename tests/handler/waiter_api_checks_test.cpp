// Checks that follow the guests through the handhelds' door: paket orders
// and their states reaching another phone live, merging and moving lines
// over real HTTP, and two phones racing to move lines to one table.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "waiter_api_fixture.hpp"

namespace brivex {
namespace {

// Adds helpers that go through HTTP with the fixture's token, so every check below exercises the
// same handlers the phones use.
class WaiterAPIChecks : public testing::WaiterAPIFixture {
 protected:
  // Opens an order on the table and adds one line of the given quantity. It returns the order id;
  // failures are reported with EXPECT, so the test goes on with whatever id came back.
  std::string openWith(const std::string& table, const std::string& item, int64_t qty) {
    auto o = post("/api/orders", {{"table_id", table}});
    EXPECT_EQ(o.status, 200) << o.body;
    const std::string id = json(o)["id"];
    auto r = post("/api/orders/add-item", {{"order_id", id}, {"menu_item_id", item}, {"quantity", qty}});
    EXPECT_EQ(r.status, 200) << r.body;
    return id;
  }
  // Reads one order back through the API rather than the service, so assertions see what a phone
  // would see.
  nlohmann::json order(const std::string& id) { return json(call("GET", "/api/orders?id=" + id)); }
};

TEST_F(WaiterAPIChecks, APaketOrderFromAPhoneWalksItsStatesLiveToAnotherPhone) {
  testing::WsClient other;
  // The observing phone uses the same token. Registration with the hub is asynchronous, so the
  // test waits for the count to reach one.
  ASSERT_FALSE(other.connect(port, "/ws?token=" + token));
  ASSERT_TRUE(waitUntil([&] { return hub->ClientCount() == 1; }));

  // An order delivered to an address needs a phone number; a name alone is refused with 400.
  auto refused = post("/api/orders", {{"order_type", "delivery"}, {"customer", {{"name", "Ayşe"}}}});
  EXPECT_EQ(refused.status, 400) << refused.body;
  EXPECT_EQ(json(refused)["error"], "adrese teslim için telefon gerekli");

  auto made = post("/api/orders", {{"order_type", "delivery"},
                                   {"customer", {{"name", "Ayşe"}, {"phone", "0532 111 22 33"}, {"address", "Çiçek Sk. 5"}}}});
  ASSERT_EQ(made.status, 200) << made.body;
  const auto o = json(made);
  EXPECT_FALSE(o.contains("table_id"));
  // Blanks are stripped from the phone: "0532 111 22 33" becomes "05321112233".
  EXPECT_EQ(o["customer"]["phone"], "05321112233");
  // A new paket order starts in its first state.
  EXPECT_EQ(o["paket_state"], "hazırlanıyor");

  // The customer was saved with the order and is found by the phone prefix "0532".
  auto found = call("GET", "/api/customers?phone=0532");
  ASSERT_EQ(found.status, 200) << found.body;
  EXPECT_EQ(json(found).size(), 1u);
  auto list = call("GET", "/api/orders/paket");
  ASSERT_EQ(list.status, 200) << list.body;
  ASSERT_EQ(json(list).size(), 1u);
  EXPECT_EQ(json(list)[0]["id"], o["id"]);
  EXPECT_TRUE(json(list)[0].contains("age_minutes"));

  // Every step reaches the other phone as order.paket_state.
  for (const char* state : {"hazır", "yolda", "teslim edildi"}) {
    auto r = post("/api/orders/paket-state", {{"order_id", o["id"]}, {"state", state}});
    ASSERT_EQ(r.status, 200) << state << ": " << r.body;
    bool seen = false;
    // Other events can reach the socket first, so up to ten messages are read per step and any
    // with another type is skipped.
    for (int i = 0; i < 10 && !seen; ++i) {
      auto msg = other.read();
      ASSERT_TRUE(msg.has_value()) << state << ": " << other.lastError.message();
      auto ev = nlohmann::json::parse(*msg);
      if (ev["type"] != "order.paket_state") continue;
      EXPECT_EQ(ev["payload"]["paket_state"], state);
      EXPECT_EQ(ev["payload"]["id"], o["id"]);
      seen = true;
    }
    EXPECT_TRUE(seen) << state;
  }
  // States only move forward; going back from the last one to an earlier one gets 409 with its own
  // text.
  auto back = post("/api/orders/paket-state", {{"order_id", o["id"]}, {"state", "hazır"}});
  EXPECT_EQ(back.status, 409) << back.body;
  EXPECT_EQ(json(back)["error"], "paket durumu yalnızca sırayla ilerler");
}

TEST_F(WaiterAPIChecks, MergeAndMoveKeepTotalsPaymentsAndKitchenStatuses) {
  const std::string a = openWith(masa1, kebap, 2);
  ASSERT_EQ(post("/api/orders/send-to-kitchen", {{"order_id", a}}).status, 200);
  // Pays 4000 on the first order before the merge, to show payments travel with it.
  ASSERT_TRUE(payment->ProcessPayment(PaymentRequest{a, "cash", 4000, waiter.id, 0}).has_value());
  const std::string b = openWith(masa2, ayran, 4);
  // The sum of both grand totals before merging must survive the merge and both moves.
  const int64_t total = order(a)["grand_total"].get<int64_t>() + order(b)["grand_total"].get<int64_t>();

  // Merging an order into itself is a conflict, not a bad request.
  auto self = post("/api/orders/merge", {{"source_order_id", a}, {"target_order_id", a}});
  EXPECT_EQ(self.status, 409) << self.body;
  auto merged = post("/api/orders/merge", {{"source_order_id", a}, {"target_order_id", b}});
  ASSERT_EQ(merged.status, 200) << merged.body;
  auto m = json(merged);
  // The target keeps its id; the source is left in the merged status and its payment moves over.
  EXPECT_EQ(m["id"], b);
  EXPECT_EQ(m["grand_total"], total);
  EXPECT_EQ(m["paid_total"], 4000);
  EXPECT_EQ(m["items"].size(), 2u);
  EXPECT_EQ(order(a)["status"], "merged");

  // Two ayrans to masa 1 (free again), then the rest of the table to a paket.
  std::string ayranLine, kebapLine;
  // Sorts the merged order's two lines by menu item, to get the ayran and kebap line ids.
  for (const auto& i : m["items"]) (i["menu_item_id"] == ayran ? ayranLine : kebapLine) = i["id"].get<std::string>();
  // Moves 2 of the 4 ayrans to masa1, which the merge left free, so a new order opens there.
  auto moved = post("/api/orders/move-items",
                    {{"order_id", b}, {"items", {{{"item_id", ayranLine}, {"quantity", 2}}}}, {"target_table_id", masa1}});
  ASSERT_EQ(moved.status, 200) << moved.body;
  auto mv = json(moved);
  EXPECT_EQ(mv["target"]["table_id"], masa1);
  // The split keeps the total, and the 4000 payment stays with the source order.
  EXPECT_EQ(mv["source"]["grand_total"].get<int64_t>() + mv["target"]["grand_total"].get<int64_t>(), total);
  EXPECT_EQ(mv["source"]["paid_total"], 4000);

  // A null target table moves the lines into a new takeaway order; the lines keep their kitchen
  // status.
  auto toPaket = post("/api/orders/move-items",
                      {{"order_id", b}, {"items", {{{"item_id", kebapLine}, {"quantity", 2}}}}, {"target_table_id", nullptr}});
  ASSERT_EQ(toPaket.status, 200) << toPaket.body;
  auto tp = json(toPaket);
  EXPECT_EQ(tp["target"]["order_type"], "takeaway");
  EXPECT_EQ(tp["target"]["items"][0]["status"], "sent");  // kitchen status kept
  // items must be an array of lines; a string gets 400.
  auto bad = post("/api/orders/move-items", {{"order_id", b}, {"items", "hepsi"}});
  EXPECT_EQ(bad.status, 400) << bad.body;
}

// Two phones move beers from their own tables to the bar at the same time,
// over HTTP: no unit lost or doubled, one open order at the bar.
TEST_F(WaiterAPIChecks, TwoPhonesRacingToMoveLinesToOneTable) {
  const std::string bar = tableService->CreateTable("Bar", "Bar", 6, 3)->id;
  const std::string a = openWith(masa1, ayran, 12);
  const std::string b = openWith(masa2, ayran, 12);
  const std::string lineA = order(a)["items"][0]["id"], lineB = order(b)["items"][0]["id"];
  std::atomic<int> refused{0};
  auto phone = [&](std::string orderId, std::string lineId) {
    // Each phone moves one unit six times, so 12 units should reach the bar in all.
    for (int i = 0; i < 6; ++i) {
      auto r = post("/api/orders/move-items",
                    {{"order_id", orderId}, {"items", {{{"item_id", lineId}, {"quantity", 1}}}}, {"target_table_id", bar}});
      // Both threads write this counter, so it is atomic; any refusal fails the race.
      if (r.status != 200) ++refused;
    }
  };
  std::thread t1(phone, a, lineA), t2(phone, b, lineB);
  t1.join();
  t2.join();
  EXPECT_EQ(refused.load(), 0);
  auto open = json(call("GET", "/api/orders/open"));
  int barOrders = 0;
  int64_t units = 0, barUnits = 0;
  for (const auto& o : open) {
    // value() with a default is used because orders without a table have no table_id key.
    const bool atBar = o.value("table_id", "") == bar;
    barOrders += atBar ? 1 : 0;
    for (const auto& i : o["items"]) {
      units += i["quantity"].get<int64_t>();
      if (atBar) barUnits += i["quantity"].get<int64_t>();
    }
  }
  // One bar order means the racing moves joined a single order instead of each opening its own. 24
  // = 12 + 12 units kept overall, and 12 = 2 × 6 units at the bar.
  EXPECT_EQ(barOrders, 1);
  EXPECT_EQ(units, 24);
  EXPECT_EQ(barUnits, 12);
}

}  // namespace
}  // namespace brivex
