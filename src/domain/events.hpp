#pragma once

#include <string_view>

namespace brivex {

// Event type names shared by the waiter API, the desktop bridge and the
// desktop page ("pos:" + type). They live in the domain so the order
// commands (service layer) and the hub (ws layer) use one spelling.
namespace events {
inline constexpr std::string_view kOrderCreated = "order.created";
inline constexpr std::string_view kOrderItemAdded = "order.item_added";
inline constexpr std::string_view kOrderUpdated = "order.updated";
inline constexpr std::string_view kOrderSentToKitchen = "order.sent_to_kitchen";
inline constexpr std::string_view kOrderStatusChanged = "order.status_changed";
inline constexpr std::string_view kOrderItemCancelled = "order.item_cancelled";
inline constexpr std::string_view kOrderCancelled = "order.cancelled";
inline constexpr std::string_view kPaymentReceived = "payment.received";
inline constexpr std::string_view kPaymentCompleted = "payment.completed";
// A print job reached its printer / failed after its retries. Payload:
// {"job_id","order_id","order_number","table_name","station","kind","error"}.
inline constexpr std::string_view kPrintDone = "print.done";
inline constexpr std::string_view kPrintFailed = "print.failed";
// Something the person at the desk must see now (a PIN-guessing wave, an
// audit row that could not be written). Desk only, never sent to handhelds.
// Payload: {"code","message"}; message is the Turkish text to show.
inline constexpr std::string_view kDeskAlert = "desk.alert";
// The last message on a handheld's WebSocket whose user was deleted or
// changed, or whose login ended; a close with code 4001 follows. Payload:
// {"reason"}. Only that one connection gets it.
inline constexpr std::string_view kSessionEnded = "session.ended";
// A handheld's void of a sent line was refused for want of a manager's
// approval; the desk lists it so a manager there can approve. Payload:
// {"order_id","item_id","table_name","item_name","quantity","reason","waiter_name"}.
inline constexpr std::string_view kApprovalRequested = "approval.requested";
// The number of connected handhelds changed. Desk only. Payload:
// {"connected_users"}.
inline constexpr std::string_view kClientsChanged = "clients.changed";
// An item's availability or remaining count changed (by hand, or by a
// count running out or coming back). Payload: {"id","available",
// "remaining"}; remaining is absent when the item is not counted.
inline constexpr std::string_view kMenuUpdated = "menu.updated";
// Checks that follow the guests. order.merged: {"source","target"} (order
// JSON each); order.items_moved: {"source","target","items"}; order.refunded,
// order.reopened, order.paket_state: the order JSON.
inline constexpr std::string_view kOrderMerged = "order.merged";
inline constexpr std::string_view kOrderItemsMoved = "order.items_moved";
inline constexpr std::string_view kOrderRefunded = "order.refunded";
inline constexpr std::string_view kOrderReopened = "order.reopened";
inline constexpr std::string_view kOrderPaketState = "order.paket_state";
// The business day: a period opened (payload: the period, plus "notice"
// when the first sale opened it) or closed (payload: its Z), and a cash
// movement of the drawer (payload: the movement).
inline constexpr std::string_view kWorkPeriodOpened = "workperiod.opened";
inline constexpr std::string_view kWorkPeriodClosed = "workperiod.closed";
inline constexpr std::string_view kCashMovement = "cash.movement";
// Prefix of the desktop page's event names.
inline constexpr std::string_view kDesktopPrefix = "pos:";
}  // namespace events

}  // namespace brivex
