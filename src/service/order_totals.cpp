#include "service/order_totals.hpp"

#include "domain/enums.hpp"

namespace brivex {

std::optional<int64_t> checkedLineTotal(int64_t quantity, int64_t unitPrice) {
  int64_t out = 0;
  if (__builtin_mul_overflow(quantity, unitPrice, &out) || out < 0) return std::nullopt;
  return out;
}

Result<OrderTotals> computeTotalsChecked(const std::vector<OrderItem>& items, int64_t discountTotal,
                                         bool pricesIncludeTax) {
  OrderTotals t;
  for (const auto& item : items) {
    if (item.status == item_status::kCancelled) continue;
    if (__builtin_add_overflow(t.subTotal, item.totalPrice, &t.subTotal) ||
        __builtin_add_overflow(t.taxTotal, lineTax(item.totalPrice, item.taxRate, pricesIncludeTax),
                               &t.taxTotal)) {
      return invalid("tutar çok büyük");
    }
  }
  int64_t grand = t.subTotal;
  if (!pricesIncludeTax && __builtin_add_overflow(grand, t.taxTotal, &grand)) return invalid("tutar çok büyük");
  if (__builtin_sub_overflow(grand, discountTotal, &grand)) return invalid("tutar çok büyük");
  t.grandTotal = grand < 0 ? 0 : grand;
  return t;
}

OrderTotals computeTotals(const std::vector<OrderItem>& items, int64_t discountTotal, bool pricesIncludeTax) {
  auto t = computeTotalsChecked(items, discountTotal, pricesIncludeTax);
  return t ? *t : OrderTotals{};
}

}  // namespace brivex
