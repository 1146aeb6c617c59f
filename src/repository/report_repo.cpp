/*
 * Answers the restaurant's sales reports for a range of local dates. Each public Get method takes
 * the connection lock. When ReportDays covers the range, the method reads its kept day sums;
 * otherwise it runs one SQL query, filtered by dateFilter, filled in by withRange and scanned by
 * rows. Daily, payment-method, payment-type and tax figures are then netted against refunds
 * through refund_netting. The private helpers (dailyRows, refundDays, refundTaxes, saleTaxRows)
 * take no lock, so they must be called from a method that already holds it.
 */
#include "repository/report_repo.hpp"

#include "repository/refund_netting.hpp"

#include <fmt/format.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace brivex {
namespace {

// Stored times are local wall time with their offset
// ("2025-01-15 14:30:12.5+03:00"), so the first ten characters are the
// restaurant's calendar date and characters 12–13 its hour. SQLite's
// DATE()/strftime() would convert to UTC and move early morning sales to the
// previous day.
#define LOCAL_DATE(col) "substr(" col ", 1, 10)"

using report_dates::dayAfter;
using report_dates::isDate;

// A local date range as a filter on one stored time column. For two real
// dates it is "col >= from AND col < the day after to": on the stored text
// that selects exactly the rows whose first ten characters lie between the
// two dates, and an index on the column can answer it. Anything else
// (texts that are no dates) keeps the character-wise comparison of the
// first ten characters, which is what such a range has always matched.
struct DateFilter {
  // A WHERE fragment with exactly two placeholders; params holds their two values in the same
  // order.
  std::string sql;
  std::vector<Value> params;
};

// Example: col "o.created_at", from "2025-01-01", to "2025-01-31" gives "o.created_at >= ? AND
// o.created_at < ?" with "2025-01-01" and "2025-02-01". A stored "2025-01-01 00:05…" sorts at or
// above "2025-01-01" because a prefix sorts first, and "2025-01-31 23:59…" sorts below
// "2025-02-01".
DateFilter dateFilter(const char* col, const std::string& from, const std::string& to) {
  if (isDate(from) && isDate(to)) {
    std::string end = dayAfter(to);
    // dayAfter gives an empty string when `to` has no following day. That case falls through to
    // the substr form, which still keeps `to` inclusive.
    if (!end.empty()) return {fmt::format("{0} >= ? AND {0} < ?", col), {from, std::move(end)}};
  }
  // This form cannot use an index on col. Both bounds compare as plain text, so a range with from
  // above to matches no rows.
  return {fmt::format("substr({}, 1, 10) BETWEEN ? AND ?", col), {from, to}};
}

// Fills in "{range}" of a query with the filter on col.
std::string withRange(const char* sql, const DateFilter& f) {
  // fmt::runtime is needed because the query text is not a compile-time format string. Any other
  // brace in a query would be read as a format field and would need doubling.
  return fmt::format(fmt::runtime(sql), fmt::arg("range", f.sql));
}

// Builds the filter for col, runs the query, and turns each Row into a T with scan, keeping the
// order SQL returns. On failure the rows read so far are dropped and only the error is returned.
template <class T, class Scan>
Result<std::vector<T>> rows(Database& db, const char* sql, const char* col, const std::string& from,
                            const std::string& to, Scan scan) {
  std::vector<T> out;
  const DateFilter f = dateFilter(col, from, to);
  auto st = db.QueryV(withRange(sql, f), f.params, [&](const Row& r) { out.push_back(scan(r)); });
  if (!st) return std::unexpected(st.error());
  return out;
}

}  // namespace

// The day-sum cache is built on the same connection handle, so it reads the same data these
// queries read.
ReportRepository::ReportRepository(DB db) : db_(std::move(db)), days_(std::make_shared<ReportDays>(db_)) {}

