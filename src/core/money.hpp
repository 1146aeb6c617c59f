#pragma once

#include <cstdint>
#include <string>

namespace brivex {

// Kuruş as lira with two decimals and a decimal point, whatever the process
// locale: 4550 → "45.50", -5 → "-0.05". Same text as printf("%.2f", k/100.0).
std::string formatLira(int64_t kurus);

// The one tax rule of the program (order totals, receipts, reports and the
// page's copy all give the same kuruş): tax is taken per line, in whole kuruş
// with the fraction dropped. With prices that include tax it is the part of
// the total above total×100/(100+rate); otherwise total×rate/100. A rate of
// 0 or less carries no tax. Never overflows (wide intermediate).
int64_t lineTax(int64_t lineTotal, int64_t taxRate, bool pricesIncludeTax);

// What the guest pays for one line: its total, plus its tax when prices
// exclude tax.
int64_t lineGross(int64_t lineTotal, int64_t taxRate, bool pricesIncludeTax);

}  // namespace brivex
