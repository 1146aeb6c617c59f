#include "repository/closed_order_repo.hpp"

#include <algorithm>
#include <unordered_map>

#include "repository/report_days.hpp"

namespace brivex {

Result<ClosedOrderPage> ClosedOrderRepository::Search(const ClosedOrderQuery& q) {
  if (!report_dates::isDate(q.from) || !report_dates::isDate(q.to)) return invalid("geçersiz tarih");
  std::string end = report_dates::dayAfter(q.to);
  if (end.empty()) end = "9999-12-32";
  // The closing-time range leads, so the index on closed_at bounds the walk;
  // every other filter narrows the rows it finds.
  std::string where =
      "WHERE o.closed_at >= ? AND o.closed_at < ? AND o.status IN "
      "('paid','refunded','partially_refunded','cancelled')";
  std::vector<Value> params = {q.from, end};
  if (!q.orderNumber.empty()) {
    where += " AND o.order_number = ?";
    params.emplace_back(q.orderNumber);
  }
  if (!q.tableId.empty()) {
    where += " AND o.table_id = ?";
    params.emplace_back(q.tableId);
  }
  if (!q.waiterId.empty()) {
    where += " AND o.waiter_id = ?";
    params.emplace_back(q.waiterId);
  }
  if (q.minTotal) {
    where += " AND o.grand_total >= ?";
    params.emplace_back(*q.minTotal);
  }
  if (q.maxTotal) {
    where += " AND o.grand_total <= ?";
    params.emplace_back(*q.maxTotal);
  }
  if (!q.method.empty()) {
    // Looked up per check of the range (a month: a few ms; a whole year:
    // some 200 ms, see bench/history_bench.cpp).
    where += " AND EXISTS (SELECT 1 FROM payments p WHERE p.order_id = o.id AND (p.method = ? OR p.payment_type = ?))";
    params.emplace_back(q.method);
    params.emplace_back(q.method);
  }
  ClosedOrderPage page;
  page.page = std::max<int64_t>(1, q.page);
  page.pageSize = kPageSize;
  // A number names one check: its own index finds it. Otherwise the
  // closing-time index (with the status in it), not the status one (which
  // holds a year of "paid"): the count and the page's rows come from the
  // index, the 50 rows' details by rowid after.
  const std::string from =
      q.orderNumber.empty() ? "FROM orders o INDEXED BY idx_orders_closed_at_status " : "FROM orders o ";
  auto lock = db_->Lock();
  auto st = db_->QueryV("SELECT COUNT(*) " + from + where, params, [&](const Row& r) { page.total = r.int64(0); });
  if (!st) return std::unexpected(st.error());
  if (page.total == 0) return page;
  std::vector<Value> listParams = params;
  listParams.emplace_back(kPageSize);
  listParams.emplace_back((page.page - 1) * kPageSize);
  std::vector<int64_t> rowids;
  st = db_->QueryV("SELECT o.rowid " + from + where + " ORDER BY o.closed_at DESC LIMIT ? OFFSET ?", listParams,
                   [&](const Row& r) { rowids.push_back(r.int64(0)); });
  if (!st) return std::unexpected(st.error());
  if (rowids.empty()) return page;
  std::string ids = "[";
  for (size_t i = 0; i < rowids.size(); ++i) ids += (i ? "," : "") + std::to_string(rowids[i]);
  ids += "]";
  std::unordered_map<int64_t, ClosedOrderRow> found;
  st = db_->Query(
      "SELECT o.id, o.order_number, COALESCE(o.table_id, ''), COALESCE(t.name, ''), o.waiter_id, "
      "COALESCE(u.name, ''), o.status, o.order_type, COALESCE(o.customer_name, ''), o.grand_total, "
      "(SELECT COALESCE(SUM(p.amount), 0) FROM payments p WHERE p.order_id = o.id), "
      "(SELECT COALESCE(SUM(r.amount), 0) FROM refunds r WHERE r.order_id = o.id), o.created_at, o.closed_at, "
      "o.rowid FROM orders o LEFT JOIN tables t ON t.id = o.table_id LEFT JOIN users u ON u.id = o.waiter_id "
      "WHERE o.rowid IN (SELECT value FROM json_each(?))",
      {ids}, [&](const Row& r) {
        ClosedOrderRow row;
        row.id = r.text(0);
        row.orderNumber = r.text(1);
        row.tableId = r.text(2);
        row.tableName = r.text(3);
        row.waiterId = r.text(4);
        row.waiterName = r.text(5);
        row.status = r.text(6);
        row.orderType = r.text(7);
        row.customerName = r.text(8);
        row.grandTotal = r.int64(9);
        row.paidTotal = r.int64(10);
        row.refundedTotal = r.int64(11);
        row.createdAt = r.time(12);
        row.closedAt = r.time(13);
        found.emplace(r.int64(14), std::move(row));
      });
  if (!st) return std::unexpected(st.error());
  for (int64_t id : rowids) {
    auto it = found.find(id);
    if (it != found.end()) page.orders.push_back(std::move(it->second));
  }
  if (!st) return std::unexpected(st.error());
  return page;
}

}  // namespace brivex
