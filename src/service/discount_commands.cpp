/*
 * Applies and removes order discounts, turns order lines into ikram (complimentary units), and
 * keeps the offered discount reasons and the per-role limits as JSON text under two settings keys.
 * Each order change runs inside one database transaction: load the order, check that it is open,
 * build the change, recompute totals and the spread of discounts over the lines, judge the limit
 * (the actor's own, else that of the approver whose PIN was checked before the transaction),
 * store, re-read, close the order if nothing is left to pay, and write an audit row through
 * record. Events are queued to run only after commit. Limits are tenths of a percent of what the
 * order would cost without discounts and ikram.
 */
#include "service/discount_commands.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/text_clean.hpp"
#include "core/uuid.hpp"
#include "domain/enums.hpp"
#include "domain/events.hpp"
#include "domain/json.hpp"
#include "service/order_totals.hpp"
#include "service/permissions.hpp"

namespace brivex {
namespace {

using json = nlohmann::ordered_json;

constexpr const char* kReasonsKey = "discount_reasons";
constexpr const char* kLimitsKey = "discount_limits";
// The length cap is enforced by text::field, both for a reason typed on a discount or ikram and
// for each stored reason.
constexpr size_t kMaxReasonLength = 100;
// Checked after cleaning and dropping repeats, so duplicates do not count toward the cap.
constexpr size_t kMaxReasons = 30;

// Every approval refusal carries kManagerApprovalCode, which lets a caller tell "needs a manager"
// apart from other permission errors.
Error approvalRefusal(std::string text) {
  return Error(ErrorKind::kPermissionDenied, std::move(text)).withCode(std::string(kManagerApprovalCode));
}

// Only paid and cancelled count as closed here; any other status is treated as open.
bool isClosed(const Order& o) { return o.status == order_status::kPaid || o.status == order_status::kCancelled; }

// What the order gives away (discounts and ikram) and what it would cost
// without them: the limit is the one against the other.
std::pair<int64_t, int64_t> givenAndBase(const Order& o) {
  // Cancelled lines count on neither side. An ikram line has totalPrice 0, so its list value is
  // added to both sides. Example: a 10000 line with 1000 discount and an ikram of 2 × 1500 give
  // given 4000 and base 13000.
  int64_t given = 0, base = 0;
  for (const auto& i : o.items) {
    if (i.status == item_status::kCancelled) continue;
    const int64_t free = i.complimentary ? i.listPrice * i.quantity : 0;
    given += i.discount + free;
    base += i.totalPrice + free;
  }
  return {given, base};
}

// The open lines' charge, what an amount may take at most.
int64_t openCharge(const Order& o, const std::optional<std::string>& itemId) {
  int64_t sum = 0;
  for (const auto& i : o.items) {
    // Only lines that takesDiscount accepts count, and only the chosen line when itemId is set; an
    // amount discount above this sum is refused.
    if (!takesDiscount(i) || (itemId && i.id != *itemId)) continue;
    sum += i.charged();
  }
  return sum;
}

// A wrong type sets *bad without returning an error, so the caller can read every field first and
// check once.
std::optional<std::string> optionalText(const json& j, const char* key, bool* bad) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    *bad = true;
    return std::nullopt;
  }
  return it->get<std::string>();
}

// The shared start of every order audit row: table_id is null when the order has no table, and
// table_name is empty when no table was loaded.
json orderRef(const Order& o) {
  json j;
  j["order_number"] = o.orderNumber;
  j["table_id"] = o.tableId ? json(*o.tableId) : json(nullptr);
  j["table_name"] = o.table ? o.table->name : std::string();
  return j;
}

// The pointer points into o.items and is only valid while o is neither changed nor moved.
const OrderItem* lineOf(const Order& o, const std::string& id) {
  for (const auto& i : o.items) {
    if (i.id == id) return &i;
  }
  return nullptr;
}

}  // namespace

std::string percentText(int64_t tenths) {
  if (tenths % 10 == 0) return std::to_string(tenths / 10);
  // Uses integer quotient and remainder with a decimal comma, so nothing is rounded; the result
  // appears in the limit refusal text.
  return fmt::format("{},{}", tenths / 10, tenths % 10);
}

