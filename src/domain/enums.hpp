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

}  // namespace brivex
