// One tax rule, one figure: the order totals, the receipt's breakdown and the
// KDV report give the same kuruş for the same lines. The cases file is shared
// with the interface's tests, which check the page's copy of the rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "core/uuid.hpp"
#include "printing/receipt_service.hpp"
#include "service/order_totals.hpp"
#include "support/database_fixture.hpp"

namespace brivex {
namespace {

nlohmann::json loadCases() {
  const auto path = std::filesystem::path(BRIVEX_SOURCE_DIR) / "tests" / "data" / "tax_cases.json";
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  return nlohmann::json::parse(in)["cases"];
}

std::vector<OrderItem> linesOf(const nlohmann::json& c) {
  std::vector<OrderItem> items;
  for (const auto& l : c["lines"]) {
    OrderItem i;
    i.id = newUUID();
    i.name = "Ürün";
    i.quantity = 1;
    i.totalPrice = l["total"].get<int64_t>();
    i.unitPrice = i.totalPrice;
    i.taxRate = l["rate"].get<int64_t>();
    i.status = "served";
    items.push_back(i);
  }
  return items;
}

std::map<int64_t, int64_t> expectedByRate(const nlohmann::json& c) {
  std::map<int64_t, int64_t> out;
  for (const auto& r : c["by_rate"]) out[r["rate"].get<int64_t>()] = r["amount"].get<int64_t>();
  return out;
}

TEST(TaxRule, OrderTotalsAndReceiptBreakdownMatchTheSharedCases) {
  for (const auto& c : loadCases()) {
    const std::string name = c["name"];
    const bool includes = c["price_includes_tax"];
    auto items = linesOf(c);
    auto totals = computeTotalsChecked(items, 0, includes);
    ASSERT_TRUE(totals.has_value()) << name;
    EXPECT_EQ(totals->taxTotal, c["tax_total"].get<int64_t>()) << name;
    EXPECT_EQ(totals->grandTotal, c["grand_total"].get<int64_t>()) << name;

    ReceiptService receipt(std::make_shared<TaxSetting>(includes));
    Order o;
    o.items = items;
    std::map<int64_t, int64_t> got;
    for (const auto& row : receipt.calcTaxBreakdownActive(o)) got[row.rate] = row.amount;
    EXPECT_EQ(got, expectedByRate(c)) << name;
  }
}

class TaxReport : public testing::DatabaseFixture {};

TEST_F(TaxReport, KdvReportGivesTheSameFiguresAsTheOrders) {
  const std::string day = "2025-03-10";
  for (const auto& c : loadCases()) {
    const std::string name = c["name"];
    const bool includes = c["price_includes_tax"];
    ASSERT_TRUE(db->Exec("DELETE FROM order_items").has_value());
    ASSERT_TRUE(db->Exec("DELETE FROM orders").has_value());
    // The same lines spread over two paid orders: per-line rounding must not
    // depend on how lines are grouped.
    auto items = linesOf(c);
    for (size_t half = 0; half < 2; ++half) {
      Order o;
      o.id = newUUID();
      o.orderNumber = "2503-000" + std::to_string(half + 1);
      o.waiterId = "w";
      o.status = "paid";
      o.createdAt = *Timestamp::parse(day + " 12:00:00+03:00");
      ASSERT_TRUE(orders->Create(o).has_value()) << name;
      for (size_t i = half; i < items.size(); i += 2) {
        OrderItem line = items[i];
        line.orderId = o.id;
        ASSERT_TRUE(orders->AddItem(line).has_value()) << name;
      }
    }
    auto rows = reports->GetTaxBreakdown(day, day, includes);
    ASSERT_TRUE(rows.has_value()) << name;
    std::map<int64_t, int64_t> got;
    for (const auto& r : *rows) {
      if (r.taxRate > 0) got[r.taxRate] = r.taxTotal;
    }
    EXPECT_EQ(got, expectedByRate(c)) << name;
  }
}

}  // namespace
}  // namespace brivex
