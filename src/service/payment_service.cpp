/*
 * Records payments against orders. ProcessPayment takes an amount off the order's balance;
 * ProcessPaymentForItems pays for chosen lines and records the discount shares those lines carry.
 * Both run inside one db_ transaction. Each resolves the payment type through PaymentTypeService,
 * works out the amount applied, the cash received and the change, and lets checkTip take a cash
 * tip out of that change. It then stores the payment and the tip, and closes the order and frees
 * its table once nothing is owed. After commit the order is read again for the result. The rest
 * converts results to JSON and reads balances and daily totals.
 */
#include "service/payment_service.hpp"

#include <algorithm>
#include <optional>

#include "core/timestamp.hpp"
#include "core/uuid.hpp"
#include "domain/enums.hpp"
#include "domain/json.hpp"
#include "service/order_totals.hpp"

namespace brivex {
namespace {

bool isClosed(const Order& o) { return isClosedOrderStatus(o.status); }

// A paid or cancelled line owes nothing more and cannot be selected for payment again.
bool isSettled(const OrderItem& i) {
  return i.status == item_status::kPaid || i.status == item_status::kCancelled;
}

}  // namespace

Result<std::optional<TipRequest>> tipRequestFromJSON(const std::optional<nlohmann::json>& j) {
  // A missing or null tip field means no tip. Inside the object, null fields are skipped and
  // unknown keys are ignored.
  if (!j || j->is_null()) return std::optional<TipRequest>();
  if (!j->is_object()) return invalid("geçersiz bahşiş");
  TipRequest t;
  for (auto it = j->begin(); it != j->end(); ++it) {
    const auto& v = it.value();
    if (v.is_null()) continue;
    if (it.key() == "amount") {
      if (!v.is_number_integer()) return invalid("geçersiz bahşiş");
      t.amount = v.get<int64_t>();
    } else if (it.key() == "method" || it.key() == "waiter_id") {
      if (!v.is_string()) return invalid("geçersiz bahşiş");
      (it.key() == "method" ? t.method : t.waiterId) = v.get<std::string>();
    }
  }
  return std::optional<TipRequest>(std::move(t));
}

nlohmann::ordered_json toJSON(const PaymentResult& r) {
  nlohmann::ordered_json j;
  j["payment"] = toJSON(r.payment);
  // The order is null when reading it again after the payment failed.
  j["order"] = r.order ? toJSON(*r.order) : nlohmann::ordered_json(nullptr);
  j["change"] = r.change;
  j["remaining"] = r.remaining;
  j["is_closed"] = r.isClosed;
  if (r.tip) j["tip"] = toJSON(*r.tip);
  return j;
}

nlohmann::ordered_json toJSON(const OrderBalance& b) {
  nlohmann::ordered_json j;
  j["grand_total"] = b.grandTotal;
  j["paid"] = b.paid;
  j["remaining"] = b.remaining;
  return j;
}

nlohmann::ordered_json toJSON(const DailySummary& s) {
  nlohmann::ordered_json j;
  j["cash_total"] = s.cashTotal;
  j["card_total"] = s.cardTotal;
  j["grand_total"] = s.grandTotal;
  return j;
}

PaymentService::PaymentService(DB db, std::shared_ptr<PaymentRepository> payments,
                               std::shared_ptr<OrderRepository> orders,
                               std::shared_ptr<TableRepository> tables,
                               std::shared_ptr<const Clock> clock,
                               std::shared_ptr<const TaxSetting> tax,
                               std::shared_ptr<PaymentTypeService> types)
    : db_(std::move(db)),
      payments_(std::move(payments)),
      orders_(std::move(orders)),
      tables_(std::move(tables)),
      clock_(std::move(clock)),
      tax_(tax ? std::move(tax) : std::make_shared<const TaxSetting>()),
      types_(types ? std::move(types) : std::make_shared<PaymentTypeService>(db_, nullptr)) {}

std::string PaymentService::normalizeMethod(const std::string& method) {
  if (method == payment_method::kCash || method == payment_method::kCard ||
      method == payment_method::kOther) {
    return method;
  }
  // Any method other than cash, card or other is treated as cash.
  return std::string(payment_method::kCash);
}

Status PaymentService::freeTable(const Order& order) {
  if (!order.tableId) return {};
  // Another order may hold the table by now (after a move); a table deleted
  // since the order was opened has nothing to free.
  return tables_->FreeIfHeldBy(*order.tableId, order.id);
}

Status PaymentService::closeOrder(Order& order) {
  order.status = std::string(order_status::kPaid);
  // The closing time comes from the injected clock, not the system clock directly.
  order.closedAt = clock_->now();
  if (auto s = orders_->Update(order); !s) return wrapErr(s.error(), "sipariş kapatılamadı");
  if (auto s = freeTable(order); !s) return wrapErr(s.error(), "sipariş kapatılamadı");
  return {};
}

Status PaymentService::checkTip(const std::optional<TipRequest>& req, const std::string& paymentKind,
                                int64_t* change, int64_t* received) {
  // A missing or zero tip passes without checks, and the change and received amount stay as they
  // are.
  if (!req || req->amount == 0) return {};
  if (req->amount < 0) return invalid("bahşiş tutarı geçersiz");
  const std::string method = req->method.empty() ? paymentKind : req->method;
  if (method != payment_method::kCash && method != payment_method::kCard) return invalid("bahşiş nakit veya kart olmalı");
  // Cash left over the bill with a cash payment: kept instead of change.
  if (method == payment_method::kCash && paymentKind == payment_method::kCash && *change > 0) {
    if (req->amount > *change) return invalid("bahşiş para üstünden fazla olamaz");
    *change -= req->amount;
    *received -= req->amount;
  }
  return {};
}

Result<std::optional<Tip>> PaymentService::takeTip(const Order& order, const std::optional<TipRequest>& req,
                                                   const Payment& p, const std::string& by) {
  if (!req || req->amount == 0) return std::optional<Tip>();
  Tip t;
  t.id = newUUID();
  t.orderId = order.id;
  t.paymentId = p.id;
  t.method = req->method.empty() ? p.method : req->method;
  t.amount = req->amount;
  // When no waiter is named, the order's own waiter gets the tip, and that waiter is not looked
  // up.
  t.waiterId = req->waiterId.empty() ? order.waiterId : req->waiterId;
  t.createdBy = by;
  if (!req->waiterId.empty()) {
    bool known = false;
    // A named waiter must exist in users; otherwise "garson bulunamadı" is returned.
    auto st = db_->Query("SELECT 1 FROM users WHERE id = ?", {req->waiterId}, [&](const Row&) { known = true; });
    if (!st) return std::unexpected(st.error());
    if (!known) return invalid("garson bulunamadı");
  }
  if (auto st = orders_->AddTip(t); !st) return wrapErr(st.error(), "bahşiş kaydedilemedi");
  return std::optional<Tip>(std::move(t));
}

Result<PaymentResult> PaymentService::ProcessPayment(const PaymentRequest& req) {
  PaymentResult out;
  auto st = db_->Transaction([&]() -> Status {
    auto order = orders_->GetByID(req.orderId);
    if (!order) return wrapErr(order.error(), "sipariş bulunamadı");
    if (isClosed(*order)) return refused("sipariş zaten kapatılmış");
    auto paid = payments_->SumByOrderID(req.orderId);
    if (!paid) return wrapErr(paid.error(), "ödeme toplamı hesaplanamadı");
    // The balance is the stored grand total minus all earlier payments; if nothing is left to pay,
    // the payment is refused.
    const int64_t remaining = order->grandTotal - *paid;
    if (remaining <= 0) return refused("sipariş zaten ödenmiş");

    auto choice = types_->Resolve(req.method);
    if (!choice) return std::unexpected(choice.error());
    const bool cash = choice->kind == payment_method::kCash;
    int64_t applied = 0;
    int64_t received = 0;
    // With an amount received given, at most the remaining balance is applied. Cash must cover it:
    // remaining 5000, received 10000 gives change 5000. For card, the amount received is the
    // amount applied.
    if (req.received > 0) {
      applied = std::min(req.amount, remaining);
      if (cash && req.received < applied) return invalid("alınan para ödenecek tutardan az");
      received = cash ? req.received : applied;
    } else if (cash && req.amount > remaining) {
      applied = remaining;
      received = req.amount;
    } else {
      // In every other case the amount is capped at the balance and there is no change, so a card
      // overpayment is never recorded.
      applied = std::min(req.amount, remaining);
      received = applied;
    }
    int64_t change = received - applied;
    if (auto t = checkTip(req.tip, choice->kind, &change, &received); !t) return t;

    Payment p;
    p.id = newUUID();
    p.orderId = req.orderId;
    p.method = choice->kind;
    p.amount = applied;
    p.processedBy = req.processedBy;
    p.paymentType = choice->typeName;
    p.received = received;
    if (auto s = payments_->Create(p); !s) return wrapErr(s.error(), "ödeme kaydedilemedi");
    auto tip = takeTip(*order, req.tip, p, req.processedBy);
    if (!tip) return std::unexpected(tip.error());
    out.tip = std::move(*tip);

    out.payment = p;
    out.tendered = received;
    out.change = change;
    out.remaining = remaining - applied;
    // The order closes only when this payment covers the whole balance.
    if (remaining - applied <= 0) {
      if (auto s = closeOrder(*order); !s) return s;
      out.isClosed = true;
    }
    return {};
  });
  if (!st) return std::unexpected(st.error());
  // This read happens after commit. If it fails, the payment still counts as done and the order is
  // left out of the result.
  if (auto o = orders_->GetByID(req.orderId); o) out.order = std::move(*o);
  return out;
}

Result<PaymentResult> PaymentService::ProcessPaymentForItems(const ItemPaymentRequest& req) {
  PaymentResult out;
  // The tax setting is read once, before the transaction, and used for every selected line.
  const bool includesTax = PriceIncludesTax();
  auto st = db_->Transaction([&]() -> Status {
    auto order = orders_->GetByID(req.orderId);
    if (!order) return wrapErr(order.error(), "sipariş bulunamadı");
    if (isClosed(*order)) return refused("sipariş zaten kapatılmış");

    auto selected = [&](const OrderItem& i) {
      // Only open lines whose ids are listed count, so a listed id that is paid, cancelled or
      // repeated adds nothing.
      return !isSettled(i) &&
             std::find(req.itemIds.begin(), req.itemIds.end(), i.id) != req.itemIds.end();
    };
    int64_t share = 0;
    int64_t lineSum = 0;
    bool leavesUnpaid = false;
    for (const auto& i : order->items) {
      if (selected(i)) {
        // What the line charges after its discounts, with its tax on that.
        share += lineGross(i.charged(), i.taxRate, includesTax);
        lineSum += i.totalPrice;
      } else if (!isSettled(i)) {
        // leavesUnpaid records whether any open line was left out of the selection; if none was,
        // this payment closes the order.
        leavesUnpaid = true;
      }
    }
    // A selection with no open line, or whose lines total 0, is refused before any payment is
    // stored.
    if (lineSum <= 0) return invalid("seçili ürünlerin toplamı 0");

    auto paid = payments_->SumByOrderID(req.orderId);
    if (!paid) return wrapErr(paid.error(), "ödeme toplamı hesaplanamadı");
    const int64_t remaining = std::max<int64_t>(0, order->grandTotal - *paid);
    // The last lines settle what is left of the grand total, whatever the
    // per-line rounding or earlier whole payments made of it.
    const int64_t amount = leavesUnpaid ? std::min(share, remaining) : remaining;

    auto choice = types_->Resolve(req.method);
    if (!choice) return std::unexpected(choice.error());
    // With no amount received given, the requested amount is taken as what was handed over.
    const int64_t tendered = req.received > 0 ? req.received : req.amount;
    const bool cash = choice->kind == payment_method::kCash;
    // Only cash keeps an amount above the charge; for card, the amount received is the amount
    // charged.
    int64_t received = cash && tendered > amount ? tendered : amount;
    int64_t change = received - amount;
    if (auto t = checkTip(req.tip, choice->kind, &change, &received); !t) return t;

    Payment p;
    p.id = newUUID();
    p.orderId = req.orderId;
    p.method = choice->kind;
    p.amount = amount;
    p.processedBy = req.processedBy;
    p.paymentType = choice->typeName;
    p.received = received;
    if (auto s = payments_->Create(p); !s) return wrapErr(s.error(), "ödeme kaydedilemedi");
    auto tip = takeTip(*order, req.tip, p, req.processedBy);
    if (!tip) return std::unexpected(tip.error());
    out.tip = std::move(*tip);

    // The discounts' shares on the lines paid now stay where they are:
    // later changes spread only what is left over the open lines.
    if (!order->discounts.empty()) {
      // The spread is worked out while the selected lines are still unpaid, so their current
      // shares can be read off it.
      const DiscountAllocation spread = allocateDiscounts(order->items, order->discounts);
      for (size_t k = 0; k < order->discounts.size(); ++k) {
        OrderDiscount& d = order->discounts[k];
        int64_t settled = 0;
        for (size_t i = 0; i < order->items.size(); ++i) {
          if (selected(order->items[i])) settled += spread.discounts[k].shares[i];
        }
        if (settled == 0) continue;
        // Lines of 1000 and 3000 under a 400 order discount carry shares of 100 and 300; paying
        // the 1000 line adds 100 to paidAmount.
        d.paidAmount += settled;
        if (auto s = orders_->UpdateDiscount(d); !s) return wrapErr(s.error(), "ödeme kaydedilemedi");
      }
    }

    // Lines are marked paid only after the discount shares are recorded. Once paid,
    // allocateDiscounts gives them no share, so recording in the other order would lose the
    // settled amounts.
    for (auto& i : order->items) {
      if (!selected(i)) continue;
      i.status = std::string(item_status::kPaid);
      if (auto s = orders_->UpdateItem(i); !s) return wrapErr(s.error(), "ödeme kaydedilemedi");
    }
    out.payment = p;
    out.tendered = received;
    out.change = change;
    out.remaining = remaining - amount;
    if (!leavesUnpaid) {
      if (auto s = closeOrder(*order); !s) return s;
      out.isClosed = true;
    }
    return {};
  });
  if (!st) return std::unexpected(st.error());
  if (auto o = orders_->GetByID(req.orderId); o) out.order = std::move(*o);
  return out;
}

Result<std::vector<Payment>> PaymentService::GetOrderPayments(const std::string& orderId) {
  return payments_->GetByOrderID(orderId);
}

Result<OrderBalance> PaymentService::GetOrderBalance(const std::string& orderId) {
  auto order = orders_->GetByID(orderId);
  if (!order) return std::unexpected(order.error());
  auto paid = payments_->SumByOrderID(orderId);
  if (!paid) return std::unexpected(paid.error());
  OrderBalance b;
  b.grandTotal = order->grandTotal;
  b.paid = *paid;
  // An overpaid order shows 0 remaining rather than a negative amount.
  b.remaining = std::max<int64_t>(0, b.grandTotal - b.paid);
  return b;
}

Result<DailySummary> PaymentService::GetDailySummary() {
  auto today = payments_->GetTodayTotals();
  if (!today) return std::unexpected(today.error());
  DailySummary s;
  s.cashTotal = today->cash;
  s.cardTotal = today->card;
  // The grand total is only the cash figure plus the card figure that the repository returns.
  s.grandTotal = s.cashTotal + s.cardTotal;
  return s;
}

}  // namespace brivex
