// The report queries filter on ranges of the stored time so an index can
// answer them. These tests run the earlier form of every query (the first ten
// characters of the stored text compared with BETWEEN, kept here as the
// reference) beside the repository on the benchmark's generated year of
// trade, and require the same rows for ranges that cross midnight, months,
// the year's end, and for ranges that are no dates at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "../../bench/year_of_trade.hpp"
#include "repository/report_repo.hpp"
#include "support/temp_database.hpp"

namespace brivex {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Every column as text, rows sorted: ties in "ORDER BY … DESC" have no
// defined order, so only the set of rows is compared.
Rows reference(Database& db, const char* sql, const std::string& from, const std::string& to) {
  Rows out;
  auto st = db.Query(sql, {from, to}, [&](const Row& r) {
    std::vector<std::string> row;
    for (int c = 0; c < r.columns(); ++c) row.push_back(r.text(c));
    out.push_back(std::move(row));
  });
  EXPECT_TRUE(st.has_value()) << st.error().message();
  std::sort(out.begin(), out.end());
  return out;
}

template <class T, class F>
Rows actual(const Result<std::vector<T>>& result, F fields) {
  EXPECT_TRUE(result.has_value()) << result.error().message();
  Rows out;
  if (!result) return out;
  for (const T& r : *result) out.push_back(fields(r));
  std::sort(out.begin(), out.end());
  return out;
}

std::string s(int64_t v) { return std::to_string(v); }

// The earlier queries, word for word apart from the placeholders, with what
// discounts and ikram changed in them: a line's revenue and tax are on what
// it charged (total − discount), and ikram units are no sale.
const char* kOldProducts =
    "SELECT oi.menu_item_id, oi.name, "
    "SUM(CASE WHEN oi.status != 'cancelled' AND oi.complimentary = 0 THEN oi.quantity ELSE 0 END) AS quantity, "
    "SUM(CASE WHEN oi.status != 'cancelled' THEN oi.total_price - oi.discount ELSE 0 END) AS revenue, "
    "SUM(CASE WHEN oi.status = 'cancelled' THEN oi.quantity ELSE 0 END) AS cancel_qty "
    "FROM order_items oi JOIN orders o ON o.id = oi.order_id "
    "WHERE o.status = 'paid' AND substr(o.created_at, 1, 10) BETWEEN ? AND ? "
    "GROUP BY oi.menu_item_id, oi.name ORDER BY revenue DESC";
// The options report in the plain substring form.
const char* kPlainOptions =
    "SELECT x.option_id, x.group_name, x.name, SUM(oi.quantity), SUM(oi.quantity * x.price_delta) "
    "FROM order_item_options x JOIN order_items oi ON oi.id = x.order_item_id JOIN orders o ON o.id = oi.order_id "
    "WHERE o.status = 'paid' AND oi.status != 'cancelled' AND substr(o.created_at, 1, 10) BETWEEN ? AND ? "
    "GROUP BY x.option_id, x.group_name, x.name";
const char* kOldCategories =
    "SELECT mi.category_id, COALESCE(c.name, 'Diğer') AS category_name, "
    "SUM(oi.quantity) AS quantity, SUM(oi.total_price - oi.discount) AS revenue "
    "FROM order_items oi JOIN orders o ON o.id = oi.order_id "
    "LEFT JOIN menu_items mi ON mi.id = oi.menu_item_id "
    "LEFT JOIN categories c ON c.id = mi.category_id "
    "WHERE oi.status != 'cancelled' AND oi.complimentary = 0 AND o.status = 'paid' AND substr(o.created_at, 1, 10) "
    "BETWEEN ? AND ? GROUP BY mi.category_id, c.name ORDER BY revenue DESC";
const char* kOldWaiters =
    "SELECT o.waiter_id, COALESCE(u.name, 'Bilinmeyen') AS waiter_name, "
    "COUNT(*) AS order_count, SUM(o.grand_total) AS revenue "
    "FROM orders o LEFT JOIN users u ON u.id = o.waiter_id "
    "WHERE o.status = 'paid' AND substr(o.created_at, 1, 10) BETWEEN ? AND ? "
    "GROUP BY o.waiter_id, u.name ORDER BY revenue DESC";
const char* kOldHours =
    "SELECT CAST(substr(o.created_at, 12, 2) AS INTEGER) AS hour, COUNT(*) AS order_count, "
    "SUM(o.grand_total) AS revenue FROM orders o "
    "WHERE o.status = 'paid' AND substr(o.created_at, 1, 10) BETWEEN ? AND ? "
    "GROUP BY hour ORDER BY hour ASC";
const char* kOldMethods =
    "SELECT p.method, COALESCE(SUM(p.amount), 0) AS total, COUNT(*) AS count "
    "FROM payments p JOIN orders o ON o.id = p.order_id "
    "WHERE substr(p.created_at, 1, 10) BETWEEN ? AND ? AND o.status = 'paid' "
    "GROUP BY p.method ORDER BY total DESC";
// Payments by the type taken; rows from before types by their method's name.
const char* kOldTypes =
    "SELECT CASE WHEN p.payment_type <> '' THEN p.payment_type WHEN p.method = 'cash' THEN 'Nakit' "
    "WHEN p.method = 'card' THEN 'Kredi Kartı' ELSE 'Diğer' END AS type, p.method, COUNT(*), "
    "COALESCE(SUM(p.amount), 0) AS total "
    "FROM payments p JOIN orders o ON o.id = p.order_id "
    "WHERE substr(p.created_at, 1, 10) BETWEEN ? AND ? AND o.status = 'paid' "
    "GROUP BY type, p.method ORDER BY total DESC, type ASC, p.method ASC";
const char* kOldCancellations =
    "SELECT oi.name, SUM(oi.quantity) AS quantity, SUM(oi.total_price) AS lost_value "
    "FROM order_items oi JOIN orders o ON o.id = oi.order_id "
    "WHERE oi.status = 'cancelled' AND substr(o.created_at, 1, 10) BETWEEN ? AND ? "
    "GROUP BY oi.name ORDER BY lost_value DESC";
const char* kOldTax =
    "SELECT oi.tax_rate, "
    "SUM(CASE WHEN oi.tax_rate > 0 THEN (oi.total_price - oi.discount) - ((oi.total_price - oi.discount) * 100 / "
    "(100 + oi.tax_rate)) ELSE 0 END) AS tax_total, "
    "SUM(oi.total_price - oi.discount) AS base_total "
    "FROM order_items oi JOIN orders o ON o.id = oi.order_id "
    "WHERE oi.status != 'cancelled' AND o.status = 'paid' AND substr(o.created_at, 1, 10) "
    "BETWEEN ? AND ? GROUP BY oi.tax_rate ORDER BY oi.tax_rate";
// With prices before tax, the tax is added on top of each line.
const char* kOldTaxAdded =
    "SELECT oi.tax_rate, "
    "SUM(CASE WHEN oi.tax_rate > 0 THEN (oi.total_price - oi.discount) * oi.tax_rate / 100 ELSE 0 END) AS tax_total, "
    "SUM(oi.total_price - oi.discount) AS base_total "
    "FROM order_items oi JOIN orders o ON o.id = oi.order_id "
    "WHERE oi.status != 'cancelled' AND o.status = 'paid' AND substr(o.created_at, 1, 10) "
    "BETWEEN ? AND ? GROUP BY oi.tax_rate ORDER BY oi.tax_rate";
const char* kOldDaily =
    "SELECT substr(o.created_at, 1, 10) AS date, COUNT(DISTINCT o.id), "
    "COALESCE(SUM(o.grand_total), 0), COALESCE(SUM(o.tax_total), 0), COALESCE(SUM(o.discount_total), 0) "
    "FROM orders o WHERE o.status = 'paid' AND substr(o.created_at, 1, 10) BETWEEN ? AND ? "
    "GROUP BY substr(o.created_at, 1, 10) ORDER BY date";
const char* kOldDailyPayments =
    "SELECT substr(p.created_at, 1, 10), p.method, COALESCE(SUM(p.amount), 0) "
    "FROM payments p JOIN orders o ON o.id = p.order_id "
    "WHERE o.status = 'paid' AND substr(p.created_at, 1, 10) BETWEEN ? AND ? "
    "GROUP BY substr(p.created_at, 1, 10), p.method";
const char* kOldDailyCancels =
    "SELECT substr(o.created_at, 1, 10), COUNT(*) "
    "FROM order_items oi JOIN orders o ON o.id = oi.order_id "
    "WHERE oi.status = 'cancelled' AND substr(o.created_at, 1, 10) BETWEEN ? AND ? "
    "GROUP BY substr(o.created_at, 1, 10)";

const char* kOldDailyGifts =
    "SELECT substr(o.created_at, 1, 10), COALESCE(SUM(oi.list_price * oi.quantity), 0) "
    "FROM order_items oi JOIN orders o ON o.id = oi.order_id "
    "WHERE oi.complimentary != 0 AND oi.status != 'cancelled' AND o.status = 'paid' "
    "AND substr(o.created_at, 1, 10) BETWEEN ? AND ? GROUP BY substr(o.created_at, 1, 10)";

// Discounted and ikram lines in the generated trade: every seventh line
// loses a tenth, every eleventh is given free, and the orders' discount
// totals follow their lines.
void addDiscountsAndIkram(Database& db) {
  for (const char* sql :
       {"UPDATE order_items SET discount = total_price / 10 WHERE rowid % 7 = 0 AND status != 'cancelled'",
        "UPDATE order_items SET complimentary = 1, complimentary_reason = 'Müdavim', list_price = unit_price, "
        "unit_price = 0, total_price = 0, discount = 0 WHERE rowid % 11 = 0 AND status != 'cancelled'",
        "UPDATE orders SET discount_total = (SELECT COALESCE(SUM(discount), 0) FROM order_items "
        "WHERE order_id = orders.id AND status != 'cancelled')"}) {
    auto r = db.Exec(sql);
    ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().message();
  }
}

// The earlier daily combination: order days, then their payments by method
// and their cancelled lines.
Rows oldDaily(Database& db, const std::string& from, const std::string& to) {
  std::map<std::string, std::vector<int64_t>> days;  // order, grand, tax, cash, card, other, cancels
  for (const auto& r : reference(db, kOldDaily, from, to)) {
    days[r[0]] = {std::stoll(r[1]), std::stoll(r[2]), std::stoll(r[3]), 0, 0, 0, 0, std::stoll(r[4]), 0};
  }
  for (const auto& r : reference(db, kOldDailyPayments, from, to)) {
    auto it = days.find(r[0]);
    if (it == days.end()) continue;
    if (r[1] == "cash") it->second[3] = std::stoll(r[2]);
    if (r[1] == "card") it->second[4] = std::stoll(r[2]);
    if (r[1] == "other") it->second[5] = std::stoll(r[2]);
  }
  for (const auto& r : reference(db, kOldDailyCancels, from, to)) {
    auto it = days.find(r[0]);
    if (it != days.end()) it->second[6] = std::stoll(r[1]);
  }
  for (const auto& r : reference(db, kOldDailyGifts, from, to)) {
    auto it = days.find(r[0]);
    if (it != days.end()) it->second[8] = std::stoll(r[1]);
  }
  Rows out;
  for (const auto& [date, v] : days) {
    std::vector<std::string> row{date};
    for (int64_t x : v) row.push_back(s(x));
    out.push_back(std::move(row));
  }
  return out;
}

class ReportEquivalence : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new testing::TempDB();
    // A twentieth of the benchmark's year: every kind of row, quickly.
    auto made = bench::generateYearOfTrade(*db_->db(), 0.05);
    ASSERT_TRUE(made.has_value()) << made.error().message();
    ASSERT_GT(made->orders, 7000);
    addDiscountsAndIkram(*db_->db());
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }
  static testing::TempDB* db_;
};
testing::TempDB* ReportEquivalence::db_ = nullptr;

