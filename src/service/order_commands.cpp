/*
 * Carries out the order and payment commands of both doors, each in one database transaction that
 * applies the order or payment service change, checks void rights against lines read inside that
 * transaction and writes the audit row. Events and print jobs are queued through afterCommit, so
 * they fire only after the outermost commit, or at once when there is no database. Manager PINs
 * are verified before the transaction opens and the result is carried in; checkVoid then decides
 * inside whether it was needed and which approver to record. Refused voids are journalled
 * afterwards by recordRefusedVoid, outside the rolled-back transaction.
 */
#include "service/order_commands.hpp"

#include <optional>

#include "domain/enums.hpp"
#include "domain/events.hpp"
#include "domain/json.hpp"
#include "service/permissions.hpp"

namespace brivex {

namespace {

using json = nlohmann::ordered_json;

// Linear scan; the pointer points into o.items and is valid only while that order is unchanged.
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
  // An order with no table id gets JSON null.
  j["table_id"] = o.tableId ? json(*o.tableId) : json(nullptr);
  j["grand_total"] = o.grandTotal;
  return j;
}

AuditEntry entry(std::string kind, std::string subject, std::string action, json details) {
  AuditEntry e;
  e.kind = std::move(kind);
  e.subjectId = std::move(subject);
  e.action = std::move(action);
  e.details = std::move(details);
  return e;
}

// lines is null for a whole-order payment, and then no items key is written; the row's subject is
// the payment's order id.
AuditEntry paymentEntry(const PaymentResult& r, const LineIDs* lines) {
  json payload;
  payload["payment_id"] = r.payment.id;
  payload["method"] = r.payment.method;
  payload["payment_type"] = paymentTypeName(r.payment);
  payload["amount"] = r.payment.amount;
  payload["received"] = r.payment.received;
  payload["change"] = r.change;
  // What a manager reads the trail by: which table, which order.
  if (r.order) {
    payload["order_number"] = r.order->orderNumber;
    // An order with no table record gets an empty table name.
    payload["table_name"] = r.order->table ? r.order->table->name : std::string();
  }
  payload["remaining"] = r.remaining;
  payload["closed"] = r.isClosed;
  // The set is copied to a vector so it serialises as a JSON array; its order follows the
  // unordered set's iteration and is not stable.
  if (lines) payload["items"] = std::vector<std::string>(lines->begin(), lines->end());
  return entry("payment", r.payment.orderId, "payment.taken", std::move(payload));
}

// Refused until a manager approves: the page opens the approval pad on the
// code, whatever the wording.
Error approvalRefusal(std::string_view text) {
  return Error(ErrorKind::kPermissionDenied, std::string(text)).withCode(std::string(kManagerApprovalCode));
}

// Never sent to the kitchen: a line still being written, or already void.
bool unsent(const std::string& status) {
  return status == item_status::kNew || status == item_status::kCancelled;
}

// Who a change is recorded under: the door's logged-in user. An id the
// request carries (the page still sends one) counts only where the door has
// no login of its own (tools, tests).
std::string actingUser(const Actor& a, const std::string& given) { return a.userId.empty() ? given : a.userId; }

}  // namespace

OrderCommands::OrderCommands(DB db, std::shared_ptr<OrderService> orders, std::shared_ptr<PaymentService> payments,
                             std::shared_ptr<AuthService> auth, std::shared_ptr<AuditLog> audit,
                             OrderCommandHooks hooks)
    : db_(std::move(db)),
      orders_(std::move(orders)),
      payments_(std::move(payments)),
      auth_(std::move(auth)),
      audit_(std::move(audit)),
      hooks_(std::move(hooks)) {}

// With no database the effect runs at once, inside whatever the caller is doing; with one, it
// waits for Database::AfterCommit.
void OrderCommands::afterCommit(std::function<void()> effect) const {
  if (db_) {
    db_->AfterCommit(std::move(effect));
  } else {
    effect();
  }
}

