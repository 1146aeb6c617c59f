// One tax rule, one figure: the order totals, the receipt's breakdown and the
// KDV report give the same kuruş for the same lines. The cases file is shared
// with the interface's tests, which check the page's copy of the rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "core/money.hpp"
#include "core/uuid.hpp"
#include "domain/json.hpp"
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

// The KDV table's Matrah is the lines net of their own tax: summed over the
// rates it gives, with the KDV, exactly the orders' grand total (prices with
// tax) or their subtotal (prices without), and the JSON carries it beside the
// unchanged base_total.
TEST_F(TaxReport, MatrahIsTheLinesNetOfTaxAndAddsUpToTheOrderTotals) {
  const std::string day = "2025-03-11";
  for (const auto& c : loadCases()) {
    const std::string name = c["name"];
    const bool includes = c["price_includes_tax"];
    ASSERT_TRUE(db->Exec("DELETE FROM order_items").has_value());
    ASSERT_TRUE(db->Exec("DELETE FROM orders").has_value());
    auto items = linesOf(c);
    Order o;
    o.id = newUUID();
    o.orderNumber = "2503-0001";
    o.waiterId = "w";
    o.status = "paid";
    o.createdAt = *Timestamp::parse(day + " 12:00:00+03:00");
    ASSERT_TRUE(orders->Create(o).has_value()) << name;
    std::map<int64_t, int64_t> netByRate;
    for (auto line : items) {
      line.orderId = o.id;
      ASSERT_TRUE(orders->AddItem(line).has_value()) << name;
      netByRate[line.taxRate] += includes ? line.totalPrice - lineTax(line.totalPrice, line.taxRate, true)
                                          : line.totalPrice;
    }
    const OrderTotals totals = computeTotals(items, 0, includes);
    auto rows = reports->GetTaxBreakdown(day, day, includes);
    ASSERT_TRUE(rows.has_value()) << name;
    int64_t net = 0, tax = 0, base = 0;
    for (const auto& r : *rows) {
      EXPECT_EQ(r.netTotal, netByRate[r.taxRate]) << name << " at " << r.taxRate << " %";
      const auto j = toJSON(r);
      EXPECT_EQ(j["net_total"], r.netTotal) << name;
      EXPECT_EQ(j["base_total"], r.baseTotal) << name;
      net += r.netTotal;
      tax += r.taxTotal;
      base += r.baseTotal;
    }
    EXPECT_EQ(tax, totals.taxTotal) << name;
    EXPECT_EQ(net + tax, totals.grandTotal) << name;
    EXPECT_EQ(base, includes ? totals.grandTotal : totals.subTotal) << name;
  }
}

// The desk's example: 695,00 TL of 10 % lines with tax included is not a
// matrah of 695,00. Five lines each lose their part of a kuruş to the tax.
TEST_F(TaxReport, MatrahOfGrossLinesIsNotTheGross) {
  const std::string day = "2025-03-12";
  Order o;
  o.id = newUUID();
  o.orderNumber = "2503-0002";
  o.waiterId = "w";
  o.status = "paid";
  o.createdAt = *Timestamp::parse(day + " 20:00:00+03:00");
  ASSERT_TRUE(orders->Create(o).has_value());
  for (int64_t total : {25000, 17500, 12000, 9000, 6000}) {
    OrderItem line;
    line.id = newUUID();
    line.orderId = o.id;
    line.name = "Ürün";
    line.quantity = 1;
    line.unitPrice = total;
    line.totalPrice = total;
    line.taxRate = 10;
    line.status = "served";
    ASSERT_TRUE(orders->AddItem(line).has_value());
  }
  auto rows = reports->GetTaxBreakdown(day, day, true);
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 1u);
  const TaxBreakdownRow& r = rows->front();
  EXPECT_EQ(r.baseTotal, 69500);
  // 22727 + 15909 + 10909 + 8181 + 5454: each line's net, a fraction dropped
  EXPECT_EQ(r.netTotal, 63180);
  EXPECT_EQ(r.taxTotal, 6320);
}

}  // namespace
}  // namespace brivex
