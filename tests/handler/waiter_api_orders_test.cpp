// The order routes end to end: responses, the events every /ws client sees,
// and the printing hooks.
#include <gtest/gtest.h>

#include <future>
#include <set>

#include "waiter_api_fixture.hpp"

namespace brivex {
namespace {

using testing::HttpReply;
using namespace std::chrono_literals;

// Fixture that records the printing hooks' calls under hookMu, so a test thread can wait on hookCv
// until the server has made the calls it expects.
class WaiterAPIOrders : public testing::WaiterAPIFixture {
 protected:
  // Installs recorders on both printing hooks. A kitchen print is stored as one KitchenCall whose
  // line ids become a set, so the comparison ignores their order. A void print is split into one
  // CancelCall per line id. Each recorder calls notify_all after storing, which wakes any
  // waitHook.
  void customize() override {
    onPrintSent = [this](const Order& order, const LineIDs& ids, const Actor&) {
      std::lock_guard lock(hookMu);
      kitchenCalls.push_back({order.id, std::set<std::string>(ids.begin(), ids.end()), order.status});
      hookCv.notify_all();
    };
    onPrintVoid = [this](const Order& order, const LineIDs& ids, const Actor&) {
      std::lock_guard lock(hookMu);
      for (const auto& id : ids) cancelCalls.push_back({order.id, id});
      hookCv.notify_all();
    };
  }

  // Opens a /ws client with the fixture's token. connect returns an error value, so false means it
  // connected. The wait until the hub counts more clients than before keeps a broadcast sent right
  // after this call from being missed by a socket the hub has not registered yet.
  std::unique_ptr<testing::WsClient> listen() {
    auto ws = std::make_unique<testing::WsClient>();
    int before = hub->ClientCount();
    EXPECT_FALSE(ws->connect(port, "/ws?token=" + token));
    EXPECT_TRUE(waitUntil([&] { return hub->ClientCount() > before; }));
    return ws;
  }

  // Reads one event and checks its type; returns its payload.
  nlohmann::json expectEvent(testing::WsClient& ws, const std::string& type) {
    // ws.read() is called without arguments here, so it uses the client's default timeout.
    auto msg = ws.read();
    EXPECT_TRUE(msg.has_value()) << "waiting for " << type << ": " << ws.lastError.message();
    // With no message, an empty json is returned, so the caller's comparison fails instead of
    // parsing nothing.
    if (!msg) return {};
    auto j = nlohmann::json::parse(*msg);
    EXPECT_EQ(j["type"], type);
    // Each event must be exactly a type and a payload; any extra key fails the check.
    EXPECT_EQ(j.size(), 2u) << *msg;
    return j["payload"];
  }

  struct KitchenCall {
    std::string orderId;
    std::set<std::string> itemIds;
    std::string status;
  };
  struct CancelCall {
    std::string orderId;
    std::string itemId;
  };
  // wait_for with a predicate evaluates pred under hookMu, so pred may read the recorded vectors.
  // It returns pred's final value, which is false if pred still fails after 5 seconds.
  template <class Pred>
  bool waitHook(Pred pred) {
    std::unique_lock lock(hookMu);
    return hookCv.wait_for(lock, 5s, pred);
  }

