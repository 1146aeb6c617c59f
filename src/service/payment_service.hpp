#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "db/database.hpp"
#include "domain/order.hpp"
#include "domain/payment.hpp"
#include "repository/order_repo.hpp"
#include "repository/payment_repo.hpp"
#include "repository/table_repo.hpp"
#include "service/payment_types.hpp"
#include "service/tax_setting.hpp"

namespace brivex {

// A tip taken with a payment: `amount` kuruş, "cash" or "card" (empty: the
// payment's kind), owed to `waiterId` (empty: the order's waiter).
struct TipRequest {
  int64_t amount = 0;
  std::string method;
  std::string waiterId;
};

// {amount, method?, waiter_id?} as both doors send it; absent or null: no
// tip. A field of the wrong type: "geçersiz bahşiş".
[[nodiscard]] Result<std::optional<TipRequest>> tipRequestFromJSON(const std::optional<nlohmann::json>& j);

// `method` is a payment type's name or a kind ("cash", "card", "other").
struct PaymentRequest {
  std::string orderId;
  std::string method;
  // Without `received`: kuruş tendered (cash above the balance gives
  // change). With it: the amount to charge.
  int64_t amount = 0;
  std::string processedBy;
  // Cash handed over when the charge is a part of the bill (an equal
  // share); 0 when not given.
  int64_t received = 0;
  std::optional<TipRequest> tip;
};

struct ItemPaymentRequest {
  std::string orderId;
  std::vector<std::string> itemIds;
  std::string method;
  int64_t amount = 0;  // kuruş tendered
  std::string processedBy;
  int64_t received = 0;  // kuruş tendered when given; overrides `amount`
  std::optional<TipRequest> tip;
};

struct PaymentResult {
  Payment payment;
  int64_t tendered = 0;  // what the guest handed over (not stored; for the receipt)
  std::optional<Order> order;  // absent when the read-back failed
  int64_t change = 0;
  int64_t remaining = 0;
  bool isClosed = false;
  std::optional<Tip> tip;  // the tip taken with it
};
nlohmann::ordered_json toJSON(const PaymentResult& r);

struct OrderBalance {
  int64_t grandTotal = 0;
  int64_t paid = 0;
  int64_t remaining = 0;
};
nlohmann::ordered_json toJSON(const OrderBalance& b);

struct DailySummary {
  int64_t cashTotal = 0;
  int64_t cardTotal = 0;
  int64_t grandTotal = 0;
};
nlohmann::ordered_json toJSON(const DailySummary& s);

// Takes money for orders and closes them when nothing is left to pay.
// A refused payment records nothing: each payment's checks, insert and
// closing run in one transaction. Thread-safe.
class PaymentService {
 public:
  PaymentService(DB db, std::shared_ptr<PaymentRepository> payments,
                 std::shared_ptr<OrderRepository> orders, std::shared_ptr<TableRepository> tables,
                 std::shared_ptr<const Clock> clock = systemClock(),
                 std::shared_ptr<const TaxSetting> tax = nullptr,
                 std::shared_ptr<PaymentTypeService> types = nullptr);

  // Pays towards the balance: cash above it gives change, card and other are
  // cut to it. With `received`, `amount` is the charge (cut to the balance)
  // and cash gives received − charge back ("alınan para ödenecek tutardan
  // az" when it is less). An unknown method: "bilinmeyen ödeme türü: …". Checks, the payment, closing and the table run in one
  // transaction: any failing step leaves nothing recorded. "sipariş bulunamadı: …", "sipariş zaten kapatılmış",
  // "sipariş zaten ödenmiş", "ödeme kaydedilemedi: …",
  // "sipariş kapatılamadı: …".
  [[nodiscard]] Result<PaymentResult> ProcessPayment(const PaymentRequest& req);
  // Pays the chosen unpaid, uncancelled lines at their share of the grand
  // total (line total, plus its tax when prices exclude tax); they become
  // "paid". The payment that settles the last unpaid lines takes exactly what
  // is left of the grand total and closes the order, so a closed order's
  // payments add up to its grand total. "seçili ürünlerin toplamı 0" when
  // nothing payable is chosen.
  [[nodiscard]] Result<PaymentResult> ProcessPaymentForItems(const ItemPaymentRequest& req);
  [[nodiscard]] Result<std::vector<Payment>> GetOrderPayments(const std::string& orderId);
  [[nodiscard]] Result<OrderBalance> GetOrderBalance(const std::string& orderId);
  // Today's cash and card takings; "other" is left out.
  [[nodiscard]] Result<DailySummary> GetDailySummary();

  // Whether menu prices include tax (shares of item payments depend on it);
  // the program's one TaxSetting decides (null: a holder of its own, included).
  bool PriceIncludesTax() const { return tax_->priceIncludesTax(); }

  // Tips. A card tip is charged on the terminal over the payment; a cash tip
  // paid by the payment's own cash is kept from the change (`received` is
  // stored without it, so the change shown is what was handed back). The
  // tip never touches the order's totals or payments. "bahşiş tutarı
  // geçersiz", "bahşiş nakit veya kart olmalı", "bahşiş para üstünden fazla
  // olamaz", "garson bulunamadı".
  // "cash", "card" or "other"; anything else counts as cash.
  static std::string normalizeMethod(const std::string& method);

  PaymentTypeService& types() { return *types_; }
  const std::shared_ptr<PaymentTypeService>& typesPtr() const { return types_; }

 private:
  Status freeTable(const Order& order);
  Status closeOrder(Order& order);
  // Validates the tip and, when cash comes out of the change, takes it from
  // *change and *received. Stores it with the payment.
  Result<std::optional<Tip>> takeTip(const Order& order, const std::optional<TipRequest>& req, const Payment& p,
                                     const std::string& by);
  Status checkTip(const std::optional<TipRequest>& req, const std::string& paymentKind, int64_t* change,
                  int64_t* received);

  DB db_;
  std::shared_ptr<PaymentRepository> payments_;
  std::shared_ptr<OrderRepository> orders_;
  std::shared_ptr<TableRepository> tables_;
  // Stamps the closing of a paid order.
  std::shared_ptr<const Clock> clock_;
  std::shared_ptr<const TaxSetting> tax_;
  std::shared_ptr<PaymentTypeService> types_;
};

}  // namespace brivex