void expectSameAsReference(ReportRepository& repo, Database& db, const std::string& from, const std::string& to);

TEST_F(ReportEquivalence, EveryQueryMatchesTheSubstringFormOverManyRanges) {
  const std::vector<std::pair<std::string, std::string>> ranges = {
      {"2025-01-01", "2025-12-31"},  // the "Bu Yıl" preset
      {"2025-03-01", "2025-03-31"},  // a month
      {"2025-02-28", "2025-03-01"},  // across a month's end
      {"2025-06-15", "2025-06-15"},  // one day, with orders past its midnight
      {"2025-12-31", "2026-01-01"},  // the year's end, orders after midnight
      {"2024-01-01", "2030-12-31"},  // everything
      {"2025-07-10", "2025-07-01"},  // reversed: nothing
      {"2025-07", "2025-08"},        // no dates: compared as text, as before
      {"2025-07-1", "2025-07-19x"},  // no dates either
      {"", "~"},                     // any text at all
      {"2025-02-29", "2025-03-02"},  // a day that does not exist
  };
  ReportRepository repo(db_->db());
  Database& db = *db_->db();
  // Twice: the second round is answered from the day sums kept in memory.
  for (int round = 0; round < 2; ++round) {
    for (const auto& [from, to] : ranges) {
      SCOPED_TRACE(from + " .. " + to + (round ? " (kept sums)" : ""));
      expectSameAsReference(repo, db, from, to);
    }
  }
}

