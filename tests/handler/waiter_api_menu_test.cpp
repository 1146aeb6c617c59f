// The menu's choices on the handheld's door: the add-item cases of the demo
// menu over real loopback HTTP, counted items going down and back with
// `menu.updated` reaching a WebSocket client, who may mark "tükendi", and
// two handhelds racing for the last unit.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/add_item_cases.hpp"
#include "waiter_api_fixture.hpp"

namespace brivex {
namespace {

using J = nlohmann::json;
using testing::HeaderList;
using testing::HttpReply;
using testing::httpRequest;
using namespace std::chrono_literals;

class WaiterAPIMenu : public testing::WaiterAPIFixture {
 protected:
  void SetUp() override {
    WaiterAPIFixture::SetUp();
    // The fixture's own two categories go, so the demo menu seeds.
    auto old = menu->GetAllCategories();
    ASSERT_TRUE(old.has_value());
    for (const auto& c : *old) ASSERT_TRUE(menu->DeleteCategory(c.id).has_value());
    ASSERT_TRUE(menu->DeleteMenuItem(kebap).has_value());
    ASSERT_TRUE(menu->DeleteMenuItem(ayran).has_value());
    ASSERT_TRUE(menu->SeedDemoData().has_value());
  }

  J menuItems() {
    auto r = call("GET", "/api/menu-items");
    EXPECT_EQ(r.status, 200) << r.body;
    return J::parse(r.body);
  }
  std::string idOf(const std::string& name) {
    const J list = menuItems();
    const J* m = testing::menuItemNamed(list, name);
    EXPECT_NE(m, nullptr) << name;
    return m ? (*m)["id"].get<std::string>() : "";
  }
  std::string openOrder(const std::string& table) {
    auto r = post("/api/orders", {{"table_id", table}});
    EXPECT_EQ(r.status, 200) << r.body;
    return json(r)["id"];
  }
  HttpReply setStock(const std::string& item, bool available, J remaining, const std::string& bearer = "") {
    J body = {{"menu_item_id", item}, {"available", available}, {"remaining", remaining}};
    HeaderList h = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + (bearer.empty() ? token : bearer)}};
    return httpRequest(port, "POST", "/api/menu-items/availability", body.dump(), h);
  }
  HttpReply addLine(const std::string& orderId, const std::string& item, int64_t qty) {
    return post("/api/orders/add-item", {{"order_id", orderId}, {"menu_item_id", item}, {"quantity", qty}});
  }
  J itemJSON(const std::string& name) {
    const J list = menuItems();
    const J* m = testing::menuItemNamed(list, name);
    return m ? *m : J();
  }
  // The menu.updated payloads read off the socket up to and including the
  // one equal to `last` (a read that times out closes the socket, so only
  // events that must come are waited for).
  static std::vector<J> menuEventsUntil(testing::WsClient& ws, const J& last) {
    std::vector<J> out;
    while (auto msg = ws.read(5000ms)) {
      J e = J::parse(*msg);
      if (e["type"] != "menu.updated") continue;
      out.push_back(e["payload"]);
      if (out.back() == last) break;
    }
    return out;
  }
};