  std::mutex hookMu;
  std::condition_variable hookCv;
  std::vector<KitchenCall> kitchenCalls;
  std::vector<CancelCall> cancelCalls;
};

// Every successful change is pushed onto sent as its event type and its response body. Both
// sockets must later replay that exact sequence.
TEST_F(WaiterAPIOrders, WholeOrderFlowIsBroadcastToEveryHandheldInOrder) {
  auto first = listen();
  auto second = listen();
  std::vector<std::pair<std::string, nlohmann::json>> sent;  // (event type, response body)
  // Checks the reply's status, its JSON content type and its trailing newline, records the event
  // the reply should cause, and returns the parsed body.
  auto expect200 = [&](const HttpReply& r, const std::string& event) {
    EXPECT_EQ(r.status, 200) << event << ": " << r.body;
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_TRUE(r.body.ends_with("\n"));
    sent.emplace_back(event, json(r));
    return json(r);
  };

  // No table and no type: a dine-in order for the caller, whatever X-User-ID says.
  auto created = expect200(call("POST", "/api/orders", R"({"table_id":""})", {{"X-User-ID", "someone-else"}}),
                           "order.created");
  std::string orderId = created["id"];
  EXPECT_EQ(created["order_type"], "dine_in");
  // waiter_id is the fixture user behind the token, not the forged X-User-ID header.
  EXPECT_EQ(created["waiter_id"], waiter.id);
  EXPECT_TRUE(created["table_id"].is_null());

  auto added = expect200(post("/api/orders/add-item", {{"order_id", orderId},
                                                      {"menu_item_id", kebap},
                                                      {"quantity", 2},
                                                      {"note", "acılı"},
                                                      {"user_id", "forged"}}),
                         "order.item_added");
  ASSERT_EQ(added["items"].size(), 1u);
  std::string kebapLine = added["items"][0]["id"];
  EXPECT_EQ(added["items"][0]["note"], "acılı");
  // With one line of quantity 2, a grand total of 18000 means 9000 per kebap.
  EXPECT_EQ(added["grand_total"], 18000);

  auto qty = expect200(post("/api/orders/update-qty", {{"order_item_id", kebapLine}, {"quantity", 3}}),
                       "order.updated");
  // A quantity change is broadcast as a generic order.updated.
  EXPECT_EQ(qty["items"][0]["quantity"], 3);

  auto ayranAdded = expect200(post("/api/orders/add-item", {{"order_id", orderId}, {"menu_item_id", ayran}}),
                              "order.item_added");
  // The ayran line is found by excluding the kebap id, so the test does not rely on the order of
  // the items.
  std::string ayranLine;
  for (const auto& item : ayranAdded["items"]) {
    if (item["id"] != kebapLine) ayranLine = item["id"];
  }

  auto sentOrder = expect200(post("/api/orders/send-to-kitchen", {{"order_id", orderId}}), "order.sent_to_kitchen");
  EXPECT_EQ(sentOrder["status"], "preparing");
  // The hook is waited for instead of read at once, because its call may come after the HTTP
  // reply. It must carry both lines, since neither line had been sent yet.
  ASSERT_TRUE(waitHook([&] { return kitchenCalls.size() == 1; }));
  EXPECT_EQ(kitchenCalls[0].orderId, orderId);
  EXPECT_EQ(kitchenCalls[0].itemIds, (std::set<std::string>{kebapLine, ayranLine}));
  EXPECT_EQ(kitchenCalls[0].status, "preparing");

  auto ready = expect200(post("/api/orders/item-status", {{"order_item_id", kebapLine}, {"status", "ready"}}),
                         "order.status_changed");
  // items[0] is still the kebap line here.
  EXPECT_EQ(ready["items"][0]["status"], "ready");

  // The ayran line is already sent, and the fixture's token voids it with no approver PIN. The
  // void hook then gets exactly this one line.
  auto cancelled = expect200(post("/api/orders/cancel-item", {{"order_item_id", ayranLine}}), "order.item_cancelled");
  ASSERT_TRUE(waitHook([&] { return cancelCalls.size() == 1; }));
  EXPECT_EQ(cancelCalls[0].orderId, orderId);
  EXPECT_EQ(cancelCalls[0].itemId, ayranLine);

  auto moved = expect200(post("/api/orders/move-table", {{"order_id", orderId}, {"new_table_id", masa2}}),
                         "order.updated");
  EXPECT_EQ(moved["table_id"], masa2);

  auto mine = call("GET", "/api/orders/my");
  EXPECT_EQ(json(mine).size(), 1u);
  auto byTable = call("GET", "/api/orders/by-table?table_id=" + masa2);
  EXPECT_EQ(json(byTable)["id"], orderId);

  // The cancel reply is a fixed status body, not the order, so the expected broadcast payload
  // ({order_id}) is pushed onto sent by hand.
  auto cancel = call("POST", "/api/orders/cancel", nlohmann::json({{"order_id", orderId}}).dump());
  EXPECT_EQ(cancel.status, 200);
  EXPECT_EQ(cancel.body, "{\"status\":\"cancelled\"}\n");
  sent.emplace_back("order.cancelled", nlohmann::json{{"order_id", orderId}});

  // Both handhelds saw every change, in order, with the response as payload.
  for (auto* ws : {first.get(), second.get()}) {
    // Each socket must read the events in the same order as sent, with each payload equal to the
    // matching response body.
    for (const auto& [type, body] : sent) EXPECT_EQ(expectEvent(*ws, type), body) << type;
  }
  // Still only one kitchen print: no later route printed to the kitchen.
  EXPECT_EQ(kitchenCalls.size(), 1u);
  // Cancelling the order frees the table it was last moved to.
  EXPECT_EQ(tableService->GetTableByID(masa2)->status, "available");
}

TEST_F(WaiterAPIOrders, SendingWithoutNewLinesBroadcastsButPrintsNothing) {
  auto ws = listen();
  std::string orderId = json(post("/api/orders", {{"table_id", masa1}, {"order_type", "dine_in"}}))["id"];
  expectEvent(*ws, "order.created");
  auto r = post("/api/orders/send-to-kitchen", {{"order_id", orderId}});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(expectEvent(*ws, "order.sent_to_kitchen")["id"], orderId);
  // An absent hook call cannot be waited for, so a fixed pause gives a late call time to show up
  // before kitchenCalls is checked.
  std::this_thread::sleep_for(200ms);
  std::lock_guard lock(hookMu);
  EXPECT_TRUE(kitchenCalls.empty());
}

// The setup leaves a served line on the first order, so cancel-item is refused with 409. It also
// opens a second order on masa2, so move-table to masa2 is refused as occupied.
TEST_F(WaiterAPIOrders, FailedOperationsAnswerTheirStatusAndBroadcastNothing) {
  auto ws = listen();
  std::string orderId = json(post("/api/orders", {{"table_id", masa1}}))["id"];
  expectEvent(*ws, "order.created");
  auto line = json(post("/api/orders/add-item", {{"order_id", orderId}, {"menu_item_id", kebap}}))["items"][0];
  expectEvent(*ws, "order.item_added");
  post("/api/orders/send-to-kitchen", {{"order_id", orderId}});
  expectEvent(*ws, "order.sent_to_kitchen");
  post("/api/orders/item-status", {{"order_item_id", line["id"]}, {"status", "served"}});
  expectEvent(*ws, "order.status_changed");
  std::string other = json(post("/api/orders", {{"table_id", masa2}}))["id"];
  expectEvent(*ws, "order.created");

  // An empty error string checks only that an error key exists, not its text.
  struct Case {
    std::string route;
    nlohmann::json body;
    int status;
    std::string error;
  } cases[] = {
      // Unknown ids are 404, refusals of the order's state 409, bad input 400.
      {"/api/orders/add-item", {{"order_id", "missing"}, {"menu_item_id", kebap}}, 404, ""},
      {"/api/orders/add-item", {{"order_id", orderId}, {"menu_item_id", "missing"}}, 404, ""},
      {"/api/orders/add-item", {{"order_id", orderId}, {"menu_item_id", kebap}, {"quantity", -2}}, 400, "geçersiz adet"},
      {"/api/orders/add-item",
       {{"order_id", orderId}, {"menu_item_id", kebap}, {"quantity", 1000000000000000000LL}},
       400,
       "adet en fazla 999 olabilir"},
      {"/api/orders/add-item",
       {{"order_id", orderId}, {"menu_item_id", kebap}, {"note", std::string(501, 'x')}},
       400,
       "not en fazla 500 karakter olabilir"},
      {"/api/orders/cancel-item", {{"order_item_id", line["id"]}}, 409, "servis edilmiş kalem iptal edilemez"},
      {"/api/orders/move-table", {{"order_id", orderId}, {"new_table_id", masa2}}, 409, "hedef masa dolu: Masa 2"},
      {"/api/orders/update-qty", {{"order_item_id", "missing"}, {"quantity", 2}}, 404, "sipariş kalemi bulunamadı"},
      {"/api/orders/update-qty", {{"order_item_id", line["id"]}, {"quantity", 4611686018427387904LL}}, 400,
       "adet en fazla 999 olabilir"},
      {"/api/orders/item-status", {{"order_item_id", line["id"]}, {"status", "paid"}}, 400, "geçersiz kalem durumu"},
      {"/api/orders", {{"table_id", "no-such-table"}}, 404, ""},
  };
  for (const auto& c : cases) {
    auto r = post(c.route, c.body);
    EXPECT_EQ(r.status, c.status) << c.route;
    ASSERT_TRUE(json(r).contains("error")) << c.route;
    if (!c.error.empty()) {
      EXPECT_EQ(json(r)["error"], c.error) << c.route;
    }
  }
  // The next event any handheld sees is the next successful change.
  post("/api/orders/cancel", {{"order_id", other}});
  // The first event after all the failures is this cancel, which shows that no refused call
  // broadcast anything.
  EXPECT_EQ(expectEvent(*ws, "order.cancelled"), (nlohmann::json{{"order_id", other}}));
  std::lock_guard lock(hookMu);
  // No void print was made: the refused cancel-item printed nothing, and this cancel also left
  // cancelCalls empty.
  EXPECT_TRUE(cancelCalls.empty());
}

TEST_F(WaiterAPIOrders, ReadRoutes) {
  std::string orderId = json(post("/api/orders", {{"table_id", masa1}}))["id"];
  post("/api/orders/add-item", {{"order_id", orderId}, {"menu_item_id", ayran}});

  auto categories = json(call("GET", "/api/categories"));
  ASSERT_EQ(categories.size(), 2u);
  EXPECT_EQ(categories[0]["name"], "Ana Yemek");  // sort order first
  EXPECT_EQ(json(call("GET", "/api/menu-items")).size(), 2u);
  auto drinks = json(call("GET", "/api/menu-items?category_id=" + drinksId));
  ASSERT_EQ(drinks.size(), 1u);
  EXPECT_EQ(drinks[0]["name"], "Ayran");
  // An unknown category yields an empty array, not an error.
  EXPECT_EQ(json(call("GET", "/api/menu-items?category_id=none")), nlohmann::json::array());
  EXPECT_EQ(json(call("GET", "/api/tables")).size(), 2u);
  EXPECT_TRUE(json(call("GET", "/api/tables/sections")).is_array());
  EXPECT_EQ(json(call("GET", "/api/orders/open")).size(), 1u);
  EXPECT_EQ(call("GET", "/api/settings/tax").body, "{\"price_includes_tax\":true}\n");

  // Reading by id returns the lines and the nested table object.
  auto byId = call("GET", "/api/orders?id=" + orderId);
  EXPECT_EQ(byId.status, 200);
  EXPECT_EQ(json(byId)["items"].size(), 1u);
  EXPECT_EQ(json(byId)["table"]["id"], masa1);

  struct Case {
    std::string target;
    int status;
    std::string error;
  } cases[] = {
      {"/api/orders", 400, "id gerekli"},
      {"/api/orders/by-table", 400, "table_id gerekli"},
      {"/api/orders/by-table?table_id=" + masa2, 404, "Sipariş bulunamadı"},
  };
  for (const auto& c : cases) {
    auto r = call("GET", c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(json(r)["error"], c.error) << c.target;
  }
  // An unknown id is 404; only that some error text is present is checked.
  auto missing = call("GET", "/api/orders?id=nope");
  EXPECT_EQ(missing.status, 404);
  EXPECT_FALSE(json(missing)["error"].get<std::string>().empty());
}

}  // namespace
}  // namespace brivex