// Every kind of write that feeds a report: the kept day sums must follow at
// once, on the day the change belongs to (the order's day for its lines,
// the payment's day for payments), and a rolled-back write changes nothing.
TEST(ReportEquivalenceAfterChanges, KeptSumsFollowEveryChange) {
  // Its own copy of the data: this test changes it.
  testing::TempDB own;
  ASSERT_TRUE(bench::generateYearOfTrade(*own.db(), 0.05).has_value());
  addDiscountsAndIkram(*own.db());
  ReportRepository repo(own.db());
  Database& db = *own.db();
  const std::vector<std::pair<std::string, std::string>> ranges = {
      {"2025-01-01", "2025-12-31"}, {"2025-03-10", "2025-03-10"}, {"2025-03-11", "2025-03-12"},
      {"2025-12-31", "2026-01-01"}};
  auto check = [&](const std::string& what) {
    for (const auto& [from, to] : ranges) {
      SCOPED_TRACE(what + ": " + from + " .. " + to);
      expectSameAsReference(repo, db, from, to);
    }
  };
  check("warm");
  auto exec = [&](const std::string& sql) {
    auto r = db.Exec(sql);
    ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().message();
  };
  // Orders of 10 March: one becomes cancelled, one of another day is paid.
  std::string marchOrder, openOrder;
  ASSERT_TRUE(db.Query("SELECT id FROM orders WHERE status = 'paid' AND created_at >= '2025-03-10' "
                       "AND created_at < '2025-03-11' LIMIT 1",
                       {}, [&](const Row& r) { marchOrder = r.text(0); })
                  .has_value());
  ASSERT_TRUE(db.Query("SELECT id FROM orders WHERE status = 'open' LIMIT 1", {},
                       [&](const Row& r) { openOrder = r.text(0); })
                  .has_value());
  ASSERT_FALSE(marchOrder.empty());
  ASSERT_FALSE(openOrder.empty());
  exec("UPDATE orders SET status = 'cancelled' WHERE id = '" + marchOrder + "'");
  check("order cancelled");
  exec("UPDATE orders SET status = 'paid' WHERE id = '" + openOrder + "'");
  check("open order paid");
  exec("UPDATE orders SET status = 'paid' WHERE id = '" + marchOrder + "'");
  // A line cancelled, a line added, a line deleted, a price changed.
  exec("UPDATE order_items SET status = 'cancelled' WHERE order_id = '" + marchOrder + "' AND rowid = "
       "(SELECT min(rowid) FROM order_items WHERE order_id = '" + marchOrder + "')");
  check("line cancelled");
  exec("INSERT INTO order_items (id, order_id, menu_item_id, name, quantity, unit_price, total_price, tax_rate, "
       "status, created_at, created_by) VALUES ('new-line', '" + marchOrder +
       "', 'menu-3', 'Yeni Ürün', 2, 700, 1400, 8, 'served', '2025-03-12 09:00:00+03:00', 'waiter-1')");
  check("line added");
  exec("UPDATE order_items SET total_price = total_price + 1000 WHERE order_id = '" + marchOrder + "'");
  check("prices changed");
  exec("DELETE FROM order_items WHERE id = 'new-line'");
  check("line deleted");
  // A discount spread again over the lines, a line made ikram, a discount row
  // written and removed (the lines' sums come through their order).
  exec("UPDATE order_items SET discount = total_price / 5 WHERE order_id = '" + marchOrder + "'");
  exec("UPDATE orders SET discount_total = (SELECT SUM(discount) FROM order_items WHERE order_id = orders.id) "
       "WHERE id = '" + marchOrder + "'");
  check("discount spread");
  exec("UPDATE order_items SET complimentary = 1, list_price = unit_price, unit_price = 0, total_price = 0, "
       "discount = 0 WHERE order_id = '" + marchOrder + "' AND rowid = (SELECT max(rowid) FROM order_items "
       "WHERE order_id = '" + marchOrder + "')");
  check("line made ikram");
  exec("INSERT INTO order_discounts (id, order_id, scope, kind, value, amount, user_id, created_at) VALUES "
       "('disc-1', '" + marchOrder + "', 'order', 'percent', 200, 0, 'waiter-1', '2025-03-10 20:00:00+03:00')");
  exec("DELETE FROM order_discounts WHERE id = 'disc-1'");
  check("discount row written and removed");
  // A payment moved to another day, one deleted, one added.
  exec("UPDATE payments SET created_at = '2025-03-11 00:10:00+03:00' WHERE order_id = '" + marchOrder + "'");
  check("payment moved");
  exec("DELETE FROM payments WHERE order_id = '" + marchOrder + "'");
  check("payment deleted");
  exec("INSERT INTO payments (id, order_id, method, amount, processed_by, created_at) VALUES ('new-pay', '" +
       marchOrder + "', 'cash', 12345, 'waiter-1', '2025-03-10 23:59:59.9+03:00')");
  check("payment added");
  // Meal cards: a type of the "other" kind, then renamed on the row.
  exec("INSERT INTO payments (id, order_id, method, payment_type, amount, processed_by, created_at) VALUES "
       "('meal-pay', '" + marchOrder + "', 'other', 'Multinet', 5000, 'waiter-1', '2025-03-10 13:00:00+03:00')");
  check("meal card payment added");
  exec("UPDATE payments SET payment_type = 'Pluxee' WHERE id = 'meal-pay'");
  check("payment type changed");
  // The order itself moved to another day; the year's last order past midnight.
  exec("UPDATE orders SET created_at = '2025-03-12 08:00:00+03:00' WHERE id = '" + marchOrder + "'");
  check("order moved");
  // Names joined today: a category renamed, an item moved, a waiter deleted.
  exec("UPDATE categories SET name = 'Yeni Ad' WHERE id = 'cat-3'");
  exec("UPDATE menu_items SET category_id = 'cat-4' WHERE id = 'menu-5'");
  exec("DELETE FROM menu_items WHERE id = 'menu-6'");
  exec("DELETE FROM users WHERE id = 'waiter-2'");
  check("names changed");
  // A write rolled back with its transaction.
  ASSERT_FALSE(db.Transaction([&]() -> Status {
                   (void)db.Exec("UPDATE orders SET grand_total = 1 WHERE status = 'paid'");
                   return fail("geri alındı");
                 })
                   .has_value());
  check("rolled back");
  // A bulk change of every line at once.
  exec("UPDATE order_items SET quantity = quantity + 1");
  check("bulk change");
  // Their chosen options first, as removing a line does: they point at it.
  exec("DELETE FROM order_item_options WHERE order_item_id IN (SELECT id FROM order_items WHERE status = 'cancelled')");
  exec("DELETE FROM order_items WHERE status = 'cancelled'");
  check("bulk delete");
}