void OrderCommands::publish(std::string_view type, json payload) const {
  if (!hooks_.publish) return;
  // The type is copied to a string because the string_view may not outlive the queued effect; this
  // is captured, so the OrderCommands must outlive pending commits.
  afterCommit([this, type = std::string(type), payload = std::move(payload)]() mutable {
    hooks_.publish(type, std::move(payload));
  });
}

Result<std::optional<Approver>> OrderCommands::verifyApprover(const std::string& pin, const Actor& a) {
  // An empty PIN, or no auth service, yields no approver rather than an error, so checkVoid can
  // later decide whether one was needed.
  if (pin.empty() || !auth_) return std::optional<Approver>();
  // A door with no terminal name is verified as desktop.
  auto manager = auth_->VerifyPIN(pin, LoginContext{a.terminal.empty() ? "desktop" : a.terminal, a.address});
  if (!manager) {
    const Error& e = manager.error();
    // Throttling is passed on as it is, so the caller sees kTooManyRequests rather than the
    // approval code.
    if (e.kind() == ErrorKind::kTooManyRequests) return std::unexpected(e);
    // The caller's own session is fine; the PIN they were given is not.
    return std::unexpected(approvalRefusal(kApproverPinInvalidText));
  }
  // A valid PIN of someone who may not void sent lines is refused with the approval code, like no
  // PIN at all.
  if (!perm::canVoidSent(manager->role)) return std::unexpected(approvalRefusal(kManagerApprovalText));
  return std::optional<Approver>(Approver{manager->id, manager->name});
}

Status OrderCommands::checkVoid(const Actor& a, const std::vector<std::pair<std::string, std::string>>& lines,
                                const Result<std::optional<Approver>>& approver, std::optional<Approver>& used) {
  // Roles with the void-sent right need no approver, so used stays empty and no approver is
  // audited.
  if (perm::canVoidSent(a.role)) return {};
  if (!perm::allows(a.role, perm::Capability::kCancel)) return std::unexpected(perm::deniedError());
  // The actor acts alone only if every line is unsent and authored by the actor; an empty list
  // leaves alone true. Example: two lines, one new by the actor and one sent, need an approver.
  bool alone = true;
  for (const auto& [status, author] : lines) {
    if (!unsent(status) || author != a.userId) alone = false;
  }
  if (alone) return {};
  // The PIN error surfaces only now, when approval is actually needed; a bad PIN for a void that
  // needed none is ignored.
  if (!approver) return std::unexpected(approver.error());
  if (!*approver) return std::unexpected(approvalRefusal(kManagerApprovalText));
  used = *approver;
  return {};
}

Result<std::string> OrderCommands::openDay(const Actor& a) const {
  if (!hooks_.openDay) return std::string();
  return hooks_.openDay(a);
}

Result<Order> OrderCommands::CreateOrder(const Actor& a, const std::string& tableId, const std::string& waiterId,
                                         const std::string& orderType, std::string* dayNotice) {
  std::optional<Result<Order>> o;
  // The result is kept outside the lambda because Transaction returns only a Status.
  auto st = db_->Transaction([&]() -> Status {
    bool created = false;
    o.emplace(orders_->CreateOrder(tableId, actingUser(a, waiterId), orderType, &created));
    if (!*o) return std::unexpected(o->error());
    // Only a newly made order opens the day and is announced; an open order already on the table
    // is returned unchanged.
    if (created) {
      // Business day: a new order needs an open day (the first sale may
      // open it); the order then belongs to it.
      auto notice = openDay(a);
      if (!notice) return std::unexpected(notice.error());
      // An empty notice means the day was already open and the work period is not updated here;
      // only when this sale opened the day is the order tied to the newest unclosed work period.
      if (!notice->empty()) {
        auto r = db_->Exec(
            "UPDATE orders SET work_period_id = (SELECT id FROM work_periods WHERE closed_at IS NULL "
            "ORDER BY started_at DESC LIMIT 1) WHERE id = ?",
            {(*o)->id});
        if (!r) return std::unexpected(r.error());
        if (dayNotice) *dayNotice = *notice;
      }
      publish(events::kOrderCreated, toJSON(**o));
    }
    return {};
  });
  if (!st) return std::unexpected(st.error());
  // Reached only after a commit, so o is set and its result is moved out.
  return std::move(*o);
}

