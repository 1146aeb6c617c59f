#pragma once

#include <cstdint>
#include <string>

namespace brivex {

// Kuruş as lira with two decimals and a decimal point, whatever the process
// locale: 4550 → "45.50", -5 → "-0.05". Same text as printf("%.2f", k/100.0).
std::string formatLira(int64_t kurus);

}  // namespace brivex
