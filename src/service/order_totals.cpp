/*
 * Computes order figures in integer kuruş: line totals with overflow checks, order totals with
 * tax, percentages, and the spread of discounts over lines. allocateDiscounts walks the discounts
 * in order against a running per-line rest, uses percentOf for percentages and
 * spreadByLargestRemainder for order-wide cuts, and uses takesDiscount to decide which lines take
 * part.
 */
#include "service/order_totals.hpp"

#include <algorithm>
#include <numeric>

#include "domain/enums.hpp"

namespace brivex {

// A product that would not fit, or any negative one (such as quantity −2 at price 500), gives
// nullopt; a zero product is allowed.
std::optional<int64_t> checkedLineTotal(int64_t quantity, int64_t unitPrice) {
  int64_t out = 0;
  if (__builtin_mul_overflow(quantity, unitPrice, &out) || out < 0) return std::nullopt;
  return out;
}

Result<OrderTotals> computeTotalsChecked(const std::vector<OrderItem>& items, int64_t extraDiscount,
                                         bool pricesIncludeTax) {
  OrderTotals t;
  for (const auto& item : items) {
    if (item.status == item_status::kCancelled) continue;
    // A stored discount is held between 0 and the line's total, so a 700 discount on a 500 line
    // counts as 500.
    const int64_t discount = std::clamp<int64_t>(item.discount, 0, std::max<int64_t>(0, item.totalPrice));
    if (__builtin_add_overflow(t.subTotal, item.totalPrice, &t.subTotal) ||
        __builtin_add_overflow(t.discountTotal, discount, &t.discountTotal) ||
        __builtin_add_overflow(t.taxTotal, lineTax(item.totalPrice - discount, item.taxRate, pricesIncludeTax),
                               &t.taxTotal)) {
      return invalid("tutar çok büyük");
    }
  }
  // Line discounts are already taken out here, before the extra discount is subtracted.
  int64_t grand = t.subTotal - t.discountTotal;
  if (!pricesIncludeTax && __builtin_add_overflow(grand, t.taxTotal, &grand)) return invalid("tutar çok büyük");
  if (__builtin_sub_overflow(grand, extraDiscount, &grand)) return invalid("tutar çok büyük");
  // An extra discount larger than the rest would make the total negative, so the grand total stops
  // at 0.
  t.grandTotal = grand < 0 ? 0 : grand;
  return t;
}

// A sum that overflows is not reported here; the result is then an all-zero OrderTotals.
OrderTotals computeTotals(const std::vector<OrderItem>& items, int64_t extraDiscount, bool pricesIncludeTax) {
  auto t = computeTotalsChecked(items, extraDiscount, pricesIncludeTax);
  return t ? *t : OrderTotals{};
}

int64_t percentOf(int64_t base, int64_t tenths) {
  if (base <= 0 || tenths <= 0) return 0;
  // The product is widened to 128 bits, so a large base times tenths cannot overflow. Adding 500
  // before dividing rounds halves up: 1999 at 125 gives 249875, then 250375, then 250.
  const __int128 scaled = static_cast<__int128>(base) * tenths;
  return static_cast<int64_t>((scaled + 500) / 1000);
}

std::vector<int64_t> spreadByLargestRemainder(int64_t amount, const std::vector<int64_t>& weights) {
  std::vector<int64_t> parts(weights.size(), 0);
  __int128 total = 0;
  for (int64_t w : weights) total += std::max<int64_t>(0, w);
  if (total == 0 || amount <= 0) return parts;
  std::vector<__int128> rest(weights.size(), 0);
  int64_t given = 0;
  for (size_t i = 0; i < weights.size(); ++i) {
    // Amount 10 over weights {1,1,1}: each exact share is 10/3, so each floor is 3 with a
    // remainder of 1, and 9 kuruş are handed out at first.
    const __int128 exact = static_cast<__int128>(amount) * std::max<int64_t>(0, weights[i]);
    parts[i] = static_cast<int64_t>(exact / total);
    rest[i] = exact % total;
    given += parts[i];
  }
  std::vector<size_t> order(weights.size());
  std::iota(order.begin(), order.end(), 0);
  // stable_sort keeps ties in their index order, so the leftover kuruş from the example above goes
  // to the first line, giving {4,3,3}.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rest[a] > rest[b]; });
  for (size_t k = 0; given < amount && k < order.size(); ++k) {
    // A line with zero or negative weight never gets a leftover kuruş, so it stays at 0.
    if (weights[order[k]] <= 0) continue;
    ++parts[order[k]];
    ++given;
  }
  return parts;
}

bool takesDiscount(const OrderItem& item) {
  return item.status != item_status::kCancelled && item.status != item_status::kPaid && !item.complimentary;
}

DiscountAllocation allocateDiscounts(const std::vector<OrderItem>& items, const std::vector<OrderDiscount>& discounts) {
  DiscountAllocation out;
  // rest holds what each line still charges after the discounts applied so far. Lines that take no
  // discount start at 0, so they never receive a share.
  std::vector<int64_t> rest(items.size(), 0);
  for (size_t i = 0; i < items.size(); ++i) {
    if (takesDiscount(items[i])) rest[i] = std::max<int64_t>(0, items[i].totalPrice);
  }
  for (const auto& d : discounts) {
    DiscountAllocation::Part part;
    part.shares.assign(items.size(), 0);
    const bool percent = d.kind == discount_kind::kPercent;
    const int64_t toTake = std::max<int64_t>(0, d.value - d.paidAmount);
    if (d.scope == discount_scope::kItem) {
      for (size_t i = 0; i < items.size(); ++i) {
        if (!d.itemId || items[i].id != *d.itemId || !takesDiscount(items[i])) continue;
        // On the line it names, a percentage takes a share of what is left; a fixed amount takes
        // what is still owed, up to what is left.
        const int64_t cut = percent ? percentOf(rest[i], d.value) : std::min(toTake, rest[i]);
        part.shares[i] = cut;
        rest[i] -= cut;
      }
    } else {
      int64_t base = 0;
      for (int64_t r : rest) base += r;
      const int64_t cut = percent ? percentOf(base, d.value) : std::min(toTake, base);
      // Weights are the current rests. Lines of 1000 and 3000 with a 10 % (100 tenths) order
      // discount: base 4000, cut 400, shares 100 and 300.
      part.shares = spreadByLargestRemainder(cut, rest);
      for (size_t i = 0; i < items.size(); ++i) rest[i] -= part.shares[i];
    }
    part.amount = d.paidAmount;
    for (int64_t s : part.shares) part.amount += s;
    out.discounts.push_back(std::move(part));
  }
  out.lineDiscounts.assign(items.size(), 0);
  for (size_t i = 0; i < items.size(); ++i) {
    // Paid lines keep the discount stored on them, since the running rest no longer includes them.
    if (items[i].status == item_status::kPaid && !items[i].complimentary) {
      out.lineDiscounts[i] = items[i].discount;
    } else if (takesDiscount(items[i])) {
      out.lineDiscounts[i] = std::max<int64_t>(0, items[i].totalPrice) - rest[i];
    }
  }
  return out;
}

}  // namespace brivex
