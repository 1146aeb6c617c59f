#pragma once

#include <atomic>
#include <functional>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "domain/report_rows.hpp"
#include "repository/report_repo.hpp"
#include "service/tax_setting.hpp"

namespace brivex {

struct SalesOverview {
  int64_t totalRevenue = 0;
  int64_t orderCount = 0;
  int64_t avgOrderValue = 0;
  int64_t cashTotal = 0;
  int64_t cardTotal = 0;
  int64_t otherTotal = 0;
  int64_t taxTotal = 0;
  int64_t cancelCount = 0;
  int64_t cancelLost = 0;
  // Money given back in the range; the figures above are already net of it.
  int64_t refundTotal = 0;
};

// A list that could not be read is absent and written as JSON null.
struct SalesReport {
  SalesOverview overview;
  std::optional<std::vector<DailySalesRow>> dailySales;
  std::optional<std::vector<TaxBreakdownRow>> taxBreakdown;
};
struct ProductReport {
  std::vector<ProductSalesRow> products;
};
struct CategoryReport {
  std::vector<CategorySalesRow> categories;
};
struct WaiterReport {
  std::vector<WaiterSalesRow> waiters;
};
struct HourlyReport {
  std::vector<HourlySalesRow> hours;
};
struct PaymentMethodReport {
  std::vector<PaymentMethodRow> methods;
};
struct CancellationReport {
  std::vector<CancellationRow> items;
  int64_t totalLost = 0;
  int64_t totalQty = 0;
};

nlohmann::ordered_json toJSON(const SalesOverview& v);
nlohmann::ordered_json toJSON(const SalesReport& v);
nlohmann::ordered_json toJSON(const ProductReport& v);
nlohmann::ordered_json toJSON(const CategoryReport& v);
nlohmann::ordered_json toJSON(const WaiterReport& v);
nlohmann::ordered_json toJSON(const HourlyReport& v);
nlohmann::ordered_json toJSON(const PaymentMethodReport& v);
nlohmann::ordered_json toJSON(const CancellationReport& v);

// Sales reports over an inclusive range of local dates ("YYYY-MM-DD") and
// their CSV exports (";" separated, amounts "%.2f" with a point whatever the
// locale, "\n" line ends, no quoting). The main query's error is returned
// unchanged. Read-only; thread-safe.
class ReportService {
 public:
  // `tax` is the program's one TaxSetting (null: a holder of its own, included).
  explicit ReportService(std::shared_ptr<ReportRepository> reports, std::shared_ptr<const TaxSetting> tax = nullptr);

  [[nodiscard]] Result<SalesReport> GetSalesReport(const std::string& from, const std::string& to);
  [[nodiscard]] Result<ProductReport> GetProductReport(const std::string& from, const std::string& to);
  [[nodiscard]] Result<CategoryReport> GetCategoryReport(const std::string& from,
                                                         const std::string& to);
  [[nodiscard]] Result<WaiterReport> GetWaiterReport(const std::string& from, const std::string& to);
  [[nodiscard]] Result<HourlyReport> GetHourlyReport(const std::string& from, const std::string& to);
  // Rows per kind, each with its payment types (`by_type`).
  [[nodiscard]] Result<PaymentMethodReport> GetPaymentMethodReport(const std::string& from,
                                                                   const std::string& to);
  // Every payment type taken in the range, by total descending.
  [[nodiscard]] Result<std::vector<PaymentTypeRow>> GetPaymentTypeTotals(const std::string& from,
                                                                         const std::string& to);
  [[nodiscard]] Result<CancellationReport> GetCancellationReport(const std::string& from,
                                                                 const std::string& to);
  [[nodiscard]] Result<std::string> ExportSalesCSV(const std::string& from, const std::string& to);
  [[nodiscard]] Result<std::string> ExportProductCSV(const std::string& from, const std::string& to);

  // Reads the day sums of every report for the months of the last two
  // years, newest first, so that the reports screen's first look at a long
  // range does not wait for them. One month at a time: writers wait at most
  // for one month's sums. Stops early when stop() turns true or a read fails.
  // Returns how many months were read.
  int WarmUp(const std::string& today, const std::function<bool()>& stop);

  // The pure parts, for callers that already hold the rows.
  static SalesOverview summarize(const std::vector<DailySalesRow>& daily,
                                 const std::vector<CancellationRow>& cancellations);
  static std::string salesCSV(const std::vector<DailySalesRow>& daily);
  static std::string productCSV(const std::vector<ProductSalesRow>& products);

  // Whether menu prices include tax (the tax breakdown's rule depends on it).
  bool PriceIncludesTax() const { return tax_->priceIncludesTax(); }

 private:
  std::shared_ptr<ReportRepository> reports_;
  std::shared_ptr<const TaxSetting> tax_;
};

}  // namespace brivex
