#include "repository/order_repo.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "domain/enums.hpp"
#include "repository/payment_repo.hpp"
#include "repository/row_writer.hpp"

namespace brivex {
namespace {

constexpr const char* kSelect =
    "SELECT `id`,`order_number`,`table_id`,`waiter_id`,`cashier_id`,`status`,`order_type`,"
    "`sub_total`,`tax_total`,`discount_total`,`grand_total`,`note`,`created_at`,`updated_at`,"
    "`closed_at` FROM `orders` ";

// The adder's name comes along by primary key, so lists stay one query.
constexpr const char* kItemSelect =
    "SELECT i.`id`,i.`order_id`,i.`menu_item_id`,i.`portion_id`,i.`name`,i.`quantity`,i.`unit_price`,"
    "i.`total_price`,i.`tax_rate`,i.`status`,i.`note`,i.`created_at`,i.`created_by`,"
    "COALESCE(u.`name`, '') FROM `order_items` i LEFT JOIN `users` u ON u.`id` = i.`created_by` ";

Order scan(const Row& r) {
  Order o;
  o.id = r.text(0);
  o.orderNumber = r.text(1);
  o.tableId = r.optText(2);
  o.waiterId = r.text(3);
  o.cashierId = r.optText(4);
  o.status = r.text(5);
  o.orderType = r.text(6);
  o.subTotal = r.int64(7);
  o.taxTotal = r.int64(8);
  o.discountTotal = r.int64(9);
  o.grandTotal = r.int64(10);
  o.note = r.text(11);
  o.createdAt = r.time(12);
  o.updatedAt = r.time(13);
  o.closedAt = r.optTime(14);
  return o;
}

OrderItem scanItem(const Row& r) {
  OrderItem i;
  i.id = r.text(0);
  i.orderId = r.text(1);
  i.menuItemId = r.text(2);
  i.portionId = r.optText(3);
  i.name = r.text(4);
  i.quantity = r.int64(5);
  i.unitPrice = r.int64(6);
  i.totalPrice = r.int64(7);
  i.taxRate = r.int64(8);
  i.status = r.text(9);
  i.note = r.text(10);
  i.createdAt = r.time(11);
  i.createdBy = r.text(12);
  i.createdByName = r.text(13);
  return i;
}

ColumnValues columns(const Order& o) {
  return {{"id", o.id},
          {"order_number", o.orderNumber},
          {"table_id", o.tableId},
          {"waiter_id", o.waiterId},
          {"cashier_id", o.cashierId},
          {"status", o.status},
          {"order_type", o.orderType},
          {"sub_total", o.subTotal},
          {"tax_total", o.taxTotal},
          {"discount_total", o.discountTotal},
          {"grand_total", o.grandTotal},
          {"note", o.note},
          {"created_at", o.createdAt},
          {"updated_at", o.updatedAt},
          {"closed_at", o.closedAt}};
}

ColumnValues itemColumns(const OrderItem& i) {
  return {{"id", i.id},
          {"order_id", i.orderId},
          {"menu_item_id", i.menuItemId},
          {"portion_id", i.portionId},
          {"name", i.name},
          {"quantity", i.quantity},
          {"unit_price", i.unitPrice},
          {"total_price", i.totalPrice},
          {"tax_rate", i.taxRate},
          {"status", i.status},
          {"note", i.note},
          {"created_at", i.createdAt},
          {"created_by", i.createdBy}};
}

Status insert(Database& db, Order& o, const Timestamp& now) {
  if (o.status.empty()) o.status = order_status::kOpen;
  if (o.orderType.empty()) o.orderType = kOrderTypeDineIn;
  if (o.createdAt.isZero()) o.createdAt = now;
  if (o.updatedAt.isZero()) o.updatedAt = now;
  return insertRow(db, "orders", columns(o));
}

Status insertItem(Database& db, OrderItem& i, const Timestamp& now) {
  if (i.quantity == 0) i.quantity = 1;
  if (i.status.empty()) i.status = item_status::kNew;
  if (i.createdAt.isZero()) i.createdAt = now;
  return insertRow(db, "order_items", itemColumns(i));
}

std::vector<std::string> idsOf(const std::vector<Order>& orders,
                               std::unordered_map<std::string, std::vector<size_t>>& index) {
  std::vector<std::string> ids;
  for (size_t i = 0; i < orders.size(); ++i) {
    if (index[orders[i].id].empty()) ids.push_back(orders[i].id);
    index[orders[i].id].push_back(i);
  }
  return ids;
}

Result<std::vector<Order>> list(Database& db, const std::string& tail,
                                std::initializer_list<Value> params) {
  std::vector<Order> out;
  auto st = db.Query(std::string(kSelect) + tail, params,
                     [&](const Row& r) { out.push_back(scan(r)); });
  if (!st) return std::unexpected(st.error());
  return out;
}

}  // namespace

Status OrderRepository::attachItems(std::vector<Order>& orders) {
  if (orders.empty()) return {};
  std::unordered_map<std::string, std::vector<size_t>> index;
  auto ids = idsOf(orders, index);
  return db_->Query(std::string(kItemSelect) +
                        "WHERE i.`order_id` IN (SELECT value FROM json_each(?))",
                    {jsonIdList(ids)}, [&](const Row& r) {
                      OrderItem item = scanItem(r);
                      for (size_t i : index[item.orderId]) orders[i].items.push_back(item);
                    });
}

Status OrderRepository::attachPayments(std::vector<Order>& orders) {
  if (orders.empty()) return {};
  std::unordered_map<std::string, std::vector<size_t>> index;
  auto ids = idsOf(orders, index);
  return db_->Query(std::string(kPaymentSelect) +
                        "WHERE `order_id` IN (SELECT value FROM json_each(?)) ORDER BY `created_at`, rowid",
                    {jsonIdList(ids)}, [&](const Row& r) {
                      Payment p = scanPayment(r);
                      for (size_t i : index[p.orderId]) orders[i].payments.push_back(p);
                    });
}

Status OrderRepository::attachTables(std::vector<Order>& orders) {
  std::unordered_map<std::string, std::vector<size_t>> index;
  std::vector<std::string> ids;
  for (size_t i = 0; i < orders.size(); ++i) {
    if (!orders[i].tableId) continue;
    if (index[*orders[i].tableId].empty()) ids.push_back(*orders[i].tableId);
    index[*orders[i].tableId].push_back(i);
  }
  if (ids.empty()) return {};
  return db_->Query(
      "SELECT `id`,`name`,`section`,`capacity`,`status`,`sort_order`,`active_order_id`,"
      "`created_at`,`updated_at` FROM `tables` WHERE `id` IN (SELECT value FROM json_each(?))",
      {jsonIdList(ids)}, [&](const Row& r) {
        DiningTable t{r.text(0),    r.text(1),   r.text(2), r.int64(3), r.text(4),
                      r.int64(5),   r.optText(6), r.time(7), r.time(8)};
        for (size_t i : index[t.id]) orders[i].table = t;
      });
}

Status OrderRepository::Create(Order& o) {
  auto lock = db_->Lock();
  if (auto st = insert(*db_, o, clock_->now()); !st) return st;
  // Business day: the order belongs to the period open when it was made
  // (NULL when none is). One statement after the insert under the same lock,
  // so the column stays out of the row writer's update list.
  auto r = db_->Exec(
      "UPDATE `orders` SET `work_period_id` = (SELECT id FROM work_periods WHERE closed_at IS NULL "
      "ORDER BY started_at DESC LIMIT 1) WHERE `id` = ?",
      {o.id});
  if (!r) return std::unexpected(r.error());
  return {};
}

Result<Order> OrderRepository::GetByID(const std::string& id) {
  auto lock = db_->Lock();
  auto r = list(*db_, "WHERE id = ? ORDER BY `orders`.`id` LIMIT 1", {id});
  if (!r) return wrapErr(r.error(), "sipariş bulunamadı");
  if (r->empty()) return wrapErr(notFound(), "sipariş bulunamadı");
  if (auto st = attachItems(*r); !st) return wrapErr(st.error(), "sipariş bulunamadı");
  if (auto st = attachPayments(*r); !st) return wrapErr(st.error(), "sipariş bulunamadı");
  if (auto st = attachTables(*r); !st) return wrapErr(st.error(), "sipariş bulunamadı");
  return std::move(r->front());
}

Result<Order> OrderRepository::GetByTable(const std::string& tableId) {
  auto lock = db_->Lock();
  auto r = list(*db_,
                "WHERE table_id = ? AND status NOT IN (?,?) ORDER BY `orders`.`id` LIMIT 1",
                {tableId, order_status::kPaid, order_status::kCancelled});
  if (!r) return wrapErr(r.error(), "sipariş bulunamadı");
  if (r->empty()) return wrapErr(notFound(), "sipariş bulunamadı");
  if (auto st = attachItems(*r); !st) return wrapErr(st.error(), "sipariş bulunamadı");
  if (auto st = attachPayments(*r); !st) return wrapErr(st.error(), "sipariş bulunamadı");
  return std::move(r->front());
}

Result<std::vector<Order>> OrderRepository::GetOpenOrders() {
  auto lock = db_->Lock();
  // "Not paid and not cancelled" as three ranges, so the status index finds
  // the few open orders among a year's closed ones ("cancelled" < "paid");
  // "+" keeps SQLite from walking the date index for the order instead.
  auto r = list(*db_,
                "WHERE (status < ? OR (status > ? AND status < ?) OR status > ?) ORDER BY +created_at DESC",
                {order_status::kCancelled, order_status::kCancelled, order_status::kPaid, order_status::kPaid});
  if (!r) return r;
  if (auto st = attachItems(*r); !st) return std::unexpected(st.error());
  if (auto st = attachPayments(*r); !st) return std::unexpected(st.error());
  if (auto st = attachTables(*r); !st) return std::unexpected(st.error());
  return r;
}

Result<std::vector<Order>> OrderRepository::GetByWaiter(const std::string& waiterId) {
  auto lock = db_->Lock();
  auto r = list(*db_, "WHERE waiter_id = ? AND status NOT IN (?,?) ORDER BY created_at DESC",
                {waiterId, order_status::kPaid, order_status::kCancelled});
  if (!r) return r;
  if (auto st = attachItems(*r); !st) return std::unexpected(st.error());
  if (auto st = attachPayments(*r); !st) return std::unexpected(st.error());
  if (auto st = attachTables(*r); !st) return std::unexpected(st.error());
  return r;
}

Status OrderRepository::Update(Order& o) {
  o.updatedAt = clock_->now();
  ColumnValues cols = columns(o);
  if (o.createdAt.isZero()) {
    std::erase_if(cols, [](const auto& kv) { return kv.first == "created_at"; });
  }
  return saveRow(*db_, "orders", cols, "id", o.id, [&] { return insert(*db_, o, clock_->now()); });
}

Status OrderRepository::UpdateTableID(const std::string& orderId, const std::string& tableId) {
  auto r = db_->Exec("UPDATE `orders` SET `table_id`=?,`updated_at`=? WHERE id = ?",
                     {tableId, clock_->now(), orderId});
  if (!r) return std::unexpected(r.error());
  return {};
}

Status OrderRepository::AddItem(OrderItem& item) { return insertItem(*db_, item, clock_->now()); }

Status OrderRepository::UpdateItem(OrderItem& item) {
  ColumnValues cols = itemColumns(item);
  if (item.createdAt.isZero()) {
    std::erase_if(cols, [](const auto& kv) { return kv.first == "created_at"; });
  }
  return saveRow(*db_, "order_items", cols, "id", item.id,
                 [&] { return insertItem(*db_, item, clock_->now()); });
}

Status OrderRepository::RemoveItem(const std::string& itemId) {
  auto r = db_->Exec("DELETE FROM `order_items` WHERE id = ?", {itemId});
  if (!r) return std::unexpected(r.error());
  return {};
}

Result<int64_t> OrderRepository::GetMaxSequence(const std::string& prefix) {
  // Numbers are "<prefix>-<sequence>". A prefix with its own "-" can never
  // split into exactly two pieces.
  if (prefix.find('-') != std::string::npos) return 0;
  // The numeric maximum, so 10000 counts above 9999 (text order would not).
  // The first "-" must follow the prefix and no other may come after it.
  std::string sql =
      "SELECT COALESCE(MAX(CAST(substr(order_number, length(?1) + 2) AS INTEGER)), 0) "
      "FROM `orders` WHERE order_number LIKE ?2 AND instr(order_number, '-') = length(?1) + 1 "
      "AND instr(substr(order_number, length(?1) + 2), '-') = 0";
  std::vector<Value> params = {prefix, prefix + "-%"};
  // Without letters or LIKE wildcards in the prefix, LIKE matches exactly the
  // text range ["<prefix>-", "<prefix>.") — which the order-number index can
  // serve instead of a scan of every order ever taken.
  bool plain = std::none_of(prefix.begin(), prefix.end(), [](char ch) {
    return ch == '%' || ch == '_' || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
  });
  if (plain) {
    sql += " AND order_number >= ?3 AND order_number < ?4";
    params.push_back(prefix + "-");
    params.push_back(prefix + ".");
  }
  int64_t best = 0;
  auto st = db_->QueryV(sql, params, [&](const Row& r) { best = r.int64(0); });
  if (!st) return 0;
  return best;
}

Result<std::string> OrderRepository::GetOrderIDByItem(const std::string& itemId) {
  std::optional<std::string> id;
  auto st = db_->Query("SELECT `order_id` FROM `order_items` WHERE `id` = ?", {itemId},
                       [&](const Row& r) { id = r.text(0); });
  if (!st) return std::unexpected(st.error());
  if (!id) return std::unexpected(notFound());
  return *id;
}

Result<int64_t> OrderRepository::CountPayments(const std::string& orderId) {
  int64_t n = 0;
  auto st = db_->Query("SELECT COUNT(*) FROM `payments` WHERE `order_id` = ?", {orderId},
                       [&](const Row& r) { n = r.int64(0); });
  if (!st) return std::unexpected(st.error());
  return n;
}

}  // namespace brivex