Result<std::vector<DailySalesRow>> ReportRepository::GetDailySales(const std::string& from,
                                                                   const std::string& to) {
  // The queries read one state of the data.
  auto lock = db_->Lock();
  // Sales days and refunds are read under the one lock taken above, so netting sees a single state
  // of the data.
  auto days = dailyRows(from, to);
  if (!days) return days;
  auto refunds = refundDays(from, to);
  // The refund result has a different row type, so its error is rewrapped rather than returned as
  // is.
  if (!refunds) return std::unexpected(refunds.error());
  // netDaily adjusts the sales days in place using the refunds grouped by day and method.
  refund_netting::netDaily(*days, *refunds);
  return days;
}

// Refunds grouped by the refund's own local date and method, one row per pair, in date then method
// order. COALESCE gives 0 where every amount in a group is NULL.
Result<std::vector<RefundDayRow>> ReportRepository::refundDays(const std::string& from, const std::string& to) {
  if (days_->covers(from, to)) return days_->refunds(from, to);
  return rows<RefundDayRow>(
      *db_,
      "SELECT substr(r.created_at, 1, 10), r.method, COUNT(*), COALESCE(SUM(r.amount), 0), "
      "COALESCE(SUM(r.tax_total), 0) FROM refunds r WHERE {range} GROUP BY 1, 2 ORDER BY 1, 2",
      "r.created_at", from, to,
      [](const Row& r) { return RefundDayRow{r.text(0), r.text(1), r.int64(2), r.int64(3), r.int64(4)}; });
}

// Refunded lines grouped by tax rate. The date filter applies to the refund's created_at, not to
// the original order's date.
Result<std::vector<RefundTaxRow>> ReportRepository::refundTaxes(const std::string& from, const std::string& to) {
  if (days_->covers(from, to)) return days_->refundTax(from, to);
  return rows<RefundTaxRow>(
      *db_,
      "SELECT ri.tax_rate, COALESCE(SUM(ri.tax_total), 0), COALESCE(SUM(ri.amount), 0) "
      "FROM refunds r CROSS JOIN refund_items ri ON ri.refund_id = r.id WHERE {range} GROUP BY 1 ORDER BY 1",
      "r.created_at", from, to, [](const Row& r) { return RefundTaxRow{r.int64(0), r.int64(1), r.int64(2)}; });
}

