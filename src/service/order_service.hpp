#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "db/database.hpp"
#include "domain/order.hpp"
#include "repository/menuitem_repo.hpp"
#include "repository/order_repo.hpp"
#include "repository/table_repo.hpp"

namespace brivex {

struct AddItemRequest {
  std::string orderId;
  std::string menuItemId;
  int64_t quantity = 0;
  std::string note;
  std::string userId;
};

// The order lifecycle: numbering, lines, sending to the kitchen, kitchen
// progress, cancelling, moving, splitting and totals. Every returned order
// carries its lines, payments and table as stored after the change.
//
// Thread-safe. Each operation's reads and writes run in one database
// transaction, so concurrent callers (desktop and waiter handhelds) never
// interleave inside an operation: order numbers cannot collide and totals
// always reflect every stored line.
class OrderService {
 public:
  OrderService(DB db, std::shared_ptr<OrderRepository> orders,
               std::shared_ptr<TableRepository> tables, std::shared_ptr<MenuItemRepository> menuItems);

  // Number "YYMM-NNNN" (continues past 9999); the table, when given, becomes
  // occupied by the new order. "sipariş oluşturulamadı: …".
  [[nodiscard]] Result<Order> CreateOrder(const std::string& tableId, const std::string& waiterId,
                                          const std::string& orderType);
  [[nodiscard]] Result<Order> GetOrderByID(const std::string& orderId);
  [[nodiscard]] Result<Order> GetOrderByTable(const std::string& tableId);
  [[nodiscard]] Result<std::vector<Order>> GetOpenOrders();
  [[nodiscard]] Result<std::vector<Order>> GetOrdersByWaiter(const std::string& userId);

  // A new "new" line copied from the active menu item (quantity ≤ 0 is 1).
  // A missing order gives "sipariş bulunamadı: …", a paid or cancelled one
  // "kapalı siparişe ürün eklenemez"; then "menü öğesi bulunamadı: …",
  // "kalem eklenemedi: …".
  [[nodiscard]] Result<Order> AddItem(const AddItemRequest& req);
  // Quantity ≤ 0 deletes the line.
  [[nodiscard]] Result<Order> UpdateItemQuantity(const std::string& itemId, int64_t quantity);
  [[nodiscard]] Result<Order> RemoveItem(const std::string& itemId);
  // "new" lines become "sent", the order "preparing". A paid or cancelled
  // order is refused with "kapalı sipariş mutfağa gönderilemez".
  [[nodiscard]] Result<Order> SendToKitchen(const std::string& orderId);
  // Stores any status text; a preparing order whose lines are all ready,
  // served or cancelled becomes "ready".
  [[nodiscard]] Result<Order> UpdateItemStatus(const std::string& itemId, const std::string& status);
  // "bu kalem zaten iptal edilmiş", "servis edilmiş kalem iptal edilemez".
  [[nodiscard]] Result<Order> CancelItem(const std::string& itemId);
  // Whatever the status; frees the table.
  [[nodiscard]] Status CancelOrder(const std::string& orderId);
  // "kapalı sipariş taşınamaz", "hedef masa bulunamadı: …",
  // "hedef masa dolu: <name>".
  [[nodiscard]] Result<Order> MoveOrderToTable(const std::string& orderId,
                                               const std::string& newTableId);
  // Splits n units off a line into a new line (same status and price) and
  // returns it; both changes are stored together or not at all.
  [[nodiscard]] Result<OrderItem> SplitItemForPayment(const std::string& itemId, int64_t quantity);

  // Whether menu prices include tax; read by every recalculation.
  bool PriceIncludesTax() const { return priceIncludesTax_.load(); }
  void SetPriceIncludesTax(bool on) { priceIncludesTax_.store(on); }

  [[nodiscard]] Result<Order> recalcAndReturn(const std::string& orderId);
  [[nodiscard]] Result<Order> findOrderByItem(const std::string& itemId);
  [[nodiscard]] Result<std::string> generateOrderNumber();

 private:
  DB db_;
  std::shared_ptr<OrderRepository> orders_;
  std::shared_ptr<TableRepository> tables_;
  std::shared_ptr<MenuItemRepository> menuItems_;
  std::atomic<bool> priceIncludesTax_{true};
};

}  // namespace brivex