void expectSameAsReference(ReportRepository& repo, Database& db, const std::string& from, const std::string& to) {
  {
    EXPECT_EQ(actual(repo.GetProductSales(from, to),
                     [](const ProductSalesRow& r) {
                       return std::vector<std::string>{r.menuItemId, r.name, s(r.quantity), s(r.revenue),
                                                       s(r.cancelQty)};
                     }),
              reference(db, kOldProducts, from, to));
    EXPECT_EQ(actual(repo.GetCategorySales(from, to),
                     [](const CategorySalesRow& r) {
                       return std::vector<std::string>{r.categoryId, r.categoryName, s(r.quantity),
                                                       s(r.revenue)};
                     }),
              reference(db, kOldCategories, from, to));
    EXPECT_EQ(actual(repo.GetWaiterSales(from, to),
                     [](const WaiterSalesRow& r) {
                       return std::vector<std::string>{r.waiterId, r.waiterName, s(r.orderCount),
                                                       s(r.revenue)};
                     }),
              reference(db, kOldWaiters, from, to));
    EXPECT_EQ(actual(repo.GetHourlySales(from, to),
                     [](const HourlySalesRow& r) {
                       return std::vector<std::string>{s(r.hour), s(r.orderCount), s(r.revenue)};
                     }),
              reference(db, kOldHours, from, to));
    EXPECT_EQ(actual(repo.GetPaymentMethods(from, to),
                     [](const PaymentMethodRow& r) {
                       return std::vector<std::string>{r.method, s(r.total), s(r.count)};
                     }),
              reference(db, kOldMethods, from, to));
    EXPECT_EQ(actual(repo.GetPaymentTypeTotals(from, to),
                     [](const PaymentTypeRow& r) {
                       return std::vector<std::string>{r.paymentType, r.kind, s(r.count), s(r.total)};
                     }),
              reference(db, kOldTypes, from, to));
    EXPECT_EQ(actual(repo.GetCancellations(from, to),
                     [](const CancellationRow& r) {
                       return std::vector<std::string>{r.name, s(r.quantity), s(r.lostValue)};
                     }),
              reference(db, kOldCancellations, from, to));
    EXPECT_EQ(actual(repo.GetOptionSales(from, to),
                     [](const OptionSalesRow& r) {
                       return std::vector<std::string>{r.optionId, r.groupName, r.name, s(r.quantity), s(r.revenue)};
                     }),
              reference(db, kPlainOptions, from, to));
    EXPECT_EQ(actual(repo.GetTaxBreakdown(from, to),
                     [](const TaxBreakdownRow& r) {
                       return std::vector<std::string>{s(r.taxRate), s(r.taxTotal), s(r.baseTotal)};
                     }),
              reference(db, kOldTax, from, to));
    EXPECT_EQ(actual(repo.GetTaxBreakdown(from, to, false),
                     [](const TaxBreakdownRow& r) {
                       return std::vector<std::string>{s(r.taxRate), s(r.taxTotal), s(r.baseTotal)};
                     }),
              reference(db, kOldTaxAdded, from, to));
    auto daily = repo.GetDailySales(from, to);
    ASSERT_TRUE(daily.has_value()) << daily.error().message();
    EXPECT_TRUE(std::is_sorted(daily->begin(), daily->end(),
                               [](const auto& a, const auto& b) { return a.date < b.date; }));
    EXPECT_EQ(actual(daily,
                     [](const DailySalesRow& r) {
                       return std::vector<std::string>{r.date,         s(r.orderCount), s(r.grandTotal),
                                                       s(r.taxTotal),  s(r.cashTotal),  s(r.cardTotal),
                                                       s(r.otherTotal), s(r.cancelCount), s(r.discountTotal),
                                                       s(r.complimentaryTotal)};
                     }),
              oldDaily(db, from, to));
  }
}

