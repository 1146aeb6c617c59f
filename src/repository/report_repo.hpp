#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "db/database.hpp"
#include "domain/report_rows.hpp"
#include "repository/report_days.hpp"

namespace brivex {

// Read-only sales queries. Every range is two local dates "YYYY-MM-DD",
// inclusive at both ends, compared with the local date of the stored time.
// "Paid" (sold) means the order's status is "paid", "refunded" or
// "partially_refunded". Sales, KDV and payment figures are net of refunds on
// the local day each refund was given (a day with only refunds has a row).
// Database errors come back unchanged with an empty list. Thread-safe.
class ReportRepository {
 public:
  // Keeps per-day sums in memory (see ReportDays) for ranges of real dates.
  explicit ReportRepository(DB db);

  // One row per local date that has a paid order, dates ascending, with the
  // payments made that day (on paid orders) by method and the cancelled
  // lines of that day's orders.
  [[nodiscard]] Result<std::vector<DailySalesRow>> GetDailySales(const std::string& from,
                                                                 const std::string& to);
  // Per menu item and stored name, by revenue descending.
  [[nodiscard]] Result<std::vector<ProductSalesRow>> GetProductSales(const std::string& from,
                                                                     const std::string& to);
  // Per current category of the menu item ("Diğer" when it is gone).
  [[nodiscard]] Result<std::vector<CategorySalesRow>> GetCategorySales(const std::string& from,
                                                                       const std::string& to);
  // Per waiter ("Bilinmeyen" when the user is gone).
  [[nodiscard]] Result<std::vector<WaiterSalesRow>> GetWaiterSales(const std::string& from,
                                                                   const std::string& to);
  // Per local hour with paid orders, ascending.
  [[nodiscard]] Result<std::vector<HourlySalesRow>> GetHourlySales(const std::string& from,
                                                                   const std::string& to);
  // Payments on paid orders per method, by total descending.
  [[nodiscard]] Result<std::vector<PaymentMethodRow>> GetPaymentMethods(const std::string& from,
                                                                        const std::string& to);
  // Payments on paid orders per type name and kind, by total descending;
  // rows older than the types count under their kind's name ("Nakit",
  // "Kredi Kartı", "Diğer").
  [[nodiscard]] Result<std::vector<PaymentTypeRow>> GetPaymentTypeTotals(const std::string& from,
                                                                         const std::string& to);
  // Cancelled lines of orders of any status, per name, by lost value.
  [[nodiscard]] Result<std::vector<CancellationRow>> GetCancellations(const std::string& from,
                                                                      const std::string& to);
  // Tax of the non-cancelled lines of paid orders, per rate, computed per
  // line in integer arithmetic by the same rule as order totals (lineTax);
  // base_total is the lines' own total, net_total the matrah (net of tax).
  [[nodiscard]] Result<std::vector<TaxBreakdownRow>> GetTaxBreakdown(const std::string& from,
                                                                     const std::string& to,
                                                                     bool pricesIncludeTax = true);

  // Options sold on the non-cancelled lines of paid orders, per option id,
  // group name and option name as copied onto the lines: units (the lines'
  // quantities) and revenue (Σ quantity × price_delta), by revenue then
  // units descending.
  [[nodiscard]] Result<std::vector<OptionSalesRow>> GetOptionSales(const std::string& from,
                                                                   const std::string& to);
 
  // Discounts (by reason and giver) then ikram (by reason and who gave it)
  // on the paid orders opened in the range.
  [[nodiscard]] Result<std::vector<DiscountRow>> GetDiscountRows(const std::string& from, const std::string& to);
  // Tips taken in the range, per waiter, by total descending.
  [[nodiscard]] Result<std::vector<TipRow>> GetTipRows(const std::string& from, const std::string& to);

 private:
  [[nodiscard]] Result<std::vector<DailySalesRow>> dailyRows(const std::string& from, const std::string& to);
  [[nodiscard]] Result<std::vector<RefundDayRow>> refundDays(const std::string& from, const std::string& to);
  [[nodiscard]] Result<std::vector<RefundTaxRow>> refundTaxes(const std::string& from, const std::string& to);
  [[nodiscard]] Result<std::vector<TaxBreakdownRow>> saleTaxRows(const std::string& from, const std::string& to,
                                                                 bool pricesIncludeTax);
  [[nodiscard]] Result<std::vector<TaxBreakdownRow>> taxRows(const std::string& from, const std::string& to,
                                                             bool pricesIncludeTax);
  DB db_;
  std::shared_ptr<ReportDays> days_;
};

}  // namespace brivex