// Builds one row per local date that has a paid or refunded order. Three further queries then fill
// in payments, cancellations and ikram, each matched to its day through byDate.
Result<std::vector<DailySalesRow>> ReportRepository::dailyRows(const std::string& from, const std::string& to) {
  if (days_->covers(from, to)) return days_->daily(from, to);
  std::vector<DailySalesRow> days;
  std::unordered_map<std::string, size_t> byDate;
  const DateFilter orders = dateFilter("o.created_at", from, to);
  auto st = db_->QueryV(
      withRange("SELECT " LOCAL_DATE("o.created_at") " AS date, COUNT(DISTINCT o.id) AS order_count, "
                "COALESCE(SUM(o.grand_total), 0) AS grand_total, "
                "COALESCE(SUM(o.tax_total), 0) AS tax_total, "
                "COALESCE(SUM(o.discount_total), 0) AS discount_total "
                "FROM orders o WHERE o.status IN ('paid','refunded','partially_refunded') AND {range} "
                "GROUP BY " LOCAL_DATE("o.created_at") " ORDER BY date",
                orders),
      orders.params, [&](const Row& r) {
        DailySalesRow d;
        d.date = r.text(0);
        d.orderCount = r.int64(1);
        d.grandTotal = r.int64(2);
        d.taxTotal = r.int64(3);
        d.discountTotal = r.int64(4);
        // byDate stores indexes, not pointers, because push_back may move the vector's elements.
        byDate.emplace(d.date, days.size());
        days.push_back(std::move(d));
      });
  if (!st) return std::unexpected(st.error());
  // With no sales days, every row of the three later queries would be dropped, so they are
  // skipped.
  if (days.empty()) return days;

  // Payments count on the day they were made, only on days listed above.
  // A failed sub-query fails the report: a silent 0 would read as no cash.
  const DateFilter payments = dateFilter("p.created_at", from, to);
  // Payments are filtered by their own date, not the order's date. A payment on a day with no sold
  // order is dropped at the lookup below.
  st = db_->QueryV(
      withRange("SELECT " LOCAL_DATE("p.created_at") " AS date, p.method, "
                "COALESCE(SUM(p.amount), 0) AS total "
                "FROM payments p CROSS JOIN orders o ON o.id = p.order_id "
                "WHERE o.status IN ('paid','refunded','partially_refunded') AND {range} "
                "GROUP BY " LOCAL_DATE("p.created_at") ", p.method",
                payments),
      payments.params, [&](const Row& r) {
        auto it = byDate.find(r.text(0));
        if (it == byDate.end()) return;
        DailySalesRow& d = days[it->second];
        std::string method = r.text(1);
        // GROUP BY yields one row per date and method, so plain assignment is enough. Methods
        // other than these three are not shown in the daily row.
        if (method == "cash") d.cashTotal = r.int64(2);
        if (method == "card") d.cardTotal = r.int64(2);
        if (method == "other") d.otherTotal = r.int64(2);
      });
  if (!st) return std::unexpected(st.error());

  // The order filter is reused here. There is no order-status condition, so cancelled lines of
  // orders in any status count, but only on days already listed.
  st = db_->QueryV(
      withRange("SELECT " LOCAL_DATE("o.created_at") " AS date, COUNT(*) AS cnt "
                "FROM orders o CROSS JOIN order_items oi ON oi.order_id = o.id "
                "WHERE oi.status = 'cancelled' AND {range} "
                "GROUP BY " LOCAL_DATE("o.created_at"),
                orders),
      orders.params, [&](const Row& r) {
        auto it = byDate.find(r.text(0));
        // Cancellations on a day with no sold order do not add a row.
        if (it != byDate.end()) days[it->second].cancelCount = r.int64(1);
      });
  if (!st) return std::unexpected(st.error());

  // Ikram at the price it would have cost, apart from the sales.
  st = db_->QueryV(
      withRange("SELECT " LOCAL_DATE("o.created_at") " AS date, COALESCE(SUM(oi.list_price * oi.quantity), 0) "
                "FROM orders o CROSS JOIN order_items oi ON oi.order_id = o.id "
                "WHERE oi.complimentary != 0 AND oi.status != 'cancelled' AND o.status IN ('paid','refunded','partially_refunded') AND {range} "
                "GROUP BY " LOCAL_DATE("o.created_at"),
                orders),
      orders.params, [&](const Row& r) {
        auto it = byDate.find(r.text(0));
        // Example: two lines of 2 × 4500 and 1 × 3000 kuruş give complimentaryTotal 12000. These
        // lines stay in the order's own totals as they are.
        if (it != byDate.end()) days[it->second].complimentaryTotal = r.int64(1);
      });
  if (!st) return std::unexpected(st.error());
  return days;
}

// Every query below reaches the range first (orders or payments through
// their date index) and the other table through its key; CROSS JOIN keeps
// SQLite from starting at the larger table.

Result<std::vector<ProductSalesRow>> ReportRepository::GetProductSales(const std::string& from,
                                                                       const std::string& to) {
  // ReportDays must be called with the connection held, and holding it also keeps the covers check
  // and the read on one state of the data.
  auto lock = db_->Lock();
  if (days_->covers(from, to)) return days_->products(from, to);
  // Quantity skips cancelled and ikram lines. Revenue skips only cancelled lines, so an ikram line
  // adds its net value to revenue but nothing to quantity. A menu item sold under two names forms
  // two rows.
  return rows<ProductSalesRow>(
      *db_,
      "SELECT oi.menu_item_id, oi.name, "
      "SUM(CASE WHEN oi.status != 'cancelled' AND oi.complimentary = 0 THEN oi.quantity ELSE 0 END) AS quantity, "
      "SUM(CASE WHEN oi.status != 'cancelled' THEN oi.total_price - oi.discount ELSE 0 END) AS revenue, "
      "SUM(CASE WHEN oi.status = 'cancelled' THEN oi.quantity ELSE 0 END) AS cancel_qty "
      "FROM orders o CROSS JOIN order_items oi ON oi.order_id = o.id "
      "WHERE o.status IN ('paid','refunded','partially_refunded') AND {range} "
      "GROUP BY oi.menu_item_id, oi.name ORDER BY revenue DESC",
      "o.created_at", from, to, [](const Row& r) {
        return ProductSalesRow{r.text(0), r.text(1), r.int64(2), r.int64(3), r.int64(4)};
      });
}

