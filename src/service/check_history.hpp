#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "core/error.hpp"
#include "db/database.hpp"
#include "repository/closed_order_repo.hpp"
#include "repository/order_repo.hpp"
#include "repository/refund_repo.hpp"
#include "service/audit_log.hpp"

namespace brivex {

nlohmann::ordered_json toJSON(const ClosedOrderRow& r);
nlohmann::ordered_json toJSON(const ClosedOrderPage& p);

// Closed checks looked up after the fact and the refunds given: read-only.
// Thread-safe.
class CheckHistory {
 public:
  CheckHistory(DB db, std::shared_ptr<OrderRepository> orders, std::shared_ptr<AuditLog> audit);

  // {from, to, order_number?, table_id?, waiter_id?, min_total?, max_total?,
  // method?, page?} as the page sends it; "geçersiz arama" for a field of
  // the wrong type, "geçersiz tarih" for dates that are not YYYY-MM-DD.
  [[nodiscard]] static Result<ClosedOrderQuery> parseQuery(const nlohmann::json& args);
  // 50 a page, newest closing first; {orders, total, page, page_size}.
  [[nodiscard]] Result<ClosedOrderPage> SearchClosedOrders(const ClosedOrderQuery& q);
  // {order (lines, payments, refunds), discounts, voids, audit}: one closed
  // check as it was, with the audit rows about it (newest first). An open
  // order is refused with "sipariş henüz kapanmadı".
  [[nodiscard]] Result<nlohmann::ordered_json> GetClosedOrderDetail(const std::string& orderId);
  // Refunds given on the local dates [from, to]: {refunds:[…], count,
  // total_amount, total_tax, by_method:[{method,total,count}]}.
  [[nodiscard]] Result<nlohmann::ordered_json> GetRefundReport(const std::string& from, const std::string& to);

 private:
  DB db_;
  std::shared_ptr<OrderRepository> orders_;
  std::shared_ptr<AuditLog> audit_;
  ClosedOrderRepository closed_;
  RefundRepository refunds_;
};

}  // namespace brivex