TEST_F(WaiterAPIMenu, AddItemCasesOfTheDemoMenu) {
  ASSERT_EQ(setStock(idOf("Ayran"), false, nullptr).status, 200);
  ASSERT_EQ(setStock(idOf("Kola"), true, 2).status, 200);
  const J menuList = menuItems();
  const std::string orderId = openOrder(masa1);
  size_t accepted = 0;
  for (const auto& c : testing::addItemCases()) {
    const J* item = testing::menuItemNamed(menuList, c.item);
    ASSERT_NE(item, nullptr) << c.label;
    J body = {{"order_id", orderId}, {"menu_item_id", (*item)["id"]}, {"quantity", c.quantity}};
    if (*c.portion) body["portion_id"] = testing::portionIdOf(menuList, *item, c.portion);
    J ids = J::array();
    for (const char* o : c.options) ids.push_back(testing::optionIdOf(menuList, *item, o));
    if (!c.options.empty()) body["option_ids"] = ids;
    auto r = post("/api/orders/add-item", body);
    ASSERT_EQ(r.status, c.status) << c.label << ": " << r.body;
    if (c.status != 200) {
      EXPECT_EQ(json(r)["error"], c.error) << c.label;
      continue;
    }
    ++accepted;
    const J o = json(r);
    ASSERT_EQ(o["items"].size(), accepted) << c.label << ": every accepted add is a line of its own";
    const J& line = o["items"].back();
    EXPECT_EQ(line["name"], c.name) << c.label;
    EXPECT_EQ(line["unit_price"], c.unitPrice) << c.label;
    EXPECT_EQ(line["total_price"], c.unitPrice * c.quantity) << c.label;
    EXPECT_EQ(line.contains("portion_id"), *c.portion != '\0') << c.label;
    ASSERT_EQ(line.value("options", J::array()).size(), c.options.size()) << c.label << " " << line.dump();
    for (size_t i = 0; i < c.options.size(); ++i) EXPECT_EQ(line["options"][i]["name"], c.options[i]) << c.label;
  }
  // A refused add left nothing behind, and the counted item ran out.
  auto stored = orderService->GetOrderByID(orderId);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->items.size(), accepted);
  const J kola = itemJSON("Kola");
  EXPECT_EQ(kola["available"], false);
  EXPECT_EQ(kola["remaining"], 0);
}

TEST_F(WaiterAPIMenu, CountGoesDownWithSalesAndBackWithUnsentRemovalsAndAnnouncesEveryChange) {
  const std::string kola = idOf("Kola");
  ASSERT_EQ(setStock(kola, true, 3).status, 200);
  testing::WsClient ws;
  ASSERT_FALSE(ws.connect(port, "/ws?token=" + token));
  ASSERT_TRUE(waitUntil([&] { return hub->ClientCount() == 1; }));
  const std::string orderId = openOrder(masa1);

  auto added = addLine(orderId, kola, 2);
  ASSERT_EQ(added.status, 200) << added.body;
  const std::string line = json(added)["items"][0]["id"];
  EXPECT_EQ(itemJSON("Kola")["remaining"], 1);  // the cached list moved with the sale

  // Raising the line to the last unit sells out: unavailable at 0, announced.
  ASSERT_EQ(post("/api/orders/update-qty", {{"order_item_id", line}, {"quantity", 3}}).status, 200);
  auto events = menuEventsUntil(ws, J{{"id", kola}, {"available", false}, {"remaining", 0}});
  EXPECT_EQ(events, (std::vector<J>{J{{"id", kola}, {"available", true}, {"remaining", 1}},
                                    J{{"id", kola}, {"available", false}, {"remaining", 0}}}));
  EXPECT_EQ(addLine(orderId, kola, 1).status, 409);

  // Lowering it gives one back and puts it on sale again.
  ASSERT_EQ(post("/api/orders/update-qty", {{"order_item_id", line}, {"quantity", 2}}).status, 200);
  events = menuEventsUntil(ws, J{{"id", kola}, {"available", true}, {"remaining", 1}});
  EXPECT_EQ(events.size(), 1u) << "the refused add announced nothing";

  // Removing the unsent line gives its two back.
  ASSERT_EQ(post("/api/orders/remove-item", {{"order_item_id", line}}).status, 200);
  EXPECT_EQ(itemJSON("Kola")["remaining"], 3);

  // Cancelled before it was sent: back. Cancelled after: the kitchen used it.
  auto unsent = addLine(orderId, kola, 1);
  ASSERT_EQ(unsent.status, 200);
  ASSERT_EQ(post("/api/orders/cancel-item", {{"order_item_id", json(unsent)["items"][0]["id"]}}).status, 200);
  EXPECT_EQ(itemJSON("Kola")["remaining"], 3);
  auto sent = addLine(orderId, kola, 1);
  ASSERT_EQ(sent.status, 200);
  std::string sentLine;
  const J sentOrder = json(sent);
  for (const auto& i : sentOrder["items"]) {
    if (i["status"] == "new") sentLine = i["id"];
  }
  ASSERT_EQ(post("/api/orders/send-to-kitchen", {{"order_id", orderId}}).status, 200);
  auto voided = post("/api/orders/cancel-item", {{"order_item_id", sentLine}, {"reason", "düştü"}});
  ASSERT_EQ(voided.status, 200) << voided.body << " " << sent.body;
  EXPECT_EQ(itemJSON("Kola")["remaining"], 2);

  // Not counted any more: the key goes from the item and the event.
  ASSERT_EQ(setStock(kola, true, nullptr).status, 200);
  EXPECT_FALSE(itemJSON("Kola").contains("remaining"));
  events = menuEventsUntil(ws, J{{"id", kola}, {"available", true}});
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (J{{"id", kola}, {"available", true}}));
}

