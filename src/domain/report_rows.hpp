#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brivex {

// Rows of the sales report queries; amounts in kuruş.

struct DailySalesRow {
  std::string date;  // local "YYYY-MM-DD"
  int64_t orderCount = 0;
  int64_t grandTotal = 0;
  int64_t taxTotal = 0;
  int64_t cashTotal = 0;
  int64_t cardTotal = 0;
  int64_t otherTotal = 0;
  int64_t cancelCount = 0;
  int64_t discountTotal = 0;       // discounts on the day's paid orders
  int64_t complimentaryTotal = 0;  // ikram at list price
  // Money given back that day (its KDV and method are already taken off
  // the figures above).
  int64_t refundTotal = 0;
};

struct ProductSalesRow {
  std::string menuItemId;
  std::string name;
  int64_t quantity = 0;
  int64_t revenue = 0;
  int64_t cancelQty = 0;
};

struct CategorySalesRow {
  std::string categoryId;
  std::string categoryName;
  int64_t quantity = 0;
  int64_t revenue = 0;
};

struct WaiterSalesRow {
  std::string waiterId;
  std::string waiterName;
  int64_t orderCount = 0;
  int64_t revenue = 0;
};

struct HourlySalesRow {
  int64_t hour = 0;  // local hour 0–23
  int64_t orderCount = 0;
  int64_t revenue = 0;
};

// Payments of one named type ("Multinet") booked as `kind`.
struct PaymentTypeRow {
  std::string paymentType;
  std::string kind;
  int64_t count = 0;
  int64_t total = 0;
};

struct PaymentMethodRow {
  std::string method;
  int64_t total = 0;
  int64_t count = 0;
  std::vector<PaymentTypeRow> byType;  // this kind's types, by total descending
};

struct CancellationRow {
  std::string name;
  int64_t quantity = 0;
  int64_t lostValue = 0;
};

struct TaxBreakdownRow {
  int64_t taxRate = 0;
  int64_t taxTotal = 0;
  int64_t baseTotal = 0;  // sum of the line totals: gross when prices include tax
  int64_t netTotal = 0;   // the matrah: baseTotal net of tax
};

// The options report: how often an option was sold over a range and what
// its price differences brought (Σ quantity × price_delta of the lines),
// per option id, group name and option name as stored on the lines.
struct OptionSalesRow {
  std::string optionId;
  std::string groupName;
  std::string name;
  int64_t quantity = 0;
  int64_t revenue = 0;
};

// Discounts and ikram on paid orders, per reason and user. kind "discount"
// or "complimentary"; amount in kuruş (ikram at list price).
struct DiscountRow {
  std::string kind;
  std::string reason;
  std::string userId;
  std::string userName;
  int64_t count = 0;
  int64_t quantity = 0;  // ikram units (0 for discounts)
  int64_t amount = 0;
};

// Tips owed to one waiter.
struct TipRow {
  std::string waiterId;
  std::string waiterName;
  int64_t cash = 0;
  int64_t card = 0;
  int64_t total = 0;
  int64_t count = 0;
};

// Refunds of one local day and method, and refunded lines per KDV rate;
// the sales figures are net of them on the day of the refund.
struct RefundDayRow {
  std::string date;
  std::string method;
  int64_t count = 0;
  int64_t amount = 0;
  int64_t taxTotal = 0;
};

struct RefundTaxRow {
  int64_t taxRate = 0;
  int64_t taxTotal = 0;
  int64_t amount = 0;  // the refunded line value, in the terms of the line totals
};

}  // namespace brivex
