#pragma once

#include <nlohmann/json.hpp>

#include <vector>

#include "core/error.hpp"
#include "domain/category.hpp"
#include "domain/menu_item.hpp"
#include "domain/menu_item_portion.hpp"
#include "domain/order.hpp"
#include "domain/order_item.hpp"
#include "domain/payment.hpp"
#include "domain/refund.hpp"
#include "domain/report_rows.hpp"
#include "domain/setting.hpp"
#include "domain/table.hpp"
#include "domain/user.hpp"

namespace brivex {

// The JSON forms of the records, keys in field order. Empty association
// lists and absent optionals are left out; timestamps are RFC 3339 (the
// zero time "0001-01-01T00:00:00Z"). A user's PIN hash is never written.
nlohmann::ordered_json toJSON(const User& v);
nlohmann::ordered_json toJSON(const Category& v);
nlohmann::ordered_json toJSON(const MenuItem& v);
nlohmann::ordered_json toJSON(const MenuItemPortion& v);
nlohmann::ordered_json toJSON(const OptionGroup& v);
nlohmann::ordered_json toJSON(const MenuOption& v);
// {id: the option's id, group_id, group_name, name, price_delta}
nlohmann::ordered_json toJSON(const OrderItemOption& v);
nlohmann::ordered_json toJSON(const DiningTable& v);
nlohmann::ordered_json toJSON(const Order& v);
nlohmann::ordered_json toJSON(const OrderItem& v);
nlohmann::ordered_json toJSON(const Payment& v);
nlohmann::ordered_json toJSON(const OrderDiscount& v);
nlohmann::ordered_json toJSON(const Tip& v);
nlohmann::ordered_json toJSON(const PaymentType& v);
nlohmann::ordered_json toJSON(const Setting& v);
// Refunds and paket customers.
nlohmann::ordered_json toJSON(const Refund& v);
nlohmann::ordered_json toJSON(const RefundItem& v);
nlohmann::ordered_json toJSON(const Customer& v);

nlohmann::ordered_json toJSON(const DailySalesRow& v);
nlohmann::ordered_json toJSON(const ProductSalesRow& v);
nlohmann::ordered_json toJSON(const CategorySalesRow& v);
nlohmann::ordered_json toJSON(const WaiterSalesRow& v);
nlohmann::ordered_json toJSON(const HourlySalesRow& v);
nlohmann::ordered_json toJSON(const PaymentTypeRow& v);
nlohmann::ordered_json toJSON(const PaymentMethodRow& v);
nlohmann::ordered_json toJSON(const CancellationRow& v);
nlohmann::ordered_json toJSON(const TaxBreakdownRow& v);
nlohmann::ordered_json toJSON(const OptionSalesRow& v);

// A JSON array of any records above (an empty list gives []).
template <class T>
nlohmann::ordered_json toJSON(const std::vector<T>& list) {
  nlohmann::ordered_json a = nlohmann::ordered_json::array();
  for (const T& v : list) a.push_back(toJSON(v));
  return a;
}

}  // namespace brivex
