#pragma once

#include <cstdint>
#include <string>

#include "core/timestamp.hpp"

namespace brivex {

struct Payment {
  std::string id;
  std::string orderId;
  std::string method;   // the kind: "cash", "card" or "other"
  int64_t amount = 0;   // kuruş
  std::string processedBy;
  Timestamp createdAt;
  // The named type the guest paid by ("Multinet"); rows older than the types
  // carry none and show their method's name (paymentTypeName()).
  std::string paymentType;
  // What the guest handed over; only cash can exceed the amount (the rest is
  // change). 0 when unknown (older rows).
  int64_t received = 0;

  int64_t change() const { return received > amount ? received - amount : 0; }
};

// The type's name shown for a payment: its own, else the Turkish name of its
// kind.
std::string paymentTypeName(const Payment& p);

// A named way to pay and the kind it is booked as (cash goes to the drawer,
// card to the bank batch, everything else to "other").
struct PaymentType {
  int64_t id = 0;
  std::string name;
  std::string kind;
  int64_t sortOrder = 0;
  bool active = true;
};

}  // namespace brivex
