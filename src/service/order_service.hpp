#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "db/database.hpp"
#include "domain/order.hpp"
#include "repository/menuitem_repo.hpp"
#include "repository/order_repo.hpp"
#include "repository/table_repo.hpp"
#include "service/menu_stock.hpp"
#include "service/tax_setting.hpp"

namespace brivex {

// Bounds of one order line: a quantity outside them, or a longer note, is
// refused before anything is stored.
inline constexpr int64_t kMaxLineQuantity = 999;
inline constexpr size_t kMaxNoteLength = 500;  // code points

struct AddItemRequest {
  std::string orderId;
  std::string menuItemId;
  int64_t quantity = 0;
  std::string note;
  std::string userId;
  // The portion chosen (required when the item has portions) and the
  // options chosen, from the item's own groups.
  std::optional<std::string> portionId;
  std::vector<std::string> optionIds;
};

// An order cancelled as a whole, with the lines the kitchen had already
// received (they need a void ticket at their station).
struct CancelledOrder {
  Order order;
  std::vector<std::string> sentItemIds;
};

// The order lifecycle: numbering, lines, sending to the kitchen, kitchen
// progress, cancelling, moving, splitting and totals. Every returned order
// carries its lines, payments and table as stored after the change.
//
// Thread-safe. Each operation's reads and writes run in one database
// transaction, so concurrent callers (desktop and waiter handhelds) never
// interleave inside an operation: order numbers cannot collide, a table gets
// one open order, and totals always reflect every stored line. A failing step
// rolls the whole operation back and its error is returned.
class OrderService {
 public:
  OrderService(DB db, std::shared_ptr<OrderRepository> orders,
               std::shared_ptr<TableRepository> tables, std::shared_ptr<MenuItemRepository> menuItems,
               std::shared_ptr<const Clock> clock = systemClock(),
               std::shared_ptr<const TaxSetting> tax = nullptr, std::shared_ptr<MenuStock> stock = nullptr);

  // Number "YYMM-NNNN" (continues past 9999); the table, when given, becomes
  // occupied by the new order. A table that already has an open order gets
  // that order back and nothing new is made (*created says which).
  // "sipariş oluşturulamadı: …".
  [[nodiscard]] Result<Order> CreateOrder(const std::string& tableId, const std::string& waiterId,
                                          const std::string& orderType, bool* created = nullptr);
  [[nodiscard]] Result<Order> GetOrderByID(const std::string& orderId);
  [[nodiscard]] Result<Order> GetOrderByTable(const std::string& tableId);
  [[nodiscard]] Result<std::vector<Order>> GetOpenOrders();
  [[nodiscard]] Result<std::vector<Order>> GetOrdersByWaiter(const std::string& userId);

