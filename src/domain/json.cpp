#include "domain/json.hpp"

#include <fmt/format.h>

namespace brivex {

using ojson = nlohmann::ordered_json;

namespace {

template <class T>
void putList(ojson& j, const char* key, const std::vector<T>& list) {
  if (list.empty()) return;
  j[key] = toJSON(list);
}

void putOpt(ojson& j, const char* key, const std::optional<std::string>& v) {
  if (v) j[key] = *v;
}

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
  if (v.category) j["category"] = toJSON(*v.category);
  j["created_at"] = v.createdAt.toJSON();
  j["updated_at"] = v.updatedAt.toJSON();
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
  putList(j, "payments", v.payments);
  if (v.table) j["table"] = toJSON(*v.table);
  j["created_at"] = v.createdAt.toJSON();
  j["updated_at"] = v.updatedAt.toJSON();
  putOpt(j, "closed_at", v.closedAt);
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
  return j;
}

ojson toJSON(const Setting& v) {
  ojson j;
  j["key"] = v.key;
  j["value"] = v.value;
  j["group"] = v.group;
  return j;
}

ojson toJSON(const InventoryItem& v) {
  ojson j;
  j["id"] = v.id;
  j["name"] = v.name;
  j["unit"] = v.unit;
  j["current_stock"] = v.currentStock;
  j["min_stock"] = v.minStock;
  j["created_at"] = v.createdAt.toJSON();
  j["updated_at"] = v.updatedAt.toJSON();
  return j;
}

ojson toJSON(const Recipe& v) {
  ojson j;
  j["id"] = v.id;
  j["menu_item_id"] = v.menuItemId;
  putOpt(j, "portion_id", v.portionId);
  j["inventory_id"] = v.inventoryId;
  j["quantity"] = v.quantity;
  return j;
}

ojson toJSON(const WorkPeriod& v) {
  ojson j;
  j["id"] = v.id;
  j["started_at"] = v.startedAt.toJSON();
  putOpt(j, "closed_at", v.closedAt);
  j["started_by"] = v.startedBy;
  putOpt(j, "closed_by", v.closedBy);
  j["note"] = v.note;
  return j;
}

ojson toJSON(const EventLog& v) {
  ojson j;
  j["id"] = v.id;
  j["aggregate_type"] = v.aggregateType;
  j["aggregate_id"] = v.aggregateId;
  j["event_type"] = v.eventType;
  j["payload"] = v.payload;
  j["user_id"] = v.userId;
  j["terminal_id"] = v.terminalId;
  j["created_at"] = v.createdAt.toJSON();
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

ojson toJSON(const PaymentMethodRow& v) {
  ojson j;
  j["method"] = v.method;
  j["total"] = v.total;
  j["count"] = v.count;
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
  return j;
}

// ---- reading records sent by clients ----

namespace {

using json = nlohmann::json;

std::unexpected<Error> badKey(const char* key) {
  return fail(fmt::format("geçersiz JSON: {}", key));
}

// Each reader leaves `out` alone when the key is absent or null, as a
// decoder into a zero-valued record would.
class Reader {
 public:
  explicit Reader(const json& j) : j_(j) {}

  bool ok() const { return !err_; }
  const Error& error() const { return *err_; }

  void str(const char* key, std::string& out) {
    if (const json* v = get(key)) {
      if (v->is_string()) {
        out = v->get<std::string>();
      } else {
        setBad(key);
      }
    }
  }
  void optStr(const char* key, std::optional<std::string>& out) {
    if (const json* v = get(key)) {
      if (v->is_string()) {
        out = v->get<std::string>();
      } else {
        setBad(key);
      }
    }
  }
  void int64(const char* key, int64_t& out) {
    if (const json* v = get(key)) {
      if (v->is_number_integer() && !(v->is_number_unsigned() &&
                                       v->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))) {
        out = v->get<int64_t>();
      } else {
        setBad(key);
      }
    }
  }
  void boolean(const char* key, bool& out) {
    if (const json* v = get(key)) {
      if (v->is_boolean()) {
        out = v->get<bool>();
      } else {
        setBad(key);
      }
    }
  }
  void time(const char* key, Timestamp& out) {
    if (const json* v = get(key)) {
      auto t = v->is_string() ? Timestamp::parse(v->get<std::string>())
                              : Result<Timestamp>(std::unexpected(Error("")));
      if (t) {
        out = *t;
      } else {
        setBad(key);
      }
    }
  }
  void optTime(const char* key, std::optional<Timestamp>& out) {
    if (get(key)) {
      Timestamp t;
      time(key, t);
      if (ok()) out = t;
    }
  }
  template <class T, class F>
  void list(const char* key, std::vector<T>& out, F parse) {
    if (const json* v = get(key)) {
      if (!v->is_array()) return setBad(key);
      for (const json& e : *v) {
        auto r = parse(e);
        if (!r) {
          if (!err_) err_ = r.error();
          return;
        }
        out.push_back(std::move(*r));
      }
    }
  }

  std::optional<Error> err_;

 private:
  const json* get(const char* key) {
    if (err_) return nullptr;
    auto it = j_.find(key);
    if (it == j_.end() || it->is_null()) return nullptr;
    return &*it;
  }
  void setBad(const char* key) {
    if (!err_) err_ = badKey(key).error();
  }

  const json& j_;
};

std::unexpected<Error> notObject() { return fail("geçersiz JSON: nesne bekleniyordu"); }

}  // namespace

Result<User> userFromJSON(const json& j) {
  if (!j.is_object()) return notObject();
  User v;
  Reader r(j);
  r.str("id", v.id);
  r.str("name", v.name);
  r.str("role", v.role);
  r.boolean("is_active", v.isActive);
  r.time("created_at", v.createdAt);
  r.time("updated_at", v.updatedAt);
  if (!r.ok()) return std::unexpected(r.error());
  return v;
}

Result<MenuItemPortion> menuItemPortionFromJSON(const json& j) {
  if (!j.is_object()) return notObject();
  MenuItemPortion v;
  Reader r(j);
  r.str("id", v.id);
  r.str("menu_item_id", v.menuItemId);
  r.str("name", v.name);
  r.int64("price", v.price);
  if (!r.ok()) return std::unexpected(r.error());
  return v;
}

Result<Category> categoryFromJSON(const json& j) {
  if (!j.is_object()) return notObject();
  Category v;
  Reader r(j);
  r.str("id", v.id);
  r.str("name", v.name);
  r.int64("sort_order", v.sortOrder);
  r.str("color", v.color);
  r.str("icon_url", v.iconUrl);
  r.str("print_station", v.printStation);
  r.boolean("is_active", v.isActive);
  r.list("items", v.items, menuItemFromJSON);
  r.time("created_at", v.createdAt);
  r.time("updated_at", v.updatedAt);
  if (!r.ok()) return std::unexpected(r.error());
  return v;
}

Result<MenuItem> menuItemFromJSON(const json& j) {
  if (!j.is_object()) return notObject();
  MenuItem v;
  Reader r(j);
  r.str("id", v.id);
  r.str("category_id", v.categoryId);
  r.str("name", v.name);
  r.int64("price", v.price);
  r.int64("tax_rate", v.taxRate);
  r.str("image_url", v.imageUrl);
  r.int64("sort_order", v.sortOrder);
  r.boolean("is_active", v.isActive);
  r.list("portions", v.portions, menuItemPortionFromJSON);
  if (r.ok()) {
    auto it = j.find("category");
    if (it != j.end() && !it->is_null()) {
      auto c = categoryFromJSON(*it);
      if (!c) return std::unexpected(c.error());
      v.category = std::make_shared<Category>(std::move(*c));
    }
  }
  r.time("created_at", v.createdAt);
  r.time("updated_at", v.updatedAt);
  if (!r.ok()) return std::unexpected(r.error());
  return v;
}

Result<DiningTable> tableFromJSON(const json& j) {
  if (!j.is_object()) return notObject();
  DiningTable v;
  Reader r(j);
  r.str("id", v.id);
  r.str("name", v.name);
  r.str("section", v.section);
  r.int64("capacity", v.capacity);
  r.str("status", v.status);
  r.int64("sort_order", v.sortOrder);
  r.optStr("active_order_id", v.activeOrderId);
  r.time("created_at", v.createdAt);
  r.time("updated_at", v.updatedAt);
  if (!r.ok()) return std::unexpected(r.error());
  return v;
}

Result<OrderItem> orderItemFromJSON(const json& j) {
  if (!j.is_object()) return notObject();
  OrderItem v;
  Reader r(j);
  r.str("id", v.id);
  r.str("order_id", v.orderId);
  r.str("menu_item_id", v.menuItemId);
  r.optStr("portion_id", v.portionId);
  r.str("name", v.name);
  r.int64("quantity", v.quantity);
  r.int64("unit_price", v.unitPrice);
  r.int64("total_price", v.totalPrice);
  r.int64("tax_rate", v.taxRate);
  r.str("status", v.status);
  r.str("note", v.note);
  r.time("created_at", v.createdAt);
  r.str("created_by", v.createdBy);
  if (!r.ok()) return std::unexpected(r.error());
  return v;
}

Result<Payment> paymentFromJSON(const json& j) {
  if (!j.is_object()) return notObject();
  Payment v;
  Reader r(j);
  r.str("id", v.id);
  r.str("order_id", v.orderId);
  r.str("method", v.method);
  r.int64("amount", v.amount);
  r.str("processed_by", v.processedBy);
  r.time("created_at", v.createdAt);
  if (!r.ok()) return std::unexpected(r.error());
  return v;
}

Result<Order> orderFromJSON(const json& j) {
  if (!j.is_object()) return notObject();
  Order v;
  Reader r(j);
  r.str("id", v.id);
  r.str("order_number", v.orderNumber);
  r.optStr("table_id", v.tableId);
  r.str("waiter_id", v.waiterId);
  r.optStr("cashier_id", v.cashierId);
  r.str("status", v.status);
  r.str("order_type", v.orderType);
  r.int64("sub_total", v.subTotal);
  r.int64("tax_total", v.taxTotal);
  r.int64("discount_total", v.discountTotal);
  r.int64("grand_total", v.grandTotal);
  r.str("note", v.note);
  r.list("items", v.items, orderItemFromJSON);
  r.list("payments", v.payments, paymentFromJSON);
  if (r.ok()) {
    auto it = j.find("table");
    if (it != j.end() && !it->is_null()) {
      auto t = tableFromJSON(*it);
      if (!t) return std::unexpected(t.error());
      v.table = std::move(*t);
    }
  }
  r.time("created_at", v.createdAt);
  r.time("updated_at", v.updatedAt);
  r.optTime("closed_at", v.closedAt);
  if (!r.ok()) return std::unexpected(r.error());
  return v;
}

}  // namespace brivex
