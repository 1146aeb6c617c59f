#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/timestamp.hpp"
#include "db/database.hpp"

namespace brivex {

// What the closed-check history is asked for. from/to are local dates
// "YYYY-MM-DD" of the closing, inclusive; the rest narrows when given.
struct ClosedOrderQuery {
  std::string from;
  std::string to;
  std::string orderNumber;
  std::string tableId;
  std::string waiterId;
  std::optional<int64_t> minTotal;
  std::optional<int64_t> maxTotal;
  std::string method;  // a kind ("cash") or a payment type's name ("Multinet")
  int64_t page = 1;    // from 1
};

// One closed check as the history lists it.
struct ClosedOrderRow {
  std::string id;
  std::string orderNumber;
  std::string tableId;
  std::string tableName;
  std::string waiterId;
  std::string waiterName;
  std::string status;
  std::string orderType;
  std::string customerName;
  int64_t grandTotal = 0;
  int64_t paidTotal = 0;
  int64_t refundedTotal = 0;
  Timestamp createdAt;
  Timestamp closedAt;
};

struct ClosedOrderPage {
  std::vector<ClosedOrderRow> orders;
  int64_t total = 0;  // every match, all pages
  int64_t page = 1;
  int64_t pageSize = 0;
};

// Closed checks (paid, refunded, cancelled; never a merge's empty order),
// newest closing first, found through the closing-time index. Thread-safe.
class ClosedOrderRepository {
 public:
  static constexpr int64_t kPageSize = 50;
  explicit ClosedOrderRepository(DB db) : db_(std::move(db)) {}

  // "geçersiz tarih" for a from/to that is no date.
  [[nodiscard]] Result<ClosedOrderPage> Search(const ClosedOrderQuery& q);

 private:
  DB db_;
};

}  // namespace brivex
