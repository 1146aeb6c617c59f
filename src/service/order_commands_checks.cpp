// The order commands of checks that follow the guests: paket orders, merging
// and moving lines, refunds and reopening. Each runs in one transaction with
// its audit row; events and slips leave after the commit.
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <unordered_set>

#include "core/money.hpp"
#include "core/text_clean.hpp"
#include "core/uuid.hpp"
#include "domain/enums.hpp"
#include "domain/events.hpp"
#include "domain/json.hpp"
#include "repository/customer_repo.hpp"
#include "repository/refund_repo.hpp"
#include "service/order_commands.hpp"
#include "service/order_totals.hpp"
#include "service/permissions.hpp"

namespace brivex {

using json = nlohmann::ordered_json;

json toJSON(const MovedLines& m) {
  json j;
  j["source"] = toJSON(m.source);
  j["target"] = toJSON(m.target);
  return j;
}

namespace {

// Shared error text that every parse function below returns for any shape mismatch, so the client
// gets the same message whichever field was wrong.
constexpr std::string_view kBadArgs = "geçersiz istek";

// A missing or null key succeeds and leaves out unchanged, so defaults already set on the request
// survive. Only a present non-string value fails: {"reason": 5} is rejected, while {} passes with
// out untouched.
bool textField(const nlohmann::json& j, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// Same contract as textField, for integers. A missing or null key passes and leaves out as it was.
// A float such as 2.5 or a string such as "2" fails, because is_number_integer is required.
bool intField(const nlohmann::json& j, const char* key, int64_t& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_number_integer()) return false;
  out = it->get<int64_t>();
  return true;
}

}  // namespace

// Checks only the shape of the body. The customer object is optional as a whole, but if it is
// present, each of its four fields must be a string or absent. Whether the order type is valid and
// whether a name is required are left to CreatePaketOrder.
Result<PaketOrderRequest> parsePaketOrderRequest(const nlohmann::json& j) {
  if (!j.is_object()) return invalid(std::string(kBadArgs));
  PaketOrderRequest r;
  if (!textField(j, "order_type", r.orderType)) return invalid(std::string(kBadArgs));
  auto c = j.find("customer");
  if (c != j.end() && !c->is_null()) {
    if (!c->is_object() || !textField(*c, "name", r.customer.name) || !textField(*c, "phone", r.customer.phone) ||
        !textField(*c, "address", r.customer.address) || !textField(*c, "note", r.customer.note)) {
      return invalid(std::string(kBadArgs));
    }
  }
  return r;
}

// Null yields an empty list, which checkLineUnits later rejects with the caller's own message.
// Each element needs a non-empty item_id. A missing quantity keeps the LineUnits default, and its
// range is checked later by checkLineUnits.
Result<std::vector<LineUnits>> parseLineUnits(const nlohmann::json& j) {
  if (j.is_null()) return std::vector<LineUnits>{};
  if (!j.is_array()) return invalid(std::string(kBadArgs));
  std::vector<LineUnits> out;
  for (const auto& e : j) {
    LineUnits l;
    if (!e.is_object() || !textField(e, "item_id", l.itemId) || !intField(e, "quantity", l.quantity) ||
        l.itemId.empty()) {
      return invalid(std::string(kBadArgs));
    }
    out.push_back(std::move(l));
  }
  return out;
}

Result<RefundRequest> parseRefundRequest(const nlohmann::json& j) {
  if (!j.is_object()) return invalid(std::string(kBadArgs));
  RefundRequest r;
  if (!textField(j, "method", r.method) || !textField(j, "reason", r.reason) || !intField(j, "amount", r.amount)) {
    return invalid(std::string(kBadArgs));
  }
  // An "items" key that is present but null goes through parseLineUnits as an empty list, so the
  // request falls back to refunding by amount. Item parse errors are passed on unchanged.
  if (auto it = j.find("items"); it != j.end()) {
    auto items = parseLineUnits(*it);
    if (!items) return std::unexpected(items.error());
    r.items = std::move(*items);
  }
  return r;
}

json paketListJSON(const std::vector<Order>& orders, const Timestamp& now) {
  json out = json::array();
  for (const auto& o : orders) {
    json j = toJSON(o);
    // Integer division truncates, so an order created 179 seconds ago shows 2. The value is
    // clamped at zero, so a createdAt later than now never shows a negative age.
    j["age_minutes"] = std::max<int64_t>(0, (now.unixSeconds() - o.createdAt.unixSeconds()) / 60);
    out.push_back(std::move(j));
  }
  return out;
}

namespace {

// Compact identity of an order for audit details. table_id is null when the order has no table,
// and table_name is an empty string when the table is not loaded.
json orderSummary(const Order& o) {
  json j;
  j["order_id"] = o.id;
  j["order_number"] = o.orderNumber;
  j["table_id"] = o.tableId ? json(*o.tableId) : json(nullptr);
  j["table_name"] = o.table ? o.table->name : std::string();
  j["grand_total"] = o.grandTotal;
  return j;
}

AuditEntry orderEntry(const Order& o, std::string action, json details) {
  AuditEntry e;
  e.kind = "order";
  e.subjectId = o.id;
  e.action = std::move(action);
  e.details = std::move(details);
  return e;
}

// A permission-denied error carrying the manager-approval code. The client can use the code to ask
// for a manager PIN instead of showing a plain refusal.
Error approvalNeeded(std::string_view text) {
  return Error(ErrorKind::kPermissionDenied, std::string(text)).withCode(std::string(kManagerApprovalCode));
}

// Prefers the actor's user id. It falls back to given when the actor has none; MoveOrderItems, for
// example, passes the source order's waiter.
std::string actingUserOf(const Actor& a, const std::string& given) { return a.userId.empty() ? given : a.userId; }

// Digits (and a leading "+") of a phone as typed: "0532 123 45 67" and
// "05321234567" are one customer.
std::string phoneDigits(const std::string& phone) {
  std::string out;
  for (char c : phone) {
    // "+" is kept only as the first kept character: "+90 (532)" gives "+90532", while "0+5" gives
    // "05".
    if ((c >= '0' && c <= '9') || (c == '+' && out.empty())) out += c;
  }
  return out;
}

// Lines that are sent, preparing or ready count as kitchen work. Merging and moving use this to
// decide whether the receiving check turns "preparing".
bool inKitchen(const std::string& status) {
  return status == item_status::kSent || status == item_status::kPreparing || status == item_status::kReady;
}

// Ordered steps for a paket order. Delivery adds the on-the-way step between ready and delivered,
// and every other type uses the takeaway list. Both lists are function-local statics, so the
// returned reference stays valid.
const std::vector<std::string_view>& paketSteps(const std::string& orderType) {
  static const std::vector<std::string_view> kTakeaway = {paket_state::kPreparing, paket_state::kReady,
                                                          paket_state::kDelivered};
  static const std::vector<std::string_view> kDelivery = {paket_state::kPreparing, paket_state::kReady,
                                                          paket_state::kOnTheWay, paket_state::kDelivered};
  return orderType == kOrderTypeDelivery ? kDelivery : kTakeaway;
}

// Validates a selection before any transaction. An empty list gets the caller's message, each
// quantity must be positive, and an item id may not repeat. Two entries for one line could
// together exceed its quantity even though each passes the per-line check.
Status checkLineUnits(const std::vector<LineUnits>& lines, std::string_view none) {
  if (lines.empty()) return invalid(std::string(none));
  std::unordered_set<std::string> seen;
  for (const auto& l : lines) {
    if (l.quantity <= 0) return invalid("geçersiz adet");
    if (!seen.insert(l.itemId).second) return invalid("aynı kalem iki kez seçildi");
  }
  return {};
}

// Linear search over the loaded lines. It returns a pointer into o.items, which stays valid only
// while that vector is not resized, and null when the id is not among this order's lines.
OrderItem* lineOf(Order& o, const std::string& itemId) {
  for (auto& i : o.items) {
    if (i.id == itemId) return &i;
  }
  return nullptr;
}

}  // namespace

// Roles allowed to refund need no approval and get an empty optional, so no approver is recorded.
// Anyone else needs a manager PIN checked through auth_, and the matching user must also be
// allowed to refund. Rate-limit errors pass through so a lockout shows instead of "wrong PIN". The
// login context uses "desktop" when the actor has no terminal.
Result<std::optional<Approver>> OrderCommands::managerStep(const std::string& pin, const Actor& a) {
  if (perm::canRefund(a.role)) return std::optional<Approver>();
  if (pin.empty() || !auth_) return std::unexpected(approvalNeeded(kManagerApprovalText));
  auto manager = auth_->VerifyPIN(pin, LoginContext{a.terminal.empty() ? "desktop" : a.terminal, a.address});
  if (!manager) {
    if (manager.error().kind() == ErrorKind::kTooManyRequests) return std::unexpected(manager.error());
    return std::unexpected(approvalNeeded(kApproverPinInvalidText));
  }
  if (!perm::canRefund(manager->role)) return std::unexpected(approvalNeeded(kManagerApprovalText));
  return std::optional<Approver>(Approver{manager->id, manager->name});
}

// ---- paket orders ----

Result<Order> OrderCommands::CreatePaketOrder(const Actor& a, const PaketOrderRequest& req) {
  // All text is cleaned and length-checked before a transaction opens. A name is required for
  // every paket type; phone and address are required only for delivery. The 40-character limit
  // applies to the phone as typed, before phoneDigits strips it.
  if (!isPaketOrderType(req.orderType)) return invalid("geçersiz paket türü");
  auto name = text::field(req.customer.name, "müşteri adı", text::kMaxNameLength, false);
  if (!name) return std::unexpected(name.error());
  if (name->empty()) return invalid("müşteri adı gerekli");
  auto phoneText = text::field(req.customer.phone, "telefon", 40, false);
  if (!phoneText) return std::unexpected(phoneText.error());
  const std::string phone = phoneDigits(*phoneText);
  auto address = text::field(req.customer.address, "adres", 300, false);
  if (!address) return std::unexpected(address.error());
  auto note = text::field(req.customer.note, "not", 500, false);
  if (!note) return std::unexpected(note.error());
  if (req.orderType == kOrderTypeDelivery) {
    if (phone.empty()) return invalid("adrese teslim için telefon gerekli");
    if (address->empty()) return invalid("adrese teslim için adres gerekli");
  }
  std::optional<Order> out;
  // A customer is remembered only when a phone is present, so a takeaway order without a phone
  // stays anonymous. Remember runs inside the transaction, so a failed order write rolls the
  // customer record back as well.
  auto st = db_->Transaction([&]() -> Status {
    std::optional<Customer> customer;
    if (!phone.empty()) {
      CustomerRepository customers(db_);
      auto c = customers.Remember(*name, phone, *address, *note);
      if (!c) return wrapErr(c.error(), "müşteri kaydedilemedi");
      customer = std::move(*c);
    }
    // Empty table id: paket orders hold no table. The customer fields and the starting paket state
    // are set after creation and stored by the Update below.
    auto o = orders_->CreateOrder("", actingUserOf(a, ""), req.orderType);
    if (!o) return std::unexpected(o.error());
    if (customer) o->customerId = customer->id;
    o->customerName = *name;
    if (!phone.empty()) o->customerPhone = phone;
    if (!address->empty()) o->customerAddress = *address;
    if (!note->empty()) o->customerNote = *note;
    o->paketState = std::string(paket_state::kPreparing);
    if (auto s = orders_->repo().Update(*o); !s) return wrapErr(s.error(), "sipariş oluşturulamadı");
    publish(events::kOrderCreated, toJSON(*o));
    out = std::move(*o);
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

Result<Order> OrderCommands::SetPaketState(const Actor&, const std::string& orderId, const std::string& state) {
  const bool known = state == paket_state::kPreparing || state == paket_state::kReady ||
                     state == paket_state::kOnTheWay || state == paket_state::kDelivered;
  // Only the four known states are accepted here; whether the order may take that step is checked
  // inside the transaction.
  if (!known) return invalid("geçersiz paket durumu");
  std::optional<Order> out;
  auto st = db_->Transaction([&]() -> Status {
    auto o = orders_->GetOrderByID(orderId);
    if (!o) return std::unexpected(o.error());
    if (!isPaketOrderType(o->orderType)) return refused("paket siparişi değil");
    if (o->status == order_status::kCancelled || o->status == order_status::kMerged) {
      return refused("kapalı siparişin paket durumu değiştirilemez");
    }
    const auto& steps = paketSteps(o->orderType);
    // An order stored without a paket state counts as preparing.
    const std::string current = o->paketState.value_or(std::string(paket_state::kPreparing));
    const auto at = std::find(steps.begin(), steps.end(), current);
    const auto next = std::find(steps.begin(), steps.end(), state);
    // The target must be exactly the next step in the list for this order type. For takeaway,
    // preparing→ready passes. Preparing→delivered is refused as a skip, and ready→on-the-way is
    // refused because that step is not in the takeaway list. Going backwards or repeating the
    // current state is refused too.
    if (at == steps.end() || next == steps.end() || next != at + 1) {
      return refused("paket durumu yalnızca sırayla ilerler");
    }
    o->paketState = state;
    if (auto s = orders_->repo().Update(*o); !s) return wrapErr(s.error(), "paket durumu kaydedilemedi");
    publish(events::kOrderPaketState, toJSON(*o));
    out = std::move(*o);
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

Result<std::vector<Order>> OrderCommands::GetPaketOrders() {
  auto open = orders_->GetOpenOrders();
  if (!open) return open;
  std::vector<Order> out;
  for (auto& o : *open) {
    if (isPaketOrderType(o.orderType)) out.push_back(std::move(o));
  }
  // Paid at the counter but not yet handed over: still on the screen for a day.
  auto paid = orders_->repo().GetUndeliveredPaket(orders_->now().addNanos(-24LL * 3600 * 1000000000LL));
  if (!paid) return std::unexpected(paid.error());
  for (auto& o : *paid) out.push_back(std::move(o));
  // Open paket orders and recently paid but undelivered ones are merged into one list, oldest
  // first. The stable sort keeps the read order for orders with equal creation times.
  std::stable_sort(out.begin(), out.end(), [](const Order& x, const Order& y) { return x.createdAt < y.createdAt; });
  return out;
}

Result<std::vector<Customer>> OrderCommands::FindCustomers(const std::string& phonePrefix) {
  // The input is reduced to digits, so "0532 1" matches. Empty digits return nothing rather than
  // every customer.
  const std::string digits = phoneDigits(phonePrefix);
  if (digits.empty()) return std::vector<Customer>{};
  CustomerRepository customers(db_);
  return customers.FindByPhonePrefix(digits);
}

// ---- merge and move ----

Result<Order> OrderCommands::MergeOrders(const Actor& a, const std::string& sourceOrderId,
                                         const std::string& targetOrderId) {
  // Rejected before any transaction is opened.
  if (sourceOrderId == targetOrderId) return refused("sipariş kendisiyle birleştirilemez");
  Order source;
  // Captured by reference: the work lambda fills source and these counts, and the audit callback
  // reports them after the work is done.
  size_t lines = 0, payments = 0;
  return audited<Order>(
      a, std::nullopt,
      [&]() -> Result<Order> {
        auto src = orders_->GetOrderByID(sourceOrderId);
        if (!src) return wrapErr(src.error(), "sipariş bulunamadı");
        auto dst = orders_->GetOrderByID(targetOrderId);
        if (!dst) return wrapErr(dst.error(), "hedef sipariş bulunamadı");
        // Both orders must still be open. The target is checked first, so when both are closed the
        // target message is the one shown.
        if (isClosedOrderStatus(dst->status)) return refused("kapalı siparişe birleştirilemez");
        if (isClosedOrderStatus(src->status)) return refused("kapalı sipariş birleştirilemez");
        // Counted before the repository move, because the move leaves the source with no lines or
        // payments.
        lines = src->items.size();
        payments = src->payments.size();
        bool kitchen = false;
        for (const auto& i : src->items) kitchen = kitchen || inKitchen(i.status);
        if (auto s = orders_->repo().MoveAllItemsAndPayments(src->id, dst->id); !s) {
          return wrapErr(s.error(), "siparişler birleştirilemedi");
        }
        source = *src;
        source.items.clear();
        source.payments.clear();
        // The emptied source keeps its record, marked merged with zero totals and a close time, so
        // it stays findable.
        source.subTotal = source.taxTotal = source.discountTotal = source.grandTotal = 0;
        source.status = std::string(order_status::kMerged);
        source.closedAt = orders_->now();
        if (auto s = orders_->repo().Update(source); !s) return wrapErr(s.error(), "siparişler birleştirilemedi");
        // The table is freed only if it still points at the source order. A table already held by
        // another order is left alone.
        if (source.tableId) {
          if (auto s = orders_->tableRepo().FreeIfHeldBy(*source.tableId, source.id); !s) {
            return wrapErr(s.error(), "siparişler birleştirilemedi");
          }
        }
        // The target is reread to include the moved rows. Its status may then be raised, its
        // totals are saved, and it is read once more so the returned order carries the stored
        // totals.
        auto merged = orders_->GetOrderByID(dst->id);
        if (!merged) return merged;
        // Work the kitchen still has keeps the joined check "preparing".
        if (kitchen && merged->status == order_status::kOpen) merged->status = std::string(order_status::kPreparing);
        auto saved = orders_->saveTotals(std::move(*merged));
        if (!saved) return saved;
        return orders_->GetOrderByID(dst->id);
      },
      [&](const Order& target) -> std::optional<AuditEntry> {
        json details;
        details["source"] = orderSummary(source);
        details["target"] = orderSummary(target);
        details["lines"] = lines;
        details["payments"] = payments;
        // The names a manager reads: "Masa 3 → Masa 5".
        details["from_table_name"] = source.table ? source.table->name : std::string();
        details["to_table_name"] = target.table ? target.table->name : std::string();
        // The event payload carries both full orders, while the audit details keep only their
        // summaries.
        json payload;
        payload["source"] = toJSON(source);
        payload["target"] = toJSON(target);
        publish(events::kOrderMerged, std::move(payload));
        return orderEntry(target, "order.merged", std::move(details));
      });
}

Result<MovedLines> OrderCommands::MoveOrderItems(const Actor& a, const std::string& orderId,
                                                 const std::vector<LineUnits>& lines,
                                                 const std::optional<std::string>& targetTableId) {
  // The selection is checked before the transaction. The three values below are filled by the work
  // lambda and read by the audit callback to choose extra events.
  if (auto st = checkLineUnits(lines, "taşınacak kalem seçilmedi"); !st) return std::unexpected(st.error());
  bool created = false;
  bool released = false;
  json moved = json::array();
  return audited<MovedLines>(
      a, std::nullopt,
      [&]() -> Result<MovedLines> {
        auto src = orders_->GetOrderByID(orderId);
        if (!src) return wrapErr(src.error(), "sipariş bulunamadı");
        if (isClosedOrderStatus(src->status)) return refused("kapalı siparişin kalemi taşınamaz");
        // Every entry is validated before a target order is found or created, so a bad entry is
        // refused with nothing created yet. For example, moving 3 units of a line with 2 is
        // refused.
        for (const auto& l : lines) {
          const OrderItem* line = lineOf(*src, l.itemId);
          if (!line) return std::unexpected(Error(ErrorKind::kNotFound, "sipariş kalemi bulunamadı"));
          if (line->status == item_status::kPaid) return refused("ödenmiş kalem taşınamaz");
          if (line->status == item_status::kCancelled) return refused("iptal edilmiş kalem taşınamaz");
          if (l.quantity > line->quantity) return invalid("geçersiz adet");
        }
        // A placeholder error that both branches below overwrite.
        Result<Order> target = std::unexpected(Error(ErrorKind::kInternal, "hedef yok"));
        if (targetTableId && !targetTableId->empty()) {
          // The table's open order, or a new one: the same lookup-or-create
          // as opening the table, so a table never gets a second order.
          target = orders_->CreateOrder(*targetTableId, actingUserOf(a, src->waiterId),
                                        std::string(kOrderTypeDineIn), &created);
          if (!target) return std::unexpected(target.error());
          // If the table's open order is the source itself, there is nowhere to move the lines.
          if (target->id == src->id) return refused("kalemler aynı siparişe taşınamaz");
        } else {
          // With no target table, a new takeaway order is created in the preparing paket state, so
          // it shows on the paket screen.
          target = orders_->CreateOrder("", actingUserOf(a, src->waiterId), std::string(kOrderTypeTakeaway), &created);
          if (!target) return std::unexpected(target.error());
          target->paketState = std::string(paket_state::kPreparing);
          if (auto s = orders_->repo().Update(*target); !s) return std::unexpected(s.error());
        }
        bool kitchen = false;
        for (const auto& l : lines) {
          // Never null here, because the loop above found every id. The repository moves rows in
          // the database without changing src.items, so the pointer stays valid.
          OrderItem* line = lineOf(*src, l.itemId);
          kitchen = kitchen || inKitchen(line->status);
          moved.push_back(json{{"item_id", line->id}, {"name", line->name}, {"quantity", l.quantity}});
          // Moving all units moves the line itself. Moving 2 units of a line of 5 splits off a new
          // 2-unit line, which moves, and the original keeps 3.
          if (l.quantity == line->quantity) {
            if (auto s = orders_->repo().MoveItem(line->id, target->id); !s) return std::unexpected(s.error());
            continue;
          }
          // Some units: split off as a line of their own (options, ikram
          // flags and its share of the line's own discounts with it), which
          // then moves; the rest stays.
          auto part = orders_->SplitItemForPayment(line->id, l.quantity);
          if (!part) return std::unexpected(part.error());
          if (auto s = orders_->repo().MoveItem(part->id, target->id); !s) return std::unexpected(s.error());
        }
        auto dst = orders_->GetOrderByID(target->id);
        if (!dst) return std::unexpected(dst.error());
        if (kitchen && dst->status == order_status::kOpen) dst->status = std::string(order_status::kPreparing);
        auto savedTarget = orders_->saveTotals(std::move(*dst));
        if (!savedTarget) return std::unexpected(savedTarget.error());
        // The source's totals are recomputed from the stored rows after it loses lines.
        auto savedSource = orders_->recalcAndReturn(src->id);
        if (!savedSource) return std::unexpected(savedSource.error());
        // When the source ends up empty, ReleaseEmptyOrder may return the released order. In that
        // case it replaces the source in the result and a cancellation event follows.
        if (savedSource->items.empty()) {
          auto rel = orders_->ReleaseEmptyOrder(src->id);
          if (!rel) return std::unexpected(rel.error());
          if (*rel) {
            released = true;
            savedSource = std::move(**rel);
          }
        }
        auto finalTarget = orders_->GetOrderByID(target->id);
        if (!finalTarget) return std::unexpected(finalTarget.error());
        return MovedLines{std::move(*savedSource), std::move(*finalTarget)};
      },
      [&](const MovedLines& m) -> std::optional<AuditEntry> {
        // An order-created event is published only if the move made a new target order.
        if (created) publish(events::kOrderCreated, toJSON(m.target));
        json payload = toJSON(m);
        payload["items"] = moved;
        publish(events::kOrderItemsMoved, std::move(payload));
        if (released) publish(events::kOrderCancelled, json{{"order_id", m.source.id}});
        json details;
        details["source"] = orderSummary(m.source);
        details["target"] = orderSummary(m.target);
        details["from_table_name"] = m.source.table ? m.source.table->name : std::string();
        // A target with no table reads as "Paket" in the audit row. The row itself is keyed on the
        // source order.
        details["to_table_name"] = m.target.table ? m.target.table->name : std::string("Paket");
        details["lines"] = moved;
        return orderEntry(m.source, "order.items_moved", std::move(details));
      });
}

// ---- refunds and reopening ----

Result<Order> OrderCommands::RefundOrder(const Actor& a, const std::string& orderId, const RefundRequest& req,
                                         const std::string& approverPin) {
  // Checks that need no database run first: the method must be cash or card, and a reason is
  // required. Either item lines or a positive amount is needed. Approval is settled before the
  // transaction, so a PIN failure never opens one.
  if (req.method != payment_method::kCash && req.method != payment_method::kCard) {
    return invalid("geçersiz iade yöntemi");
  }
  auto reason = text::field(req.reason, "iade nedeni", 500, false);
  if (!reason) return std::unexpected(reason.error());
  if (reason->empty()) return invalid("iade nedeni gerekli");
  if (!req.items.empty()) {
    if (auto st = checkLineUnits(req.items, "iade edilecek kalem seçilmedi"); !st) return std::unexpected(st.error());
  } else if (req.amount <= 0) {
    return invalid("iade tutarı sıfır");
  }
  const auto approver = managerStep(approverPin, a);
  if (!approver) return std::unexpected(approver.error());
  // Read once; it decides how value and tax are split in both refund modes.
  const bool includesTax = orders_->PriceIncludesTax();
  Refund refund;
  Order before;
  return audited<Order>(
      a, *approver,
      [&]() -> Result<Order> {
        auto o = orders_->GetOrderByID(orderId);
        if (!o) return wrapErr(o.error(), "sipariş bulunamadı");
        // Only sold orders can be refunded.
        if (!isSoldOrderStatus(o->status)) return refused("yalnızca ödenmiş sipariş iade edilebilir");
        before = *o;
        // available is what has been paid minus what was already refunded, and it caps this
        // refund.
        const int64_t paid = o->paidTotal();
        const int64_t available = paid - o->refundedTotal();
        // What each line has already given back.
        struct Done {
          int64_t quantity = 0, amount = 0, tax = 0;
        };
        std::map<std::string, Done> done;
        for (const auto& f : o->refunds) {
          for (const auto& i : f.items) {
            Done& d = done[i.orderItemId];
            d.quantity += i.quantity;
            d.amount += i.amount;
            d.tax += i.taxTotal;
          }
        }
        int64_t gross = 0;
        if (!req.items.empty()) {
          for (const auto& l : req.items) {
            const OrderItem* line = lineOf(*o, l.itemId);
            if (!line) return std::unexpected(Error(ErrorKind::kNotFound, "sipariş kalemi bulunamadı"));
            if (line->status == item_status::kCancelled) return refused("iptal edilmiş kalem iade edilemez");
            const Done& d = done[line->id];
            const int64_t left = line->quantity - d.quantity;
            if (l.quantity > left) return invalid("iade adedi kalan adetten fazla");
            const int64_t charged = line->totalPrice - line->discount;
            int64_t value = 0, tax = 0;
            if (l.quantity == left) {
              // The last units take what is left of the line, so a line
              // refunded in parts nets its value and KDV exactly.
              value = charged - d.amount;
              tax = lineTax(charged, line->taxRate, includesTax) - d.tax;
            } else {
              // Example: charged 1000 over 3 units. Refunding 1 unit gives 333; a later refund of
              // the last 2 gives 1000−333=667, so the parts net to 1000.
              value = charged * l.quantity / line->quantity;
              tax = lineTax(value, line->taxRate, includesTax);
            }
            refund.items.push_back(RefundItem{"", "", line->id, line->name, l.quantity, value, line->taxRate, tax});
            // When prices exclude tax, the refunded gross adds the tax on top of the value.
            gross += value + (includesTax ? 0 : tax);
          }
        } else {
          if (req.amount > available) return invalid("iade tutarı ödenen tutarı aşıyor");
          // An amount is spread over what the lines still hold, by largest
          // remainder, so its KDV lands on the right rates.
          struct Part {
            const OrderItem* line;
            int64_t weight;
            int64_t share = 0;
            int64_t rest = 0;
          };
          std::vector<Part> parts;
          int64_t total = 0;
          for (const auto& line : o->items) {
            if (line.status == item_status::kCancelled) continue;
            const Done& d = done[line.id];
            const int64_t charged = line.totalPrice - line.discount;
            // The weight is the line's remaining value, plus its remaining tax when prices exclude
            // tax. This keeps weights in the same gross terms as the requested amount. Lines with
            // nothing left are skipped.
            const int64_t w = (charged - d.amount) +
                              (includesTax ? 0 : lineTax(charged, line.taxRate, includesTax) - d.tax);
            if (w <= 0) continue;
            parts.push_back(Part{&line, w});
            total += w;
          }
          if (total <= 0) return invalid("iade tutarı ödenen tutarı aşıyor");
          // The amount is capped at what the lines still hold.
          const int64_t amount = std::min(req.amount, total);
          int64_t given = 0;
          for (auto& p : parts) {
            // The 128-bit product keeps amount times weight from overflowing before the division.
            const __int128 num = static_cast<__int128>(amount) * p.weight;
            p.share = static_cast<int64_t>(num / total);
            p.rest = static_cast<int64_t>(num % total);
            given += p.share;
          }
          std::vector<Part*> order;
          for (auto& p : parts) order.push_back(&p);
          std::stable_sort(order.begin(), order.end(), [](const Part* x, const Part* y) { return x->rest > y->rest; });
          // Example: 100 over weights 1, 1, 1 (total 3) gives shares of 33 each with remainder 1
          // each, so 99 is given. The first line in stable order gets the extra unit: 34, 33, 33.
          for (size_t i = 0; given < amount && i < order.size(); ++i, ++given) ++order[i]->share;
          for (const auto& p : parts) {
            if (p.share <= 0) continue;
            const int64_t rate = p.line->taxRate;
            // Tax is backed out of the gross share: at rate 20, a share of 120 gives
            // 120*100/120=100, so the tax is 20. When prices include tax, the value is the whole
            // share; otherwise it is the share minus tax.
            const int64_t tax = rate > 0 ? p.share - p.share * 100 / (100 + rate) : 0;
            const int64_t value = includesTax ? p.share : p.share - tax;
            refund.items.push_back(RefundItem{"", "", p.line->id, p.line->name, 0, value, rate, tax});
          }
          gross = amount;
        }
        if (gross <= 0) return invalid("iade tutarı sıfır");
        if (gross > available) return invalid("iade tutarı ödenen tutarı aşıyor");
        refund.orderId = o->id;
        refund.method = req.method;
        refund.amount = gross;
        refund.taxTotal = 0;
        for (const auto& i : refund.items) refund.taxTotal += i.taxTotal;
        refund.reason = *reason;
        refund.userId = actingUserOf(a, "");
        if (*approver) refund.approvedBy = (*approver)->userId;
        RefundRepository refunds(db_);
        if (auto s = refunds.Create(refund); !s) return wrapErr(s.error(), "iade kaydedilemedi");
        // A refund that reaches the available amount marks the order refunded; anything less marks
        // it partially refunded.
        o->status = std::string(gross >= available ? order_status::kRefunded : order_status::kPartiallyRefunded);
        if (auto s = orders_->repo().Update(*o); !s) return wrapErr(s.error(), "iade kaydedilemedi");
        return orders_->GetOrderByID(o->id);
      },
      [&](const Order& o) -> std::optional<AuditEntry> {
        json details = orderSummary(o);
        details["refund_id"] = refund.id;
        details["amount"] = refund.amount;
        details["tax_total"] = refund.taxTotal;
        details["method"] = refund.method;
        details["reason"] = refund.reason;
        details["status_before"] = before.status;
        json items = json::array();
        for (const auto& i : refund.items) {
          items.push_back(json{{"name", i.name}, {"quantity", i.quantity}, {"amount", i.amount}});
        }
        details["lines"] = std::move(items);
        publish(events::kOrderRefunded, toJSON(o));
        // The print hook runs only after commit. The lambda copies the order, the refund and the
        // actor, so it does not rely on this call's locals.
        if (hooks_.printRefund) afterCommit([this, o, refund, a] { hooks_.printRefund(o, refund, a); });
        return orderEntry(o, "order.refunded", std::move(details));
      });
}

// Only orders with status paid can be reopened, and a reason and the same manager approval as
// refunds are required.
Result<Order> OrderCommands::ReopenOrder(const Actor& a, const std::string& orderId, const std::string& rawReason,
                                         const std::string& approverPin) {
  auto reason = text::field(rawReason, "neden", 500, false);
  if (!reason) return std::unexpected(reason.error());
  if (reason->empty()) return invalid("neden gerekli");
  const auto approver = managerStep(approverPin, a);
  if (!approver) return std::unexpected(approver.error());
  return audited<Order>(
      a, *approver,
      [&]() -> Result<Order> {
        auto o = orders_->GetOrderByID(orderId);
        if (!o) return wrapErr(o.error(), "sipariş bulunamadı");
        if (o->status != order_status::kPaid) return refused("yalnızca ödenmiş sipariş yeniden açılabilir");
        if (o->tableId) {
          // Finding another order on the table refuses the reopen. Not-found is the expected case,
          // and any other lookup error is returned.
          auto other = orders_->repo().GetByTable(*o->tableId);
          if (other) return refused("masada açık sipariş var");
          if (!other.error().isNotFound()) return std::unexpected(other.error());
        }
        o->status = std::string(order_status::kOpen);
        o->closedAt.reset();
        if (auto s = orders_->repo().Update(*o); !s) return wrapErr(s.error(), "sipariş açılamadı");
        if (o->tableId) {
          // The table is marked occupied by this order only if the table can still be loaded. A
          // failed lookup is skipped and does not stop the reopen.
          if (auto t = orders_->tableRepo().GetByID(*o->tableId)) {
            auto s = orders_->tableRepo().UpdateStatus(*o->tableId, std::string(table_status::kOccupied), o->id);
            if (!s) return wrapErr(s.error(), "sipariş açılamadı");
          }
        }
        return orders_->GetOrderByID(o->id);
      },
      [&](const Order& o) -> std::optional<AuditEntry> {
        json details = orderSummary(o);
        details["reason"] = *reason;
        details["paid_total"] = o.paidTotal();
        details["balance"] = o.balance();
        publish(events::kOrderReopened, toJSON(o));
        return orderEntry(o, "order.reopened", std::move(details));
      });
}

// Closes an order whose payments cover its grand total, with no approval step. Overpayment is
// allowed because only paidTotal < grandTotal is refused.
Result<Order> OrderCommands::CloseSettledOrder(const Actor& a, const std::string& orderId) {
  return audited<Order>(
      a, std::nullopt,
      [&]() -> Result<Order> {
        auto o = orders_->GetOrderByID(orderId);
        if (!o) return wrapErr(o.error(), "sipariş bulunamadı");
        if (isClosedOrderStatus(o->status)) return refused("sipariş zaten kapatılmış");
        if (o->paidTotal() < o->grandTotal) return refused("ödenmemiş tutar var");
        o->status = std::string(order_status::kPaid);
        o->closedAt = orders_->now();
        if (auto s = orders_->repo().Update(*o); !s) return wrapErr(s.error(), "sipariş kapatılamadı");
        if (o->tableId) {
          // Like a merge, this frees the table only while it is still held by this order.
          if (auto s = orders_->tableRepo().FreeIfHeldBy(*o->tableId, o->id); !s) {
            return wrapErr(s.error(), "sipariş kapatılamadı");
          }
        }
        return orders_->GetOrderByID(o->id);
      },
      [&](const Order& o) -> std::optional<AuditEntry> {
        json details = orderSummary(o);
        details["paid_total"] = o.paidTotal();
        publish(events::kPaymentCompleted, toJSON(o));
        return orderEntry(o, "order.closed", std::move(details));
      });
}

}  // namespace brivex
