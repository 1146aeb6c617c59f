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
#include "domain/refund.hpp"
#include "service/audit_log.hpp"
#include "service/auth_service.hpp"
#include "service/order_service.hpp"
#include "service/payment_service.hpp"

namespace brivex {

inline constexpr std::string_view kManagerApprovalText = "Yönetici onayı gerekli";
inline constexpr std::string_view kApproverPinInvalidText = "Geçersiz yönetici PIN'i";
// Error::code() of both refusals above: a manager's PIN would let it through.
inline constexpr std::string_view kManagerApprovalCode = "manager_approval";
// The audit action of a void the rules refused (no or a wrong approval, a
// role that may not): who tried, which line or order, and why.
inline constexpr std::string_view kVoidRefusedAction = "order.void_refused";

// Who asks for a change and through which door; carried into events, print
// jobs and audit rows. The door fills it from its own login (the desk
// session, the handheld's token), never from the request's arguments.
struct Actor {
  std::string userId;
  std::string role;      // empty when the door does not know it
  std::string terminal;  // "desktop" or "waiter"
  std::string address;   // the handheld's address on the waiter door
  std::string name;      // the user's name, for the audit trail
};

using LineIDs = std::unordered_set<std::string>;

// The after-effects of the commands. Each runs only after the change's
// outermost transaction has committed (Database::AfterCommit), so a change
// that rolls back neither broadcasts nor prints. Print hooks must not block
// (the program hands them to its task runner). Any hook may stay empty.
struct OrderCommandHooks {
  std::function<void(std::string_view type, nlohmann::ordered_json payload)> publish;
  // Kitchen/bar tickets for the lines that were "new" before sending.
  std::function<void(const Order& order, const LineIDs& newLines, const Actor& actor)> printSent;
  // Not an after-effect: asked right after a send commits, to tell the
  // sender when the lines it sent will print nowhere ("" when they all print).
  std::function<std::string(const Order& order, const LineIDs& sentLines)> sendWarning;
  // Void tickets: one cancelled line, or every sent line of a cancelled order.
  std::function<void(const Order& order, const LineIDs& cancelledLines, const Actor& actor)> printVoid;
  // After a payment: the full receipt when it closed the order, else the
  // partial one for the paid lines (empty for a whole-order payment on
  // account, which prints nothing).
  std::function<void(const PaymentResult& result, const LineIDs& paidLines, const Actor& actor)> printPayment;
  // The refund slip ("İADE") of a refund just given.
  std::function<void(const Order& order, const Refund& refund, const Actor& actor)> printRefund;
  // Business day. Not an after-effect: asked inside a sale's transaction (an
  // order made, a payment taken) so that a day is open for it; returns the
  // notice when the sale itself opened the day ("" otherwise), or the
  // refusal ("gün açık değil") that rolls the sale back.
  std::function<Result<std::string>(const Actor& actor)> openDay;
};

// ---- checks that follow the guests: requests and results ----
struct PaketCustomer {
  std::string name;
  std::string phone;
  std::string address;
  std::string note;
};
// order_type "takeaway" or "delivery" (a delivery needs phone and address).
struct PaketOrderRequest {
  std::string orderType;
  PaketCustomer customer;
};
// Units of one line: all of it when quantity equals the line's.
struct LineUnits {
  std::string itemId;
  int64_t quantity = 0;
};
struct MovedLines {
  Order source;  // "cancelled" when the move emptied it (released)
  Order target;
};
nlohmann::ordered_json toJSON(const MovedLines& m);
// Lines or units given back (items), else an amount spread over the check;
// method "cash" or "card"; a reason is required.
struct RefundRequest {
  std::vector<LineUnits> items;
  int64_t amount = 0;
  std::string method;
  std::string reason;
};
// The argument forms both doors decode, as the page and the handheld send
// them: {order_type, customer:{name, phone?, address?, note?}},
// [{item_id, quantity}], {items?, amount?, method, reason}. A field of the
// wrong type is "geçersiz istek" (invalid input).
[[nodiscard]] Result<PaketOrderRequest> parsePaketOrderRequest(const nlohmann::json& j);
[[nodiscard]] Result<std::vector<LineUnits>> parseLineUnits(const nlohmann::json& j);
[[nodiscard]] Result<RefundRequest> parseRefundRequest(const nlohmann::json& j);
// The paket list as the screens show it: each order's JSON plus
// `age_minutes` since it was opened.
nlohmann::ordered_json paketListJSON(const std::vector<Order>& orders, const Timestamp& now);


// The order and payment actions both doors (desktop bridge, waiter API) offer,
// each in one place: inside one transaction the rule (including whether a
// manager's approval is needed), the change and its audit row; the hub event
// and the print job leave after the commit. The doors only decode arguments,
// check the role and encode the result. Thread-safe as the services are.
class OrderCommands {
 public:
  // `auth` verifies a manager's PIN for voids; `audit` journals cancels,
  // moves and payments (null: nothing is journalled, for tools and tests).
  OrderCommands(DB db, std::shared_ptr<OrderService> orders, std::shared_ptr<PaymentService> payments,
                std::shared_ptr<AuthService> auth, std::shared_ptr<AuditLog> audit, OrderCommandHooks hooks);

