#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/error.hpp"
#include "core/money.hpp"
#include "domain/order_item.hpp"

namespace brivex {

struct OrderTotals {
  int64_t subTotal = 0;
  int64_t taxTotal = 0;
  int64_t grandTotal = 0;
};

// lineTax / lineGross (the tax rule) live in core/money.hpp.

// quantity × unit price, or nullopt when it does not fit in 64 bits or is
// negative.
std::optional<int64_t> checkedLineTotal(int64_t quantity, int64_t unitPrice);

// Sums the lines that are not cancelled (paid lines count), tax per line then
// added up; the grand total never drops below 0. Sums that would overflow
// give "tutar çok büyük".
[[nodiscard]] Result<OrderTotals> computeTotalsChecked(const std::vector<OrderItem>& items,
                                                       int64_t discountTotal, bool pricesIncludeTax);
// Same, for amounts known to fit (receipts of stored orders).
OrderTotals computeTotals(const std::vector<OrderItem>& items, int64_t discountTotal,
                          bool pricesIncludeTax);

}  // namespace brivex
