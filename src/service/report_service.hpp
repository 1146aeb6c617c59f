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
  int64_t discountTotal = 0;       // taken off the paid orders
  int64_t complimentaryTotal = 0;  // "İkram tutarı": given free, at list price
  int64_t tipTotal = 0;            // tips taken (never part of the revenue)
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

// Discounts and ikram by reason and by user ("İndirim raporu").
struct DiscountReport {
  int64_t discountTotal = 0;
  int64_t discountCount = 0;
  int64_t complimentaryTotal = 0;
  int64_t complimentaryQty = 0;
  struct Group {
    std::string key;   // the reason, or the user id
    std::string name;  // the reason, or the user's name
    int64_t discountCount = 0;
    int64_t discountAmount = 0;
    int64_t complimentaryQty = 0;
    int64_t complimentaryAmount = 0;
  };
  std::vector<Group> byReason;  // by total descending
  std::vector<Group> byUser;
};
// Tips per waiter and method.
struct TipsReport {
  int64_t total = 0;
  int64_t cashTotal = 0;
  int64_t cardTotal = 0;
  std::vector<TipRow> byWaiter;
};

nlohmann::ordered_json toJSON(const SalesOverview& v);
nlohmann::ordered_json toJSON(const DiscountReport& v);
nlohmann::ordered_json toJSON(const TipsReport& v);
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
  // How often each option sold and what its price differences brought
  // (ReportRepository::GetOptionSales).
  [[nodiscard]] Result<std::vector<OptionSalesRow>> GetOptionsReport(const std::string& from, const std::string& to);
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

  // Discounts, ikram and tips.
  [[nodiscard]] Result<DiscountReport> GetDiscountReport(const std::string& from, const std::string& to);
  [[nodiscard]] Result<TipsReport> GetTipsReport(const std::string& from, const std::string& to);
  // "Tür;Neden;Kullanıcı;Adet;Tutar": one row per kind, reason and user.
  [[nodiscard]] Result<std::string> ExportDiscountCSV(const std::string& from, const std::string& to);
  // "Garson;Nakit;Kart;Toplam;Adet".
  [[nodiscard]] Result<std::string> ExportTipsCSV(const std::string& from, const std::string& to);
  static DiscountReport discountReport(const std::vector<DiscountRow>& rows);
  static std::string discountCSV(const std::vector<DiscountRow>& rows);
  static std::string tipsCSV(const std::vector<TipRow>& rows);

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