// Missing fields become empty strings and 0, and their values are checked later by ApplyDiscount.
// A wrong-typed value fails at once; wrong-typed text fields are all read before the single check
// on bad.
Result<DiscountRequest> discountRequestFromJSON(const nlohmann::json& j) {
  if (!j.is_object()) return invalid("geçersiz indirim");
  DiscountRequest r;
  bool bad = false;
  r.scope = optionalText(j, "scope", &bad).value_or("");
  r.itemId = optionalText(j, "item_id", &bad).value_or("");
  r.kind = optionalText(j, "kind", &bad).value_or("");
  r.reason = optionalText(j, "reason", &bad).value_or("");
  if (auto it = j.find("value"); it != j.end() && !it->is_null()) {
    if (!it->is_number_integer()) return invalid("geçersiz indirim");
    r.value = it->get<int64_t>();
  }
  if (bad) return invalid("geçersiz indirim");
  return r;
}

json toJSON(const DiscountLimits& l) {
  json j;
  j["cashier"] = l.cashier;
  j["admin"] = l.admin ? json(*l.admin) : json(nullptr);
  return j;
}

Result<DiscountLimits> discountLimitsFromJSON(const nlohmann::json& j) {
  if (!j.is_object()) return invalid("geçersiz indirim sınırı");
  DiscountLimits l;
  // A missing key keeps the default. Null is accepted only where nullable, meaning no limit. Any
  // integer outside 0..1000 fails the whole parse, and the partly filled result is then thrown
  // away.
  auto num = [&](const char* key, std::optional<int64_t>& out, bool nullable) -> bool {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (it->is_null()) {
      if (!nullable) return false;
      out.reset();
      return true;
    }
    if (!it->is_number_integer()) return false;
    out = it->get<int64_t>();
    return *out >= 0 && *out <= 1000;
  };
  // Copied into an optional so one lambda serves both fields; because cashier is not nullable it
  // is never reset and still holds a value when read back.
  std::optional<int64_t> cashier = l.cashier;
  if (!num("cashier", cashier, false) || !num("admin", l.admin, true)) return invalid("geçersiz indirim sınırı");
  l.cashier = *cashier;
  return l;
}

DiscountCommands::DiscountCommands(DB db, std::shared_ptr<OrderService> orders, std::shared_ptr<OrderRepository> repo,
                                   std::shared_ptr<AuthService> auth, std::shared_ptr<AuditLog> audit,
                                   std::shared_ptr<SettingRepository> settings, Publish publish)
    : db_(std::move(db)),
      orders_(std::move(orders)),
      repo_(std::move(repo)),
      auth_(std::move(auth)),
      audit_(std::move(audit)),
      settings_(std::move(settings)),
      publish_(std::move(publish)) {}

Result<std::optional<DiscountCommands::ApproverUser>> DiscountCommands::verifyApprover(const std::string& pin,
                                                                                       const Actor& a) {
  // An empty PIN, or no auth service, yields no approver rather than an error.
  if (pin.empty() || !auth_) return std::optional<ApproverUser>();
  // The login context uses "desktop" when the actor has no terminal.
  auto manager = auth_->VerifyPIN(pin, LoginContext{a.terminal.empty() ? "desktop" : a.terminal, a.address});
  if (!manager) {
    // A rate-limit error is passed on unchanged so the lockout shows; any other failure becomes
    // the generic invalid-PIN refusal.
    if (manager.error().kind() == ErrorKind::kTooManyRequests) return std::unexpected(manager.error());
    return std::unexpected(approvalRefusal(std::string(kApproverPinInvalidText)));
  }
  // A valid PIN whose role fails perm::canVoidSent is refused as well.
  if (!perm::canVoidSent(manager->role)) return std::unexpected(approvalRefusal(std::string(kManagerApprovalText)));
  return std::optional<ApproverUser>(ApproverUser{manager->id, manager->name, manager->role});
}

