#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "db/database.hpp"
#include "domain/report_rows.hpp"

namespace brivex {

// The sales reports over one business period (work_periods.id) instead of
// a range of dates: the same rows as ReportRepository's, of the orders and
// payments that belong to the period. Sold means paid, refunded or partly
// refunded; a line's revenue is what it charged (total less its discount).
// The refunds given back in the period are taken off the takings, the
// methods and the KDV rows, as on the period's Z.
// Database errors come back unchanged. Thread-safe.
class PeriodReportRepository {
 public:
  explicit PeriodReportRepository(DB db) : db_(std::move(db)) {}

  // One row per local date the period's sold checks were opened on.
  [[nodiscard]] Result<std::vector<DailySalesRow>> GetDailySales(const std::string& periodId);
  [[nodiscard]] Result<std::vector<ProductSalesRow>> GetProductSales(const std::string& periodId);
  [[nodiscard]] Result<std::vector<CategorySalesRow>> GetCategorySales(const std::string& periodId);
  [[nodiscard]] Result<std::vector<WaiterSalesRow>> GetWaiterSales(const std::string& periodId);
  [[nodiscard]] Result<std::vector<HourlySalesRow>> GetHourlySales(const std::string& periodId);
  [[nodiscard]] Result<std::vector<PaymentMethodRow>> GetPaymentMethods(const std::string& periodId);
  [[nodiscard]] Result<std::vector<PaymentTypeRow>> GetPaymentTypeTotals(const std::string& periodId);
  [[nodiscard]] Result<std::vector<CancellationRow>> GetCancellations(const std::string& periodId);
  // Per rate by the one lineTax rule; netTotal is the matrah.
  [[nodiscard]] Result<std::vector<TaxBreakdownRow>> GetTaxBreakdown(const std::string& periodId,
                                                                     bool pricesIncludeTax);
  // The tips taken in the period, cash and card.
  [[nodiscard]] Result<int64_t> GetTipTotal(const std::string& periodId);

 private:
  DB db_;
};

}  // namespace brivex
