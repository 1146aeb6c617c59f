// What reaches whom when a handheld needs someone else: a void refused for
// want of a manager reaches the desk as approval.requested; a line turning
// ready reaches both the table's waiter and the waiter who added the line.
// Real server on loopback, real sockets.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "waiter_api_fixture.hpp"

namespace brivex {
namespace {

using namespace std::chrono_literals;
using testing::httpRequest;
using testing::HttpReply;

class WaiterAPINotices : public testing::WaiterAPIFixture {
 protected:
  void SetUp() override {
    WaiterAPIFixture::SetUp();
    // The desk's view of the hub: every event the page would get.
    hub->SetOnBroadcast([this](const std::string& type, const nlohmann::ordered_json& payload) {
      std::lock_guard lock(mu_);
      desk_.push_back({type, payload});
    });
  }

  struct Seen {
    std::string type;
    nlohmann::ordered_json payload;
  };
  std::vector<Seen> deskEvents(const std::string& type) {
    std::lock_guard lock(mu_);
    std::vector<Seen> out;
    for (const auto& e : desk_) {
      if (e.type == type) out.push_back(e);
    }
    return out;
  }
  // The last event queued before `marker` reaches the desk after it, so once
  // the marker is seen nothing earlier is still on its way.
  void drainDesk() {
    hub->BroadcastEvent(Event{"test.marker", nlohmann::ordered_json::object()});
    ASSERT_TRUE(waitUntil([&] { return !deskEvents("test.marker").empty(); }));
    std::lock_guard lock(mu_);
    desk_.clear();
  }

  HttpReply as(const std::string& tok, const std::string& target, const nlohmann::json& body) {
    return httpRequest(port, "POST", target, body.dump(), {{"Authorization", "Bearer " + tok}});
  }
  std::string tokenOf(const std::string& name, const std::string& pin, const std::string& role) {
    auto u = auth->CreateUser(name, pin, role);
    EXPECT_TRUE(u.has_value());
    ids_[name] = u->id;
    return auth->generateTokenPair(*u)->accessToken;
  }
  std::string addLine(const std::string& tok, const std::string& orderId) {
    auto r = as(tok, "/api/orders/add-item", {{"order_id", orderId}, {"menu_item_id", kebap}, {"quantity", 2}});
    EXPECT_EQ(r.status, 200) << r.body;
    return json(r)["items"].back()["id"].get<std::string>();
  }

  std::map<std::string, std::string> ids_;