Status DiscountCommands::checkLimit(const Actor& a, int64_t given, int64_t base,
                                    const Result<std::optional<ApproverUser>>& approver,
                                    std::optional<ApproverUser>* used) {
  // Limits are read from settings on every check, so a change applies to the next action.
  auto limits = GetDiscountLimits();
  if (!limits) return std::unexpected(limits.error());
  // nullopt: no limit; a role outside the table gives nothing alone.
  auto limitOf = [&](std::string_view role) -> std::optional<std::optional<int64_t>> {
    if (role == role::kAdmin) return limits->admin;
    if (role == role::kCashier) return std::optional<int64_t>(limits->cashier);
    return std::nullopt;
  };
  auto within = [&](std::string_view role) {
    auto l = limitOf(role);
    if (!l) return given <= 0;
    if (!*l) return true;
    // Compared as given*1000 <= limit*base in 128-bit, with no division. Example: a cashier at 200
    // with given 4000 and base 13000 gives 4,000,000 > 2,600,000, so the cashier is over the limit
    // alone.
    return static_cast<__int128>(given) * 1000 <= static_cast<__int128>(**l) * base;
  };
  if (within(a.role)) return {};
  // An approver error such as a wrong PIN only surfaces here, after the actor's own limit has
  // fallen short.
  if (!approver) return std::unexpected(approver.error());
  // An approver whose own limit is also too small does not let the change through.
  if (*approver && within((*approver)->role)) {
    *used = *approver;
    return {};
  }
  // Whose limit was passed: the approver's when one tried, else the actor's.
  const std::string_view judged = *approver ? std::string_view((*approver)->role) : std::string_view(a.role);
  auto l = limitOf(judged);
  if (!l) return std::unexpected(approvalRefusal(std::string(kManagerApprovalText)));
  // The text shows the judged role's limit, for example 200 as "en fazla %20".
  return std::unexpected(approvalRefusal(fmt::format("indirim yetkiniz yok: en fazla %{}", percentText(**l))));
}

void DiscountCommands::record(const Actor& a, const std::optional<ApproverUser>& used, const Order& o,
                              std::string action, json details, Status& st) {
  // With no audit log st is left as it was (success) and nothing is written.
  if (!audit_) return;
  AuditEntry e;
  e.kind = "order";
  e.subjectId = o.id;
  e.action = std::move(action);
  e.details = orderRef(o);
  // The caller's details are laid over the order reference; the totals written after them
  // overwrite any keys with the same name.
  for (auto it = details.begin(); it != details.end(); ++it) e.details[it.key()] = it.value();
  e.details["discount_total"] = o.discountTotal;
  e.details["grand_total"] = o.grandTotal;
  e.actor = AuditActor{a.userId, a.name, a.role, a.terminal, a.address};
  if (used) e.approver = Approver{used->id, used->name};
  st = audit_->Record(e);
}

