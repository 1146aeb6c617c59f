/*
 * Tests how ReportRepository rolls stored orders, lines and payments up into daily, product,
 * category, waiter, hourly, payment-method, cancellation, tax and payment-type reports. Each test
 * gets a fresh TempDB that SetUp fills with a small day of trade, orders A to G. The orders are
 * written in local +03:00 wall time so that the date and hour buckets can be checked against the
 * local calendar. Each test then queries a date range and checks the order of the rows and the
 * sums, which the comments trace back to the seeded orders.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "repository/category_repo.hpp"
#include "repository/menuitem_repo.hpp"
#include "repository/order_repo.hpp"
#include "repository/payment_repo.hpp"
#include "repository/report_repo.hpp"
#include "support/temp_database.hpp"
#include "repository/user_repo.hpp"

namespace brivex {
namespace {

using testing::TempDB;

// Local wall time at +03:00 → instant.
Timestamp local(const char* text) {
  // Appends a fixed +03:00 offset, so "2025-01-16 00:30:00" becomes 21:30 UTC on the 15th. The
  // instant is the same whatever the host's zone.
  auto t = Timestamp::parse(std::string(text) + "+03:00");
  EXPECT_TRUE(t.has_value()) << text;
  return *t;
}

// A small day of trade:
//   A paid 15th 12:10 by Ayşe: Kebap 11800 @18 (served), 2 × Çay 3000 @10 (cancelled)
//   B paid 15th 12:40 by a deleted waiter: a line of a deleted menu item, 4500 @1
//   C paid 16th 00:30 local (still the 15th in UTC): 2 × Çay 3000 @0
//   D cancelled 15th 13:00: Çay 1500 (cancelled)
//   E open 15th 14:00: Kebap 11800, with a card payment of 500
//   F paid 14th 23:50: Çay 100
//   G cancelled 17th 10:00: Çay 1500 (cancelled), with a cash payment of 1500
class ReportRepo : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs before any data is written; the date and hour expectations below assume local time is
    // +03:00, matching the offset used by local().
    testing::useTurkeyTime();
    User u{.id = "w1", .name = "Ayşe", .pin = "h", .role = "waiter"};
    ASSERT_TRUE(UserRepository(t.db()).Create(u));
    Category drinks{.id = "c1", .name = "İçecekler"}, mains{.id = "c2", .name = "Ana Yemek"};
    CategoryRepository cats(t.db());
    ASSERT_TRUE(cats.Create(drinks));
    ASSERT_TRUE(cats.Create(mains));
    MenuItem tea{.id = "m1", .categoryId = "c1", .name = "Çay", .price = 1500, .taxRate = 10};
    MenuItem kebab{.id = "m2", .categoryId = "c2", .name = "Kebap", .price = 11800, .taxRate = 18};
    MenuItemRepository items(t.db());
    ASSERT_TRUE(items.Create(tea));
    ASSERT_TRUE(items.Create(kebab));

    // Order totals are passed in kuruş and are not recomputed from the lines; the reports read
    // these stored totals, e.g. A's grand 11800 and tax 1800.
    addOrder("A", "paid", "2025-01-15 12:10:00", "w1", 11800, 1800);
    addLine("A1", "A", "m2", "Kebap", 1, 11800, 18, "served");
    addLine("A2", "A", "m1", "Çay", 2, 1500, 10, "cancelled");
    addPay("pA1", "A", "cash", 10000, "2025-01-15 12:50:00");
    addPay("pA2", "A", "card", 1800, "2025-01-15 12:51:00");

    addOrder("B", "paid", "2025-01-15 12:40:00", "w-gone", 4500, 45);
    // Neither m-gone nor w-gone exists, so B tests how the reports fall back when a joined menu
    // item or waiter is missing.
    addLine("B1", "B", "m-gone", "Eski Ürün", 1, 4500, 1, "served");
    addPay("pB", "B", "other", 4500, "2025-01-15 12:45:00");

    addOrder("C", "paid", "2025-01-16 00:30:00", "w1", 3000, 0);
    addLine("C1", "C", "m1", "Çay", 2, 1500, 0, "served");
    addPay("pC", "C", "cash", 3000, "2025-01-16 00:45:00");

    addOrder("D", "cancelled", "2025-01-15 13:00:00", "w1", 0, 0);
    addLine("D1", "D", "m1", "Çay", 1, 1500, 10, "cancelled");

    addOrder("E", "open", "2025-01-15 14:00:00", "w1", 11800, 1800);
    addLine("E1", "E", "m2", "Kebap", 1, 11800, 18, "new");
    addPay("pE", "E", "card", 500, "2025-01-15 14:05:00");

    addOrder("F", "paid", "2025-01-14 23:50:00", "w1", 100, 0);
    addLine("F1", "F", "m1", "Çay", 1, 100, 0, "served");
    addPay("pF", "F", "cash", 100, "2025-01-14 23:55:00");

    // G has a payment but is cancelled, so only the cancellation report should see it.
    addOrder("G", "cancelled", "2025-01-17 10:00:00", "w1", 0, 0);
    addLine("G1", "G", "m1", "Çay", 1, 1500, 10, "cancelled");
    addPay("pG", "G", "cash", 1500, "2025-01-17 10:05:00");
  }

  void addOrder(const std::string& id, const std::string& status, const char* at,
                const std::string& waiter, int64_t grand, int64_t tax) {
    // orderNumber is derived as "N-" plus the id, e.g. "N-A", which keeps it distinct per order.
    Order o{.id = id, .orderNumber = "N-" + id, .waiterId = waiter, .status = status,
            .taxTotal = tax, .grandTotal = grand};
    o.createdAt = local(at);
    ASSERT_TRUE(orders.Create(o)) << id;
  }
  void addLine(const std::string& id, const std::string& order, const std::string& menuItem,
               const std::string& name, int64_t qty, int64_t unit, int64_t rate,
               const std::string& status) {
    // totalPrice is qty × unit, e.g. A2 gives 2 × 1500 = 3000; createdBy is always w1 whatever the
    // order's waiter.
    OrderItem i{.id = id, .orderId = order, .menuItemId = menuItem, .name = name,
                .quantity = qty, .unitPrice = unit, .totalPrice = qty * unit, .taxRate = rate,
                .status = status, .createdBy = "w1"};
    ASSERT_TRUE(orders.AddItem(i)) << id;
  }
  void addPay(const std::string& id, const std::string& order, const std::string& method,
              int64_t amount, const char* at) {
    // processedBy is a fixed "c"; no report below groups by it.
    Payment p{.id = id, .orderId = order, .method = method, .amount = amount, .processedBy = "c"};
    p.createdAt = local(at);
    ASSERT_TRUE(PaymentRepository(t.db()).Create(p)) << id;
  }

  // Declared before orders and reports because members initialise in declaration order and both
  // take t.db().
  TempDB t;
  OrderRepository orders{t.db()};
  ReportRepository reports{t.db()};
};

TEST_F(ReportRepo, DailySalesByLocalDate) {
  auto days = reports.GetDailySales("2025-01-15", "2025-01-16");
  ASSERT_TRUE(days.has_value()) << days.error().message();
  ASSERT_EQ(days->size(), 2u);
  const DailySalesRow& d15 = (*days)[0];
  EXPECT_EQ(d15.date, "2025-01-15");
  // Only paid orders count: A (11800, tax 1800) and B (4500, tax 45) give 16300 and 1845. E is
  // open and F falls on the 14th.
  EXPECT_EQ(d15.orderCount, 2);
  EXPECT_EQ(d15.grandTotal, 16300);
  EXPECT_EQ(d15.taxTotal, 1845);
  EXPECT_EQ(d15.cashTotal, 10000);
  EXPECT_EQ(d15.cardTotal, 1800);  // the open order's card payment is not counted
  EXPECT_EQ(d15.otherTotal, 4500);
  // Counts lines, not units: A2 has quantity 2 and D1 has 1, yet the count is 2.
  EXPECT_EQ(d15.cancelCount, 2);  // A's and the cancelled order D's lines
  // Sold half an hour after local midnight: the 16th, not the 15th.
  const DailySalesRow& d16 = (*days)[1];
  EXPECT_EQ(d16.date, "2025-01-16");
  EXPECT_EQ(d16.orderCount, 1);
  EXPECT_EQ(d16.grandTotal, 3000);
  EXPECT_EQ(d16.cashTotal, 3000);
  EXPECT_EQ(d16.cancelCount, 0);
}

TEST_F(ReportRepo, EmptyRangesGiveEmptyLists) {
  // The 17th has a cancellation and a payment but no paid order.
  auto days = reports.GetDailySales("2025-01-17", "2025-01-17");
  ASSERT_TRUE(days.has_value());
  EXPECT_TRUE(days->empty());
  EXPECT_EQ(reports.GetCancellations("2025-01-17", "2025-01-17")->size(), 1u);
  EXPECT_TRUE(reports.GetPaymentMethods("2025-01-17", "2025-01-17")->empty());

  // No order at all falls in February, so every report must return an empty list rather than an
  // error or zero rows.
  const std::string from = "2025-02-01", to = "2025-02-28";
  EXPECT_TRUE(reports.GetDailySales(from, to)->empty());
  EXPECT_TRUE(reports.GetProductSales(from, to)->empty());
  EXPECT_TRUE(reports.GetCategorySales(from, to)->empty());
  EXPECT_TRUE(reports.GetWaiterSales(from, to)->empty());
  EXPECT_TRUE(reports.GetHourlySales(from, to)->empty());
  EXPECT_TRUE(reports.GetPaymentMethods(from, to)->empty());
  EXPECT_TRUE(reports.GetCancellations(from, to)->empty());
  EXPECT_TRUE(reports.GetTaxBreakdown(from, to)->empty());
}

TEST_F(ReportRepo, ProductSalesSeparateCancelledQuantities) {
  // Only lines of paid orders A and B. Rows run by revenue, highest first: 11800, 4500, 0.
  auto rows = reports.GetProductSales("2025-01-15", "2025-01-15");
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].name, "Kebap");
  EXPECT_EQ((*rows)[0].menuItemId, "m2");
  EXPECT_EQ((*rows)[0].quantity, 1);
  EXPECT_EQ((*rows)[0].revenue, 11800);
  EXPECT_EQ((*rows)[0].cancelQty, 0);
  EXPECT_EQ((*rows)[1].name, "Eski Ürün");
  EXPECT_EQ((*rows)[1].revenue, 4500);
  // Only the paid order's cancelled tea; the cancelled order D is left out.
  EXPECT_EQ((*rows)[2].name, "Çay");
  // A cancelled line adds to cancelQty, never to quantity or revenue, so A2's two teas give 0 and
  // 2.
  EXPECT_EQ((*rows)[2].quantity, 0);
  EXPECT_EQ((*rows)[2].revenue, 0);
  EXPECT_EQ((*rows)[2].cancelQty, 2);
}

TEST_F(ReportRepo, CategoryAndWaiterSalesNameTheMissing) {
  auto cats = reports.GetCategorySales("2025-01-15", "2025-01-15");
  ASSERT_TRUE(cats.has_value());
  // c1 gets no row because its only line on the 15th is cancelled.
  ASSERT_EQ(cats->size(), 2u);
  EXPECT_EQ((*cats)[0].categoryId, "c2");
  EXPECT_EQ((*cats)[0].categoryName, "Ana Yemek");
  EXPECT_EQ((*cats)[0].revenue, 11800);
  // B's line has no known menu item, so it lands in an empty category id under the name "Diğer".
  EXPECT_EQ((*cats)[1].categoryId, "");
  EXPECT_EQ((*cats)[1].categoryName, "Diğer");
  EXPECT_EQ((*cats)[1].quantity, 1);
  EXPECT_EQ((*cats)[1].revenue, 4500);

  auto waiters = reports.GetWaiterSales("2025-01-15", "2025-01-16");
  ASSERT_TRUE(waiters.has_value());
  ASSERT_EQ(waiters->size(), 2u);
  EXPECT_EQ((*waiters)[0].waiterName, "Ayşe");
  // A (11800) and C (3000) give 14800. C counts because the range runs to the 16th.
  EXPECT_EQ((*waiters)[0].orderCount, 2);  // A and C
  EXPECT_EQ((*waiters)[0].revenue, 14800);
  EXPECT_EQ((*waiters)[1].waiterId, "w-gone");
  // w-gone matches no user, so the id is kept and the name falls back to "Bilinmeyen".
  EXPECT_EQ((*waiters)[1].waiterName, "Bilinmeyen");
}

TEST_F(ReportRepo, HourlySalesUseTheLocalHour) {
  auto rows = reports.GetHourlySales("2025-01-15", "2025-01-16");
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 2u);
  // C was created at 21:30 UTC but 00:30 local, so it falls in hour 0. Rows run by hour,
  // ascending.
  EXPECT_EQ((*rows)[0].hour, 0);
  EXPECT_EQ((*rows)[0].orderCount, 1);
  EXPECT_EQ((*rows)[0].revenue, 3000);
  EXPECT_EQ((*rows)[1].hour, 12);
  EXPECT_EQ((*rows)[1].orderCount, 2);
  // A at 12:10 and B at 12:40 share hour 12: 11800 + 4500.
  EXPECT_EQ((*rows)[1].revenue, 16300);
}

TEST_F(ReportRepo, PaymentMethodsOfPaidOrders) {
  // Rows run by total, highest first. E's card payment of 500 is left out because E is still open.
  auto rows = reports.GetPaymentMethods("2025-01-15", "2025-01-15");
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].method, "cash");
  EXPECT_EQ((*rows)[0].total, 10000);
  EXPECT_EQ((*rows)[0].count, 1);
  EXPECT_EQ((*rows)[1].method, "other");
  EXPECT_EQ((*rows)[2].method, "card");
  EXPECT_EQ((*rows)[2].total, 1800);
}

TEST_F(ReportRepo, CancellationsOfOrdersOfAnyStatus) {
  // Orders of any status: A2 (2 units, paid order) and D1 (1 unit, cancelled order) merge under
  // the name Çay.
  auto rows = reports.GetCancellations("2025-01-15", "2025-01-15");
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].name, "Çay");
  EXPECT_EQ((*rows)[0].quantity, 3);
  // lostValue is the lines' total price: 3000 + 1500.
  EXPECT_EQ((*rows)[0].lostValue, 4500);
}

TEST_F(ReportRepo, TaxBreakdownInIntegerArithmeticPerLine) {
  // Served lines of paid orders A, B and C; A2 is cancelled and left out. Rows run by rate,
  // ascending.
  auto rows = reports.GetTaxBreakdown("2025-01-15", "2025-01-16");
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].taxRate, 0);
  EXPECT_EQ((*rows)[0].taxTotal, 0);
  // baseTotal is the gross line total, tax included, not the net amount.
  EXPECT_EQ((*rows)[0].baseTotal, 3000);
  EXPECT_EQ((*rows)[1].taxRate, 1);
  EXPECT_EQ((*rows)[1].taxTotal, 45);  // 4500 - 4500*100/101 (4455)
  EXPECT_EQ((*rows)[1].baseTotal, 4500);
  EXPECT_EQ((*rows)[2].taxRate, 18);
  // 11800 - 11800*100/118 = 11800 - 10000 = 1800.
  EXPECT_EQ((*rows)[2].taxTotal, 1800);
  EXPECT_EQ((*rows)[2].baseTotal, 11800);
}

TEST_F(ReportRepo, TaxIsSummedPerLineNotOnTheGroupTotal) {
  // Two 101-kuruş lines at 1 %: each 101 - 10100/101 = 1, so 2; on the
  // total 202 - 20200/101 = 2 as well. Three 34-kuruş lines at 50 %: each
  // 34 - 3400/150 (22) = 12, so 36; the group total would give 102 - 68 = 34.
  addOrder("H", "paid", "2025-03-01 10:00:00", "w1", 0, 0);
  for (int i = 0; i < 3; ++i) {
    addLine("H" + std::to_string(i), "H", "m1", "Çay", 1, 34, 50, "served");
  }
  auto rows = reports.GetTaxBreakdown("2025-03-01", "2025-03-01");
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].taxTotal, 36);
  EXPECT_EQ((*rows)[0].baseTotal, 102);
}

}  // namespace
}  // namespace brivex

namespace brivex {
namespace {

// "Diğer" is made of meal cards and transfers: the types add up per name,
// and rows from before the types count under their kind's Turkish name.
TEST_F(ReportRepo, PaymentTypeTotalsBreakDownEachKind) {
  addOrder("H", "paid", "2025-01-18 12:00:00", "w1", 9000, 0);
  addOrder("I", "paid", "2025-01-18 13:00:00", "w1", 2000, 0);
  addOrder("J", "open", "2025-01-18 14:00:00", "w1", 9000, 0);
  // Builds a payment like addPay but also sets paymentType; every payment is stamped 15:00 on the
  // 18th.
  auto typed = [&](const std::string& id, const std::string& order, const std::string& kind,
                   const std::string& type, int64_t amount) {
    Payment p{.id = id, .orderId = order, .method = kind, .amount = amount, .processedBy = "c"};
    p.createdAt = local("2025-01-18 15:00:00");
    p.paymentType = type;
    ASSERT_TRUE(PaymentRepository(t.db()).Create(p)) << id;
  };
  typed("h1", "H", "other", "Multinet", 3000);
  typed("h2", "H", "other", "Havale/EFT", 1000);
  typed("h3", "H", "cash", "Nakit", 5000);
  typed("i1", "I", "other", "Multinet", 1500);
  // An empty type stands for a row from before the types and is reported under the kind's Turkish
  // name, "Diğer" for other.
  typed("i2", "I", "other", "", 500);      // before the types
  typed("j1", "J", "other", "Edenred", 9000);  // the order is still open: not counted

  auto rows = reports.GetPaymentTypeTotals("2025-01-18", "2025-01-18");
  ASSERT_TRUE(rows.has_value()) << rows.error().message();
  std::vector<std::string> got;
  for (const auto& r : *rows) {
    got.push_back(r.paymentType + "/" + r.kind + "/" + std::to_string(r.count) + "/" + std::to_string(r.total));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"Nakit/cash/1/5000", "Multinet/other/2/4500",
                                           "Havale/EFT/other/1/1000", "Diğer/other/1/500"}));
  // The old rows of the 15th carry no type: each kind under its own name.
  auto old = reports.GetPaymentTypeTotals("2025-01-15", "2025-01-15");
  ASSERT_TRUE(old.has_value());
  // Cash 10000, other 4500 and card 1800 map to Nakit, Diğer and Kredi Kartı, in that order of
  // total.
  ASSERT_EQ(old->size(), 3u);
  EXPECT_EQ((*old)[0].paymentType, "Nakit");
  EXPECT_EQ((*old)[1].paymentType, "Diğer");
  EXPECT_EQ((*old)[2].paymentType, "Kredi Kartı");
}

}  // namespace
}  // namespace brivex