// The data set is what the comparison stands on: orders past midnight and
// payments on another day than their order must be in it.
TEST_F(ReportEquivalence, GeneratedYearHasTheAwkwardRows) {
  Database& db = *db_->db();
  auto count = [&](const char* sql) {
    int64_t n = 0;
    EXPECT_TRUE(db.Query(sql, {}, [&](const Row& r) { n = r.int64(0); }).has_value()) << sql;
    return n;
  };
  EXPECT_GT(count("SELECT count(*) FROM orders WHERE substr(created_at, 12, 2) < '02'"), 0);
  EXPECT_GT(count("SELECT count(*) FROM payments p JOIN orders o ON o.id = p.order_id "
                  "WHERE substr(p.created_at, 1, 10) != substr(o.created_at, 1, 10)"),
            0);
  EXPECT_GT(count("SELECT count(*) FROM order_items WHERE status = 'cancelled'"), 0);
  EXPECT_GT(count("SELECT count(*) FROM orders WHERE status = 'open'"), 0);
  EXPECT_GT(count("SELECT count(*) FROM order_items oi LEFT JOIN menu_items m ON m.id = oi.menu_item_id "
                  "WHERE m.id IS NULL"),
            0);
  EXPECT_GT(count("SELECT count(*) FROM orders WHERE created_at >= '2026-01-01'"), 0);
  EXPECT_GT(count("SELECT count(*) FROM order_items WHERE discount > 0"), 0);
  EXPECT_GT(count("SELECT count(*) FROM order_items WHERE complimentary != 0"), 0);
}

}  // namespace
}  // namespace brivex