Result<std::vector<CategorySalesRow>> ReportRepository::GetCategorySales(const std::string& from,
                                                                         const std::string& to) {
  auto lock = db_->Lock();
  if (days_->covers(from, to)) return days_->categories(from, to);
  // The LEFT JOINs keep lines whose menu item or category row is gone. Such lines group under a
  // NULL category id with the name 'Diğer'.
  return rows<CategorySalesRow>(
      *db_,
      "SELECT mi.category_id, COALESCE(c.name, 'Diğer') AS category_name, "
      "SUM(oi.quantity) AS quantity, SUM(oi.total_price - oi.discount) AS revenue "
      "FROM orders o CROSS JOIN order_items oi ON oi.order_id = o.id "
      "LEFT JOIN menu_items mi ON mi.id = oi.menu_item_id "
      "LEFT JOIN categories c ON c.id = mi.category_id "
      "WHERE oi.status != 'cancelled' AND oi.complimentary = 0 AND o.status IN ('paid','refunded','partially_refunded') AND {range} "
      "GROUP BY mi.category_id, c.name ORDER BY revenue DESC",
      "o.created_at", from, to,
      [](const Row& r) { return CategorySalesRow{r.text(0), r.text(1), r.int64(2), r.int64(3)}; });
}

Result<std::vector<WaiterSalesRow>> ReportRepository::GetWaiterSales(const std::string& from,
                                                                     const std::string& to) {
  auto lock = db_->Lock();
  if (days_->covers(from, to)) return days_->waiters(from, to);
  // No lines are joined, so each row is one order and COUNT(*) counts orders. A waiter id with no
  // users row shows as 'Bilinmeyen'.
  return rows<WaiterSalesRow>(
      *db_,
      "SELECT o.waiter_id, COALESCE(u.name, 'Bilinmeyen') AS waiter_name, "
      "COUNT(*) AS order_count, SUM(o.grand_total) AS revenue "
      "FROM orders o LEFT JOIN users u ON u.id = o.waiter_id "
      "WHERE o.status IN ('paid','refunded','partially_refunded') AND {range} "
      "GROUP BY o.waiter_id, u.name ORDER BY revenue DESC",
      "o.created_at", from, to,
      [](const Row& r) { return WaiterSalesRow{r.text(0), r.text(1), r.int64(2), r.int64(3)}; });
}

Result<std::vector<HourlySalesRow>> ReportRepository::GetHourlySales(const std::string& from,
                                                                     const std::string& to) {
  auto lock = db_->Lock();
  if (days_->covers(from, to)) return days_->hours(from, to);
  // The hour is characters 12–13 of the stored local time, so "2025-01-15 14:30…" counts at hour
  // 14. Hours without orders get no row.
  return rows<HourlySalesRow>(
      *db_,
      "SELECT CAST(substr(o.created_at, 12, 2) AS INTEGER) AS hour, COUNT(*) AS order_count, "
      "SUM(o.grand_total) AS revenue FROM orders o "
      "WHERE o.status IN ('paid','refunded','partially_refunded') AND {range} "
      "GROUP BY hour ORDER BY hour ASC",
      "o.created_at", from, to,
      [](const Row& r) { return HourlySalesRow{r.int64(0), r.int64(1), r.int64(2)}; });
}