  // Whoever the door logged in (`a.userId`) is who adds, pays, cancels and
  // approves; a user id among the arguments (`waiterId`, `req.userId`,
  // `req.processedBy`) is used only when the actor has none (tools, tests),
  // so a page cannot act in another user's name.
  //
  // An open order on the table is returned as it is (no new number, no
  // "order.created").
  // `dayNotice`, when given, receives the openDay hook's notice (the sale
  // opened the business day).
  [[nodiscard]] Result<Order> CreateOrder(const Actor& a, const std::string& tableId, const std::string& waiterId,
                                          const std::string& orderType, std::string* dayNotice = nullptr);
  [[nodiscard]] Result<Order> AddItem(const Actor& a, const AddItemRequest& req);
  [[nodiscard]] Result<Order> UpdateItemQuantity(const Actor& a, const std::string& itemId, int64_t quantity);
  // Removes an unsent line. Another user's line needs the right to cancel it
  // (see CancelItem): a waiter is refused like a cancel, unless
  // `approverPin` is a manager's (the removal is then journalled).
  [[nodiscard]] Result<Order> RemoveItem(const Actor& a, const std::string& itemId,
                                         const std::string& approverPin = "");
  [[nodiscard]] Result<Order> UpdateItemNote(const Actor& a, const std::string& itemId, const std::string& note);
  // `printWarning`, when given, receives the sendWarning hook's text for the
  // lines this send moved (why some will print nowhere; "" when all print).
  [[nodiscard]] Result<Order> SendToKitchen(const Actor& a, const std::string& orderId,
                                            std::string* printWarning = nullptr);
  [[nodiscard]] Result<Order> UpdateItemStatus(const Actor& a, const std::string& itemId, const std::string& status);
  // Voids. Admin and cashier void anything; a waiter voids alone only its own
  // lines that never reached the kitchen (and an order holding nothing
  // else); anything sent needs `approverPin`, a manager's PIN given on the
  // spot, decided inside the cancel's transaction so a line sent meanwhile
  // still asks for it. Errors: "Yönetici onayı gerekli" (kPermissionDenied:
  // no PIN, or not a manager's), "Geçersiz yönetici PIN'i"
  // (kPermissionDenied), the throttle's kTooManyRequests, "bu işlem için
  // yetkiniz yok" for a role that cancels nothing, and the cancel's own.
  // A refusal of these rules is journalled as kVoidRefusedAction. The
  // reason is stored on the line, printed on the void ticket and audited.
  [[nodiscard]] Result<Order> CancelItem(const Actor& a, const std::string& itemId, const std::string& reason = "",
                                         const std::string& approverPin = "");
  [[nodiscard]] Result<Order> CancelOrder(const Actor& a, const std::string& orderId, const std::string& reason = "",
                                          const std::string& approverPin = "");
  // nullopt when the order still has lines or money (then nothing changes).
  [[nodiscard]] Result<std::optional<Order>> ReleaseEmptyOrder(const Actor& a, const std::string& orderId);
  [[nodiscard]] Result<Order> MoveOrder(const Actor& a, const std::string& orderId, const std::string& tableId);
  [[nodiscard]] Result<OrderItem> SplitItem(const Actor& a, const std::string& itemId, int64_t quantity);
  [[nodiscard]] Result<PaymentResult> ProcessPayment(const Actor& a, const PaymentRequest& req);
  [[nodiscard]] Result<PaymentResult> ProcessPaymentForItems(const Actor& a, const ItemPaymentRequest& req);

  // ---- checks that follow the guests (order_commands_checks.cpp) ----

  // An order with no table for a customer: "geçersiz paket türü",
  // "müşteri adı gerekli", "adrese teslim için telefon gerekli", "adrese
  // teslim için adres gerekli" (invalid input). A customer with a phone is
  // remembered (found again by FindCustomers). The order starts
  // "hazırlanıyor"; "order.created" follows.
  [[nodiscard]] Result<Order> CreatePaketOrder(const Actor& a, const PaketOrderRequest& req);
  // One step forward: hazırlanıyor → hazır → (delivery) yolda → teslim
  // edildi. "geçersiz paket durumu" (invalid), "paket siparişi değil",
  // "paket durumu yalnızca sırayla ilerler", "kapalı siparişin paket durumu
  // değiştirilemez" (failed precondition). Publishes "order.paket_state".
  [[nodiscard]] Result<Order> SetPaketState(const Actor& a, const std::string& orderId, const std::string& state);
  // Open paket orders, and paid ones not yet delivered from the last day,
  // oldest first.
  [[nodiscard]] Result<std::vector<Order>> GetPaketOrders();
  [[nodiscard]] Result<std::vector<Customer>> FindCustomers(const std::string& phonePrefix);

