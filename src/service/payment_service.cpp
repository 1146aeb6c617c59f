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

bool isSettled(const OrderItem& i) {
  return i.status == item_status::kPaid || i.status == item_status::kCancelled;
}

}  // namespace

nlohmann::ordered_json toJSON(const PaymentResult& r) {
  nlohmann::ordered_json j;
  j["payment"] = toJSON(r.payment);
  j["order"] = r.order ? toJSON(*r.order) : nlohmann::ordered_json(nullptr);
  j["change"] = r.change;
  j["remaining"] = r.remaining;
  j["is_closed"] = r.isClosed;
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
  order.closedAt = clock_->now();
  if (auto s = orders_->Update(order); !s) return wrapErr(s.error(), "sipariş kapatılamadı");
  if (auto s = freeTable(order); !s) return wrapErr(s.error(), "sipariş kapatılamadı");
  return {};
}

Result<PaymentResult> PaymentService::ProcessPayment(const PaymentRequest& req) {
  PaymentResult out;
  auto st = db_->Transaction([&]() -> Status {
    auto order = orders_->GetByID(req.orderId);
    if (!order) return wrapErr(order.error(), "sipariş bulunamadı");
    if (isClosed(*order)) return refused("sipariş zaten kapatılmış");
    auto paid = payments_->SumByOrderID(req.orderId);
    if (!paid) return wrapErr(paid.error(), "ödeme toplamı hesaplanamadı");
    const int64_t remaining = order->grandTotal - *paid;
    if (remaining <= 0) return refused("sipariş zaten ödenmiş");

    auto choice = types_->Resolve(req.method);
    if (!choice) return std::unexpected(choice.error());
    const bool cash = choice->kind == payment_method::kCash;
    int64_t applied = 0;
    int64_t received = 0;
    if (req.received > 0) {
      applied = std::min(req.amount, remaining);
      if (cash && req.received < applied) return invalid("alınan para ödenecek tutardan az");
      received = cash ? req.received : applied;
    } else if (cash && req.amount > remaining) {
      applied = remaining;
      received = req.amount;
    } else {
      applied = std::min(req.amount, remaining);
      received = applied;
    }
    const int64_t change = received - applied;

    Payment p;
    p.id = newUUID();
    p.orderId = req.orderId;
    p.method = choice->kind;
    p.amount = applied;
    p.processedBy = req.processedBy;
    p.paymentType = choice->typeName;
    p.received = received;
    if (auto s = payments_->Create(p); !s) return wrapErr(s.error(), "ödeme kaydedilemedi");

    out.payment = p;
    out.tendered = received;
    out.change = change;
    out.remaining = remaining - applied;
    if (remaining - applied <= 0) {
      if (auto s = closeOrder(*order); !s) return s;
      out.isClosed = true;
    }
    return {};
  });
  if (!st) return std::unexpected(st.error());
  if (auto o = orders_->GetByID(req.orderId); o) out.order = std::move(*o);
  return out;
}

Result<PaymentResult> PaymentService::ProcessPaymentForItems(const ItemPaymentRequest& req) {
  PaymentResult out;
  const bool includesTax = PriceIncludesTax();
  auto st = db_->Transaction([&]() -> Status {
    auto order = orders_->GetByID(req.orderId);
    if (!order) return wrapErr(order.error(), "sipariş bulunamadı");
    if (isClosed(*order)) return refused("sipariş zaten kapatılmış");

    auto selected = [&](const OrderItem& i) {
      return !isSettled(i) &&
             std::find(req.itemIds.begin(), req.itemIds.end(), i.id) != req.itemIds.end();
    };
    int64_t share = 0;
    int64_t lineSum = 0;
    bool leavesUnpaid = false;
    for (const auto& i : order->items) {
      if (selected(i)) {
        share += lineGross(i.totalPrice, i.taxRate, includesTax);
        lineSum += i.totalPrice;
      } else if (!isSettled(i)) {
        leavesUnpaid = true;
      }
    }
    if (lineSum <= 0) return invalid("seçili ürünlerin toplamı 0");

    auto paid = payments_->SumByOrderID(req.orderId);
    if (!paid) return wrapErr(paid.error(), "ödeme toplamı hesaplanamadı");
    const int64_t remaining = std::max<int64_t>(0, order->grandTotal - *paid);
    // The last lines settle what is left of the grand total, whatever the
    // per-line rounding or earlier whole payments made of it.
    const int64_t amount = leavesUnpaid ? std::min(share, remaining) : remaining;

    auto choice = types_->Resolve(req.method);
    if (!choice) return std::unexpected(choice.error());
    const int64_t tendered = req.received > 0 ? req.received : req.amount;
    const bool cash = choice->kind == payment_method::kCash;
    const int64_t received = cash && tendered > amount ? tendered : amount;
    const int64_t change = received - amount;

    Payment p;
    p.id = newUUID();
    p.orderId = req.orderId;
    p.method = choice->kind;
    p.amount = amount;
    p.processedBy = req.processedBy;
    p.paymentType = choice->typeName;
    p.received = received;
    if (auto s = payments_->Create(p); !s) return wrapErr(s.error(), "ödeme kaydedilemedi");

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
  b.remaining = std::max<int64_t>(0, b.grandTotal - b.paid);
  return b;
}

Result<DailySummary> PaymentService::GetDailySummary() {
  auto today = payments_->GetTodayTotals();
  if (!today) return std::unexpected(today.error());
  DailySummary s;
  s.cashTotal = today->cash;
  s.cardTotal = today->card;
  s.grandTotal = s.cashTotal + s.cardTotal;
  return s;
}

}  // namespace brivex
