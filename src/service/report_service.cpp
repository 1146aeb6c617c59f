/*
 * Builds the manager's reports from ReportRepository rows and writes them as JSON or as
 * semicolon-separated CSV. Each Get method reads one or more row sets and returns the repository's
 * error at the first failure. Otherwise it sums the rows into totals kept beside them, with
 * summarize, discountReport and the CSV writers doing the arithmetic and formatting. WarmUp runs
 * the main reports month by month into the past until asked to stop or until one fails.
 */
#include "service/report_service.hpp"

#include <cstdio>
#include <map>

#include <fmt/format.h>

#include "core/csv_cell.hpp"
#include "core/money.hpp"
#include "domain/json.hpp"

namespace brivex {
namespace {

// An absent list becomes JSON null rather than an empty array, so a reader can tell a part that
// was not filled from one with no rows.
template <class T>
nlohmann::ordered_json listOrNull(const std::optional<std::vector<T>>& list) {
  return list ? toJSON(*list) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json toJSON(const SalesOverview& v) {
  nlohmann::ordered_json j;
  j["total_revenue"] = v.totalRevenue;
  j["order_count"] = v.orderCount;
  j["avg_order_value"] = v.avgOrderValue;
  j["cash_total"] = v.cashTotal;
  j["card_total"] = v.cardTotal;
  j["other_total"] = v.otherTotal;
  j["tax_total"] = v.taxTotal;
  j["cancel_count"] = v.cancelCount;
  j["cancel_lost"] = v.cancelLost;
  j["discount_total"] = v.discountTotal;
  j["complimentary_total"] = v.complimentaryTotal;
  j["tip_total"] = v.tipTotal;
  j["refund_total"] = v.refundTotal;
  return j;
}

namespace {

// With nameName null the name field is left out; by_reason uses this because a reason group's key
// and name are the same text. total is computed here from the two amounts, not stored on the
// group.
nlohmann::ordered_json groupsJSON(const std::vector<DiscountReport::Group>& groups, const char* keyName,
                                  const char* nameName) {
  nlohmann::ordered_json a = nlohmann::ordered_json::array();
  for (const auto& g : groups) {
    nlohmann::ordered_json j;
    j[keyName] = g.key;
    if (nameName) j[nameName] = g.name;
    j["discount_count"] = g.discountCount;
    j["discount_amount"] = g.discountAmount;
    j["complimentary_quantity"] = g.complimentaryQty;
    j["complimentary_amount"] = g.complimentaryAmount;
    j["total"] = g.discountAmount + g.complimentaryAmount;
    a.push_back(std::move(j));
  }
  return a;
}

}  // namespace

nlohmann::ordered_json toJSON(const DiscountReport& v) {
  nlohmann::ordered_json j;
  j["discount_total"] = v.discountTotal;
  j["discount_count"] = v.discountCount;
  j["complimentary_total"] = v.complimentaryTotal;
  j["complimentary_quantity"] = v.complimentaryQty;
  j["by_reason"] = groupsJSON(v.byReason, "reason", nullptr);
  j["by_user"] = groupsJSON(v.byUser, "user_id", "name");
  return j;
}

nlohmann::ordered_json toJSON(const TipsReport& v) {
  nlohmann::ordered_json j;
  j["total"] = v.total;
  j["cash_total"] = v.cashTotal;
  j["card_total"] = v.cardTotal;
  j["by_waiter"] = nlohmann::ordered_json::array();
  for (const auto& w : v.byWaiter) {
    j["by_waiter"].push_back({{"waiter_id", w.waiterId},
                              {"name", w.waiterName},
                              {"cash", w.cash},
                              {"card", w.card},
                              {"total", w.total},
                              {"count", w.count}});
  }
  return j;
}

nlohmann::ordered_json toJSON(const SalesReport& v) {
  nlohmann::ordered_json j;
  j["overview"] = toJSON(v.overview);
  j["daily_sales"] = listOrNull(v.dailySales);
  j["tax_breakdown"] = listOrNull(v.taxBreakdown);
  return j;
}

nlohmann::ordered_json toJSON(const ProductReport& v) { return {{"products", toJSON(v.products)}}; }
nlohmann::ordered_json toJSON(const CategoryReport& v) {
  return {{"categories", toJSON(v.categories)}};
}
nlohmann::ordered_json toJSON(const WaiterReport& v) { return {{"waiters", toJSON(v.waiters)}}; }
nlohmann::ordered_json toJSON(const HourlyReport& v) { return {{"hours", toJSON(v.hours)}}; }
nlohmann::ordered_json toJSON(const PaymentMethodReport& v) {
  return {{"methods", toJSON(v.methods)}};
}
nlohmann::ordered_json toJSON(const CancellationReport& v) {
  nlohmann::ordered_json j;
  j["items"] = toJSON(v.items);
  j["total_lost"] = v.totalLost;
  j["total_qty"] = v.totalQty;
  return j;
}

// A null tax setting is replaced by a default one of its own, so PriceIncludesTax always has an
// object to ask.
ReportService::ReportService(std::shared_ptr<ReportRepository> reports, std::shared_ptr<const TaxSetting> tax)
    : reports_(std::move(reports)), tax_(tax ? std::move(tax) : std::make_shared<const TaxSetting>()) {}

// The overview totals come from the daily rows, except cancelLost, which sums the cancellation
// rows. tipTotal stays 0 here and is added by GetSalesReport.
SalesOverview ReportService::summarize(const std::vector<DailySalesRow>& daily,
                                       const std::vector<CancellationRow>& cancellations) {
  SalesOverview o;
  for (const auto& d : daily) {
    o.totalRevenue += d.grandTotal;
    o.orderCount += d.orderCount;
    o.cashTotal += d.cashTotal;
    o.cardTotal += d.cardTotal;
    o.otherTotal += d.otherTotal;
    o.taxTotal += d.taxTotal;
    o.cancelCount += d.cancelCount;
    o.discountTotal += d.discountTotal;
    o.complimentaryTotal += d.complimentaryTotal;
    o.refundTotal += d.refundTotal;
  }
  // Integer division truncates: 10 orders totalling 12345 give 1234. With no orders the average is
  // 0 instead of a division by zero.
  o.avgOrderValue = o.orderCount > 0 ? o.totalRevenue / o.orderCount : 0;
  for (const auto& c : cancellations) o.cancelLost += c.lostValue;
  return o;
}

// Writes one line per daily row under a fixed Turkish header. The date and counts go in as they
// are, and money columns go through formatLira.
std::string ReportService::salesCSV(const std::vector<DailySalesRow>& daily) {
  std::string out = "Tarih;Sipariş Sayısı;Toplam Ciro;KDV;Nakit;Kart;Diğer;İptal\n";
  for (const auto& d : daily) {
    out += fmt::format("{};{};{};{};{};{};{};{}\n", d.date, d.orderCount, formatLira(d.grandTotal),
                       formatLira(d.taxTotal), formatLira(d.cashTotal), formatLira(d.cardTotal),
                       formatLira(d.otherTotal), d.cancelCount);
  }
  return out;
}

std::string ReportService::productCSV(const std::vector<ProductSalesRow>& products) {
  std::string out = "Ürün;Adet;Ciro;İptal Adet\n";
  for (const auto& p : products) {
    // The name is typed text (neutralised, kept on its row); the figures are
    // the program's own and stay plain numbers.
    out += fmt::format("{};{};{};{}\n", csv::bare(p.name), p.quantity, formatLira(p.revenue), p.cancelQty);
  }
  return out;
}

// summarize reads *daily and *cancellations, so the daily rows are moved into the result only
// after it has run. The tax breakdown is grouped according to the price-includes-tax flag.
Result<SalesReport> ReportService::GetSalesReport(const std::string& from, const std::string& to) {
  auto daily = reports_->GetDailySales(from, to);
  if (!daily) return std::unexpected(daily.error());
  SalesReport r;
  // A failed part fails the report: a silent 0 would read as no sales.
  auto tax = reports_->GetTaxBreakdown(from, to, PriceIncludesTax());
  if (!tax) return std::unexpected(tax.error());
  r.taxBreakdown = std::move(*tax);
  auto cancellations = reports_->GetCancellations(from, to);
  if (!cancellations) return std::unexpected(cancellations.error());
  r.overview = summarize(*daily, *cancellations);
  auto tips = reports_->GetTipRows(from, to);
  if (!tips) return std::unexpected(tips.error());
  for (const auto& t : *tips) r.overview.tipTotal += t.total;
  r.dailySales = std::move(*daily);
  return r;
}

Result<ProductReport> ReportService::GetProductReport(const std::string& from,
                                                      const std::string& to) {
  auto rows = reports_->GetProductSales(from, to);
  if (!rows) return std::unexpected(rows.error());
  return ProductReport{std::move(*rows)};
}

Result<std::vector<OptionSalesRow>> ReportService::GetOptionsReport(const std::string& from, const std::string& to) {
  return reports_->GetOptionSales(from, to);
}

Result<CategoryReport> ReportService::GetCategoryReport(const std::string& from,
                                                        const std::string& to) {
  auto rows = reports_->GetCategorySales(from, to);
  if (!rows) return std::unexpected(rows.error());
  return CategoryReport{std::move(*rows)};
}

Result<WaiterReport> ReportService::GetWaiterReport(const std::string& from, const std::string& to) {
  auto rows = reports_->GetWaiterSales(from, to);
  if (!rows) return std::unexpected(rows.error());
  return WaiterReport{std::move(*rows)};
}

Result<HourlyReport> ReportService::GetHourlyReport(const std::string& from, const std::string& to) {
  auto rows = reports_->GetHourlySales(from, to);
  if (!rows) return std::unexpected(rows.error());
  return HourlyReport{std::move(*rows)};
}

Result<std::vector<PaymentTypeRow>> ReportService::GetPaymentTypeTotals(const std::string& from,
                                                                       const std::string& to) {
  return reports_->GetPaymentTypeTotals(from, to);
}

// Both row sets are read before any grouping, and a failure in either fails the whole report.
Result<PaymentMethodReport> ReportService::GetPaymentMethodReport(const std::string& from,
                                                                  const std::string& to) {
  auto rows = reports_->GetPaymentMethods(from, to);
  if (!rows) return std::unexpected(rows.error());
  auto types = reports_->GetPaymentTypeTotals(from, to);
  if (!types) return std::unexpected(types.error());
  // Each kind lists its types, so "Diğer" reads as the meal cards and
  // transfers it is made of.
  for (auto& row : *rows) {
    for (const auto& t : *types) {
      // A type row is attached to every method row whose method equals its kind. A type whose kind
      // matches no method row appears nowhere, and rows are appended to whatever byType already
      // holds.
      if (t.kind == row.method) row.byType.push_back(t);
    }
  }
  return PaymentMethodReport{std::move(*rows)};
}

// totalLost and totalQty are summed over all returned rows before those rows are moved into the
// report.
Result<CancellationReport> ReportService::GetCancellationReport(const std::string& from,
                                                                const std::string& to) {
  auto rows = reports_->GetCancellations(from, to);
  if (!rows) return std::unexpected(rows.error());
  CancellationReport r;
  for (const auto& c : *rows) {
    r.totalLost += c.lostValue;
    r.totalQty += c.quantity;
  }
  r.items = std::move(*rows);
  return r;
}

Result<std::string> ReportService::ExportSalesCSV(const std::string& from, const std::string& to) {
  auto daily = reports_->GetDailySales(from, to);
  if (!daily) return std::unexpected(daily.error());
  return salesCSV(*daily);
}

Result<std::string> ReportService::ExportProductCSV(const std::string& from,
                                                    const std::string& to) {
  auto rows = reports_->GetProductSales(from, to);
  if (!rows) return std::unexpected(rows.error());
  return productCSV(*rows);
}

// Each row counts into two groups, one for its reason and one for its user. A complimentary row
// adds its quantity and amount, and any other kind adds its count and amount. Example: a 500
// discount by user u1 for reason R adds 500 to group R, to group u1 and to discountTotal.
DiscountReport ReportService::discountReport(const std::vector<DiscountRow>& rows) {
  DiscountReport r;
  std::map<std::string, DiscountReport::Group> reasons, users;
  for (const auto& row : rows) {
    const bool gift = row.kind == "complimentary";
    for (auto* g : {&reasons[row.reason], &users[row.userId]}) {
      if (gift) {
        g->complimentaryQty += row.quantity;
        g->complimentaryAmount += row.amount;
      } else {
        g->discountCount += row.count;
        g->discountAmount += row.amount;
      }
    }
    // Keys and names are set again on every row, so for a user the last row's userName is the one
    // kept.
    reasons[row.reason].key = reasons[row.reason].name = row.reason;
    users[row.userId].key = row.userId;
    users[row.userId].name = row.userName;
    if (gift) {
      r.complimentaryTotal += row.amount;
      r.complimentaryQty += row.quantity;
    } else {
      r.discountTotal += row.amount;
      r.discountCount += row.count;
    }
  }
  // A map yields groups in ascending key order, and stable_sort orders them by combined amount,
  // highest first, so equal totals keep their key order. Example: A 500, B 800 and C 500 come out
  // as B, A, C.
  auto sorted = [](std::map<std::string, DiscountReport::Group>& m) {
    std::vector<DiscountReport::Group> out;
    for (auto& [k, g] : m) out.push_back(std::move(g));
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
      return a.discountAmount + a.complimentaryAmount > b.discountAmount + b.complimentaryAmount;
    });
    return out;
  };
  r.byReason = sorted(reasons);
  r.byUser = sorted(users);
  return r;
}

// The Adet column holds the quantity for ikram rows and the count for discounts. The typed reason
// and user name go through csv::bare.
std::string ReportService::discountCSV(const std::vector<DiscountRow>& rows) {
  std::string out = "Tür;Neden;Kullanıcı;Adet;Tutar\n";
  for (const auto& r : rows) {
    const bool gift = r.kind == "complimentary";
    out += fmt::format("{};{};{};{};{}\n", gift ? "İkram" : "İndirim", csv::bare(r.reason), csv::bare(r.userName),
                       gift ? r.quantity : r.count, formatLira(r.amount));
  }
  return out;
}

std::string ReportService::tipsCSV(const std::vector<TipRow>& rows) {
  std::string out = "Garson;Nakit;Kart;Toplam;Adet\n";
  for (const auto& r : rows) {
    out += fmt::format("{};{};{};{};{}\n", csv::bare(r.waiterName), formatLira(r.cash), formatLira(r.card),
                       formatLira(r.total), r.count);
  }
  return out;
}

Result<DiscountReport> ReportService::GetDiscountReport(const std::string& from, const std::string& to) {
  auto rows = reports_->GetDiscountRows(from, to);
  if (!rows) return std::unexpected(rows.error());
  return discountReport(*rows);
}

// The per-waiter rows are summed into the three totals before they are moved into byWaiter.
Result<TipsReport> ReportService::GetTipsReport(const std::string& from, const std::string& to) {
  auto rows = reports_->GetTipRows(from, to);
  if (!rows) return std::unexpected(rows.error());
  TipsReport r;
  for (const auto& t : *rows) {
    r.total += t.total;
    r.cashTotal += t.cash;
    r.cardTotal += t.card;
  }
  r.byWaiter = std::move(*rows);
  return r;
}

Result<std::string> ReportService::ExportDiscountCSV(const std::string& from, const std::string& to) {
  auto rows = reports_->GetDiscountRows(from, to);
  if (!rows) return std::unexpected(rows.error());
  return discountCSV(*rows);
}

Result<std::string> ReportService::ExportTipsCSV(const std::string& from, const std::string& to) {
  auto rows = reports_->GetTipRows(from, to);
  if (!rows) return std::unexpected(rows.error());
  return tipsCSV(*rows);
}

namespace {

// month must be 1 to 12 because it indexes kDays directly; WarmUp ensures this. February follows
// the Gregorian leap rule: 2024 and 2000 give 29 days, 1900 gives 28.
int daysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

// Returns the number of months whose reports all succeeded; the reports themselves are discarded.
// Example: for today "2025-01-15" it covers 2025-01-01 to 2025-01-31 first, then December 2024,
// going back at most 24 months.
int ReportService::WarmUp(const std::string& today, const std::function<bool()>& stop) {
  int year = 0;
  int month = 0;
  // Only the leading year and month are parsed. A string shorter than 7 characters, one that does
  // not parse, or a month outside 1 to 12 returns 0 without running any report.
  if (today.size() < 7 || std::sscanf(today.c_str(), "%4d-%2d", &year, &month) != 2 || month < 1 || month > 12) {
    return 0;
  }
  constexpr int kMonths = 24;
  int done = 0;
  // stop is checked before each month, so a request to stop takes effect between months, not
  // during one.
  for (int i = 0; i < kMonths && !stop(); ++i) {
    const std::string from = fmt::format("{:04}-{:02}-01", year, month);
    const std::string to = fmt::format("{:04}-{:02}-{:02}", year, month, daysInMonth(year, month));
    // Every report reads its own kind of sums; the first failure ends it
    // (the reports screen will report it, not this).
    if (!GetSalesReport(from, to) || !GetProductReport(from, to) || !GetCategoryReport(from, to) ||
        !GetWaiterReport(from, to) || !GetHourlyReport(from, to) || !GetPaymentMethodReport(from, to) ||
        !GetCancellationReport(from, to) || !GetOptionsReport(from, to)) {
      break;
    }
    ++done;
    // Stepping back from January wraps to December of the previous year.
    if (--month == 0) {
      month = 12;
      --year;
    }
  }
  return done;
}

}  // namespace brivex
