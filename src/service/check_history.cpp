/*
 * Read-only lookups over closed checks and the refunds given on them. The toJSON overloads turn
 * repository rows and pages into ordered JSON. parseQuery turns the page's loose arguments into a
 * ClosedOrderQuery, and SearchClosedOrders hands that query to the closed-order repository.
 * GetClosedOrderDetail puts together one closed order from the order repository, its discount rows
 * from a direct query, its cancelled lines and the audit rows about it. GetRefundReport lists the
 * refunds between two dates with overall totals and totals per payment method.
 */
#include "service/check_history.hpp"

#include <map>

#include "domain/enums.hpp"
#include "domain/json.hpp"
#include "repository/report_days.hpp"

namespace brivex {

using json = nlohmann::ordered_json;

// Keys are the snake_case names the page reads; timestamps go through their own toJSON.
json toJSON(const ClosedOrderRow& r) {
  json j;
  j["id"] = r.id;
  j["order_number"] = r.orderNumber;
  j["table_id"] = r.tableId;
  j["table_name"] = r.tableName;
  j["waiter_id"] = r.waiterId;
  j["waiter_name"] = r.waiterName;
  j["status"] = r.status;
  j["order_type"] = r.orderType;
  j["customer_name"] = r.customerName;
  j["grand_total"] = r.grandTotal;
  j["paid_total"] = r.paidTotal;
  j["refunded_total"] = r.refundedTotal;
  j["created_at"] = r.createdAt.toJSON();
  j["closed_at"] = r.closedAt.toJSON();
  return j;
}

json toJSON(const ClosedOrderPage& p) {
  json j;
  // Set before the loop, so a page with no rows still carries an empty "orders" list instead of
  // leaving the key out.
  j["orders"] = json::array();
  for (const auto& r : p.orders) j["orders"].push_back(toJSON(r));
  j["total"] = p.total;
  j["page"] = p.page;
  j["page_size"] = p.pageSize;
  return j;
}

CheckHistory::CheckHistory(DB db, std::shared_ptr<OrderRepository> orders, std::shared_ptr<AuditLog> audit)
    : db_(db), orders_(std::move(orders)), audit_(std::move(audit)), closed_(db), refunds_(db) {}

// Both lambdas leave their target untouched when the key is missing or null, and return false only
// for a present value of the wrong type, so the || chain stops at the first bad field.
Result<ClosedOrderQuery> CheckHistory::parseQuery(const nlohmann::json& a) {
  if (!a.is_object()) return invalid("geçersiz arama");
  ClosedOrderQuery q;
  auto text = [&](const char* key, std::string& out) {
    auto it = a.find(key);
    if (it == a.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  auto number = [&](const char* key, std::optional<int64_t>& out) {
    auto it = a.find(key);
    if (it == a.end() || it->is_null()) return true;
    if (!it->is_number_integer()) return false;
    out = it->get<int64_t>();
    return true;
  };
  std::optional<int64_t> page;
  if (!text("from", q.from) || !text("to", q.to) || !text("order_number", q.orderNumber) ||
      !text("table_id", q.tableId) || !text("waiter_id", q.waiterId) || !text("method", q.method) ||
      !number("min_total", q.minTotal) || !number("max_total", q.maxTotal) || !number("page", page)) {
    return invalid("geçersiz arama");
  }
  // A missing or null page becomes 1.
  q.page = page.value_or(1);
  // Dates are checked after the type checks: a non-string date is reported as "geçersiz arama", a
  // string in the wrong form as "geçersiz tarih".
  if (!report_dates::isDate(q.from) || !report_dates::isDate(q.to)) return invalid("geçersiz tarih");
  return q;
}

Result<ClosedOrderPage> CheckHistory::SearchClosedOrders(const ClosedOrderQuery& q) { return closed_.Search(q); }

Result<json> CheckHistory::GetClosedOrderDetail(const std::string& orderId) {
  auto o = orders_->GetByID(orderId);
  if (!o) return std::unexpected(o.error());
  // A lookup error such as an unknown id is passed on unchanged; only a status that
  // isClosedOrderStatus accepts gets past this point.
  if (!isClosedOrderStatus(o->status)) return refused("sipariş henüz kapanmadı");
  json out;
  out["order"] = toJSON(*o);
  // Discounts as given (kind, value, reason, who), from their own table.
  json discounts = json::array();
  // The LEFT JOIN keeps a discount whose user row is gone, with an empty user_name. Ordering by
  // rowid after created_at keeps rows with the same timestamp in insertion order.
  auto st = db_->Query(
      "SELECT d.`id`,d.`scope`,d.`item_id`,d.`kind`,d.`value`,d.`amount`,d.`reason`,d.`user_id`,"
      "COALESCE(u.`name`,''),d.`approved_by`,d.`created_at` FROM `order_discounts` d "
      "LEFT JOIN `users` u ON u.`id` = d.`user_id` WHERE d.`order_id` = ? ORDER BY d.`created_at`, d.rowid",
      {orderId}, [&](const Row& r) {
        json d;
        d["id"] = r.text(0);
        d["scope"] = r.text(1);
        // Nullable columns are sent as JSON null rather than empty text.
        d["item_id"] = r.isNull(2) ? json(nullptr) : json(r.text(2));
        d["kind"] = r.text(3);
        d["value"] = r.int64(4);
        d["amount"] = r.int64(5);
        d["reason"] = r.text(6);
        d["user_id"] = r.text(7);
        d["user_name"] = r.text(8);
        d["approved_by"] = r.isNull(9) ? json(nullptr) : json(r.text(9));
        d["created_at"] = r.time(10).toJSON();
        discounts.push_back(std::move(d));
      });
  if (!st) return std::unexpected(st.error());
  out["discounts"] = std::move(discounts);
  // Voids come from the order's own lines whose status is cancelled; there is no separate table
  // for them.
  json voids = json::array();
  for (const auto& i : o->items) {
    if (i.status == item_status::kCancelled) voids.push_back(toJSON(i));
  }
  out["voids"] = std::move(voids);
  json audit = json::array();
  // With no audit log the list stays empty. With one, at most 500 rows about this order are read,
  // and a failed read fails the whole detail.
  if (audit_) {
    AuditQuery aq;
    aq.subjectId = orderId;
    aq.limit = 500;
    auto rows = audit_->List(aq);
    if (!rows) return std::unexpected(rows.error());
    for (const auto& r : *rows) audit.push_back(toJSON(r));
  }
  out["audit"] = std::move(audit);
  return out;
}

Result<json> CheckHistory::GetRefundReport(const std::string& from, const std::string& to) {
  if (!report_dates::isDate(from) || !report_dates::isDate(to)) return invalid("geçersiz tarih");
  auto rows = refunds_.ListByDate(from, to);
  if (!rows) return std::unexpected(rows.error());
  json out;
  json list = json::array();
  int64_t amount = 0, tax = 0;
  // std::map keeps by_method sorted by method name; each entry holds the summed amount and the
  // refund count. Example: cash refunds of 500 and 250 and a card refund of 100 give
  // [{card,100,1},{cash,750,2}].
  std::map<std::string, std::pair<int64_t, int64_t>> byMethod;
  for (const auto& r : *rows) {
    json j = toJSON(r.refund);
    j["order_number"] = r.orderNumber;
    j["table_name"] = r.tableName;
    j["user_name"] = r.userName;
    j["approver_name"] = r.approverName;
    list.push_back(std::move(j));
    amount += r.refund.amount;
    tax += r.refund.taxTotal;
    auto& m = byMethod[r.refund.method];
    m.first += r.refund.amount;
    m.second += 1;
  }
  out["refunds"] = std::move(list);
  out["count"] = static_cast<int64_t>(rows->size());
  out["total_amount"] = amount;
  out["total_tax"] = tax;
  json methods = json::array();
  for (const auto& [method, m] : byMethod) methods.push_back(json{{"method", method}, {"total", m.first}, {"count", m.second}});
  out["by_method"] = std::move(methods);
  return out;
}

}  // namespace brivex
