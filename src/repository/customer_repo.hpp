#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "db/database.hpp"
#include "domain/refund.hpp"

namespace brivex {

// Paket customers, one row per phone number. Thread-safe; call inside a
// Database::Transaction to make several calls atomic.
class CustomerRepository {
 public:
  explicit CustomerRepository(DB db, std::shared_ptr<const Clock> clock = systemClock())
      : db_(std::move(db)), clock_(std::move(clock)) {}

  // The customer with this phone, its name, note and last order brought up
  // to date and the address put first in its list; a new row when no one has
  // the number. `phone` must not be empty.
  [[nodiscard]] Result<Customer> Remember(const std::string& name, const std::string& phone,
                                          const std::string& address, const std::string& note);
  // Customers whose phone starts with `prefix` (digits), most recent order
  // first, at most `limit`. A range on the phone index, never a scan.
  [[nodiscard]] Result<std::vector<Customer>> FindByPhonePrefix(const std::string& prefix, int limit = 10);

 private:
  DB db_;
  std::shared_ptr<const Clock> clock_;
};

}  // namespace brivex