TEST_F(WaiterAPIMenu, KitchenCashierAndAdminMarkTukendiAndAWaiterMayNot) {
  const std::string ayran = idOf("Ayran");
  struct Who {
    const char* role;
    const char* pin;
    int status;
  };
  for (const Who& w : {Who{"kitchen", "5791", 200}, Who{"admin", "5792", 200}, Who{"cashier", "5793", 200},
                       Who{"waiter", "5794", 403}}) {
    auto u = auth->CreateUser(std::string("Kişi ") + w.role, w.pin, w.role);
    ASSERT_TRUE(u.has_value()) << w.role;
    const std::string bearer = auth->generateTokenPair(*u)->accessToken;
    auto r = setStock(ayran, false, nullptr, bearer);
    EXPECT_EQ(r.status, w.status) << w.role << ": " << r.body;
    if (w.status == 200) {
      EXPECT_EQ(json(r)["available"], false) << w.role;
      ASSERT_EQ(setStock(ayran, true, nullptr, bearer).status, 200) << w.role;
    }
    // The kitchen reads the list it marks.
    auto list = httpRequest(port, "GET", "/api/menu-items", "", {{"Authorization", "Bearer " + bearer}});
    EXPECT_EQ(list.status, 200) << w.role;
  }
  // Bad counts are the caller's mistake.
  EXPECT_EQ(setStock(ayran, true, -1).status, 400);
  EXPECT_EQ(setStock(ayran, true, "beş").status, 400);
  EXPECT_EQ(setStock("no-such-item", false, nullptr).status, 404);
  // A count of 0 is sold out whatever `available` says.
  auto zero = setStock(ayran, true, 0);
  ASSERT_EQ(zero.status, 200);
  EXPECT_EQ(json(zero)["available"], false);
}

TEST_F(WaiterAPIMenu, TwoHandheldsRacingForTheLastUnitOneWins) {
  const std::string kola = idOf("Kola");
  for (int round = 0; round < 5; ++round) {
    ASSERT_EQ(setStock(kola, true, 1).status, 200);
    const std::string a = openOrder(masa1), b = openOrder(masa2);
    std::atomic<int> won{0}, refused{0};
    auto race = [&](const std::string& orderId) {
      auto r = addLine(orderId, kola, 1);
      if (r.status == 200) ++won;
      if (r.status == 409 && json(r)["error"] == "ürün tükendi: Kola") ++refused;
    };
    std::thread t1(race, a), t2(race, b);
    t1.join();
    t2.join();
    EXPECT_EQ(won.load(), 1) << round;
    EXPECT_EQ(refused.load(), 1) << round;
    ASSERT_EQ(post("/api/orders/cancel", {{"order_id", a}}).status, 200);
    ASSERT_EQ(post("/api/orders/cancel", {{"order_id", b}}).status, 200);
    // The winner's unsent unit came back with its order.
    EXPECT_EQ(itemJSON("Kola")["remaining"], 1) << round;
    EXPECT_EQ(itemJSON("Kola")["available"], true) << round;
  }
}

}  // namespace
}  // namespace brivex
