#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/error.hpp"
#include "db/database.hpp"
#include "domain/report_rows.hpp"

namespace brivex {

namespace report_dates {
// "YYYY-MM-DD" naming a day of the Gregorian calendar.
bool isDate(const std::string& s);
// The calendar day after a real date; empty after 9999-12-31.
std::string dayAfter(const std::string& date);
}  // namespace report_dates

// The report queries' sums kept per local day, so a year's report adds up
// 365 small day records instead of reading 600k order lines. A day's sums
// are read from the database the first time a report needs them and dropped
// as soon as a row that feeds them changes: a row observer on the
// connection notes the local dates of changed orders and payments and the
// orders of changed lines, the days of refunds and of their lines' refunds,
// and the next report reads those days again.
// Names (category, waiter) are joined at report time, so renaming needs no
// invalidation. Every operation must be called with the connection held
// (Database::Lock), which also keeps writers out while a report adds up.
class ReportDays {
 public:
  explicit ReportDays(DB db);
  ~ReportDays();
  ReportDays(const ReportDays&) = delete;
  ReportDays& operator=(const ReportDays&) = delete;

  // Whether [from, to] can be answered from day sums: two real dates, at
  // most ten years apart, and every column the observer needs exists.
  bool covers(const std::string& from, const std::string& to) const;

  [[nodiscard]] Result<std::vector<DailySalesRow>> daily(const std::string& from, const std::string& to);
  [[nodiscard]] Result<std::vector<ProductSalesRow>> products(const std::string& from, const std::string& to);
  [[nodiscard]] Result<std::vector<CategorySalesRow>> categories(const std::string& from, const std::string& to);
  [[nodiscard]] Result<std::vector<WaiterSalesRow>> waiters(const std::string& from, const std::string& to);
  [[nodiscard]] Result<std::vector<HourlySalesRow>> hours(const std::string& from, const std::string& to);
  [[nodiscard]] Result<std::vector<PaymentMethodRow>> methods(const std::string& from, const std::string& to);
  [[nodiscard]] Result<std::vector<PaymentTypeRow>> types(const std::string& from, const std::string& to);
  [[nodiscard]] Result<std::vector<CancellationRow>> cancellations(const std::string& from, const std::string& to);
  // Options report rows (ReportRepository::GetOptionSales). A line's options
  // change only with the line, whose writes the observer already follows.
  [[nodiscard]] Result<std::vector<OptionSalesRow>> options(const std::string& from, const std::string& to);
  [[nodiscard]] Result<std::vector<TaxBreakdownRow>> tax(const std::string& from, const std::string& to,
                                                         bool pricesIncludeTax);

  // Refunds by day and method, and refunded lines by KDV rate, on the days
  // they were given back.
  [[nodiscard]] Result<std::vector<RefundDayRow>> refunds(const std::string& from, const std::string& to);
  [[nodiscard]] Result<std::vector<RefundTaxRow>> refundTax(const std::string& from, const std::string& to);

  // One group's sums. Keys are the grouping columns' texts joined by '\x1f'
  // (NULL as "\x1e", so it stays apart from empty text as SQL keeps it).
  struct Sums {
    std::array<int64_t, 4> v{};
  };
  using Groups = std::map<std::string, Sums>;

  // One kind of sums: its query per (day, key…) over a span of days.
  enum Kind {
    kOrders,
    kWaiters,
    kHours,
    kPayments,
    kPaymentTypes,
    kCancels,
    kProducts,
    kTaxIncluded,
    kTaxAdded,
    kRefunds,        // money given back, by the day and method of the refund
    kRefundTax,      // refunded line values per KDV rate
    kOptions,        // chosen options of sold, uncancelled lines
    kComplimentary,  // ikram lines of sold orders
    kKinds
  };

 private:
  struct Day {
    uint64_t all = 0;    // allEpoch_ when filled
    uint64_t epoch = 0;  // dayEpochs_[day] when filled
    Groups groups;
  };

  void observe(const RowChange& change);
  Status resolvePending();
  bool fresh(const Day& d, const std::string& day) const;
  // Fills the days of [from, to] whose sums of kind are missing or stale,
  // then hands each day's groups to fn in date order.
  Status eachDay(Kind kind, const std::string& from, const std::string& to,
                 const std::function<void(const std::string& day, const Groups& groups)>& fn);
  // The groups of kind over [from, to], summed over the days.
  Result<Groups> sums(Kind kind, const std::string& from, const std::string& to);

  DB db_;
  int observer_ = 0;
  bool trackable_ = true;
  // Column positions the observer reads.
  int ordersId_ = -1, ordersCreated_ = -1, itemsOrder_ = -1, paymentsCreated_ = -1, discountsOrder_ = -1;
  int refundsId_ = -1, refundsCreated_ = -1, refundItemsRefund_ = -1;

  std::mutex pmu_;  // the observer's notes (it runs inside writers' statements)
  std::vector<std::string> pendingDays_;
  std::unordered_set<std::string> pendingOrders_;
  std::unordered_set<std::string> pendingRefunds_;  // refund ids of changed refund lines
  bool pendingAll_ = false;

  uint64_t allEpoch_ = 1;
  std::unordered_map<std::string, uint64_t> dayEpochs_;
  std::unordered_map<std::string, Day> days_[kKinds];
};

}  // namespace brivex