  // A new "new" line copied from the active menu item (quantity ≤ 0 is 1,
  // above kMaxLineQuantity refused). A missing order gives "sipariş
  // bulunamadı: …", a paid or cancelled one "kapalı siparişe ürün eklenemez";
  // then "menü öğesi bulunamadı: …", the stock's refusals (MenuStock::Take),
  // the choices' (invalid input): "porsiyon seçin: <item>", "porsiyon bu
  // üründe yok: <item>", "seçenek bu üründe yok: <item>", "seçim gerekli:
  // <group>", "en az N seçim: <group>", "en fazla N seçim: <group>"; then
  // "kalem eklenemedi: …". The unit price is the portion's (else the item's)
  // plus the options' differences; the line's name carries the portion
  // ("Adana Kebap (1,5 Porsiyon)") and its options are copied onto it.
  // Identical lines are never merged here: each call is a line of its own.
  [[nodiscard]] Result<Order> AddItem(const AddItemRequest& req);
  // Quantity ≤ 0 deletes the line. Only "new" lines change. A counted item
  // gives back or takes the units of the difference (MenuStock).
  [[nodiscard]] Result<Order> UpdateItemQuantity(const std::string& itemId, int64_t quantity);
  // Only "new" lines can be removed; a sent one must be cancelled. Its units
  // go back to a counted item.
  [[nodiscard]] Result<Order> RemoveItem(const std::string& itemId);
  // Replaces the note of a "new" line.
  [[nodiscard]] Result<Order> UpdateItemNote(const std::string& itemId, const std::string& note);
  // "new" lines become "sent", the order "preparing". A paid or cancelled
  // order is refused with "kapalı sipariş mutfağa gönderilemez".
  [[nodiscard]] Result<Order> SendToKitchen(const std::string& orderId);
  // Kitchen progress of a line already sent: "preparing", "ready", "served",
  // or back to "sent". Anything else, a line that is new, cancelled or paid,
  // or a closed order: "geçersiz kalem durumu". A preparing order whose lines
  // are all ready, served or cancelled becomes "ready" (and back).
  [[nodiscard]] Result<Order> UpdateItemStatus(const std::string& itemId, const std::string& status);
  // "bu kalem zaten iptal edilmiş", "servis edilmiş kalem iptal edilemez",
  // "ödenmiş kalem iptal edilemez". The reason, when given, joins the note.
  // A line cancelled before it was sent gives its units back.
  [[nodiscard]] Result<Order> CancelItem(const std::string& itemId, const std::string& reason = "");
  // Cancels an open order: its unpaid lines become cancelled ("[İPTAL]"
  // note and the reason), the table is freed. Refused for a closed order
  // ("kapalı sipariş iptal edilemez") and for one with any payment
  // ("ödemesi alınmış sipariş iptal edilemez").
  [[nodiscard]] Result<CancelledOrder> CancelOrderWithReason(const std::string& orderId,
                                                             const std::string& reason);
  [[nodiscard]] Status CancelOrder(const std::string& orderId);
  // An open order with no lines and no payment is cancelled and its table
  // freed (the screen that opened it was left empty); returns it then,
  // nullopt when the order was kept.
  [[nodiscard]] Result<std::optional<Order>> ReleaseEmptyOrder(const std::string& orderId);
  // "kapalı sipariş taşınamaz", "hedef masa bulunamadı: …",
  // "hedef masa dolu: <name>".
  [[nodiscard]] Result<Order> MoveOrderToTable(const std::string& orderId,
                                               const std::string& newTableId);
  // Splits n units off a line into a new line (same status, price, portion
  // and options) and returns it; both changes are stored together or not at
  // all.
  [[nodiscard]] Result<OrderItem> SplitItemForPayment(const std::string& itemId, int64_t quantity);

  // Whether menu prices include tax; read by every recalculation. The
  // program's one TaxSetting decides it (null: a holder of its own, included).
  bool PriceIncludesTax() const { return tax_->priceIncludesTax(); }

  const DB& db() const { return db_; }
  // The stores behind the service, for the commands that move lines and
  // money between orders inside their own transaction.
  OrderRepository& repo() { return *orders_; }
  TableRepository& tableRepo() { return *tables_; }
  Timestamp now() const { return clock_->now(); }

  [[nodiscard]] Result<Order> recalcAndReturn(const std::string& orderId);
  // Computes the totals of `order` (read in the caller's transaction) and stores them.
  [[nodiscard]] Result<Order> saveTotals(Order order);
  // The open order holding the line; "sipariş kalemi bulunamadı" otherwise.
  [[nodiscard]] Result<Order> findOrderByItem(const std::string& itemId);
  [[nodiscard]] Result<std::string> generateOrderNumber();

  // Discounts (used by the discount commands and every recalculation).
  // Spreads the order's discounts over its lines again and stores the
  // lines' and the discounts' amounts that changed; a line discount whose
  // line is gone is deleted.
  [[nodiscard]] Status spreadDiscounts(Order& order);
  // After `part` was split off `line`: the line's own discounts follow the
  // units (a percentage on both, an amount divided by quantity).
  [[nodiscard]] Status splitLineDiscounts(const Order& order, const OrderItem& line, const OrderItem& part);
  // An open order whose payments already cover its grand total after a
  // discount is closed as paid and its table freed (no payment is left to
  // close it). Returns whether it closed.
  [[nodiscard]] Result<bool> closeIfSettled(Order& order);

 private:
  Status freeTableOf(const Order& order);
  // Moves a "new" line of `line.quantity` units to `quantity` units (0: the
  // line goes) in the item's count: units given back or taken.
  Status restock(const OrderItem& line, int64_t quantity);

  DB db_;
  std::shared_ptr<OrderRepository> orders_;
  std::shared_ptr<TableRepository> tables_;
  std::shared_ptr<MenuItemRepository> menuItems_;
  // Dates order numbers and stamps closing and split lines.
  std::shared_ptr<const Clock> clock_;
  std::shared_ptr<const TaxSetting> tax_;
  std::shared_ptr<MenuStock> stock_;
};

}  // namespace brivex
