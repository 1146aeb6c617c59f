#pragma once

#include <vector>

#include "domain/report_rows.hpp"

namespace brivex::refund_netting {

// Takes the refunds off the sales figures on the day they were given back,
// the same way whether the figures came from the day sums or straight from
// the queries, so both agree to the kuruş. Each keeps its list's order:
// days ascending; methods and types by total descending (ties by name);
// KDV rows by rate ascending. A day, method or rate with only refunds gets
// a row of its own.
void netDaily(std::vector<DailySalesRow>& days, const std::vector<RefundDayRow>& refunds);
void netMethods(std::vector<PaymentMethodRow>& rows, const std::vector<RefundDayRow>& refunds);
// Refunds count under their kind's own name ("Nakit", "Kredi Kartı", "Diğer").
void netTypes(std::vector<PaymentTypeRow>& rows, const std::vector<RefundDayRow>& refunds);
void netTax(std::vector<TaxBreakdownRow>& rows, const std::vector<RefundTaxRow>& refunds);

}  // namespace brivex::refund_netting
