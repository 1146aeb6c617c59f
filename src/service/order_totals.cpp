#include "service/order_totals.hpp"

#include "domain/enums.hpp"

namespace brivex {

int64_t lineTax(int64_t lineTotal, int64_t taxRate, bool pricesIncludeTax) {
  if (taxRate <= 0) return 0;
  if (pricesIncludeTax) return lineTotal - (lineTotal * 100) / (100 + taxRate);
  return (lineTotal * taxRate) / 100;
}

OrderTotals computeTotals(const std::vector<OrderItem>& items, int64_t discountTotal,
                          bool pricesIncludeTax) {
  OrderTotals t;
  for (const auto& item : items) {
    if (item.status == item_status::kCancelled) continue;
    t.subTotal += item.totalPrice;
    t.taxTotal += lineTax(item.totalPrice, item.taxRate, pricesIncludeTax);
  }
  t.grandTotal = pricesIncludeTax ? t.subTotal - discountTotal
                                  : t.subTotal + t.taxTotal - discountTotal;
  if (t.grandTotal < 0) t.grandTotal = 0;
  return t;
}

}  // namespace brivex
