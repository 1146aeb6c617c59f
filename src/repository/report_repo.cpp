#include "repository/report_repo.hpp"

#include <unordered_map>

namespace brivex {
namespace {

// Stored times are local wall time with their offset, so the first ten
// characters are the restaurant's calendar date and characters 12–13 its
// hour. SQLite's DATE()/strftime() would convert to UTC and move early
// morning sales to the previous day.
#define LOCAL_DATE(col) "substr(" col ", 1, 10)"

// Join order: no index covers the dates, so the date filter always scans.
// CROSS JOIN keeps SQLite on the table that the range narrows (payments by
// their date, orders by theirs) and reaches the other through its key;
// NOT INDEXED stops it from walking the waiter index row by row instead of
// scanning, which costs twice as much.

template <class T, class Scan>
Result<std::vector<T>> rows(Database& db, const char* sql, const std::string& from,
                            const std::string& to, Scan scan) {
  std::vector<T> out;
  auto st = db.Query(sql, {from, to}, [&](const Row& r) { out.push_back(scan(r)); });
  if (!st) return std::unexpected(st.error());
  return out;
}

}  // namespace

Result<std::vector<DailySalesRow>> ReportRepository::GetDailySales(const std::string& from,
                                                                   const std::string& to) {
  // The three queries read one state of the data.
  auto lock = db_->Lock();
  std::vector<DailySalesRow> days;
  std::unordered_map<std::string, size_t> byDate;
  auto st = db_->Query(
      "SELECT " LOCAL_DATE("o.created_at") " AS date, COUNT(DISTINCT o.id) AS order_count, "
      "COALESCE(SUM(o.grand_total), 0) AS grand_total, COALESCE(SUM(o.tax_total), 0) AS tax_total "
      "FROM orders o WHERE o.status = 'paid' AND " LOCAL_DATE("o.created_at") " BETWEEN ? AND ? "
      "GROUP BY " LOCAL_DATE("o.created_at") " ORDER BY date",
      {from, to}, [&](const Row& r) {
        DailySalesRow d;
        d.date = r.text(0);
        d.orderCount = r.int64(1);
        d.grandTotal = r.int64(2);
        d.taxTotal = r.int64(3);
        byDate.emplace(d.date, days.size());
        days.push_back(std::move(d));
      });
  if (!st) return std::unexpected(st.error());
  if (days.empty()) return days;

  // Payments count on the day they were made, only on days listed above.
  // A failed sub-query fails the report: a silent 0 would read as no cash.
  st = db_->Query(
      "SELECT " LOCAL_DATE("p.created_at") " AS date, p.method, COALESCE(SUM(p.amount), 0) AS total "
      "FROM payments p CROSS JOIN orders o ON o.id = p.order_id "
      "WHERE o.status = 'paid' AND " LOCAL_DATE("p.created_at") " BETWEEN ? AND ? "
      "GROUP BY " LOCAL_DATE("p.created_at") ", p.method",
      {from, to}, [&](const Row& r) {
        auto it = byDate.find(r.text(0));
        if (it == byDate.end()) return;
        DailySalesRow& d = days[it->second];
        std::string method = r.text(1);
        if (method == "cash") d.cashTotal = r.int64(2);
        if (method == "card") d.cardTotal = r.int64(2);
        if (method == "other") d.otherTotal = r.int64(2);
      });
  if (!st) return std::unexpected(st.error());

  st = db_->Query(
      "SELECT " LOCAL_DATE("o.created_at") " AS date, COUNT(*) AS cnt "
      "FROM orders o NOT INDEXED CROSS JOIN order_items oi ON oi.order_id = o.id "
      "WHERE oi.status = 'cancelled' AND " LOCAL_DATE("o.created_at") " BETWEEN ? AND ? "
      "GROUP BY " LOCAL_DATE("o.created_at"),
      {from, to}, [&](const Row& r) {
        auto it = byDate.find(r.text(0));
        if (it != byDate.end()) days[it->second].cancelCount = r.int64(1);
      });
  if (!st) return std::unexpected(st.error());
  return days;
}

Result<std::vector<ProductSalesRow>> ReportRepository::GetProductSales(const std::string& from,
                                                                       const std::string& to) {
  return rows<ProductSalesRow>(
      *db_,
      "SELECT oi.menu_item_id, oi.name, "
      "SUM(CASE WHEN oi.status != 'cancelled' THEN oi.quantity ELSE 0 END) AS quantity, "
      "SUM(CASE WHEN oi.status != 'cancelled' THEN oi.total_price ELSE 0 END) AS revenue, "
      "SUM(CASE WHEN oi.status = 'cancelled' THEN oi.quantity ELSE 0 END) AS cancel_qty "
      "FROM order_items oi JOIN orders o ON o.id = oi.order_id "
      "WHERE o.status = 'paid' AND " LOCAL_DATE("o.created_at") " BETWEEN ? AND ? "
      "GROUP BY oi.menu_item_id, oi.name ORDER BY revenue DESC",
      from, to, [](const Row& r) {
        return ProductSalesRow{r.text(0), r.text(1), r.int64(2), r.int64(3), r.int64(4)};
      });
}

Result<std::vector<CategorySalesRow>> ReportRepository::GetCategorySales(const std::string& from,
                                                                         const std::string& to) {
  return rows<CategorySalesRow>(
      *db_,
      "SELECT mi.category_id, COALESCE(c.name, 'Diğer') AS category_name, "
      "SUM(oi.quantity) AS quantity, SUM(oi.total_price) AS revenue "
      "FROM order_items oi JOIN orders o ON o.id = oi.order_id "
      "LEFT JOIN menu_items mi ON mi.id = oi.menu_item_id "
      "LEFT JOIN categories c ON c.id = mi.category_id "
      "WHERE oi.status != 'cancelled' AND o.status = 'paid' AND " LOCAL_DATE("o.created_at")
      " BETWEEN ? AND ? GROUP BY mi.category_id, c.name ORDER BY revenue DESC",
      from, to,
      [](const Row& r) { return CategorySalesRow{r.text(0), r.text(1), r.int64(2), r.int64(3)}; });
}

Result<std::vector<WaiterSalesRow>> ReportRepository::GetWaiterSales(const std::string& from,
                                                                     const std::string& to) {
  return rows<WaiterSalesRow>(
      *db_,
      "SELECT o.waiter_id, COALESCE(u.name, 'Bilinmeyen') AS waiter_name, "
      "COUNT(*) AS order_count, SUM(o.grand_total) AS revenue "
      "FROM orders o NOT INDEXED LEFT JOIN users u ON u.id = o.waiter_id "
      "WHERE o.status = 'paid' AND " LOCAL_DATE("o.created_at") " BETWEEN ? AND ? "
      "GROUP BY o.waiter_id, u.name ORDER BY revenue DESC",
      from, to,
      [](const Row& r) { return WaiterSalesRow{r.text(0), r.text(1), r.int64(2), r.int64(3)}; });
}

Result<std::vector<HourlySalesRow>> ReportRepository::GetHourlySales(const std::string& from,
                                                                     const std::string& to) {
  return rows<HourlySalesRow>(
      *db_,
      "SELECT CAST(substr(o.created_at, 12, 2) AS INTEGER) AS hour, COUNT(*) AS order_count, "
      "SUM(o.grand_total) AS revenue FROM orders o "
      "WHERE o.status = 'paid' AND " LOCAL_DATE("o.created_at") " BETWEEN ? AND ? "
      "GROUP BY hour ORDER BY hour ASC",
      from, to,
      [](const Row& r) { return HourlySalesRow{r.int64(0), r.int64(1), r.int64(2)}; });
}

Result<std::vector<PaymentMethodRow>> ReportRepository::GetPaymentMethods(const std::string& from,
                                                                          const std::string& to) {
  return rows<PaymentMethodRow>(
      *db_,
      "SELECT p.method, COALESCE(SUM(p.amount), 0) AS total, COUNT(*) AS count "
      "FROM payments p CROSS JOIN orders o ON o.id = p.order_id "
      "WHERE " LOCAL_DATE("p.created_at") " BETWEEN ? AND ? AND o.status = 'paid' "
      "GROUP BY p.method ORDER BY total DESC",
      from, to,
      [](const Row& r) { return PaymentMethodRow{r.text(0), r.int64(1), r.int64(2)}; });
}

Result<std::vector<CancellationRow>> ReportRepository::GetCancellations(const std::string& from,
                                                                        const std::string& to) {
  return rows<CancellationRow>(
      *db_,
      "SELECT oi.name, SUM(oi.quantity) AS quantity, SUM(oi.total_price) AS lost_value "
      "FROM orders o NOT INDEXED CROSS JOIN order_items oi ON oi.order_id = o.id "
      "WHERE oi.status = 'cancelled' AND " LOCAL_DATE("o.created_at") " BETWEEN ? AND ? "
      "GROUP BY oi.name ORDER BY lost_value DESC",
      from, to,
      [](const Row& r) { return CancellationRow{r.text(0), r.int64(1), r.int64(2)}; });
}

Result<std::vector<TaxBreakdownRow>> ReportRepository::GetTaxBreakdown(const std::string& from,
                                                                       const std::string& to,
                                                                       bool pricesIncludeTax) {
  // The program's one tax rule, in SQL: per line, integer kuruş, remainder
  // dropped, then summed — the same figures the orders and receipts carry.
  if (pricesIncludeTax) {
    return rows<TaxBreakdownRow>(
        *db_,
        "SELECT oi.tax_rate, "
        "SUM(CASE WHEN oi.tax_rate > 0 THEN oi.total_price - (oi.total_price * 100 / "
        "(100 + oi.tax_rate)) ELSE 0 END) AS tax_total, "
        "SUM(oi.total_price) AS base_total "
        "FROM order_items oi JOIN orders o ON o.id = oi.order_id "
        "WHERE oi.status != 'cancelled' AND o.status = 'paid' AND " LOCAL_DATE("o.created_at")
        " BETWEEN ? AND ? GROUP BY oi.tax_rate ORDER BY oi.tax_rate",
        from, to,
        [](const Row& r) { return TaxBreakdownRow{r.int64(0), r.int64(1), r.int64(2)}; });
  }
  return rows<TaxBreakdownRow>(
      *db_,
      "SELECT oi.tax_rate, "
      "SUM(CASE WHEN oi.tax_rate > 0 THEN oi.total_price * oi.tax_rate / 100 ELSE 0 END) AS tax_total, "
      "SUM(oi.total_price) AS base_total "
      "FROM order_items oi JOIN orders o ON o.id = oi.order_id "
      "WHERE oi.status != 'cancelled' AND o.status = 'paid' AND " LOCAL_DATE("o.created_at")
      " BETWEEN ? AND ? GROUP BY oi.tax_rate ORDER BY oi.tax_rate",
      from, to,
      [](const Row& r) { return TaxBreakdownRow{r.int64(0), r.int64(1), r.int64(2)}; });
}

#undef LOCAL_DATE

}  // namespace brivex
