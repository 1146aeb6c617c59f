/*
 * Subtracts refunds in place from report rows that are already built, matching each refund to a
 * day, payment method, payment type or KDV rate by linear search. When nothing matches, it appends
 * an empty row for the refund. Every function returns at once when there are no refunds, leaving
 * the list exactly as given. Otherwise the list is sorted again, because subtracting can change
 * which totals are largest and new rows are added at the end.
 */
#include "repository/refund_netting.hpp"

#include <algorithm>
#include <string>

namespace brivex::refund_netting {

// Example: a day with grandTotal 10000 and cashTotal 6000 gets a 2500 cash refund; it ends at 7500
// and 3500, with refundTotal 2500. A refund on a day with no sales makes a row whose totals are
// negative.
void netDaily(std::vector<DailySalesRow>& days, const std::vector<RefundDayRow>& refunds) {
  if (refunds.empty()) return;
  for (const auto& r : refunds) {
    auto it = std::find_if(days.begin(), days.end(), [&](const DailySalesRow& d) { return d.date == r.date; });
    if (it == days.end()) {
      DailySalesRow d;
      d.date = r.date;
      days.push_back(std::move(d));
      it = days.end() - 1;
    }
    it->grandTotal -= r.amount;
    it->taxTotal -= r.taxTotal;
    it->refundTotal += r.amount;
    // A refund with any other method still lowers grandTotal, but it lowers none of the three
    // method columns.
    if (r.method == "cash") it->cashTotal -= r.amount;
    if (r.method == "card") it->cardTotal -= r.amount;
    if (r.method == "other") it->otherTotal -= r.amount;
  }
  // Dates are "YYYY-MM-DD" text, so comparing the strings orders them by time; the stable sort
  // keeps rows with the same date in their existing order.
  std::stable_sort(days.begin(), days.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
}

void netMethods(std::vector<PaymentMethodRow>& rows, const std::vector<RefundDayRow>& refunds) {
  if (refunds.empty()) return;
  for (const auto& r : refunds) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const PaymentMethodRow& m) { return m.method == r.method; });
    if (it == rows.end()) {
      // A method that has only refunds gets a row with zero counts, so its total becomes the
      // negative of the refunds.
      rows.push_back(PaymentMethodRow{r.method, 0, 0, {}});
      it = rows.end() - 1;
    }
    it->total -= r.amount;
  }
  // After subtraction a total can drop below others, so the descending order is rebuilt, with ties
  // broken by method name.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return a.total != b.total ? a.total > b.total : a.method < b.method;
  });
}

namespace {
// Gives the name a payment of this method carries when it has no type of its own, so a refund
// lands on the same row as those payments.
std::string kindName(const std::string& method) {
  if (method == "cash") return "Nakit";
  if (method == "card") return "Kredi Kartı";
  return "Diğer";
}
}  // namespace

void netTypes(std::vector<PaymentTypeRow>& rows, const std::vector<RefundDayRow>& refunds) {
  if (refunds.empty()) return;
  for (const auto& r : refunds) {
    const std::string name = kindName(r.method);
    // Both the name and the kind must match, so a row under a custom type name with the same
    // method is left untouched.
    auto it = std::find_if(rows.begin(), rows.end(),
                           [&](const PaymentTypeRow& t) { return t.paymentType == name && t.kind == r.method; });
    if (it == rows.end()) {
      rows.push_back(PaymentTypeRow{name, r.method, 0, 0});
      it = rows.end() - 1;
    }
    it->total -= r.amount;
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    if (a.total != b.total) return a.total > b.total;
    if (a.paymentType != b.paymentType) return a.paymentType < b.paymentType;
    return a.kind < b.kind;
  });
}

void netTax(std::vector<TaxBreakdownRow>& rows, const std::vector<RefundTaxRow>& refunds) {
  if (refunds.empty()) return;
  for (const auto& r : refunds) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const TaxBreakdownRow& t) { return t.taxRate == r.taxRate; });
    if (it == rows.end()) {
      rows.push_back(TaxBreakdownRow{r.taxRate, 0, 0, 0});
      it = rows.end() - 1;
    }
    it->taxTotal -= r.taxTotal;
    // The refunded lines' amount comes off the base, just as their tax comes off the tax total.
    it->baseTotal -= r.amount;
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.taxRate < b.taxRate; });
}

}  // namespace brivex::refund_netting