  // Brings the source order's lines and payments into the target in one
  // transaction; the source is closed "merged" and its table freed.
  // Refusals (failed precondition): "sipariş kendisiyle birleştirilemez",
  // "kapalı siparişe birleştirilemez", "kapalı sipariş birleştirilemez".
  // Publishes "order.merged"; audit row "order.merged".
  [[nodiscard]] Result<Order> MergeOrders(const Actor& a, const std::string& sourceOrderId,
                                          const std::string& targetOrderId);
  // Moves lines or units of lines to the table's open order (opened when
  // there is none) or, without a table, to a new takeaway order. Lines keep
  // their kitchen status (no ticket prints). "ödenmiş kalem taşınamaz",
  // "iptal edilmiş kalem taşınamaz", "kalemler aynı siparişe taşınamaz"
  // (failed precondition); "taşınacak kalem seçilmedi", "geçersiz adet"
  // (invalid). An emptied source is released like ReleaseEmptyOrder.
  // Publishes "order.items_moved"; audit row "order.items_moved".
  [[nodiscard]] Result<MovedLines> MoveOrderItems(const Actor& a, const std::string& orderId,
                                                  const std::vector<LineUnits>& lines,
                                                  const std::optional<std::string>& targetTableId);

  // Money back on a paid check: admin, or anyone allowed payments with an
  // admin's PIN (the approval code). "iade tutarı ödenen tutarı aşıyor",
  // "iade nedeni gerekli", "geçersiz iade yöntemi", "iade tutarı sıfır"
  // (invalid); "yalnızca ödenmiş sipariş iade edilebilir" (failed
  // precondition). The order becomes "refunded" (all money back) or
  // "partially_refunded"; publishes "order.refunded", prints the slip,
  // audit row "order.refunded".
  [[nodiscard]] Result<Order> RefundOrder(const Actor& a, const std::string& orderId, const RefundRequest& req,
                                          const std::string& approverPin = "");
  // Opens a paid check again (same approval as a refund; reason required):
  // payments kept, table occupied again. "masada açık sipariş var",
  // "yalnızca ödenmiş sipariş yeniden açılabilir" (failed precondition),
  // "neden gerekli" (invalid). Publishes "order.reopened"; audit row.
  [[nodiscard]] Result<Order> ReopenOrder(const Actor& a, const std::string& orderId, const std::string& reason,
                                          const std::string& approverPin = "");

  // Closes an open check whose payments already cover it (a check reopened
  // and left as it was): "sipariş zaten kapatılmış", "ödenmemiş tutar var"
  // (failed precondition). Publishes "payment.completed"; audit row
  // "order.closed".
  [[nodiscard]] Result<Order> CloseSettledOrder(const Actor& a, const std::string& orderId);

  OrderService& orders() { return *orders_; }
  PaymentService& payments() { return *payments_; }

 private:
  // Runs change() in one transaction with the audit row describe() gives for
  // its result (nullopt: none).
  template <class T, class Change, class Describe>
  Result<T> audited(const Actor& a, const std::optional<Approver>& approver, Change&& change, Describe&& describe);
  // The manager behind `pin`, verified before the transaction (a PIN check
  // is slow and must not hold the connection); the transaction then decides
  // whether it was needed.
  Result<std::optional<Approver>> verifyApprover(const std::string& pin, const Actor& a);
  // A manager's step (refund, reopen): an admin alone, anyone else with an
  // admin's PIN; the approver to record (none for an admin).
  Result<std::optional<Approver>> managerStep(const std::string& pin, const Actor& a);
  // Inside the transaction: whether the actor may void these lines alone.
  // Each pair is a line's status and author.
  Status checkVoid(const Actor& a, const std::vector<std::pair<std::string, std::string>>& lines,
                   const Result<std::optional<Approver>>& approver, std::optional<Approver>& used);
  // The row of a refused void, written after the refused transaction (so it
  // is not rolled back with it). Storage failures are reported, not returned.
  void recordRefusedVoid(const Actor& a, const std::string& orderId, nlohmann::ordered_json details,
                         const Error& why) const;
  void publish(std::string_view type, nlohmann::ordered_json payload) const;
  // Inside a sale's transaction: the openDay hook (OK when there is none).
  Result<std::string> openDay(const Actor& a) const;
  void afterCommit(std::function<void()> effect) const;

  DB db_;
  std::shared_ptr<OrderService> orders_;
  std::shared_ptr<PaymentService> payments_;
  std::shared_ptr<AuthService> auth_;
  std::shared_ptr<AuditLog> audit_;
  OrderCommandHooks hooks_;
};

// Defined here so the command files beside order_commands.cpp share it.
template <class T, class Change, class Describe>
inline Result<T> OrderCommands::audited(const Actor& a, const std::optional<Approver>& approver, Change&& change,
                                 Describe&& describe) {
  std::optional<Result<T>> out;
  auto st = db_->Transaction([&]() -> Status {
    out.emplace(change());
    if (!*out) return std::unexpected(out->error());
    std::optional<AuditEntry> e = describe(**out);
    if (!e || !audit_) return {};
    e->actor = AuditActor{a.userId, a.name, a.role, a.terminal, a.address};
    e->approver = approver;
    return audit_->Record(*e);
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

}  // namespace brivex
