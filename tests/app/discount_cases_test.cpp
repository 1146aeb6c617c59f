// The discount arithmetic, one table of cases for every copy of it: the
// order totals, the receipt's KDV rows and the KDV report here, the page's
// copy in its own tests. Amounts checked to the kuruş.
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

nlohmann::json loadTable() {
  const auto path = std::filesystem::path(BRIVEX_SOURCE_DIR) / "tests" / "data" / "discount_cases.json";
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  return nlohmann::json::parse(in);
}

std::vector<OrderItem> linesOf(const nlohmann::json& c) {
  std::vector<OrderItem> items;
  for (const auto& l : c["lines"]) {
    OrderItem i;
    i.id = l["id"].get<std::string>();
    i.name = "Ürün " + i.id;
    i.quantity = 1;
    i.totalPrice = l["total"].get<int64_t>();
    i.unitPrice = i.totalPrice;
    i.taxRate = l["rate"].get<int64_t>();
    i.status = l.value("status", "served");
    i.discount = l.value("discount", int64_t{0});
    i.complimentary = l.value("complimentary", false);
    items.push_back(i);
  }
  return items;
}

std::vector<OrderDiscount> discountsOf(const nlohmann::json& c) {
  std::vector<OrderDiscount> out;
  for (const auto& d : c["discounts"]) {
    OrderDiscount x;
    x.id = newUUID();
    x.scope = d["scope"].get<std::string>();
    if (d.contains("item_id")) x.itemId = d["item_id"].get<std::string>();
    x.kind = d["kind"].get<std::string>();
    x.value = d["value"].get<int64_t>();
    x.paidAmount = d.value("paid_amount", int64_t{0});
    out.push_back(x);
  }
  return out;
}

// The lines as the order stores them after the spread.
std::vector<OrderItem> spreadLines(const nlohmann::json& c, std::vector<int64_t>* amounts = nullptr) {
  auto items = linesOf(c);
  const DiscountAllocation a = allocateDiscounts(items, discountsOf(c));
  for (size_t i = 0; i < items.size(); ++i) items[i].discount = a.lineDiscounts[i];
  if (amounts) {
    for (const auto& part : a.discounts) amounts->push_back(part.amount);
  }
  return items;
}

TEST(DiscountRule, PercentagesRoundHalfUp) {
  for (const auto& c : loadTable()["percent_cases"]) {
    EXPECT_EQ(percentOf(c["base"], c["tenths"]), c["amount"].get<int64_t>()) << c.dump();
  }
}

TEST(DiscountRule, SpreadByLargestRemainderAddsUpExactly) {
  for (const auto& c : loadTable()["spread_cases"]) {
    const auto parts = spreadByLargestRemainder(c["amount"], c["weights"].get<std::vector<int64_t>>());
    EXPECT_EQ(parts, c["parts"].get<std::vector<int64_t>>()) << c.dump();
  }
}

TEST(DiscountRule, OrderTotalsAndReceiptMatchTheSharedCases) {
  for (const auto& c : loadTable()["cases"]) {
    const std::string name = c["name"];
    const bool includes = c["price_includes_tax"];
    std::vector<int64_t> amounts;
    const auto items = spreadLines(c, &amounts);
    std::map<std::string, int64_t> lines;
    for (const auto& i : items) lines[i.id] = i.discount;
    EXPECT_EQ(lines, (c["line_discounts"].get<std::map<std::string, int64_t>>())) << name;
    EXPECT_EQ(amounts, c["discount_amounts"].get<std::vector<int64_t>>()) << name;
    for (const auto& i : items) {
      EXPECT_GE(i.charged(), 0) << name << " line " << i.id;
    }
    auto t = computeTotalsChecked(items, 0, includes);
    ASSERT_TRUE(t.has_value()) << name;
    EXPECT_EQ(t->subTotal, c["sub_total"].get<int64_t>()) << name;
    EXPECT_EQ(t->discountTotal, c["discount_total"].get<int64_t>()) << name;
    EXPECT_EQ(t->taxTotal, c["tax_total"].get<int64_t>()) << name;
    EXPECT_EQ(t->grandTotal, c["grand_total"].get<int64_t>()) << name;

    // The receipt's KDV rows of an open bill cover its unpaid lines: with
    // the paid ones counted back in they give the case's rows.
    ReceiptService receipt(std::make_shared<TaxSetting>(includes));
    Order o;
    o.items = items;
    for (auto& i : o.items) {
      if (i.status == "paid") i.status = "served";
    }
    std::map<int64_t, int64_t> got, want;
    for (const auto& row : receipt.calcTaxBreakdownActive(o)) got[row.rate] = row.amount;
    for (const auto& r : c["by_rate"]) want[r["rate"].get<int64_t>()] = r["amount"].get<int64_t>();
    EXPECT_EQ(got, want) << name;
  }
}

class DiscountTaxReport : public testing::DatabaseFixture {};

// The KDV report on stored discounted lines gives the cases' figures, and
// its base is what the orders charged.
TEST_F(DiscountTaxReport, KdvReportTaxesWhatWasCharged) {
  const std::string day = "2025-04-02";
  for (const auto& c : loadTable()["cases"]) {
    const std::string name = c["name"];
    const bool includes = c["price_includes_tax"];
    ASSERT_TRUE(db->Exec("DELETE FROM order_items").has_value());
    ASSERT_TRUE(db->Exec("DELETE FROM orders").has_value());
    Order o;
    o.id = newUUID();
    o.orderNumber = "2504-0001";
    o.waiterId = "w";
    o.status = "paid";
    o.createdAt = *Timestamp::parse(day + " 12:00:00+03:00");
    ASSERT_TRUE(orders->Create(o).has_value()) << name;
    for (auto line : spreadLines(c)) {
      line.id = newUUID();
      line.orderId = o.id;
      ASSERT_TRUE(orders->AddItem(line).has_value()) << name;
    }
    // Twice: the second answer comes from the kept day sums.
    for (int round = 0; round < 2; ++round) {
      auto rows = reports->GetTaxBreakdown(day, day, includes);
      ASSERT_TRUE(rows.has_value()) << name;
      std::map<int64_t, int64_t> got, want;
      int64_t base = 0;
      for (const auto& r : *rows) {
        if (r.taxRate > 0) got[r.taxRate] = r.taxTotal;
        base += r.baseTotal;
      }
      for (const auto& r : c["by_rate"]) want[r["rate"].get<int64_t>()] = r["amount"].get<int64_t>();
      EXPECT_EQ(got, want) << name;
      EXPECT_EQ(base, c["sub_total"].get<int64_t>() - c["discount_total"].get<int64_t>()) << name;
    }
  }
}

}  // namespace
}  // namespace brivex
