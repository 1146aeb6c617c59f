// The business day seen from a handheld: an order opened with no day open
// is refused 409 "gün açık değil" when selling without a day is off, opens
// the day by default, and belongs to the open day otherwise.
#include <gtest/gtest.h>

#include "service/work_period_service.hpp"
#include "waiter_api_fixture.hpp"

namespace brivex {
namespace {

class WaiterAPIWorkPeriod : public testing::WaiterAPIFixture {
 protected:
  void customize() override {
    days = std::make_shared<WorkPeriodService>(db, settings, audit, systemClock(), nullptr);
    onOpenDay = [d = days](const Actor& a) { return d->EnsureOpenForSale(a); };
  }
  std::string periodOf(const std::string& orderId) {
    std::string out;
    EXPECT_TRUE(db->Query("SELECT COALESCE(work_period_id, '') FROM orders WHERE id = ?", {orderId},
                          [&](const Row& r) { out = r.text(0); })
                    .has_value());
    return out;
  }
  std::shared_ptr<WorkPeriodService> days;
};

TEST_F(WaiterAPIWorkPeriod, OrderWithNoOpenDayIsRefusedWhenSellingWithoutADayIsOff) {
  ASSERT_TRUE(settings->Set(std::string(kSellWithoutDaySetting), "0", "workperiod").has_value());
  auto refused = post("/api/orders", {{"table_id", masa1}});
  EXPECT_EQ(refused.status, 409) << refused.body;
  EXPECT_EQ(json(refused)["error"], "gün açık değil");
  EXPECT_EQ(rowCount("orders"), 0);

  // Once the cashier opens the day the same request goes through and the
  // order is that day's.
  auto day = days->OpenWorkPeriod(Actor{"c1", "cashier", "desktop", "", "Kasa"}, 50000, "");
  ASSERT_TRUE(day.has_value());
  auto created = post("/api/orders", {{"table_id", masa1}});
  ASSERT_EQ(created.status, 200) << created.body;
  EXPECT_EQ(periodOf(json(created)["id"]), day->id);
}

TEST_F(WaiterAPIWorkPeriod, FirstOrderFromAHandheldOpensTheDayByDefault) {
  auto created = post("/api/orders", {{"table_id", masa2}});
  ASSERT_EQ(created.status, 200) << created.body;
  auto day = days->GetCurrentWorkPeriod();
  ASSERT_TRUE(day.has_value() && day->has_value());
  EXPECT_TRUE((*day)->autoOpened);
  EXPECT_EQ((*day)->startedBy, waiter.id);
  EXPECT_EQ(periodOf(json(created)["id"]), (*day)->id);
}

}  // namespace
}  // namespace brivex