namespace brivex {
namespace {

// Refunds count on the local day they were given. The kept day sums and the
// queries (a range given as text is never kept) must agree on every figure
// that nets them, and follow each write to the refund rows at once.
TEST(ReportEquivalenceAfterChanges, RefundsNetTheirOwnDayAlikeInKeptSumsAndQueries) {
  testing::TempDB own;
  ASSERT_TRUE(bench::generateYearOfTrade(*own.db(), 0.02).has_value());
  ReportRepository repo(own.db());
  Database& db = *own.db();
  auto exec = [&](const std::string& sql) {
    auto r = db.Exec(sql);
    ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().message();
  };
  auto daily = [](const DailySalesRow& r) {
    return std::vector<std::string>{r.date,           s(r.orderCount), s(r.grandTotal),  s(r.taxTotal),   s(r.cashTotal),
                                    s(r.cardTotal),   s(r.otherTotal), s(r.cancelCount), s(r.refundTotal)};
  };
  auto methods = [](const PaymentMethodRow& r) { return std::vector<std::string>{r.method, s(r.total), s(r.count)}; };
  auto types = [](const PaymentTypeRow& r) {
    return std::vector<std::string>{r.paymentType, r.kind, s(r.count), s(r.total)};
  };
  auto tax = [](const TaxBreakdownRow& r) {
    return std::vector<std::string>{s(r.taxRate), s(r.taxTotal), s(r.baseTotal), s(r.netTotal)};
  };
  auto same = [&](const std::string& what) {
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"2025-03-10", "2025-03-10"}, {"2025-03-11", "2025-03-12"}, {"2025-03-01", "2025-03-31"},
             {"2027-01-05", "2027-01-05"}}) {
      SCOPED_TRACE(what + ": " + from + " .. " + to);
      const std::string text = to + "~";  // no date: answered by the queries
      EXPECT_EQ(actual(repo.GetDailySales(from, to), daily), actual(repo.GetDailySales(from, text), daily));
      EXPECT_EQ(actual(repo.GetPaymentMethods(from, to), methods), actual(repo.GetPaymentMethods(from, text), methods));
      EXPECT_EQ(actual(repo.GetPaymentTypeTotals(from, to), types),
                actual(repo.GetPaymentTypeTotals(from, text), types));
      for (bool included : {true, false}) {
        EXPECT_EQ(actual(repo.GetTaxBreakdown(from, to, included), tax),
                  actual(repo.GetTaxBreakdown(from, text, included), tax));
      }
    }
  };
  auto dayRow = [&](const std::string& day) {
    auto rows = repo.GetDailySales(day, day);
    EXPECT_TRUE(rows.has_value());
    return rows && !rows->empty() ? rows->front() : DailySalesRow{};
  };
  auto rateTax = [&](const std::string& day, int64_t rate) {
    auto rows = repo.GetTaxBreakdown(day, day, true);
    for (const auto& r : *rows)
      if (r.taxRate == rate) return r.taxTotal;
    return int64_t{0};
  };
  same("warm");
  const DailySalesRow before = dayRow("2025-03-11");
  const int64_t taxBefore = rateTax("2025-03-11", 20);
  std::string order;
  ASSERT_TRUE(db.Query("SELECT id FROM orders WHERE status = 'paid' AND created_at >= '2025-03-10' "
                       "AND created_at < '2025-03-11' LIMIT 1",
                       {}, [&](const Row& r) { order = r.text(0); })
                  .has_value());
  ASSERT_FALSE(order.empty());
  // A refund on the next day: that day's figures drop, the order's do not.
  exec("UPDATE orders SET status = 'partially_refunded' WHERE id = '" + order + "'");
  exec("INSERT INTO refunds (id, order_id, method, amount, tax_total, reason, user_id, created_at) VALUES "
       "('rf-1', '" + order + "', 'cash', 1200, 200, 'soğuk', 'waiter-1', '2025-03-11 12:00:00+03:00')");
  exec("INSERT INTO refund_items (id, refund_id, order_item_id, name, quantity, amount, tax_rate, tax_total) VALUES "
       "('ri-1', 'rf-1', 'x', 'Bira', 1, 1200, 20, 200)");
  same("refund given");
  DailySalesRow after = dayRow("2025-03-11");
  EXPECT_EQ(after.grandTotal, before.grandTotal - 1200);
  EXPECT_EQ(after.taxTotal, before.taxTotal - 200);
  EXPECT_EQ(after.cashTotal, before.cashTotal - 1200);
  EXPECT_EQ(after.refundTotal, 1200);
  EXPECT_EQ(after.orderCount, before.orderCount);
  EXPECT_EQ(rateTax("2025-03-11", 20), taxBefore - 200);
  // Its line changed alone: the refund's day follows.
  exec("UPDATE refund_items SET tax_total = 150 WHERE id = 'ri-1'");
  same("refund line changed");
  EXPECT_EQ(rateTax("2025-03-11", 20), taxBefore - 150);
  // Moved to a day with no sales at all: a row of its own.
  exec("UPDATE refunds SET created_at = '2027-01-05 10:00:00+03:00' WHERE id = 'rf-1'");
  same("refund moved");
  EXPECT_EQ(dayRow("2025-03-11").grandTotal, before.grandTotal);
  EXPECT_EQ(dayRow("2027-01-05").grandTotal, -1200);
  EXPECT_EQ(dayRow("2027-01-05").orderCount, 0);
  exec("DELETE FROM refund_items WHERE refund_id = 'rf-1'");
  exec("DELETE FROM refunds WHERE id = 'rf-1'");
  same("refund deleted");
  EXPECT_TRUE(repo.GetDailySales("2027-01-05", "2027-01-05")->empty());
}

}  // namespace
}  // namespace brivex
