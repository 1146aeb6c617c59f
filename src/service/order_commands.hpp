#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/error.hpp"
#include "db/database.hpp"
#include "domain/order.hpp"
#include "service/order_service.hpp"
#include "service/payment_service.hpp"

namespace brivex {

// Who asks for a change and through which door; carried into events, print
// jobs and audit rows.
struct Actor {
  std::string userId;
  std::string role;      // empty when the door does not know it
  std::string terminal;  // "desktop" or "waiter"
  std::string address;   // the handheld's address on the waiter door
  std::string approverId;  // a manager who approved this action, if any
};

// One audit row a command asks to be written inside its transaction.
struct AuditRecord {
  std::string aggregateType;  // "order", "payment" …
  std::string aggregateId;
  std::string eventType;      // "order.cancelled" …
  nlohmann::ordered_json payload;
};

using LineIDs = std::unordered_set<std::string>;

// What the commands do around the service call. Any hook may stay empty.
// publish and the print hooks run after the change has committed; print hooks
// must not block (the program runs them in the background). audit runs
// inside the change's transaction: its error rolls the change back.
struct OrderCommandHooks {
  std::function<void(std::string_view type, nlohmann::ordered_json payload)> publish;
  // Kitchen/bar tickets for the lines that were "new" before sending.
  std::function<void(const Order& order, const LineIDs& newLines, const Actor& actor)> printSent;
  // Void tickets: one cancelled line, or every sent line of a cancelled order.
  std::function<void(const Order& order, const LineIDs& cancelledLines, const Actor& actor)> printVoid;
  // After a payment: the full receipt when it closed the order, else the
  // partial one for the paid lines (empty for a whole-order payment on
  // account, which prints nothing).
  std::function<void(const PaymentResult& result, const LineIDs& paidLines, const Actor& actor)> printPayment;
  std::function<Status(const Actor& actor, const AuditRecord& record)> audit;
};

// The order and payment actions both doors (desktop bridge, waiter API) offer,
// each in one place: the service call, the audit row in the same transaction,
// then the hub event and the print job. The doors only decode arguments,
// check the role and encode the result. Thread-safe as the services are.
class OrderCommands {
 public:
  OrderCommands(DB db, std::shared_ptr<OrderService> orders, std::shared_ptr<PaymentService> payments,
                OrderCommandHooks hooks);

  // An open order on the table is returned as it is (no new number, no
  // "order.created").
  [[nodiscard]] Result<Order> CreateOrder(const Actor& a, const std::string& tableId, const std::string& waiterId,
                                          const std::string& orderType);
  [[nodiscard]] Result<Order> AddItem(const Actor& a, const AddItemRequest& req);
  [[nodiscard]] Result<Order> UpdateItemQuantity(const Actor& a, const std::string& itemId, int64_t quantity);
  [[nodiscard]] Result<Order> RemoveItem(const Actor& a, const std::string& itemId);
  [[nodiscard]] Result<Order> UpdateItemNote(const Actor& a, const std::string& itemId, const std::string& note);
  [[nodiscard]] Result<Order> SendToKitchen(const Actor& a, const std::string& orderId);
  [[nodiscard]] Result<Order> UpdateItemStatus(const Actor& a, const std::string& itemId, const std::string& status);
  [[nodiscard]] Result<Order> CancelItem(const Actor& a, const std::string& itemId, const std::string& reason = "");
  [[nodiscard]] Result<Order> CancelOrder(const Actor& a, const std::string& orderId, const std::string& reason = "");
  // nullopt when the order still has lines or money (then nothing changes).
  [[nodiscard]] Result<std::optional<Order>> ReleaseEmptyOrder(const Actor& a, const std::string& orderId);
  [[nodiscard]] Result<Order> MoveOrder(const Actor& a, const std::string& orderId, const std::string& tableId);
  [[nodiscard]] Result<OrderItem> SplitItem(const Actor& a, const std::string& itemId, int64_t quantity);
  [[nodiscard]] Result<PaymentResult> ProcessPayment(const Actor& a, const PaymentRequest& req);
  [[nodiscard]] Result<PaymentResult> ProcessPaymentForItems(const Actor& a, const ItemPaymentRequest& req);

  OrderService& orders() { return *orders_; }
  PaymentService& payments() { return *payments_; }

 private:
  // Runs change() and the audit row it asks for in one transaction.
  template <class T, class Change, class Audit>
  Result<T> audited(const Actor& a, Change&& change, Audit&& audit);
  void publish(std::string_view type, nlohmann::ordered_json payload) const;

  DB db_;
  std::shared_ptr<OrderService> orders_;
  std::shared_ptr<PaymentService> payments_;
  OrderCommandHooks hooks_;
};

}  // namespace brivex
