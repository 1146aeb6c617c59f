/*
 * Builds the reports of one work period from orders, order lines, payments, refunds and tips.
 * Sales are scoped by the order's work_period_id, payment totals by the payment's own period, and
 * refunds by the refund's period. Only checks whose status matches SOLD count as sales. Reports
 * that run several queries hold the database lock across them, then pass the period's refunds to
 * refund_netting to be taken off. Money values are summed as integers straight from the stored
 * columns.
 */
#include "repository/period_report_repo.hpp"

#include <map>
#include <unordered_map>

#include "core/money.hpp"
#include "repository/refund_netting.hpp"

namespace brivex {
namespace {

// Statuses counted as sales. Refunded and partly refunded checks stay in, and the reports that net
// refunds take them off afterwards.
#define SOLD "o.status IN ('paid','refunded','partially_refunded')"

// Runs a query with the period id as its only parameter and maps every row through scan; an error
// aborts with no partial rows.
template <class T, class Scan>
Result<std::vector<T>> rows(Database& db, const char* sql, const std::string& periodId, Scan scan) {
  std::vector<T> out;
  auto st = db.Query(sql, {periodId}, [&](const Row& r) { out.push_back(scan(r)); });
  if (!st) return std::unexpected(st.error());
  return out;
}

// The refunds given back in the period, on their own date and by method,
// whichever period their check was sold in: what its Z takes off.
Result<std::vector<RefundDayRow>> periodRefunds(Database& db, const std::string& periodId) {
  return rows<RefundDayRow>(
      db,
      "SELECT substr(r.created_at, 1, 10), r.method, COUNT(*), COALESCE(SUM(r.amount), 0), "
      "COALESCE(SUM(r.tax_total), 0) FROM refunds r WHERE r.work_period_id = ? GROUP BY 1, 2 ORDER BY 1, 2",
      periodId, [](const Row& r) { return RefundDayRow{r.text(0), r.text(1), r.int64(2), r.int64(3), r.int64(4)}; });
}

}  // namespace

Result<std::vector<DailySalesRow>> PeriodReportRepository::GetDailySales(const std::string& periodId) {
  auto lock = db_->Lock();
  std::vector<DailySalesRow> days;
  // Maps a date to its index in days, so the later queries can fill the row that the first query
  // made for that date.
  std::unordered_map<std::string, size_t> byDate;
  auto st = db_->Query(
      "SELECT substr(o.created_at, 1, 10) AS date, COUNT(*), COALESCE(SUM(o.grand_total), 0), "
      "COALESCE(SUM(o.tax_total), 0), COALESCE(SUM(o.discount_total), 0) FROM orders o "
      "WHERE o.work_period_id = ? AND " SOLD
      " GROUP BY date ORDER BY date",
      {periodId}, [&](const Row& r) {
        DailySalesRow d;
        d.date = r.text(0);
        d.orderCount = r.int64(1);
        d.grandTotal = r.int64(2);
        d.taxTotal = r.int64(3);
        d.discountTotal = r.int64(4);
        byDate.emplace(d.date, days.size());
        days.push_back(std::move(d));
      });
  if (!st) return std::unexpected(st.error());
  // Payments of the sold checks, on the date the check was opened, so the
  // period's rows add up to its checks.
  st = db_->Query(
      "SELECT substr(o.created_at, 1, 10), p.method, COALESCE(SUM(p.amount), 0) FROM orders o CROSS JOIN payments p "
      "ON p.order_id = o.id WHERE o.work_period_id = ? AND " SOLD " GROUP BY 1, p.method",
      {periodId}, [&](const Row& r) {
        auto it = byDate.find(r.text(0));
        // A date without a sold check has no row, and its payments are dropped.
        if (it == byDate.end()) return;
        DailySalesRow& d = days[it->second];
        const std::string m = r.text(1);
        // Methods other than these three are not shown on the daily row.
        if (m == "cash") d.cashTotal = r.int64(2);
        if (m == "card") d.cardTotal = r.int64(2);
        if (m == "other") d.otherTotal = r.int64(2);
      });
  if (!st) return std::unexpected(st.error());
  // Counts cancelled lines, not their quantity, on checks of any status; dates without a sold
  // check are dropped at the lookup below.
  st = db_->Query(
      "SELECT substr(o.created_at, 1, 10), COUNT(*) FROM orders o CROSS JOIN order_items oi ON oi.order_id = o.id "
      "WHERE o.work_period_id = ? AND oi.status = 'cancelled' GROUP BY 1",
      {periodId}, [&](const Row& r) {
        auto it = byDate.find(r.text(0));
        if (it != byDate.end()) days[it->second].cancelCount = r.int64(1);
      });
  if (!st) return std::unexpected(st.error());
  // Ikram at the price it would have cost, and the period's refunds taken
  // off, as the date-range report and the Z do.
  st = db_->Query(
      "SELECT substr(o.created_at, 1, 10), COALESCE(SUM(oi.list_price * oi.quantity), 0) FROM orders o "
      "CROSS JOIN order_items oi ON oi.order_id = o.id WHERE o.work_period_id = ? AND oi.complimentary != 0 "
      "AND oi.status != 'cancelled' AND " SOLD " GROUP BY 1",
      {periodId}, [&](const Row& r) {
        // A complimentary line with list price 4500 and quantity 2 adds 9000.
        auto it = byDate.find(r.text(0));
        if (it != byDate.end()) days[it->second].complimentaryTotal = r.int64(1);
      });
  if (!st) return std::unexpected(st.error());
  // Refunds are fetched only after all the sales rows exist, so netDaily receives the finished
  // days.
  auto refunds = periodRefunds(*db_, periodId);
  if (!refunds) return std::unexpected(refunds.error());
  refund_netting::netDaily(days, *refunds);
  return days;
}

Result<std::vector<ProductSalesRow>> PeriodReportRepository::GetProductSales(const std::string& periodId) {
  // Gives one row per menu item id and name, so an item sold under two names gives two rows.
  // Cancelled lines add only to cancel_qty: lines of 3 for 300 with discount 30, plus a cancelled
  // line of 1, give quantity 3, revenue 270 and cancel_qty 1.
  return rows<ProductSalesRow>(
      *db_,
      "SELECT oi.menu_item_id, oi.name, "
      "SUM(CASE WHEN oi.status != 'cancelled' THEN oi.quantity ELSE 0 END) AS quantity, "
      "SUM(CASE WHEN oi.status != 'cancelled' THEN oi.total_price - oi.discount ELSE 0 END) AS revenue, "
      "SUM(CASE WHEN oi.status = 'cancelled' THEN oi.quantity ELSE 0 END) AS cancel_qty "
      "FROM orders o CROSS JOIN order_items oi ON oi.order_id = o.id WHERE o.work_period_id = ? AND " SOLD
      " GROUP BY oi.menu_item_id, oi.name ORDER BY revenue DESC",
      periodId, [](const Row& r) { return ProductSalesRow{r.text(0), r.text(1), r.int64(2), r.int64(3), r.int64(4)}; });
}

Result<std::vector<CategorySalesRow>> PeriodReportRepository::GetCategorySales(const std::string& periodId) {
  // Left joins keep lines whose menu item or category is gone; these group under 'Diğer'.
  // Cancelled lines are excluded before summing.
  return rows<CategorySalesRow>(
      *db_,
      "SELECT mi.category_id, COALESCE(c.name, 'Diğer'), SUM(oi.quantity), SUM(oi.total_price - oi.discount) AS revenue "
      "FROM orders o CROSS JOIN order_items oi ON oi.order_id = o.id LEFT JOIN menu_items mi ON mi.id = oi.menu_item_id "
      "LEFT JOIN categories c ON c.id = mi.category_id "
      "WHERE o.work_period_id = ? AND oi.status != 'cancelled' AND " SOLD
      " GROUP BY mi.category_id, c.name ORDER BY revenue DESC",
      periodId, [](const Row& r) { return CategorySalesRow{r.text(0), r.text(1), r.int64(2), r.int64(3)}; });
}

Result<std::vector<WaiterSalesRow>> PeriodReportRepository::GetWaiterSales(const std::string& periodId) {
  // Revenue is the check's grand_total; a waiter id with no user row is named 'Bilinmeyen'.
  return rows<WaiterSalesRow>(
      *db_,
      "SELECT o.waiter_id, COALESCE(u.name, 'Bilinmeyen'), COUNT(*), SUM(o.grand_total) AS revenue "
      "FROM orders o LEFT JOIN users u ON u.id = o.waiter_id WHERE o.work_period_id = ? AND " SOLD
      " GROUP BY o.waiter_id, u.name ORDER BY revenue DESC",
      periodId, [](const Row& r) { return WaiterSalesRow{r.text(0), r.text(1), r.int64(2), r.int64(3)}; });
}

Result<std::vector<HourlySalesRow>> PeriodReportRepository::GetHourlySales(const std::string& periodId) {
  // The hour is characters 12 and 13 of created_at cast to an integer, so a stamp at 09 gives 9;
  // hours without sales have no row.
  return rows<HourlySalesRow>(
      *db_,
      "SELECT CAST(substr(o.created_at, 12, 2) AS INTEGER) AS hour, COUNT(*), SUM(o.grand_total) "
      "FROM orders o WHERE o.work_period_id = ? AND " SOLD " GROUP BY hour ORDER BY hour",
      periodId, [](const Row& r) { return HourlySalesRow{r.int64(0), r.int64(1), r.int64(2)}; });
}

Result<std::vector<PaymentMethodRow>> PeriodReportRepository::GetPaymentMethods(const std::string& periodId) {
  auto lock = db_->Lock();
  // Scoped by the payment's own work period, not the order's, and ordered by total before refunds
  // are netted.
  auto out = rows<PaymentMethodRow>(
      *db_,
      "SELECT p.method, COALESCE(SUM(p.amount), 0) AS total, COUNT(*) FROM payments p CROSS JOIN orders o "
      "ON o.id = p.order_id WHERE p.work_period_id = ? AND " SOLD " GROUP BY p.method ORDER BY total DESC",
      periodId, [](const Row& r) { return PaymentMethodRow{r.text(0), r.int64(1), r.int64(2)}; });
  if (!out) return out;
  auto refunds = periodRefunds(*db_, periodId);
  if (!refunds) return std::unexpected(refunds.error());
  refund_netting::netMethods(*out, *refunds);
  return out;
}

Result<std::vector<PaymentTypeRow>> PeriodReportRepository::GetPaymentTypeTotals(const std::string& periodId) {
  auto lock = db_->Lock();
  // A payment without a payment_type is labelled by method: cash as 'Nakit', card as 'Kredi
  // Kartı', anything else as 'Diğer'. Grouping by label and method gives one label two rows when
  // it was paid by two methods.
  auto out = rows<PaymentTypeRow>(
      *db_,
      "SELECT CASE WHEN p.payment_type <> '' THEN p.payment_type WHEN p.method = 'cash' THEN 'Nakit' "
      "WHEN p.method = 'card' THEN 'Kredi Kartı' ELSE 'Diğer' END AS type, p.method, COUNT(*), "
      "COALESCE(SUM(p.amount), 0) AS total FROM payments p CROSS JOIN orders o ON o.id = p.order_id "
      "WHERE p.work_period_id = ? AND " SOLD " GROUP BY type, p.method ORDER BY total DESC, type, p.method",
      periodId, [](const Row& r) { return PaymentTypeRow{r.text(0), r.text(1), r.int64(2), r.int64(3)}; });
  if (!out) return out;
  auto refunds = periodRefunds(*db_, periodId);
  if (!refunds) return std::unexpected(refunds.error());
  refund_netting::netTypes(*out, *refunds);
  return out;
}

Result<int64_t> PeriodReportRepository::GetTipTotal(const std::string& periodId) {
  int64_t total = 0;
  // Tips count by their own period, with no filter on order status.
  auto st = db_->Query("SELECT COALESCE(SUM(amount), 0) FROM tips WHERE work_period_id = ?", {periodId},
                       [&](const Row& r) { total = r.int64(0); });
  if (!st) return std::unexpected(st.error());
  return total;
}

Result<std::vector<CancellationRow>> PeriodReportRepository::GetCancellations(const std::string& periodId) {
  // Counts lines cancelled on any check except merged ones, valued at total_price without
  // subtracting the line discount.
  return rows<CancellationRow>(
      *db_,
      "SELECT oi.name, SUM(oi.quantity), SUM(oi.total_price) AS lost FROM orders o CROSS JOIN order_items oi "
      "ON oi.order_id = o.id WHERE o.work_period_id = ? AND oi.status = 'cancelled' AND o.status != 'merged' "
      "GROUP BY oi.name ORDER BY lost DESC",
      periodId, [](const Row& r) { return CancellationRow{r.text(0), r.int64(1), r.int64(2)}; });
}

Result<std::vector<TaxBreakdownRow>> PeriodReportRepository::GetTaxBreakdown(const std::string& periodId,
                                                                             bool pricesIncludeTax) {
  auto lock = db_->Lock();
  // The map keeps one row per tax rate and yields the rows in ascending rate order.
  std::map<int64_t, TaxBreakdownRow> byRate;
  auto st = db_->Query(
      "SELECT oi.tax_rate, oi.total_price - oi.discount FROM orders o CROSS JOIN order_items oi ON oi.order_id = o.id "
      "WHERE o.work_period_id = ? AND oi.status != 'cancelled' AND " SOLD,
      {periodId}, [&](const Row& r) {
        // operator[] value-initializes a row on a rate's first line. Tax is computed per line with
        // lineTax and then summed.
        TaxBreakdownRow& row = byRate[r.int64(0)];
        row.taxRate = r.int64(0);
        row.taxTotal += lineTax(r.int64(1), row.taxRate, pricesIncludeTax);
        row.baseTotal += r.int64(1);
      });
  if (!st) return std::unexpected(st.error());
  std::vector<TaxBreakdownRow> out;
  for (auto& [rate, row] : byRate) out.push_back(row);
  // Refunded lines carry their own KDV: taken off their rate in the period
  // they were given back in.
  auto refunds = rows<RefundTaxRow>(
      *db_,
      "SELECT ri.tax_rate, COALESCE(SUM(ri.tax_total), 0), COALESCE(SUM(ri.amount), 0) FROM refunds r "
      "CROSS JOIN refund_items ri ON ri.refund_id = r.id WHERE r.work_period_id = ? GROUP BY 1 ORDER BY 1",
      periodId, [](const Row& r) { return RefundTaxRow{r.int64(0), r.int64(1), r.int64(2)}; });
  // Refund tax is read from the refund items' tax_total per rate rather than recomputed.
  if (!refunds) return std::unexpected(refunds.error());
  refund_netting::netTax(out, *refunds);
  // A rate with baseTotal 11800 and taxTotal 1800 gives 10000 when prices include tax and stays
  // 11800 when they do not.
  for (auto& row : out) row.netTotal = pricesIncludeTax ? row.baseTotal - row.taxTotal : row.baseTotal;
  return out;
}

#undef SOLD

}  // namespace brivex