Result<std::vector<PaymentMethodRow>> ReportRepository::GetPaymentMethods(const std::string& from,
                                                                          const std::string& to) {
  auto lock = db_->Lock();
  // Refunds are read first, and their failure ends the report before any payment is read.
  auto refunds = refundDays(from, to);
  if (!refunds) return std::unexpected(refunds.error());
  auto out = days_->covers(from, to) ? days_->methods(from, to) : rows<PaymentMethodRow>(
      *db_,
      "SELECT p.method, COALESCE(SUM(p.amount), 0) AS total, COUNT(*) AS count "
      "FROM payments p CROSS JOIN orders o ON o.id = p.order_id "
      "WHERE {range} AND o.status IN ('paid','refunded','partially_refunded') "
      "GROUP BY p.method ORDER BY total DESC",
      "p.created_at", from, to,
      [](const Row& r) { return PaymentMethodRow{r.text(0), r.int64(1), r.int64(2)}; });
  // Netting runs only on success; an error passes through unchanged.
  if (out) refund_netting::netMethods(*out, *refunds);
  return out;
}

Result<std::vector<PaymentTypeRow>> ReportRepository::GetPaymentTypeTotals(const std::string& from,
                                                                           const std::string& to) {
  auto lock = db_->Lock();
  auto refunds = refundDays(from, to);
  if (!refunds) return std::unexpected(refunds.error());
  // A NULL payment_type makes "<> ''" unknown rather than true, so it falls back to the label by
  // method, the same as an empty type.
  auto out = days_->covers(from, to) ? days_->types(from, to) : rows<PaymentTypeRow>(
      *db_,
      "SELECT CASE WHEN p.payment_type <> '' THEN p.payment_type "
      "WHEN p.method = 'cash' THEN 'Nakit' WHEN p.method = 'card' THEN 'Kredi Kartı' "
      "ELSE 'Diğer' END AS type, p.method, COUNT(*) AS count, COALESCE(SUM(p.amount), 0) AS total "
      "FROM payments p CROSS JOIN orders o ON o.id = p.order_id "
      "WHERE {range} AND o.status IN ('paid','refunded','partially_refunded') "
      "GROUP BY type, p.method ORDER BY total DESC, type ASC, p.method ASC",
      "p.created_at", from, to,
      [](const Row& r) { return PaymentTypeRow{r.text(0), r.text(1), r.int64(2), r.int64(3)}; });
  // Refunds are netted into the type rows here.
  if (out) refund_netting::netTypes(*out, *refunds);
  return out;
}

Result<std::vector<CancellationRow>> ReportRepository::GetCancellations(const std::string& from,
                                                                        const std::string& to) {
  auto lock = db_->Lock();
  if (days_->covers(from, to)) return days_->cancellations(from, to);
  // There is no order-status condition here. Lost value uses total_price before discount.
  return rows<CancellationRow>(
      *db_,
      "SELECT oi.name, SUM(oi.quantity) AS quantity, SUM(oi.total_price) AS lost_value "
      "FROM orders o CROSS JOIN order_items oi ON oi.order_id = o.id "
      "WHERE oi.status = 'cancelled' AND {range} "
      "GROUP BY oi.name ORDER BY lost_value DESC",
      "o.created_at", from, to,
      [](const Row& r) { return CancellationRow{r.text(0), r.int64(1), r.int64(2)}; });
}

Result<std::vector<TaxBreakdownRow>> ReportRepository::GetTaxBreakdown(const std::string& from,
                                                                       const std::string& to,
                                                                       bool pricesIncludeTax) {
  // For prices including tax, a line of 118 kuruş at rate 18 has tax 18, so netTotal is 118 − 18 =
  // 100. Otherwise netTotal equals baseTotal, and the tax sits on top of it.
  auto out = taxRows(from, to, pricesIncludeTax);
  // On error no netTotal is set and the error is returned.
  if (!out) return out;
  // The matrah is what the line totals hold net of their tax: when prices
  // include tax that is the total less the tax taken out of it, so the sum
  // over rates agrees with the order totals to the kuruş.
  for (auto& row : *out) row.netTotal = pricesIncludeTax ? row.baseTotal - row.taxTotal : row.baseTotal;
  return out;
}