Result<Order> DiscountCommands::ApplyDiscount(const Actor& a, const std::string& orderId, const DiscountRequest& req,
                                              const std::string& approverPin) {
  // All request checks run before the database is touched. A percent value is tenths, from 1 to
  // 1000.
  if (req.scope != discount_scope::kOrder && req.scope != discount_scope::kItem) return invalid("geçersiz indirim kapsamı");
  if (req.kind != discount_kind::kPercent && req.kind != discount_kind::kAmount) return invalid("geçersiz indirim türü");
  if (req.kind == discount_kind::kPercent && (req.value <= 0 || req.value > 1000)) {
    return invalid("indirim oranı %0,1 ile %100 arasında olmalı");
  }
  if (req.kind == discount_kind::kAmount && req.value <= 0) return invalid("indirim tutarı 0'dan büyük olmalı");
  if (req.scope == discount_scope::kItem && req.itemId.empty()) return invalid("indirim için kalem seçin");
  auto reason = text::field(req.reason, "indirim nedeni", kMaxReasonLength, true);
  if (!reason) return std::unexpected(reason.error());
  // Checked outside the transaction; an error is only acted on if checkLimit needs the approver.
  const auto approver = verifyApprover(approverPin, a);

  std::optional<Order> out;
  // Any error returned from this lambda rolls back the transaction, including the stored discount
  // and the audit write.
  auto st = db_->Transaction([&]() -> Status {
    auto order = orders_->GetOrderByID(orderId);
    if (!order) return std::unexpected(order.error());
    if (isClosed(*order)) return refused("kapalı siparişe indirim uygulanamaz");
    std::optional<std::string> target;
    if (req.scope == discount_scope::kItem) {
      const OrderItem* line = lineOf(*order, req.itemId);
      if (!line) return std::unexpected(Error(ErrorKind::kNotFound, "sipariş kalemi bulunamadı"));
      if (!takesDiscount(*line)) return refused("ödenmiş, iptal edilmiş veya ikram kaleme indirim uygulanamaz");
      target = line->id;
    }
    // An amount is compared with what the target line, or all open lines, still charges.
    if (req.kind == discount_kind::kAmount && req.value > openCharge(*order, target)) {
      return invalid(std::string(kDiscountTooLargeText));
    }
    OrderDiscount d;
    d.id = newUUID();
    d.orderId = order->id;
    d.scope = req.scope;
    d.itemId = target;
    d.kind = req.kind;
    d.value = req.value;
    d.reason = *reason;
    d.userId = a.userId;

    // Judged on the order as it will be: the new spread, the new totals.
    const int64_t paid = order->paidTotal();
    // Everything is judged on a copy carrying the new discount, with the spread recomputed over
    // every discount; the stored order is untouched until all checks pass.
    Order after = *order;
    after.discounts.push_back(d);
    const DiscountAllocation spread = allocateDiscounts(after.items, after.discounts);
    for (size_t i = 0; i < after.items.size(); ++i) after.items[i].discount = spread.lineDiscounts[i];
    auto totals = computeTotalsChecked(after.items, 0, orders_->PriceIncludesTax());
    if (!totals) return std::unexpected(totals.error());
    // The new discount is last in the list. If the spread gives it nothing, it is refused even
    // though its value was positive.
    if (spread.discounts.back().amount <= 0) return invalid("indirim tutarı 0'dan büyük olmalı");
    if (totals->grandTotal < paid) return invalid(std::string(kDiscountTooLargeText));
    auto [given, base] = givenAndBase(after);
    std::optional<ApproverUser> used;
    // The limit applies to everything the order gives away after this discount, not just to this
    // discount.
    if (auto ok = checkLimit(a, given, base, approver, &used); !ok) return ok;
    // approvedBy is set only when the approver's PIN was actually needed.
    if (used) d.approvedBy = used->id;

    if (auto s = repo_->AddDiscount(d); !s) return wrapErr(s.error(), "indirim kaydedilemedi");
    // The loaded order gets the discount appended, and saveTotals stores the recomputed totals;
    // the re-read below returns what was stored.
    order->discounts.push_back(d);
    auto saved = orders_->saveTotals(std::move(*order));
    if (!saved) return std::unexpected(saved.error());
    auto stored = orders_->GetOrderByID(orderId);
    if (!stored) return std::unexpected(stored.error());
    // The amount this discount was actually given is taken from the stored order; it stays 0 if
    // the id is not found there.
    int64_t amount = 0;
    for (const auto& x : stored->discounts) {
      if (x.id == d.id) amount = x.amount;
    }
    json details;
    details["discount_id"] = d.id;
    details["scope"] = d.scope;
    if (target) {
      details["item_id"] = *target;
      if (const OrderItem* line = lineOf(*stored, *target)) details["name"] = line->name;
    }
    details["kind"] = d.kind;
    details["value"] = d.value;
    details["amount"] = amount;
    details["reason"] = d.reason;
    // A discount that leaves nothing to pay after earlier payments settles
    // the bill: no payment would come to close it.
    auto closed = orders_->closeIfSettled(*stored);
    if (!closed) return std::unexpected(closed.error());
    if (*closed) details["closed"] = true;
    Status recorded;
    record(a, used, *stored, "order.discount_applied", std::move(details), recorded);
    if (!recorded) return recorded;
    if (publish_) {
      // Queued with AfterCommit so listeners never see a change that rolls back. Each callback
      // holds its own JSON copy, and "payment completed" is sent only when this discount closed
      // the order.
      db_->AfterCommit([p = publish_, j = toJSON(*stored)]() mutable { p(events::kOrderUpdated, std::move(j)); });
      if (*closed) {
        db_->AfterCommit([p = publish_, j = toJSON(*stored)]() mutable { p(events::kPaymentCompleted, std::move(j)); });
      }
    }
    out = std::move(*stored);
    return {};
  });
  if (!st) return std::unexpected(st.error());
  // out is always set when the transaction succeeds.
  return std::move(*out);
}

