#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "db/database.hpp"
#include "domain/order.hpp"

namespace brivex {

// Orders and their lines. An order is open while its status is one of
// "open", "preparing", "ready", "served" (isClosedOrderStatus). Attached lists come in insertion order.
// Thread-safe; wrap several calls in Database::Transaction to make them
// atomic.
class OrderRepository {
 public:
  explicit OrderRepository(DB db, std::shared_ptr<const Clock> clock = systemClock())
      : db_(std::move(db)), clock_(std::move(clock)) {}

  // Inserts the order's own columns (status "open", type "dine_in" when
  // empty); its attached lists are not written. A duplicate order number
  // fails with SQLite's unique-constraint error.
  [[nodiscard]] Status Create(Order& o);
  // With items, payments, table and refunds; "sipariş bulunamadı: …".
  [[nodiscard]] Result<Order> GetByID(const std::string& id);
  // The open order of a table (smallest id first) with its items and payments;
  // "sipariş bulunamadı: …".
  [[nodiscard]] Result<Order> GetByTable(const std::string& tableId);
  // Open orders, newest first, with items, payments and table.
  [[nodiscard]] Result<std::vector<Order>> GetOpenOrders();
  // A waiter's open orders, newest first, with items, payments and table.
  [[nodiscard]] Result<std::vector<Order>> GetByWaiter(const std::string& waiterId);
  // Full update of the order's own columns (insert when new); sets
  // o.updatedAt. Items, payments and table are not written.
  [[nodiscard]] Status Update(Order& o);
  // Moves the order to another table.
  [[nodiscard]] Status UpdateTableID(const std::string& orderId, const std::string& tableId);
  // Inserts a line (quantity 0 becomes 1, status "new" when empty; sets
  // item.createdAt when unset).
  [[nodiscard]] Status AddItem(OrderItem& item);
  // Writes the line's chosen options (new ids, their order as given); the
  // line must be stored already. Lines read back carry them.
  [[nodiscard]] Status AddItemOptions(OrderItem& item);
  // Full update of a line.
  [[nodiscard]] Status UpdateItem(OrderItem& item);
  // Deletes a line and its chosen options; an unknown id is no error.
  [[nodiscard]] Status RemoveItem(const std::string& itemId);
  // The highest sequence used under "<prefix>-": the numeric maximum, so
  // 10000 counts above 9999. 0 when there is none; never fails.
  [[nodiscard]] Result<int64_t> GetMaxSequence(const std::string& prefix);
  // The id of the order that holds the line; "record not found" when no line
  // has that id.
  [[nodiscard]] Result<std::string> GetOrderIDByItem(const std::string& itemId);
  // How many payments the order has (any amount).
  [[nodiscard]] Result<int64_t> CountPayments(const std::string& orderId);

  // Discounts and tips: orders read back carry them (oldest first).
  // Inserts a discount (created_at set when unset).
  [[nodiscard]] Status AddDiscount(OrderDiscount& d);
  // Stores value, amount and paid_amount (nothing when they are unchanged).
  [[nodiscard]] Status UpdateDiscount(const OrderDiscount& d);
  // Deletes a discount; an unknown id is no error.
  [[nodiscard]] Status RemoveDiscount(const std::string& discountId);
  // Inserts a tip in the open business day (none: no period).
  [[nodiscard]] Status AddTip(Tip& t);
  // Checks that follow the guests. A line changes order (merge, move).
  [[nodiscard]] Status MoveItem(const std::string& itemId, const std::string& orderId);
  // Every line and payment of one order becomes the other's.
  [[nodiscard]] Status MoveAllItemsAndPayments(const std::string& fromOrderId, const std::string& toOrderId);
  // Paid paket orders opened since `since` and not yet handed over.
  [[nodiscard]] Result<std::vector<Order>> GetUndeliveredPaket(const Timestamp& since);

 private:
  Status attachRefunds(Order& order);
  Status attachItems(std::vector<Order>& orders);
  Status attachPayments(std::vector<Order>& orders);
  Status attachTables(std::vector<Order>& orders);
  Status attachDiscountsAndTips(std::vector<Order>& orders);

  DB db_;
  // Stamps created_at / updated_at.
  std::shared_ptr<const Clock> clock_;
};

}  // namespace brivex
