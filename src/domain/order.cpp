/*
 * Sums an order's attached payments and refunds, and derives the balance still owed.
 */
#include "domain/order.hpp"

#include <algorithm>

namespace brivex {

int64_t Order::paidTotal() const {
  int64_t sum = 0;
  for (const Payment& p : payments) sum += p.amount;
  return sum;
}

// Overpaying clamps it: total 1000, paid 1200 gives 0, not −200.
int64_t Order::balance() const { return std::max<int64_t>(0, grandTotal - paidTotal()); }

}  // namespace brivex

namespace brivex {

int64_t Order::refundedTotal() const {
  int64_t sum = 0;
  for (const Refund& r : refunds) sum += r.amount;
  return sum;
}

}  // namespace brivex