Result<std::vector<TaxBreakdownRow>> ReportRepository::taxRows(const std::string& from, const std::string& to,
                                                               bool pricesIncludeTax) {
  auto lock = db_->Lock();
  // Sale rows and refund taxes are read under this one lock. GetTaxBreakdown relies on this lock,
  // since it takes none itself.
  auto out = saleTaxRows(from, to, pricesIncludeTax);
  if (!out) return out;
  // Refunded lines carry their own KDV: taken off their rate on their day.
  auto refunds = refundTaxes(from, to);
  if (!refunds) return std::unexpected(refunds.error());
  // netTax subtracts the refunded lines' tax and amounts from the rows of the matching rate.
  refund_netting::netTax(*out, *refunds);
  return out;
}

Result<std::vector<TaxBreakdownRow>> ReportRepository::saleTaxRows(const std::string& from, const std::string& to,
                                                                   bool pricesIncludeTax) {
  if (days_->covers(from, to)) return days_->tax(from, to, pricesIncludeTax);
  // The program's one tax rule, in SQL: per line, integer kuruş, remainder
  // dropped, then summed — the same figures the orders and receipts carry.
  if (pricesIncludeTax) {
    // Tax is taken out of the net line value per line. Example: 1000 kuruş at rate 10 gives 1000 *
    // 100 / 110 = 909 with integer operands, so tax is 91 and base_total is 1000. Rate 0 adds no
    // tax.
    return rows<TaxBreakdownRow>(
        *db_,
        "SELECT oi.tax_rate, "
        "SUM(CASE WHEN oi.tax_rate > 0 THEN (oi.total_price - oi.discount) - ((oi.total_price - oi.discount) * 100 / "
        "(100 + oi.tax_rate)) ELSE 0 END) AS tax_total, "
        "SUM(oi.total_price - oi.discount) AS base_total "
        "FROM orders o CROSS JOIN order_items oi ON oi.order_id = o.id "
        "WHERE oi.status != 'cancelled' AND o.status IN ('paid','refunded','partially_refunded') AND {range} "
        "GROUP BY oi.tax_rate ORDER BY oi.tax_rate",
        "o.created_at", from, to,
        [](const Row& r) { return TaxBreakdownRow{r.int64(0), r.int64(1), r.int64(2)}; });
  }
  // Tax is added on top per line. Example: 999 kuruş at rate 10 gives 9990 / 100 = 99 with integer
  // operands, and the remainder 0.9 is dropped before summing.
  return rows<TaxBreakdownRow>(
      *db_,
      "SELECT oi.tax_rate, "
      "SUM(CASE WHEN oi.tax_rate > 0 THEN (oi.total_price - oi.discount) * oi.tax_rate / 100 ELSE 0 END) AS tax_total, "
      "SUM(oi.total_price - oi.discount) AS base_total "
      "FROM orders o CROSS JOIN order_items oi ON oi.order_id = o.id "
      "WHERE oi.status != 'cancelled' AND o.status IN ('paid','refunded','partially_refunded') AND {range} "
      "GROUP BY oi.tax_rate ORDER BY oi.tax_rate",
      "o.created_at", from, to,
      [](const Row& r) { return TaxBreakdownRow{r.int64(0), r.int64(1), r.int64(2)}; });
}

// ---- discounts, ikram and tips (read directly: their tables are small) ----

