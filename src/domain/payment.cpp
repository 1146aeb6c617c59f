/*
 * Picks the label shown for a payment: its stored type name, else a fixed Turkish name of its
 * method.
 */
#include "domain/payment.hpp"

#include "domain/enums.hpp"

namespace brivex {

std::string paymentTypeName(const Payment& p) {
  if (!p.paymentType.empty()) return p.paymentType;
  if (p.method == payment_method::kCash) return "Nakit";
  if (p.method == payment_method::kCard) return "Kredi Kartı";
  return "Diğer";
}

}  // namespace brivex