namespace {

// Runs one service change whose result is the order, publishing `event`
// with it after the commit.
template <class Change, class Publish>
Result<Order> orderChange(Database& db, Change&& change, Publish&& publish) {
  // publish is called inside the transaction, but it defers the hook until after the commit.
  std::optional<Result<Order>> o;
  auto st = db.Transaction([&]() -> Status {
    o.emplace(change());
    if (!*o) return std::unexpected(o->error());
    publish(**o);
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*o);
}

}  // namespace

Result<Order> OrderCommands::AddItem(const Actor& a, const AddItemRequest& req) {
  // The request is copied so the logged-in user replaces the request's user id without touching
  // the caller's object.
  AddItemRequest add = req;
  add.userId = actingUser(a, req.userId);
  return orderChange(
      *db_, [&] { return orders_->AddItem(add); }, [&](const Order& o) { publish(events::kOrderItemAdded, toJSON(o)); });
}

Result<Order> OrderCommands::UpdateItemQuantity(const Actor&, const std::string& itemId, int64_t quantity) {
  return orderChange(
      *db_, [&] { return orders_->UpdateItemQuantity(itemId, quantity); },
      [&](const Order& o) { publish(events::kOrderUpdated, toJSON(o)); });
}

Result<Order> OrderCommands::RemoveItem(const Actor& a, const std::string& itemId, const std::string& approverPin) {
  // Taking away another waiter's line is a void in all but name: the same
  // right as cancelling it (own unsent lines alone, others with a manager).
  const auto approver = verifyApprover(approverPin, a);
  std::optional<Approver> used;
  std::optional<OrderItem> removed;
  return orderChange(
      *db_,
      [&]() -> Result<Order> {
        // A line that is sent, or unsent but the actor's own, skips the rights check here and
        // RemoveItem decides; removed is set only when checkVoid passed for another user's unsent
        // line.
        if (auto current = orders_->findOrderByItem(itemId)) {
          if (const OrderItem* line = findLine(*current, itemId)) {
            // A sent line is refused by the removal itself, with its own text.
            if (unsent(line->status) && line->createdBy != a.userId) {
              if (auto ok = checkVoid(a, {{line->status, line->createdBy}}, approver, used); !ok) {
                return std::unexpected(ok.error());
              }
              removed = *line;
            }
          }
        }
        auto o = orders_->RemoveItem(itemId);
        // Only a removal that needed an approver is journalled; an admin or cashier removing
        // another's line has no used approver and writes no row.
        if (!o || !removed || !used || !audit_) return o;
        json details = orderRef(*o);
        details["item_id"] = itemId;
        details["name"] = removed->name;
        details["quantity"] = removed->quantity;
        details["created_by"] = removed->createdBy;
        AuditEntry e = entry("order", o->id, "order.item_removed", std::move(details));
        e.actor = AuditActor{a.userId, a.name, a.role, a.terminal, a.address};
        e.approver = used;
        if (auto s = audit_->Record(e); !s) return std::unexpected(s.error());
        return o;
      },
      [&](const Order& o) { publish(events::kOrderUpdated, toJSON(o)); });
}

Result<Order> OrderCommands::UpdateItemNote(const Actor&, const std::string& itemId, const std::string& note) {
  return orderChange(
      *db_, [&] { return orders_->UpdateItemNote(itemId, note); },
      [&](const Order& o) { publish(events::kOrderUpdated, toJSON(o)); });
}

Result<Order> OrderCommands::SendToKitchen(const Actor& a, const std::string& orderId, std::string* printWarning) {
  // Which lines were new decides what the tickets print; read under the same
  // transaction as the send so a line added meanwhile is not missed.
  LineIDs newLines;
  // If the order cannot be read, newLines stays empty and no ticket or warning follows, though the
  // send itself still runs.
  auto sent = orderChange(
      *db_,
      [&]() -> Result<Order> {
        if (auto before = orders_->GetOrderByID(orderId)) {
          for (const auto& item : before->items) {
            if (item.status == item_status::kNew) newLines.insert(item.id);
          }
        }
        return orders_->SendToKitchen(orderId);
      },
      [&](const Order& o) {
        publish(events::kOrderSentToKitchen, toJSON(o));
        if (!newLines.empty() && hooks_.printSent) {
          // The order, the line set and the actor are copied into the closure because the locals
          // are gone by the commit.
          afterCommit([this, o, newLines, a] { hooks_.printSent(o, newLines, a); });
        }
      });
  // Asked after the commit: it reads menu and station settings, not the send.
  if (sent && printWarning && hooks_.sendWarning && !newLines.empty()) *printWarning = hooks_.sendWarning(*sent, newLines);
  return sent;
}

Result<Order> OrderCommands::UpdateItemStatus(const Actor&, const std::string& itemId, const std::string& status) {
  return orderChange(
      *db_, [&] { return orders_->UpdateItemStatus(itemId, status); },
      [&](const Order& o) { publish(events::kOrderStatusChanged, toJSON(o)); });
}

Result<Order> OrderCommands::CancelItem(const Actor& a, const std::string& itemId, const std::string& reason,
                                        const std::string& approverPin) {
  const auto approver = verifyApprover(approverPin, a);
  std::optional<Approver> used;
  std::string before;
  std::optional<Result<Order>> out;
  json attempted;  // what was asked, for the row of a refusal
  auto st = db_->Transaction([&]() -> Status {
    // The line as it is now: a send that committed a moment ago counts.
    if (auto current = orders_->findOrderByItem(itemId)) {
      if (const OrderItem* line = findLine(*current, itemId)) {
        // attempted is filled before the check so that a refusal can be journalled with the line
        // as it stood.
        before = line->status;
        attempted = orderRef(*current);
        attempted["item_id"] = itemId;
        attempted["name"] = line->name;
        attempted["quantity"] = line->quantity;
        attempted["status"] = line->status;
        if (auto ok = checkVoid(a, {{line->status, line->createdBy}}, approver, used); !ok) {
          // order_id is added only on a refusal of these rules and doubles as the marker that a
          // refused-void row must be written; it is erased before writing.
          attempted["order_id"] = current->id;
          return ok;
        }
      }
    } else if (!perm::canVoidSent(a.role) && !perm::allows(a.role, perm::Capability::kCancel)) {
      // An unknown line still needs a role that may cancel something; the cancel itself then
      // reports on the line.
      return std::unexpected(perm::deniedError());
    }
    out.emplace(orders_->CancelItem(itemId, reason));
    if (!*out) return std::unexpected(out->error());
    const Order& order = **out;
    if (audit_) {
      json details = orderRef(order);
      details["item_id"] = itemId;
      // The line is read from the order after the cancel, so name and total are as stored after
      // it.
      if (const OrderItem* line = findLine(order, itemId)) {
        details["name"] = line->name;
        details["quantity"] = line->quantity;
        details["total"] = line->totalPrice;
      }
      details["status_before"] = before;
      details["reason"] = reason;
      AuditEntry e = entry("order", order.id, "order.item_cancelled", std::move(details));
      e.actor = AuditActor{a.userId, a.name, a.role, a.terminal, a.address};
      e.approver = used;
      // A failed audit write rolls the cancel back.
      if (auto s = audit_->Record(e); !s) return s;
    }
    publish(events::kOrderItemCancelled, toJSON(order));
    // A line the kitchen never had needs no void ticket.
    if (before != item_status::kNew && hooks_.printVoid) {
      afterCommit([this, order, itemId, a] { hooks_.printVoid(order, LineIDs{itemId}, a); });
    }
    return {};
  });
  if (!st) {
    // Only rule refusals carry order_id; failures of the cancel itself or of the audit write are
    // not journalled as refused voids.
    if (attempted.contains("order_id")) {
      const std::string orderId = attempted["order_id"].get<std::string>();
      attempted.erase("order_id");
      attempted["reason"] = reason;
      recordRefusedVoid(a, orderId, std::move(attempted), st.error());
    }
    return std::unexpected(st.error());
  }
  return std::move(*out);
}

Result<Order> OrderCommands::CancelOrder(const Actor& a, const std::string& orderId, const std::string& reason,
                                         const std::string& approverPin) {
  const auto approver = verifyApprover(approverPin, a);
  std::optional<Approver> used;
  std::optional<Result<CancelledOrder>> out;
  std::optional<json> attempted;  // what was asked, for the row of a refusal
  auto st = db_->Transaction([&]() -> Status {
    if (auto current = orders_->GetOrderByID(orderId)) {
      std::vector<std::pair<std::string, std::string>> lines;
      // Every line, cancelled ones included, goes to checkVoid; an order with no lines counts as
      // the actor's alone.
      for (const auto& item : current->items) lines.emplace_back(item.status, item.createdBy);
      if (auto ok = checkVoid(a, lines, approver, used); !ok) {
        json d = orderRef(*current);
        json held = json::array();
        for (const auto& item : current->items) held.push_back(lineJSON(item));
        d["lines"] = std::move(held);
        d["reason"] = reason;
        attempted = std::move(d);
        return ok;
      }
    } else if (!perm::canVoidSent(a.role) && !perm::allows(a.role, perm::Capability::kCancel)) {
      return std::unexpected(perm::deniedError());
    }
    out.emplace(orders_->CancelOrderWithReason(orderId, reason));
    if (!*out) return std::unexpected(out->error());
    const CancelledOrder& done = **out;
    if (audit_) {
      json details = orderRef(done.order);
      details["reason"] = reason;
      json lines = json::array();
      for (const auto& item : done.order.items) lines.push_back(lineJSON(item));
      details["lines"] = std::move(lines);
      // sentItemIds comes from the cancel and also decides the void tickets: an order with no sent
      // lines prints nothing.
      details["sent_lines"] = done.sentItemIds;
      AuditEntry e = entry("order", done.order.id, "order.cancelled", std::move(details));
      e.actor = AuditActor{a.userId, a.name, a.role, a.terminal, a.address};
      e.approver = used;
      if (auto s = audit_->Record(e); !s) return s;
    }
    // The event carries only the order id, not the order.
    publish(events::kOrderCancelled, json{{"order_id", orderId}});
    if (!done.sentItemIds.empty() && hooks_.printVoid) {
      afterCommit([this, order = done.order, ids = LineIDs(done.sentItemIds.begin(), done.sentItemIds.end()), a] {
        hooks_.printVoid(order, ids, a);
      });
    }
    return {};
  });
  if (!st) {
    if (attempted) recordRefusedVoid(a, orderId, std::move(*attempted), st.error());
    return std::unexpected(st.error());
  }
  // Only the order is returned; the sent ids served the audit row and the tickets.
  return std::move((*out)->order);
}

void OrderCommands::recordRefusedVoid(const Actor& a, const std::string& orderId, json details,
                                      const Error& why) const {
  if (!audit_) return;
  details["refusal"] = why.message();
  if (!why.code().empty()) details["code"] = why.code();
  // No approver is set, since a refusal has none to record.
  AuditEntry e = entry("order", orderId, std::string(kVoidRefusedAction), std::move(details));
  e.actor = AuditActor{a.userId, a.name, a.role, a.terminal, a.address};
  // Written on its own: the refused change rolled back, its trace must not.
  (void)audit_->RecordOrReport(e);
}

Result<std::optional<Order>> OrderCommands::ReleaseEmptyOrder(const Actor&, const std::string& orderId) {
  std::optional<Result<std::optional<Order>>> r;
  auto st = db_->Transaction([&]() -> Status {
    r.emplace(orders_->ReleaseEmptyOrder(orderId));
    if (!*r) return std::unexpected(r->error());
    // Only an order actually released is announced, with the same cancelled event as CancelOrder.
    if (**r) publish(events::kOrderCancelled, json{{"order_id", orderId}});
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*r);
}

Result<Order> OrderCommands::MoveOrder(const Actor& a, const std::string& orderId, const std::string& tableId) {
  std::optional<std::string> from;
  std::string fromName;
  // No approver is recorded for a move; from and fromName are read inside the same transaction as
  // the move.
  return audited<Order>(
      a, std::nullopt,
      [&]() -> Result<Order> {
        // If the order cannot be read, from stays empty and is written as null.
        if (auto before = orders_->GetOrderByID(orderId)) {
          from = before->tableId;
          if (before->table) fromName = before->table->name;
        }
        return orders_->MoveOrderToTable(orderId, tableId);
      },
      [&](const Order& order) -> std::optional<AuditEntry> {
        json payload = orderRef(order);
        payload["from_table_id"] = from ? json(*from) : json(nullptr);
        payload["to_table_id"] = tableId;
        // Names as they were at the move: a manager reads "Masa 3 → Bahçe 2",
        // and a table renamed later must not rewrite the history.
        payload["from_table_name"] = fromName;
        payload["to_table_name"] = order.table ? order.table->name : std::string();
        publish(events::kOrderUpdated, toJSON(order));
        return entry("order", order.id, "order.moved", std::move(payload));
      });
}

// Runs outside any transaction here, publishes nothing and writes no audit row.
Result<OrderItem> OrderCommands::SplitItem(const Actor&, const std::string& itemId, int64_t quantity) {
  return orders_->SplitItemForPayment(itemId, quantity);
}

Result<PaymentResult> OrderCommands::ProcessPayment(const Actor& a, const PaymentRequest& req) {
  return audited<PaymentResult>(
      a, std::nullopt,
      [&]() -> Result<PaymentResult> {
        // Business day: the money goes into an open day's drawer.
        if (auto day = openDay(a); !day) return std::unexpected(day.error());
        PaymentRequest pay = req;
        pay.processedBy = actingUser(a, req.processedBy);
        return payments_->ProcessPayment(pay);
      },
      [&](const PaymentResult& r) -> std::optional<AuditEntry> {
        // A closing payment publishes the whole order and prints the full receipt with an empty
        // line set; a partial one publishes the payment result and prints nothing.
        if (r.isClosed) {
          publish(events::kPaymentCompleted, r.order ? toJSON(*r.order) : json(nullptr));
          if (hooks_.printPayment) afterCommit([this, r, a] { hooks_.printPayment(r, LineIDs{}, a); });
        } else {
          publish(events::kPaymentReceived, toJSON(r));
        }
        return paymentEntry(r, nullptr);
      });
}

Result<PaymentResult> OrderCommands::ProcessPaymentForItems(const Actor& a, const ItemPaymentRequest& req) {
  const LineIDs lines(req.itemIds.begin(), req.itemIds.end());
  return audited<PaymentResult>(
      a, std::nullopt,
      [&]() -> Result<PaymentResult> {
        if (auto day = openDay(a); !day) return std::unexpected(day.error());
        ItemPaymentRequest pay = req;
        pay.processedBy = actingUser(a, req.processedBy);
        return payments_->ProcessPaymentForItems(pay);
      },
      [&](const PaymentResult& r) -> std::optional<AuditEntry> {
        // Unlike a whole-order payment, a partial item payment announces an order update, and the
        // receipt hook gets the paid lines whether or not the order closed.
        publish(r.isClosed ? events::kPaymentCompleted : events::kOrderUpdated,
                r.order ? toJSON(*r.order) : json(nullptr));
        if (hooks_.printPayment) afterCommit([this, r, lines, a] { hooks_.printPayment(r, lines, a); });
        return paymentEntry(r, &lines);
      });
}

}  // namespace brivex
