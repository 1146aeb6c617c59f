/*
 * Turns each domain struct into an nlohmann ordered_json object with snake_case keys, and the keys
 * come out in the order they are set here. Nested lists go through the vector overload of toJSON,
 * and two local helpers decide when a key is left out entirely. An unset optional or an empty list
 * gives no key at all, not null or [], so readers must treat a missing key as none. Some keys are
 * worked out at serialization time by the structs' own methods and are never stored: paid_total,
 * balance and refunded_total on an order, and payment_type and change on a payment.
 */
#include "domain/json.hpp"

namespace brivex {

using ojson = nlohmann::ordered_json;

namespace {

// Writes the key only for a non-empty list. An order with no discounts therefore has no
// "discounts" key, while the lists that must always be present (payments, options, refund items)
// call toJSON directly instead of this helper.
template <class T>
void putList(ojson& j, const char* key, const std::vector<T>& list) {
  if (list.empty()) return;
  j[key] = toJSON(list);
}

// An unset optional leaves the key out. A set but empty string is still written, as "".
void putOpt(ojson& j, const char* key, const std::optional<std::string>& v) {
  if (v) j[key] = *v;
}

// Same rule for times: a set value is written through Timestamp::toJSON, the same form as
// created_at and updated_at.
void putOpt(ojson& j, const char* key, const std::optional<Timestamp>& v) {
  if (v) j[key] = v->toJSON();
}

}  // namespace

ojson toJSON(const User& v) {
  // The PIN hash stays inside the program: no key for it, ever.
  ojson j;
  j["id"] = v.id;
  j["name"] = v.name;
  j["role"] = v.role;
  j["is_active"] = v.isActive;
  j["created_at"] = v.createdAt.toJSON();
  j["updated_at"] = v.updatedAt.toJSON();
  return j;
}

ojson toJSON(const Category& v) {
  ojson j;
  j["id"] = v.id;
  j["name"] = v.name;
  j["sort_order"] = v.sortOrder;
  j["color"] = v.color;
  j["icon_url"] = v.iconUrl;
  j["print_station"] = v.printStation;
  j["is_active"] = v.isActive;
  // Items appear only when the repository attached them. A category that has no items and one
  // whose items were not loaded both come out without "items".
  putList(j, "items", v.items);
  j["created_at"] = v.createdAt.toJSON();
  j["updated_at"] = v.updatedAt.toJSON();
  return j;
}

ojson toJSON(const MenuItem& v) {
  ojson j;
  j["id"] = v.id;
  j["category_id"] = v.categoryId;
  j["name"] = v.name;
  j["price"] = v.price;
  j["tax_rate"] = v.taxRate;
  j["image_url"] = v.imageUrl;
  j["sort_order"] = v.sortOrder;
  j["is_active"] = v.isActive;
  putList(j, "portions", v.portions);
  putList(j, "option_groups", v.optionGroups);
  j["available"] = v.available;
  // The check is on whether the optional is set, not on its value. A counted item with 0 left
  // still gets "remaining": 0, and an uncounted one gets no key.
  if (v.remaining) j["remaining"] = *v.remaining;
  // The category is nested only when it is set. Its own items key follows the same putList rule.
  if (v.category) j["category"] = toJSON(*v.category);
  j["created_at"] = v.createdAt.toJSON();
  j["updated_at"] = v.updatedAt.toJSON();
  return j;
}

ojson toJSON(const OptionGroup& v) {
  ojson j;
  j["id"] = v.id;
  j["name"] = v.name;
  // The struct's minSelect and maxSelect go out under the shorter keys min and max.
  j["min"] = v.minSelect;
  j["max"] = v.maxSelect;
  j["sort_order"] = v.sortOrder;
  // Always present: a group without options is still shown to be filled.
  j["options"] = toJSON(v.options);
  return j;
}

ojson toJSON(const MenuOption& v) {
  ojson j;
  j["id"] = v.id;
  j["name"] = v.name;
  j["price_delta"] = v.priceDelta;
  return j;
}

ojson toJSON(const OrderItemOption& v) {
  ojson j;
  // The option's id: what the page compares choices by.
  j["id"] = v.optionId;
  j["group_id"] = v.groupId;
  j["group_name"] = v.groupName;
  j["name"] = v.name;
  j["price_delta"] = v.priceDelta;
  return j;
}

ojson toJSON(const OptionSalesRow& v) {
  ojson j;
  j["option_id"] = v.optionId;
  j["group_name"] = v.groupName;
  j["name"] = v.name;
  j["quantity"] = v.quantity;
  j["revenue"] = v.revenue;
  return j;
}

ojson toJSON(const MenuItemPortion& v) {
  ojson j;
  j["id"] = v.id;
  j["menu_item_id"] = v.menuItemId;
  j["name"] = v.name;
  j["price"] = v.price;
  return j;
}

ojson toJSON(const DiningTable& v) {
  ojson j;
  j["id"] = v.id;
  j["name"] = v.name;
  j["section"] = v.section;
  j["capacity"] = v.capacity;
  j["status"] = v.status;
  j["sort_order"] = v.sortOrder;
  putOpt(j, "active_order_id", v.activeOrderId);
  j["created_at"] = v.createdAt.toJSON();
  j["updated_at"] = v.updatedAt.toJSON();
  return j;
}

ojson toJSON(const Order& v) {
  ojson j;
  j["id"] = v.id;
  j["order_number"] = v.orderNumber;
  putOpt(j, "table_id", v.tableId);
  j["waiter_id"] = v.waiterId;
  putOpt(j, "cashier_id", v.cashierId);
  j["status"] = v.status;
  j["order_type"] = v.orderType;
  j["sub_total"] = v.subTotal;
  j["tax_total"] = v.taxTotal;
  j["discount_total"] = v.discountTotal;
  j["grand_total"] = v.grandTotal;
  j["note"] = v.note;
  putList(j, "items", v.items);
  // Always present, even empty: every screen shows what is left to pay from
  // these three without asking again.
  j["payments"] = toJSON(v.payments);
  // Both values come from Order's own methods at this moment. They change as soon as a payment is
  // added, with no stored field to update.
  j["paid_total"] = v.paidTotal();
  j["balance"] = v.balance();
  // Discounts and tips: present only when the order has some.
  putList(j, "discounts", v.discounts);
  putList(j, "tips", v.tips);
  if (v.table) j["table"] = toJSON(*v.table);
  j["created_at"] = v.createdAt.toJSON();
  j["updated_at"] = v.updatedAt.toJSON();
  putOpt(j, "closed_at", v.closedAt);
  // Paket orders: who it is for and where it stands; refunds when any.
  if (v.customerName || v.customerPhone) {
    ojson c;
    // Inside the customer object the id, phone, address and note follow the usual rule and are
    // left out when unset.
    putOpt(c, "id", v.customerId);
    c["name"] = v.customerName.value_or("");
    putOpt(c, "phone", v.customerPhone);
    putOpt(c, "address", v.customerAddress);
    putOpt(c, "note", v.customerNote);
    j["customer"] = std::move(c);
  }
  putOpt(j, "paket_state", v.paketState);
  // refunded_total is computed by Order and sits next to the list. Both keys are missing on an
  // order with no refunds, so a missing refunded_total means nothing was refunded.
  if (!v.refunds.empty()) {
    j["refunds"] = toJSON(v.refunds);
    j["refunded_total"] = v.refundedTotal();
  }
  return j;
}

ojson toJSON(const RefundItem& v) {
  ojson j;
  j["id"] = v.id;
  j["order_item_id"] = v.orderItemId;
  j["name"] = v.name;
  j["quantity"] = v.quantity;
  j["amount"] = v.amount;
  j["tax_rate"] = v.taxRate;
  j["tax_total"] = v.taxTotal;
  return j;
}

ojson toJSON(const Refund& v) {
  ojson j;
  j["id"] = v.id;
  j["order_id"] = v.orderId;
  j["method"] = v.method;
  j["amount"] = v.amount;
  j["tax_total"] = v.taxTotal;
  j["reason"] = v.reason;
  j["user_id"] = v.userId;
  putOpt(j, "approved_by", v.approvedBy);
  putOpt(j, "work_period_id", v.workPeriodId);
  j["created_at"] = v.createdAt.toJSON();
  // The item list is always written, even when empty, unlike the putList keys elsewhere.
  j["items"] = toJSON(v.items);
  return j;
}

ojson toJSON(const Customer& v) {
  ojson j;
  j["id"] = v.id;
  j["name"] = v.name;
  j["phone"] = v.phone;
  j["addresses"] = v.addresses;
  j["note"] = v.note;
  putOpt(j, "last_order_at", v.lastOrderAt);
  return j;
}

ojson toJSON(const OrderItem& v) {
  ojson j;
  j["id"] = v.id;
  j["order_id"] = v.orderId;
  j["menu_item_id"] = v.menuItemId;
  putOpt(j, "portion_id", v.portionId);
  j["name"] = v.name;
  j["quantity"] = v.quantity;
  j["unit_price"] = v.unitPrice;
  j["total_price"] = v.totalPrice;
  j["tax_rate"] = v.taxRate;
  j["status"] = v.status;
  j["note"] = v.note;
  j["created_at"] = v.createdAt.toJSON();
  j["created_by"] = v.createdBy;
  j["created_by_name"] = v.createdByName;
  // Chosen options go through putList, so a line with no options has no "options" key.
  putList(j, "options", v.options);
  // Discount and ikram: only on the lines they apply to.
  if (v.discount != 0) j["discount"] = v.discount;
  // The reason and list price are written only together with the flag. A line that is not
  // complimentary carries none of these three keys.
  if (v.complimentary) {
    j["complimentary"] = true;
    j["complimentary_reason"] = v.complimentaryReason;
    j["list_price"] = v.listPrice;
  }
  return j;
}

ojson toJSON(const OrderDiscount& v) {
  ojson j;
  j["id"] = v.id;
  j["scope"] = v.scope;
  putOpt(j, "item_id", v.itemId);
  j["kind"] = v.kind;
  j["value"] = v.value;
  j["amount"] = v.amount;
  j["reason"] = v.reason;
  j["user_id"] = v.userId;
  putOpt(j, "approved_by", v.approvedBy);
  j["created_at"] = v.createdAt.toJSON();
  return j;
}

ojson toJSON(const Tip& v) {
  ojson j;
  j["id"] = v.id;
  putOpt(j, "payment_id", v.paymentId);
  j["method"] = v.method;
  j["amount"] = v.amount;
  j["waiter_id"] = v.waiterId;
  j["created_by"] = v.createdBy;
  j["created_at"] = v.createdAt.toJSON();
  return j;
}

ojson toJSON(const Payment& v) {
  ojson j;
  j["id"] = v.id;
  j["order_id"] = v.orderId;
  j["method"] = v.method;
  j["amount"] = v.amount;
  j["processed_by"] = v.processedBy;
  j["created_at"] = v.createdAt.toJSON();
  // The type's name and the change are both derived from the payment by paymentTypeName and
  // change(). Neither is read from a stored column.
  j["payment_type"] = paymentTypeName(v);
  // received is written as stored, next to the derived change, so a screen can show both without
  // working out the difference itself.
  j["received"] = v.received;
  j["change"] = v.change();
  return j;
}

ojson toJSON(const PaymentType& v) {
  ojson j;
  j["id"] = v.id;
  j["name"] = v.name;
  j["kind"] = v.kind;
  j["sort_order"] = v.sortOrder;
  return j;
}

ojson toJSON(const Setting& v) {
  ojson j;
  j["key"] = v.key;
  j["value"] = v.value;
  j["group"] = v.group;
  return j;
}

ojson toJSON(const DailySalesRow& v) {
  ojson j;
  j["date"] = v.date;
  j["order_count"] = v.orderCount;
  j["grand_total"] = v.grandTotal;
  j["tax_total"] = v.taxTotal;
  j["cash_total"] = v.cashTotal;
  j["card_total"] = v.cardTotal;
  j["other_total"] = v.otherTotal;
  j["cancel_count"] = v.cancelCount;
  j["refund_total"] = v.refundTotal;
  return j;
}

ojson toJSON(const ProductSalesRow& v) {
  ojson j;
  j["menu_item_id"] = v.menuItemId;
  j["name"] = v.name;
  j["quantity"] = v.quantity;
  j["revenue"] = v.revenue;
  j["cancel_qty"] = v.cancelQty;
  return j;
}

ojson toJSON(const CategorySalesRow& v) {
  ojson j;
  j["category_id"] = v.categoryId;
  j["category_name"] = v.categoryName;
  j["quantity"] = v.quantity;
  j["revenue"] = v.revenue;
  return j;
}

ojson toJSON(const WaiterSalesRow& v) {
  ojson j;
  j["waiter_id"] = v.waiterId;
  j["waiter_name"] = v.waiterName;
  j["order_count"] = v.orderCount;
  j["revenue"] = v.revenue;
  return j;
}

ojson toJSON(const HourlySalesRow& v) {
  ojson j;
  j["hour"] = v.hour;
  j["order_count"] = v.orderCount;
  j["revenue"] = v.revenue;
  return j;
}

ojson toJSON(const PaymentTypeRow& v) {
  ojson j;
  j["payment_type"] = v.paymentType;
  j["kind"] = v.kind;
  j["count"] = v.count;
  j["total"] = v.total;
  return j;
}

ojson toJSON(const PaymentMethodRow& v) {
  ojson j;
  j["method"] = v.method;
  j["total"] = v.total;
  j["count"] = v.count;
  // The per-type breakdown is always present, even empty, and nests one object per PaymentTypeRow.
  j["by_type"] = toJSON(v.byType);
  return j;
}

ojson toJSON(const CancellationRow& v) {
  ojson j;
  j["name"] = v.name;
  j["quantity"] = v.quantity;
  j["lost_value"] = v.lostValue;
  return j;
}

ojson toJSON(const TaxBreakdownRow& v) {
  ojson j;
  j["tax_rate"] = v.taxRate;
  j["tax_total"] = v.taxTotal;
  j["base_total"] = v.baseTotal;
  // base_total and net_total are written as the row holds them. Nothing is recomputed from
  // tax_total here.
  j["net_total"] = v.netTotal;
  return j;
}

}  // namespace brivex
