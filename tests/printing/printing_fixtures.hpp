/*
 * Builders for the printing tests: item() fills one order line, order() wraps lines in an order
 * with a fixed id and number and, unless told otherwise, a table, and payment() pairs a method
 * with an amount.
 */
#pragma once

#include <string>
#include <vector>

#include "core/timestamp.hpp"
#include "domain/order.hpp"

namespace brivex::testing {

// 2025-01-15 14:30:12 at +03:00, the local time every document test prints.
inline Timestamp fixedNow() { return Timestamp::fromUnixWithOffset(1736940612, 0, 3 * 3600); }

inline OrderItem item(std::string id, std::string name, int64_t qty, int64_t unit, int64_t rate,
                      std::string status = "sent", std::string note = "") {
  OrderItem it;
  it.id = std::move(id);
  it.name = std::move(name);
  it.quantity = qty;
  it.unitPrice = unit;
  // The line total is derived rather than passed: quantity 2 at unit 15000 gives 30000.
  it.totalPrice = qty * unit;
  it.taxRate = rate;
  it.status = std::move(status);
  it.note = std::move(note);
  return it;
}

inline Order order(std::vector<OrderItem> items, bool withTable = true) {
  Order o;
  o.id = "order-1";
  o.orderNumber = "20250115-0007";
  o.items = std::move(items);
  // With withTable false the order has no table, which the document tests use to check that no
  // Masa line is printed.
  if (withTable) {
    DiningTable t;
    t.id = "table-1";
    t.name = "Bahçe 4";
    o.table = t;
  }
  return o;
}

inline Payment payment(std::string method, int64_t amount) {
  Payment p;
  p.method = std::move(method);
  p.amount = amount;
  return p;
}

}  // namespace brivex::testing
