#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/timestamp.hpp"
#include "domain/order_discount.hpp"
#include "domain/order_item.hpp"
#include "domain/payment.hpp"
#include "domain/refund.hpp"
#include "domain/table.hpp"
#include "domain/tip.hpp"

namespace brivex {

struct Order {
  std::string id;
  std::string orderNumber;
  std::optional<std::string> tableId;
  std::string waiterId;
  std::optional<std::string> cashierId;
  std::string status;
  std::string orderType;
  int64_t subTotal = 0;
  int64_t taxTotal = 0;
  int64_t discountTotal = 0;
  int64_t grandTotal = 0;
  std::string note;
  std::vector<OrderItem> items;
  std::vector<Payment> payments;
  // Discounts given, oldest first, and tips taken with its payments.
  std::vector<OrderDiscount> discounts;
  std::vector<Tip> tips;
  std::optional<DiningTable> table;
  Timestamp createdAt;
  Timestamp updatedAt;
  std::optional<Timestamp> closedAt;
  // Paket orders (takeaway, delivery): the customer as given on the order
  // and where it is on its way out; absent on table orders.
  std::optional<std::string> customerId;
  std::optional<std::string> customerName;
  std::optional<std::string> customerPhone;
  std::optional<std::string> customerAddress;
  std::optional<std::string> customerNote;
  std::optional<std::string> paketState;
  // Money given back, oldest first (read with the order by id).
  std::vector<Refund> refunds;

  int64_t refundedTotal() const;

  // Sum of the attached payments, and what is still owed (never below 0).
  int64_t paidTotal() const;
  int64_t balance() const;
};

}  // namespace brivex
