#pragma once

#include <cstdint>
#include <vector>

#include "domain/order_item.hpp"

namespace brivex {

struct OrderTotals {
  int64_t subTotal = 0;
  int64_t taxTotal = 0;
  int64_t grandTotal = 0;
};

// Tax of one line, in whole kuruş with the fraction dropped. With prices that
// include tax it is the part of the total above total×100/(100+rate);
// otherwise total×rate/100. A rate of 0 or less carries no tax.
int64_t lineTax(int64_t lineTotal, int64_t taxRate, bool pricesIncludeTax);

// Sums the lines that are not cancelled (paid lines count), tax per line then
// added up; the grand total never drops below 0.
OrderTotals computeTotals(const std::vector<OrderItem>& items, int64_t discountTotal,
                          bool pricesIncludeTax);

}  // namespace brivex