Result<std::vector<DiscountRow>> ReportRepository::GetDiscountRows(const std::string& from, const std::string& to) {
  // Discounts of amount zero or less are skipped. The sixth column is 0 because discounts carry no
  // quantity.
  auto lock = db_->Lock();
  auto discounts = rows<DiscountRow>(
      *db_,
      "SELECT 'discount', d.reason, d.user_id, COALESCE(u.name, 'Bilinmeyen'), COUNT(*), 0, "
      "COALESCE(SUM(d.amount), 0) "
      "FROM orders o CROSS JOIN order_discounts d ON d.order_id = o.id LEFT JOIN users u ON u.id = d.user_id "
      "WHERE o.status IN ('paid','refunded','partially_refunded') AND d.amount > 0 AND {range} GROUP BY d.reason, d.user_id, u.name",
      "o.created_at", from, to, [](const Row& r) {
        return DiscountRow{r.text(0), r.text(1), r.text(2), r.text(3), r.int64(4), r.int64(5), r.int64(6)};
      });
  if (!discounts) return discounts;
  // Ikram is valued at list price. The COALESCE calls make a NULL reason or giver group together
  // with an empty one, since GROUP BY 2, 3 groups on the coalesced texts.
  auto gifts = rows<DiscountRow>(
      *db_,
      "SELECT 'complimentary', COALESCE(oi.complimentary_reason, ''), COALESCE(oi.complimentary_by, ''), "
      "COALESCE(u.name, 'Bilinmeyen'), COUNT(*), COALESCE(SUM(oi.quantity), 0), "
      "COALESCE(SUM(oi.list_price * oi.quantity), 0) "
      "FROM orders o CROSS JOIN order_items oi ON oi.order_id = o.id LEFT JOIN users u ON u.id = oi.complimentary_by "
      "WHERE oi.complimentary != 0 AND oi.status != 'cancelled' AND o.status IN ('paid','refunded','partially_refunded') AND {range} "
      "GROUP BY 2, 3, u.name",
      "o.created_at", from, to, [](const Row& r) {
        return DiscountRow{r.text(0), r.text(1), r.text(2), r.text(3), r.int64(4), r.int64(5), r.int64(6)};
      });
  if (!gifts) return gifts;
  // Discount rows come first, followed by ikram rows, with no ordering across the two.
  discounts->insert(discounts->end(), gifts->begin(), gifts->end());
  return discounts;
}

Result<std::vector<TipRow>> ReportRepository::GetTipRows(const std::string& from, const std::string& to) {
  // Tips are not joined to orders, so no order-status condition applies to them.
  auto lock = db_->Lock();
  // Tips count on the day they were taken, whatever became of the order.
  return rows<TipRow>(
      *db_,
      "SELECT t.waiter_id, COALESCE(u.name, 'Bilinmeyen'), "
      "COALESCE(SUM(CASE WHEN t.method = 'cash' THEN t.amount ELSE 0 END), 0), "
      "COALESCE(SUM(CASE WHEN t.method = 'card' THEN t.amount ELSE 0 END), 0), "
      "COALESCE(SUM(t.amount), 0), COUNT(*) "
      "FROM tips t LEFT JOIN users u ON u.id = t.waiter_id WHERE {range} "
      "GROUP BY t.waiter_id, u.name ORDER BY 5 DESC, 2 ASC",
      "t.created_at", from, to, [](const Row& r) {
        return TipRow{r.text(0), r.text(1), r.int64(2), r.int64(3), r.int64(4), r.int64(5)};
      });
}

#undef LOCAL_DATE

// Options report, from the kept day sums for real dates. Directly: orders
// in the range by their date index, their lines by order id and the lines'
// options by line id.
Result<std::vector<OptionSalesRow>> ReportRepository::GetOptionSales(const std::string& from,
                                                                     const std::string& to) {
  // Revenue is quantity × price_delta per chosen option. A line with three options adds its
  // quantity to three rows.
  auto lock = db_->Lock();
  if (days_->covers(from, to)) return days_->options(from, to);
  // Ties in revenue and quantity are ordered by group, name and option id, so the row order is
  // fixed.
  return rows<OptionSalesRow>(
      *db_,
      "SELECT x.option_id, x.group_name, x.name, SUM(oi.quantity) AS quantity, "
      "SUM(oi.quantity * x.price_delta) AS revenue "
      "FROM orders o CROSS JOIN order_items oi ON oi.order_id = o.id "
      "CROSS JOIN order_item_options x ON x.order_item_id = oi.id "
      "WHERE o.status IN ('paid','refunded','partially_refunded') AND oi.status != 'cancelled' AND {range} "
      "GROUP BY x.option_id, x.group_name, x.name ORDER BY revenue DESC, quantity DESC, x.group_name, x.name, "
      "x.option_id",
      "o.created_at", from, to,
      [](const Row& r) { return OptionSalesRow{r.text(0), r.text(1), r.text(2), r.int64(3), r.int64(4)}; });
}

}  // namespace brivex