Result<Order> DiscountCommands::RemoveDiscount(const Actor& a, const std::string& orderId, const std::string& discountId,
                                               const std::string& approverPin) {
  // Checked before the transaction, as in ApplyDiscount; an error only matters when the approver
  // is needed.
  const auto approver = verifyApprover(approverPin, a);
  std::optional<Order> out;
  auto st = db_->Transaction([&]() -> Status {
    auto order = orders_->GetOrderByID(orderId);
    if (!order) return std::unexpected(order.error());
    if (isClosed(*order)) return refused("kapalı siparişin indirimi kaldırılamaz");
    auto it = std::find_if(order->discounts.begin(), order->discounts.end(),
                           [&](const OrderDiscount& d) { return d.id == discountId; });
    if (it == order->discounts.end()) return std::unexpected(Error(ErrorKind::kNotFound, "indirim bulunamadı"));
    const OrderDiscount removed = *it;
    // Any amount already falling on paid lines blocks the removal.
    if (removed.paidAmount > 0) return refused("ödenmiş kalemlere düşen indirim kaldırılamaz");
    std::optional<ApproverUser> used;
    // A role that passes canVoidSent, or the user who gave the discount, removes without a PIN.
    // Anyone else needs a valid manager PIN, and an empty PIN gets the approval refusal. No limit
    // check runs, since removing lowers what is given.
    if (!perm::canVoidSent(a.role) && removed.userId != a.userId) {
      if (!approver) return std::unexpected(approver.error());
      if (!*approver) return std::unexpected(approvalRefusal(std::string(kManagerApprovalText)));
      used = *approver;
    }
    // Removed from the table and from the loaded copy, so saveTotals recomputes the spread over
    // the remaining discounts only.
    if (auto s = repo_->RemoveDiscount(discountId); !s) return wrapErr(s.error(), "indirim kaldırılamadı");
    order->discounts.erase(it);
    auto saved = orders_->saveTotals(std::move(*order));
    if (!saved) return std::unexpected(saved.error());
    auto stored = orders_->GetOrderByID(orderId);
    if (!stored) return std::unexpected(stored.error());
    json details;
    details["discount_id"] = removed.id;
    details["scope"] = removed.scope;
    if (removed.itemId) details["item_id"] = *removed.itemId;
    details["kind"] = removed.kind;
    details["value"] = removed.value;
    // The audit row keeps the amount the discount held before it was removed.
    details["amount"] = removed.amount;
    details["reason"] = removed.reason;
    details["given_by"] = removed.userId;
    Status recorded;
    record(a, used, *stored, "order.discount_removed", std::move(details), recorded);
    if (!recorded) return recorded;
    if (publish_) {
      db_->AfterCommit([p = publish_, j = toJSON(*stored)]() mutable { p(events::kOrderUpdated, std::move(j)); });
    }
    out = std::move(*stored);
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

Result<Order> DiscountCommands::MarkItemComplimentary(const Actor& a, const std::string& itemId, int64_t quantity,
                                                      const std::string& rawReason, const std::string& approverPin) {
  if (quantity <= 0) return invalid("geçersiz adet");
  auto reason = text::field(rawReason, "ikram nedeni", kMaxReasonLength, true);
  if (!reason) return std::unexpected(reason.error());
  const auto approver = verifyApprover(approverPin, a);
  std::optional<Order> out;
  auto st = db_->Transaction([&]() -> Status {
    auto order = orders_->findOrderByItem(itemId);  // a closed order's line is refused here
    if (!order) return std::unexpected(order.error());
    const OrderItem* found = lineOf(*order, itemId);
    if (!found) return std::unexpected(Error(ErrorKind::kNotFound, "sipariş kalemi bulunamadı"));
    OrderItem line = *found;
    // Paid and cancelled lines are refused here; a line that is already ikram is refused just
    // after.
    if (line.status == item_status::kCancelled || line.status == item_status::kPaid) {
      return refused("ödenmiş veya iptal edilmiş kalem ikram edilemez");
    }
    if (line.complimentary) return refused("bu kalem zaten ikram");
    if (quantity > line.quantity) return invalid("ikram adedi kalemin adedinden fazla olamaz");
    const int64_t paid = order->paidTotal();

    OrderItem gift = line;
    // Example: 2 of a 5 × 2000 line. The line keeps 3 with totalPrice 6000, where an overflow
    // gives "tutar çok büyük", and a new line of 2 gets a fresh id and a default timestamp. When
    // all units are given, gift keeps the line's id.
    if (quantity < line.quantity) {
      // The units given away become a line of their own, as a split would.
      gift.id = newUUID();
      gift.quantity = quantity;
      gift.createdAt = Timestamp{};
      line.quantity -= quantity;
      auto total = checkedLineTotal(line.quantity, line.unitPrice);
      if (!total) return invalid("tutar çok büyük");
      line.totalPrice = *total;
      if (auto s = repo_->UpdateItem(line); !s) return std::unexpected(s.error());
    }
    // listPrice holds the unit price so givenAndBase still counts the units' value: 2 × 2000 =
    // 4000 given.
    gift.listPrice = line.unitPrice;
    gift.unitPrice = 0;
    gift.totalPrice = 0;
    gift.discount = 0;
    gift.complimentary = true;
    gift.complimentaryReason = *reason;
    gift.complimentaryBy = a.userId;
    // The same id means the whole line: it is updated in place instead of being added.
    if (gift.id == line.id) {
      if (auto s = repo_->UpdateItem(gift); !s) return std::unexpected(s.error());
    } else {
      if (auto s = repo_->AddItem(gift); !s) return std::unexpected(s.error());
      // The gift units keep the options chosen for the line (gift is its copy).
      if (auto s = repo_->AddItemOptions(gift); !s) return std::unexpected(s.error());
    }
    // Re-read because the repository writes bypass the loaded order; saveTotals then recomputes
    // totals and the discount spread over the new lines.
    auto reread = orders_->GetOrderByID(order->id);
    if (!reread) return std::unexpected(reread.error());
    auto saved = orders_->saveTotals(std::move(*reread));
    if (!saved) return std::unexpected(saved.error());
    // Judged on the stored result; a refusal rolls all of it back.
    if (saved->grandTotal < paid) return invalid(std::string(kDiscountTooLargeText));
    // Unlike ApplyDiscount, the limit is judged after storing, so a refusal depends on the
    // transaction's rollback.
    auto [given, base] = givenAndBase(*saved);
    std::optional<ApproverUser> used;
    if (auto ok = checkLimit(a, given, base, approver, &used); !ok) return ok;
    // Read again after saveTotals, so the audit row and events carry the stored state.
    auto stored = orders_->GetOrderByID(order->id);
    if (!stored) return std::unexpected(stored.error());
    json details;
    details["item_id"] = gift.id;
    details["from_item_id"] = line.id;
    details["name"] = gift.name;
    details["quantity"] = gift.quantity;
    details["list_price"] = gift.listPrice;
    // The audit amount is the list value of the units given away.
    details["amount"] = gift.listPrice * gift.quantity;
    details["reason"] = *reason;
    auto closed = orders_->closeIfSettled(*stored);
    if (!closed) return std::unexpected(closed.error());
    if (*closed) details["closed"] = true;
    Status recorded;
    record(a, used, *stored, "order.complimentary", std::move(details), recorded);
    if (!recorded) return recorded;
    if (publish_) {
      db_->AfterCommit([p = publish_, j = toJSON(*stored)]() mutable { p(events::kOrderUpdated, std::move(j)); });
      if (*closed) {
        db_->AfterCommit([p = publish_, j = toJSON(*stored)]() mutable { p(events::kPaymentCompleted, std::move(j)); });
      }
    }
    out = std::move(*stored);
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

Result<std::vector<std::string>> DiscountCommands::GetDiscountReasons() {
  auto text = settings_->Get(kReasonsKey);
  if (!text) return std::unexpected(text.error());
  // An unset setting, or text that is not a JSON array, gives the defaults. Parsing with
  // exceptions off turns bad JSON into a discarded value. A stored empty array gives an empty
  // list, not the defaults.
  if (text->empty()) return kDefaultDiscountReasons;
  auto j = nlohmann::json::parse(*text, nullptr, false);
  if (!j.is_array()) return kDefaultDiscountReasons;
  std::vector<std::string> out;
  for (const auto& e : j) {
    // Entries that are not strings are dropped.
    if (e.is_string()) out.push_back(e.get<std::string>());
  }
  return out;
}

Result<std::vector<std::string>> DiscountCommands::SetDiscountReasons(const AuditActor& who,
                                                                      const std::vector<std::string>& reasons) {
  std::vector<std::string> clean;
  for (const auto& r : reasons) {
    // One reason that text::field rejects fails the whole call.
    auto c = text::field(r, "indirim nedeni", kMaxReasonLength, false);
    if (!c) return std::unexpected(c.error());
    if (c->empty() || std::find(clean.begin(), clean.end(), *c) != clean.end()) continue;
    clean.push_back(*c);
  }
  // Counted after dropping repeats: 35 entries with 6 repeats leave 29, which passes.
  if (clean.size() > kMaxReasons) return invalid(fmt::format("en fazla {} indirim nedeni olabilir", kMaxReasons));
  // The "before" value for the audit row is read outside the journal, so an unset setting is
  // logged as the defaults.
  auto before = GetDiscountReasons();
  if (!before) return std::unexpected(before.error());
  auto st = journalChange(*db_, audit_.get(), who, [&]() -> Result<std::optional<AuditEntry>> {
    // journalChange runs this write with the returned audit entry; a failed write returns its
    // error and no entry.
    if (auto s = settings_->Set(kReasonsKey, nlohmann::json(clean).dump(), "discounts"); !s) {
      return std::unexpected(s.error());
    }
    AuditEntry e;
    e.kind = "settings";
    e.subjectId = kReasonsKey;
    e.action = "settings.changed";
    e.details = {{"key", kReasonsKey}, {"before", *before}, {"after", clean}};
    return std::optional<AuditEntry>(std::move(e));
  });
  if (!st) return std::unexpected(st.error());
  return clean;
}

Result<DiscountLimits> DiscountCommands::GetDiscountLimits() {
  auto text = settings_->Get(kLimitsKey);
  if (!text) return std::unexpected(text.error());
  // No stored value gives the defaults: cashier 200 and no admin limit.
  if (text->empty()) return DiscountLimits{};
  auto j = nlohmann::json::parse(*text, nullptr, false);
  auto l = discountLimitsFromJSON(j);
  // Stored text that is unreadable or out of range falls back to the defaults instead of returning
  // an error.
  return l ? *l : DiscountLimits{};
}

Result<DiscountLimits> DiscountCommands::SetDiscountLimits(const AuditActor& who, const DiscountLimits& limits) {
  // The same 0..1000 range that discountLimitsFromJSON enforces, checked here for limits that come
  // in as a struct.
  if (limits.cashier < 0 || limits.cashier > 1000 || (limits.admin && (*limits.admin < 0 || *limits.admin > 1000))) {
    return invalid("geçersiz indirim sınırı");
  }
  // Read before the change so the audit row holds the before and after limits.
  auto before = GetDiscountLimits();
  if (!before) return std::unexpected(before.error());
  auto st = journalChange(*db_, audit_.get(), who, [&]() -> Result<std::optional<AuditEntry>> {
    if (auto s = settings_->Set(kLimitsKey, toJSON(limits).dump(), "discounts"); !s) return std::unexpected(s.error());
    AuditEntry e;
    e.kind = "settings";
    e.subjectId = kLimitsKey;
    e.action = "settings.changed";
    e.details = {{"key", kLimitsKey}, {"before", toJSON(*before)}, {"after", toJSON(limits)}};
    return std::optional<AuditEntry>(std::move(e));
  });
  if (!st) return std::unexpected(st.error());
  return limits;
}

}  // namespace brivex
