#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "db/database.hpp"
#include "domain/payment.hpp"

namespace brivex {

// The payment columns in the order scanPayment reads them.
inline constexpr const char* kPaymentSelect =
    "SELECT `id`,`order_id`,`method`,`amount`,`processed_by`,`created_at`,`payment_type`,`received` "
    "FROM `payments` ";
Payment scanPayment(const Row& r);

// Today's cash and card takings (kuruş).
struct TodayTotals {
  int64_t cash = 0;
  int64_t card = 0;
};

// Payments. Thread-safe.
class PaymentRepository {
 public:
  explicit PaymentRepository(DB db, std::shared_ptr<const Clock> clock = systemClock())
      : db_(std::move(db)), clock_(std::move(clock)) {}

  // A payment for a missing order fails with the foreign-key error.
  [[nodiscard]] Status Create(Payment& p);
  // Oldest first.
  [[nodiscard]] Result<std::vector<Payment>> GetByOrderID(const std::string& orderId);
  // Sum of the order's payments; 0 when there are none.
  [[nodiscard]] Result<int64_t> SumByOrderID(const std::string& orderId);
  // Cash and card payments made on today's local date, whatever the order's
  // status; other methods are ignored.
  // Refunds given today by cash or card are taken off their method.
  [[nodiscard]] Result<TodayTotals> GetTodayTotals();

 private:
  DB db_;
  // Stamps new rows and tells which day is today.
  std::shared_ptr<const Clock> clock_;
};

}  // namespace brivex