 private:
  std::mutex mu_;
  std::vector<Seen> desk_;
};

TEST_F(WaiterAPINotices, RefusedVoidOfASentLineAsksTheDeskForApprovalOnce) {
  const std::string wt = tokenOf("Garson", "8642", "waiter");
  auto order = json(as(wt, "/api/orders", {{"table_id", masa1}}));
  const std::string orderId = order["id"];
  const std::string unsent = addLine(wt, orderId);
  const std::string sent = addLine(wt, orderId);
  ASSERT_EQ(as(wt, "/api/orders/cancel-item", {{"order_item_id", unsent}}).status, 200);
  ASSERT_EQ(as(wt, "/api/orders/send-to-kitchen", {{"order_id", orderId}}).status, 200);
  drainDesk();

  auto refused = as(wt, "/api/orders/cancel-item", {{"order_item_id", sent}, {"reason", "Yanlış sipariş"}});
  ASSERT_EQ(refused.status, 403) << refused.body;
  EXPECT_EQ(json(refused)["error"], "Yönetici onayı gerekli");
  EXPECT_EQ(json(refused)["code"], "manager_approval") << "the phone offers its PIN pad on the code";
  ASSERT_TRUE(waitUntil([&] { return deskEvents("approval.requested").size() == 1; }));
  const auto asked = deskEvents("approval.requested").front().payload;
  EXPECT_EQ(asked["order_id"], orderId);
  EXPECT_EQ(asked["item_id"], sent);
  EXPECT_EQ(asked["table_name"], "Masa 1");
  EXPECT_EQ(asked["item_name"], "Adana Kebap");
  EXPECT_EQ(asked["quantity"], 2);
  EXPECT_EQ(asked["reason"], "Yanlış sipariş");
  EXPECT_EQ(asked["waiter_name"], "Garson");

  // A PIN typed on the phone is the approval itself: a wrong one is the
  // phone's business, and a right one voids the line with no request left.
  auto wrong = as(wt, "/api/orders/cancel-item", {{"order_item_id", sent}, {"approver_pin", "0000"}});
  EXPECT_EQ(wrong.status, 403);
  EXPECT_EQ(json(wrong)["error"], "Geçersiz yönetici PIN'i");
  EXPECT_EQ(json(wrong)["code"], "manager_approval");
  auto approved = as(wt, "/api/orders/cancel-item",
                     {{"order_item_id", sent}, {"reason", "Yanlış sipariş"}, {"approver_pin", "2468"}});
  ASSERT_EQ(approved.status, 200) << approved.body;
  ASSERT_TRUE(waitUntil([&] { return !deskEvents("order.item_cancelled").empty(); }));
  drainDesk();
  EXPECT_TRUE(deskEvents("approval.requested").empty());
}

TEST_F(WaiterAPINotices, VoidsThatNeedNoManagerAskNobody) {
  const std::string wt = tokenOf("Garson", "8642", "waiter");
  auto order = json(as(wt, "/api/orders", {{"table_id", masa1}}));
  const std::string sent = addLine(wt, order["id"]);
  ASSERT_EQ(as(token, "/api/orders/send-to-kitchen", {{"order_id", order["id"]}}).status, 200);
  drainDesk();
  struct Case {
    const char* what;
    std::string tok, item;
    int status;
  };
  const std::string fresh = addLine(wt, order["id"]);
  for (const auto& c : {Case{"the waiter's own unsent line", wt, fresh, 200},
                        Case{"a cashier voids a sent line", token, sent, 200}}) {
    auto r = as(c.tok, "/api/orders/cancel-item", {{"order_item_id", c.item}});
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
  }
  drainDesk();
  EXPECT_TRUE(deskEvents("approval.requested").empty());
}

// The table belongs to one waiter; a colleague adds a line to it. When the
// kitchen marks that line ready, both phones get the order with the line's
// adder on it: the table's waiter by waiter_id, the adder by created_by.
TEST_F(WaiterAPINotices, ReadyLineReachesTheTablesWaiterAndTheLinesAdder) {
  const std::string owner = tokenOf("Ali", "1122", "waiter");
  const std::string helper = tokenOf("Veli", "3344", "waiter");
  const std::string cook = tokenOf("Aşçı", "5566", "kitchen");
  auto order = json(as(owner, "/api/orders", {{"table_id", masa1}}));
  const std::string line = addLine(helper, order["id"]);
  ASSERT_EQ(as(helper, "/api/orders/send-to-kitchen", {{"order_id", order["id"]}}).status, 200);

  testing::WsClient ownerWs, helperWs;
  ASSERT_FALSE(ownerWs.connect(port, "/ws?token=" + owner));
  ASSERT_FALSE(helperWs.connect(port, "/ws?token=" + helper));
  ASSERT_TRUE(waitUntil([&] { return hub->ClientCount() == 2; }));

  auto ready = as(cook, "/api/orders/item-status", {{"order_item_id", line}, {"status", "ready"}});
  ASSERT_EQ(ready.status, 200) << ready.body;

  for (auto* ws : {&ownerWs, &helperWs}) {
    const char* who = ws == &ownerWs ? "table's waiter" : "line's adder";
    std::optional<nlohmann::json> changed;
    while (auto msg = ws->read(3s)) {
      auto j = nlohmann::json::parse(*msg);
      if (j["type"] == "order.status_changed") {
        changed = j["payload"];
        break;
      }
    }
    ASSERT_TRUE(changed.has_value()) << who;
    EXPECT_EQ((*changed)["waiter_id"], ids_["Ali"]) << who;
    const auto& items = (*changed)["items"];
    auto it = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i["id"] == line; });
    ASSERT_NE(it, items.end()) << who;
    EXPECT_EQ((*it)["status"], "ready") << who;
    EXPECT_EQ((*it)["created_by"], ids_["Veli"]) << who;
  }
}

}  // namespace
}  // namespace brivex
