#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/money.hpp"
#include "domain/order_discount.hpp"
#include "domain/order_item.hpp"

namespace brivex {

struct OrderTotals {
  int64_t subTotal = 0;
  int64_t taxTotal = 0;
  int64_t grandTotal = 0;
  int64_t discountTotal = 0;  // Σ line discounts
};

// lineTax / lineGross (the tax rule) live in core/money.hpp.

// quantity × unit price, or nullopt when it does not fit in 64 bits or is
// negative.
std::optional<int64_t> checkedLineTotal(int64_t quantity, int64_t unitPrice);

// Sums the lines that are not cancelled (paid lines count): subtotal of the
// line totals, discount of the line discounts, tax per line on what the
// line charges (total − discount) then added up. grand = subtotal −
// discounts (+ tax when prices exclude it) − extraDiscount, never below 0.
// Sums that would overflow give "tutar çok büyük".
[[nodiscard]] Result<OrderTotals> computeTotalsChecked(const std::vector<OrderItem>& items,
                                                       int64_t extraDiscount, bool pricesIncludeTax);
// Same, for amounts known to fit (receipts of stored orders).
OrderTotals computeTotals(const std::vector<OrderItem>& items, int64_t extraDiscount,
                          bool pricesIncludeTax);

// ---- discounts ----

// `tenths` tenths of a percent of `base` (125 = 12,5 %), to the nearest
// kuruş, halves up. Negative inputs give 0.
int64_t percentOf(int64_t base, int64_t tenths);

// `amount` split over `weights` in proportion, by largest remainder: the
// parts add up to exactly `amount` (when the weights are not all 0), each
// part is the floor of its exact share or one more, and the kuruş left over
// go to the largest fractional shares, earlier positions first on a tie.
// With amount ≤ Σ weights no part exceeds its weight.
std::vector<int64_t> spreadByLargestRemainder(int64_t amount, const std::vector<int64_t>& weights);

// A line a discount reaches: neither cancelled, paid nor ikram.
bool takesDiscount(const OrderItem& item);

// The spread of an order's discounts over its lines.
struct DiscountAllocation {
  // Per line, in the order of `items`: its discount after the spread (paid
  // lines keep theirs; cancelled and ikram lines have none).
  std::vector<int64_t> lineDiscounts;
  struct Part {
    int64_t amount = 0;                // paidAmount + what it takes off the open lines
    std::vector<int64_t> shares;       // per line, in the order of `items` (open lines only)
  };
  std::vector<Part> discounts;         // in the order of `discounts`
};

// Applies the discounts in the order given (oldest first) to the open
// lines: each takes its cut of what the earlier ones left. A percentage is
// taken of that rest (of its line, or of all open lines for the order); an
// amount is what is still to take (value − paidAmount), held to that rest.
// An order discount is spread over the open lines by largest remainder in
// proportion to what each still charges. So no line goes below 0 and the
// parts add up exactly.
DiscountAllocation allocateDiscounts(const std::vector<OrderItem>& items, const std::vector<OrderDiscount>& discounts);

}  // namespace brivex
