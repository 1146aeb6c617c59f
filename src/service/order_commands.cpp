#include "service/order_commands.hpp"

#include <optional>

#include "domain/enums.hpp"
#include "domain/events.hpp"
#include "domain/json.hpp"

namespace brivex {

namespace {

using json = nlohmann::ordered_json;

const OrderItem* findLine(const Order& o, const std::string& itemId) {
  for (const auto& item : o.items) {
    if (item.id == itemId) return &item;
  }
  return nullptr;
}

json lineJSON(const OrderItem& item) {
  json j;
  j["item_id"] = item.id;
  j["name"] = item.name;
  j["quantity"] = item.quantity;
  j["total_price"] = item.totalPrice;
  j["status"] = item.status;
  return j;
}

json orderRef(const Order& o) {
  json j;
  j["order_number"] = o.orderNumber;
  j["table_id"] = o.tableId ? json(*o.tableId) : json(nullptr);
  j["grand_total"] = o.grandTotal;
  return j;
}

}  // namespace

OrderCommands::OrderCommands(DB db, std::shared_ptr<OrderService> orders, std::shared_ptr<PaymentService> payments,
                             OrderCommandHooks hooks)
    : db_(std::move(db)), orders_(std::move(orders)), payments_(std::move(payments)), hooks_(std::move(hooks)) {}

void OrderCommands::publish(std::string_view type, json payload) const {
  if (hooks_.publish) hooks_.publish(type, std::move(payload));
}

template <class T, class Change, class Audit>
Result<T> OrderCommands::audited(const Actor& a, Change&& change, Audit&& audit) {
  std::optional<Result<T>> out;
  auto st = db_->Transaction([&]() -> Status {
    out.emplace(change());
    if (!*out) return std::unexpected(out->error());
    if (hooks_.audit) {
      std::optional<AuditRecord> record = audit(**out);
      if (record) {
        if (!a.approverId.empty()) record->payload["approved_by"] = a.approverId;
        if (auto s = hooks_.audit(a, *record); !s) return s;
      }
    }
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

Result<Order> OrderCommands::CreateOrder(const Actor&, const std::string& tableId, const std::string& waiterId,
                                         const std::string& orderType) {
  bool created = false;
  auto o = orders_->CreateOrder(tableId, waiterId, orderType, &created);
  if (o && created) publish(events::kOrderCreated, toJSON(*o));
  return o;
}

Result<Order> OrderCommands::AddItem(const Actor&, const AddItemRequest& req) {
  auto o = orders_->AddItem(req);
  if (o) publish(events::kOrderItemAdded, toJSON(*o));
  return o;
}

Result<Order> OrderCommands::UpdateItemQuantity(const Actor&, const std::string& itemId, int64_t quantity) {
  auto o = orders_->UpdateItemQuantity(itemId, quantity);
  if (o) publish(events::kOrderUpdated, toJSON(*o));
  return o;
}

Result<Order> OrderCommands::RemoveItem(const Actor&, const std::string& itemId) {
  auto o = orders_->RemoveItem(itemId);
  if (o) publish(events::kOrderUpdated, toJSON(*o));
  return o;
}

Result<Order> OrderCommands::UpdateItemNote(const Actor&, const std::string& itemId, const std::string& note) {
  auto o = orders_->UpdateItemNote(itemId, note);
  if (o) publish(events::kOrderUpdated, toJSON(*o));
  return o;
}

Result<Order> OrderCommands::SendToKitchen(const Actor& a, const std::string& orderId) {
  // Which lines were new decides what the tickets print; read under the same
  // transaction as the send so a line added meanwhile is not missed.
  LineIDs newLines;
  std::optional<Result<Order>> sent;
  auto st = db_->Transaction([&]() -> Status {
    auto before = orders_->GetOrderByID(orderId);
    if (before) {
      for (const auto& item : before->items) {
        if (item.status == item_status::kNew) newLines.insert(item.id);
      }
    }
    sent.emplace(orders_->SendToKitchen(orderId));
    if (!*sent) return std::unexpected(sent->error());
    return {};
  });
  if (!st) return std::unexpected(st.error());
  publish(events::kOrderSentToKitchen, toJSON(**sent));
  if (!newLines.empty() && hooks_.printSent) hooks_.printSent(**sent, newLines, a);
  return std::move(*sent);
}

Result<Order> OrderCommands::UpdateItemStatus(const Actor&, const std::string& itemId, const std::string& status) {
  auto o = orders_->UpdateItemStatus(itemId, status);
  if (o) publish(events::kOrderStatusChanged, toJSON(*o));
  return o;
}

Result<Order> OrderCommands::CancelItem(const Actor& a, const std::string& itemId, const std::string& reason) {
  std::string before;
  auto o = audited<Order>(
      a,
      [&]() -> Result<Order> {
        auto current = orders_->findOrderByItem(itemId);
        if (current) {
          if (const OrderItem* line = findLine(*current, itemId)) before = line->status;
        }
        return orders_->CancelItem(itemId, reason);
      },
      [&](const Order& order) -> std::optional<AuditRecord> {
        json payload = orderRef(order);
        if (const OrderItem* line = findLine(order, itemId)) payload["line"] = lineJSON(*line);
        payload["status_before"] = before;
        payload["reason"] = reason;
        return AuditRecord{"order", order.id, "order.item_cancelled", std::move(payload)};
      });
  if (!o) return o;
  publish(events::kOrderItemCancelled, toJSON(*o));
  // A line the kitchen never had needs no void ticket.
  if (before != item_status::kNew && hooks_.printVoid) hooks_.printVoid(*o, LineIDs{itemId}, a);
  return o;
}

Result<Order> OrderCommands::CancelOrder(const Actor& a, const std::string& orderId, const std::string& reason) {
  auto c = audited<CancelledOrder>(
      a, [&] { return orders_->CancelOrderWithReason(orderId, reason); },
      [&](const CancelledOrder& done) -> std::optional<AuditRecord> {
        json payload = orderRef(done.order);
        payload["reason"] = reason;
        json lines = json::array();
        for (const auto& item : done.order.items) lines.push_back(lineJSON(item));
        payload["lines"] = std::move(lines);
        payload["sent_lines"] = done.sentItemIds;
        return AuditRecord{"order", done.order.id, "order.cancelled", std::move(payload)};
      });
  if (!c) return std::unexpected(c.error());
  publish(events::kOrderCancelled, json{{"order_id", orderId}});
  if (!c->sentItemIds.empty() && hooks_.printVoid) {
    hooks_.printVoid(c->order, LineIDs(c->sentItemIds.begin(), c->sentItemIds.end()), a);
  }
  return std::move(c->order);
}

Result<std::optional<Order>> OrderCommands::ReleaseEmptyOrder(const Actor&, const std::string& orderId) {
  auto r = orders_->ReleaseEmptyOrder(orderId);
  if (r && *r) publish(events::kOrderCancelled, json{{"order_id", orderId}});
  return r;
}

Result<Order> OrderCommands::MoveOrder(const Actor& a, const std::string& orderId, const std::string& tableId) {
  std::optional<std::string> from;
  auto o = audited<Order>(
      a,
      [&]() -> Result<Order> {
        if (auto before = orders_->GetOrderByID(orderId)) from = before->tableId;
        return orders_->MoveOrderToTable(orderId, tableId);
      },
      [&](const Order& order) -> std::optional<AuditRecord> {
        json payload = orderRef(order);
        payload["from_table_id"] = from ? json(*from) : json(nullptr);
        payload["to_table_id"] = tableId;
        return AuditRecord{"order", order.id, "order.moved", std::move(payload)};
      });
  if (o) publish(events::kOrderUpdated, toJSON(*o));
  return o;
}

Result<OrderItem> OrderCommands::SplitItem(const Actor&, const std::string& itemId, int64_t quantity) {
  return orders_->SplitItemForPayment(itemId, quantity);
}

namespace {

std::optional<AuditRecord> paymentAudit(const PaymentResult& r, const LineIDs* lines) {
  json payload;
  payload["payment_id"] = r.payment.id;
  payload["method"] = r.payment.method;
  payload["amount"] = r.payment.amount;
  payload["change"] = r.change;
  payload["remaining"] = r.remaining;
  payload["closed"] = r.isClosed;
  if (lines) payload["items"] = std::vector<std::string>(lines->begin(), lines->end());
  return AuditRecord{"payment", r.payment.orderId, "payment.taken", std::move(payload)};
}

}  // namespace

Result<PaymentResult> OrderCommands::ProcessPayment(const Actor& a, const PaymentRequest& req) {
  auto r = audited<PaymentResult>(
      a, [&] { return payments_->ProcessPayment(req); },
      [&](const PaymentResult& done) { return paymentAudit(done, nullptr); });
  if (!r) return r;
  if (r->isClosed) {
    publish(events::kPaymentCompleted, r->order ? toJSON(*r->order) : json(nullptr));
    if (hooks_.printPayment) hooks_.printPayment(*r, LineIDs{}, a);
  } else {
    publish(events::kPaymentReceived, toJSON(*r));
  }
  return r;
}

Result<PaymentResult> OrderCommands::ProcessPaymentForItems(const Actor& a, const ItemPaymentRequest& req) {
  const LineIDs lines(req.itemIds.begin(), req.itemIds.end());
  auto r = audited<PaymentResult>(
      a, [&] { return payments_->ProcessPaymentForItems(req); },
      [&](const PaymentResult& done) { return paymentAudit(done, &lines); });
  if (!r) return r;
  publish(r->isClosed ? events::kPaymentCompleted : events::kOrderUpdated,
          r->order ? toJSON(*r->order) : json(nullptr));
  if (hooks_.printPayment) hooks_.printPayment(*r, lines, a);
  return r;
}

}  // namespace brivex
