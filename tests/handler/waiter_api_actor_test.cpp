// Who acts on the waiter API is the token's user, and taking another
// waiter's line away needs the same right as cancelling it.
#include <gtest/gtest.h>

#include "service/audit_log.hpp"
#include "waiter_api_fixture.hpp"

namespace brivex {
namespace {

using testing::httpRequest;
using testing::HttpReply;

class WaiterAPIActor : public testing::WaiterAPIFixture {
 protected:
  void SetUp() override {
    WaiterAPIFixture::SetUp();
    ayse = *auth->CreateUser("Ayşe Garson", "1357", "waiter");
    mehmet = *auth->CreateUser("Mehmet Garson", "1468", "waiter");
    ayseToken = auth->generateTokenPair(ayse)->accessToken;
    mehmetToken = auth->generateTokenPair(mehmet)->accessToken;
  }
  HttpReply as(const std::string& bearer, const std::string& target, const nlohmann::json& body) {
    return httpRequest(port, "POST", target, body.dump(),
                       {{"Authorization", "Bearer " + bearer}, {"Content-Type", "application/json"}});
  }
  // An order on masa1 with one unsent line of Ayşe's; returns the line's id.
  std::string ayseLine() {
    auto created = as(ayseToken, "/api/orders", {{"table_id", masa1}});
    EXPECT_EQ(created.status, 200) << created.body;
    orderId = json(created)["id"];
    // The body's user_id names Mehmet: the line is still Ayşe's.
    auto added = as(ayseToken, "/api/orders/add-item",
                    {{"order_id", orderId}, {"menu_item_id", ayran}, {"quantity", 1}, {"user_id", mehmet.id}});
    EXPECT_EQ(added.status, 200) << added.body;
    auto items = json(added)["items"];
    EXPECT_EQ(items[0]["created_by"], ayse.id);
    return items.back()["id"];
  }
  size_t lines() { return orderService->GetOrderByID(orderId)->items.size(); }

  User ayse, mehmet;
  std::string ayseToken, mehmetToken, orderId;
};

TEST_F(WaiterAPIActor, AnotherWaitersLineIsRemovedOnlyWithTheRightToCancelIt) {
  const std::string line = ayseLine();

  // Mehmet may neither cancel nor remove it alone, and hears the same refusal.
  auto cancel = as(mehmetToken, "/api/orders/cancel-item", {{"order_item_id", line}});
  auto remove = as(mehmetToken, "/api/orders/remove-item", {{"order_item_id", line}});
  EXPECT_EQ(cancel.status, 403) << cancel.body;
  EXPECT_EQ(remove.status, cancel.status) << remove.body;
  EXPECT_EQ(remove.body, cancel.body);
  // A waiter's PIN approves nothing.
  EXPECT_EQ(as(mehmetToken, "/api/orders/remove-item", {{"order_item_id", line}, {"approver_pin", "1357"}}).status, 403);
  EXPECT_EQ(lines(), 1u);

  // With a manager's PIN (the cashier's) it goes, and the trail says who approved.
  auto approved = as(mehmetToken, "/api/orders/remove-item", {{"order_item_id", line}, {"approver_pin", "2468"}});
  ASSERT_EQ(approved.status, 200) << approved.body;
  EXPECT_EQ(lines(), 0u);
  auto rows = audit->List(AuditQuery{.kind = "order"});
  ASSERT_TRUE(rows.has_value());
  ASSERT_FALSE(rows->empty());
  EXPECT_EQ((*rows)[0].action, "order.item_removed");
  EXPECT_EQ((*rows)[0].userId, mehmet.id);
  EXPECT_EQ((*rows)[0].approverId, waiter.id);
}

TEST_F(WaiterAPIActor, OwnLinesAndManagersRemoveWithoutApproval) {
  const std::string own = ayseLine();
  EXPECT_EQ(as(ayseToken, "/api/orders/remove-item", {{"order_item_id", own}}).status, 200);
  const std::string another = ayseLine();
  // The fixture's user is a cashier: a manager removes anyone's line.
  auto r = as(token, "/api/orders/remove-item", {{"order_item_id", another}});
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(lines(), 0u);
}

}  // namespace
}  // namespace brivex
