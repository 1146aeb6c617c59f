#pragma once

#include <string_view>

namespace brivex {

// Status and role values are stored and compared as these exact texts.
namespace order_status {
inline constexpr std::string_view kOpen = "open";
inline constexpr std::string_view kPreparing = "preparing";
inline constexpr std::string_view kReady = "ready";
inline constexpr std::string_view kServed = "served";
inline constexpr std::string_view kPaid = "paid";
inline constexpr std::string_view kCancelled = "cancelled";
}  // namespace order_status

namespace item_status {
inline constexpr std::string_view kNew = "new";
inline constexpr std::string_view kSent = "sent";
inline constexpr std::string_view kPreparing = "preparing";
inline constexpr std::string_view kReady = "ready";
inline constexpr std::string_view kServed = "served";
inline constexpr std::string_view kCancelled = "cancelled";
// Set on a line settled by an item payment.
inline constexpr std::string_view kPaid = "paid";
}  // namespace item_status

namespace table_status {
inline constexpr std::string_view kAvailable = "available";
inline constexpr std::string_view kOccupied = "occupied";
inline constexpr std::string_view kReserved = "reserved";
}  // namespace table_status

namespace role {
inline constexpr std::string_view kAdmin = "admin";
inline constexpr std::string_view kCashier = "cashier";
inline constexpr std::string_view kWaiter = "waiter";
inline constexpr std::string_view kKitchen = "kitchen";
}  // namespace role

namespace payment_method {
inline constexpr std::string_view kCash = "cash";
inline constexpr std::string_view kCard = "card";
inline constexpr std::string_view kOther = "other";
}  // namespace payment_method

inline constexpr std::string_view kOrderTypeDineIn = "dine_in";

// Checks that follow the guests: merged and refunded orders, paket orders.
namespace order_status {
// The emptied order of a merge: closed, counted nowhere.
inline constexpr std::string_view kMerged = "merged";
// A paid order with refunds: every unit of money back, or a part of it.
inline constexpr std::string_view kRefunded = "refunded";
inline constexpr std::string_view kPartiallyRefunded = "partially_refunded";
}  // namespace order_status

// An order is open until it is paid, cancelled, merged or refunded.
inline bool isClosedOrderStatus(std::string_view s) {
  return s == order_status::kPaid || s == order_status::kCancelled || s == order_status::kMerged ||
         s == order_status::kRefunded || s == order_status::kPartiallyRefunded;
}
// Sold: paid, whether or not money was given back since (refunds are
// subtracted on their own day).
inline bool isSoldOrderStatus(std::string_view s) {
  return s == order_status::kPaid || s == order_status::kRefunded || s == order_status::kPartiallyRefunded;
}
// The same two sets as SQL lists, for queries on `status`.
#define BRIVEX_OPEN_STATUSES "('open','preparing','ready','served')"
#define BRIVEX_SOLD_STATUSES "('paid','refunded','partially_refunded')"

inline constexpr std::string_view kOrderTypeTakeaway = "takeaway";
inline constexpr std::string_view kOrderTypeDelivery = "delivery";
inline bool isPaketOrderType(std::string_view t) { return t == kOrderTypeTakeaway || t == kOrderTypeDelivery; }

// A paket order's way out of the kitchen, one step at a time; "yolda" only
// for a delivery.
namespace paket_state {
inline constexpr std::string_view kPreparing = "hazırlanıyor";
inline constexpr std::string_view kReady = "hazır";
inline constexpr std::string_view kOnTheWay = "yolda";
inline constexpr std::string_view kDelivered = "teslim edildi";
}  // namespace paket_state

}  // namespace brivex
