/*
 * Stores orders with their lines, chosen options, payments, discounts, tips, tables and refunds.
 * Readers select order rows with list (kSelect plus a WHERE tail) and then call attach* methods.
 * Each of these builds an id-to-slots index with idsOf and runs one query per child table over a
 * JSON id array, so a list costs the same number of statements however many orders it has. Inserts
 * go through insertRow and default the status, type, quantity and timestamps; updates go through
 * saveRow with an insert fallback. Public getters hold db_->Lock() across the order query and
 * every attach call, and Create holds it across the insert and its period stamp.
 */
#include "repository/order_repo.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "core/uuid.hpp"
#include "domain/enums.hpp"
#include "repository/payment_repo.hpp"
#include "repository/row_writer.hpp"
#include "core/uuid.hpp"

namespace brivex {
namespace {

// The column order must match the indexes read in scan.
constexpr const char* kSelect =
    "SELECT `id`,`order_number`,`table_id`,`waiter_id`,`cashier_id`,`status`,`order_type`,"
    "`sub_total`,`tax_total`,`discount_total`,`grand_total`,`note`,`created_at`,`updated_at`,"
    "`closed_at`,`customer_id`,`customer_name`,`customer_phone`,`customer_address`,`customer_note`,"
    "`paket_state` FROM `orders` ";

// The adder's name comes along by primary key, so lists stay one query.
constexpr const char* kItemSelect =
    "SELECT i.`id`,i.`order_id`,i.`menu_item_id`,i.`portion_id`,i.`name`,i.`quantity`,i.`unit_price`,"
    "i.`total_price`,i.`tax_rate`,i.`status`,i.`note`,i.`created_at`,i.`created_by`,"
    "COALESCE(u.`name`, ''),i.`discount`,i.`complimentary`,COALESCE(i.`complimentary_reason`, ''),"
    "i.`list_price`,COALESCE(i.`complimentary_by`, '') "
    "FROM `order_items` i LEFT JOIN `users` u ON u.`id` = i.`created_by` ";

constexpr const char* kDiscountSelect =
    "SELECT `id`,`order_id`,`scope`,`item_id`,`kind`,`value`,`amount`,`paid_amount`,`reason`,`user_id`,"
    "`approved_by`,`created_at` FROM `order_discounts` ";

constexpr const char* kTipSelect =
    "SELECT `id`,`order_id`,`payment_id`,`method`,`amount`,`waiter_id`,`created_by`,`created_at` FROM `tips` ";

Order scan(const Row& r) {
  Order o;
  o.id = r.text(0);
  o.orderNumber = r.text(1);
  // Nullable columns go through optText or optTime, so NULL becomes an empty optional rather than
  // an empty string.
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
  o.customerId = r.optText(15);
  o.customerName = r.optText(16);
  o.customerPhone = r.optText(17);
  o.customerAddress = r.optText(18);
  o.customerNote = r.optText(19);
  o.paketState = r.optText(20);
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
  i.discount = r.int64(14);
  // The flag is stored as an integer, and any nonzero value reads as true.
  i.complimentary = r.int64(15) != 0;
  i.complimentaryReason = r.text(16);
  i.listPrice = r.int64(17);
  i.complimentaryBy = r.text(18);
  return i;
}

OrderDiscount scanDiscount(const Row& r) {
  OrderDiscount d;
  d.id = r.text(0);
  d.orderId = r.text(1);
  d.scope = r.text(2);
  d.itemId = r.optText(3);
  d.kind = r.text(4);
  d.value = r.int64(5);
  d.amount = r.int64(6);
  d.paidAmount = r.int64(7);
  d.reason = r.text(8);
  d.userId = r.text(9);
  d.approvedBy = r.optText(10);
  d.createdAt = r.time(11);
  return d;
}

Tip scanTip(const Row& r) {
  Tip t;
  t.id = r.text(0);
  t.orderId = r.text(1);
  t.paymentId = r.optText(2);
  t.method = r.text(3);
  t.amount = r.int64(4);
  t.waiterId = r.text(5);
  t.createdBy = r.text(6);
  t.createdAt = r.time(7);
  return t;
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
          {"closed_at", o.closedAt},
          {"customer_id", o.customerId},
          {"customer_name", o.customerName},
          {"customer_phone", o.customerPhone},
          {"customer_address", o.customerAddress},
          {"customer_note", o.customerNote},
          {"paket_state", o.paketState}};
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
          {"created_by", i.createdBy},
          {"discount", i.discount},
          {"complimentary", i.complimentary},
          {"complimentary_reason", i.complimentary ? Value(i.complimentaryReason) : Value()},
          {"list_price", i.listPrice},
          {"complimentary_by", i.complimentary && !i.complimentaryBy.empty() ? Value(i.complimentaryBy) : Value()}};
}

Status insert(Database& db, Order& o, const Timestamp& now) {
  // An order inserted without a status or type becomes open and dine-in.
  if (o.status.empty()) o.status = order_status::kOpen;
  if (o.orderType.empty()) o.orderType = kOrderTypeDineIn;
  if (o.createdAt.isZero()) o.createdAt = now;
  if (o.updatedAt.isZero()) o.updatedAt = now;
  return insertRow(db, "orders", columns(o));
}

Status insertItem(Database& db, OrderItem& i, const Timestamp& now) {
  // A zero quantity becomes 1, and negative quantities are kept.
  if (i.quantity == 0) i.quantity = 1;
  if (i.status.empty()) i.status = item_status::kNew;
  if (i.createdAt.isZero()) i.createdAt = now;
  return insertRow(db, "order_items", itemColumns(i));
}

// Returns the distinct ids in first-seen order, while index records every slot. For orders [A, B,
// A] it returns ids [A, B] with A→{0, 2}, so both copies of A receive children.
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
  // list takes no lock, so callers hold db_->Lock() around it and the attach calls.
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
  const std::string idList = jsonIdList(ids);
  // Where each line went, so its options (one more query for all the
  // orders) join it without a query per line.
  std::unordered_map<std::string, std::vector<std::pair<size_t, size_t>>> lineAt;
  auto st = db_->Query(std::string(kItemSelect) + "WHERE i.`order_id` IN (SELECT value FROM json_each(?))", {idList},
                       [&](const Row& r) {
                         OrderItem item = scanItem(r);
                         for (size_t i : index[item.orderId]) {
                           // The line index is recorded before push_back, so it equals the line's
                           // position in that order's items.
                           lineAt[item.id].emplace_back(i, orders[i].items.size());
                           orders[i].items.push_back(item);
                         }
                       });
  if (!st) return st;
  // The join through order_items limits options to lines of these orders. Each option is copied
  // onto every slot of its line, in sort_order, rowid order.
  return db_->Query(
      "SELECT x.`id`,x.`order_item_id`,x.`option_id`,x.`group_id`,x.`group_name`,x.`name`,x.`price_delta`,"
      "x.`sort_order`,x.`group_max` FROM `order_items` i CROSS JOIN `order_item_options` x ON x.`order_item_id` = i.`id` "
      "WHERE i.`order_id` IN (SELECT value FROM json_each(?)) ORDER BY x.`sort_order`, x.rowid",
      {idList}, [&](const Row& r) {
        OrderItemOption o{r.text(0), r.text(1), r.text(2), r.text(3), r.text(4),
                          r.text(5), r.int64(6), r.int64(7), r.int64(8)};
        auto it = lineAt.find(o.orderItemId);
        if (it == lineAt.end()) return;
        for (auto [order, line] : it->second) orders[order].items[line].options.push_back(o);
      });
}

Status OrderRepository::AddItemOptions(OrderItem& item) {
  int64_t sort = 0;
  for (auto& o : item.options) {
    // Every option gets a fresh id and its list position. item.id must already hold the line's id,
    // because each row points at it.
    o.id = newUUID();
    o.orderItemId = item.id;
    o.sortOrder = sort++;
    auto st = insertRow(*db_, "order_item_options",
                        {{"id", o.id},
                         {"order_item_id", item.id},
                         {"option_id", o.optionId},
                         {"group_id", o.groupId},
                         {"group_name", o.groupName},
                         {"name", o.name},
                         {"price_delta", o.priceDelta},
                         {"sort_order", o.sortOrder},
                         {"group_max", o.groupMax}});
    if (!st) return st;
  }
  return {};
}

Status OrderRepository::attachPayments(std::vector<Order>& orders) {
  if (orders.empty()) return {};
  std::unordered_map<std::string, std::vector<size_t>> index;
  auto ids = idsOf(orders, index);
  // kPaymentSelect and scanPayment come from payment_repo.hpp. Payments are kept in created_at
  // order, with rowid breaking ties.
  return db_->Query(std::string(kPaymentSelect) +
                        "WHERE `order_id` IN (SELECT value FROM json_each(?)) ORDER BY `created_at`, rowid",
                    {jsonIdList(ids)}, [&](const Row& r) {
                      Payment p = scanPayment(r);
                      for (size_t i : index[p.orderId]) orders[i].payments.push_back(p);
                    });
}

// Discounts and tips (a block of its own so the lists stay one query each).
Status OrderRepository::attachDiscountsAndTips(std::vector<Order>& orders) {
  if (orders.empty()) return {};
  std::unordered_map<std::string, std::vector<size_t>> index;
  auto ids = idsOf(orders, index);
  // The same JSON id list is built again for the tips query below.
  auto st = db_->Query(std::string(kDiscountSelect) +
                           "WHERE `order_id` IN (SELECT value FROM json_each(?)) ORDER BY `created_at`, rowid",
                       {jsonIdList(ids)}, [&](const Row& r) {
                         OrderDiscount d = scanDiscount(r);
                         for (size_t i : index[d.orderId]) orders[i].discounts.push_back(d);
                       });
  if (!st) return st;
  return db_->Query(std::string(kTipSelect) +
                        "WHERE `order_id` IN (SELECT value FROM json_each(?)) ORDER BY `created_at`, rowid",
                    {jsonIdList(ids)}, [&](const Row& r) {
                      Tip t = scanTip(r);
                      for (size_t i : index[t.orderId]) orders[i].tips.push_back(t);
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
  // Orders without a table, or a list with none, issue no query.
  if (ids.empty()) return {};
  return db_->Query(
      "SELECT `id`,`name`,`section`,`capacity`,`status`,`sort_order`,`active_order_id`,"
      "`created_at`,`updated_at` FROM `tables` WHERE `id` IN (SELECT value FROM json_each(?))",
      {jsonIdList(ids)}, [&](const Row& r) {
        DiningTable t{r.text(0),    r.text(1),   r.text(2), r.int64(3), r.text(4),
                      r.int64(5),   r.optText(6), r.time(7), r.time(8)};
        // Every order at a table gets its own copy of the DiningTable.
        for (size_t i : index[t.id]) orders[i].table = t;
      });
}

Status OrderRepository::Create(Order& o) {
  auto lock = db_->Lock();
  // insert fills the defaults and stamps the times in o, so the caller sees them.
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
  // Refunds are attached only here, and only to the single order found.
  auto r = list(*db_, "WHERE id = ? ORDER BY `orders`.`id` LIMIT 1", {id});
  if (!r) return wrapErr(r.error(), "sipariş bulunamadı");
  if (r->empty()) return wrapErr(notFound(), "sipariş bulunamadı");
  if (auto st = attachItems(*r); !st) return wrapErr(st.error(), "sipariş bulunamadı");
  if (auto st = attachPayments(*r); !st) return wrapErr(st.error(), "sipariş bulunamadı");
  if (auto st = attachDiscountsAndTips(*r); !st) return wrapErr(st.error(), "sipariş bulunamadı");
  if (auto st = attachTables(*r); !st) return wrapErr(st.error(), "sipariş bulunamadı");
  // attachRefunds works on one order, which is enough because the query above returns at most one
  // row.
  if (auto st = attachRefunds(r->front()); !st) return wrapErr(st.error(), "sipariş bulunamadı");
  return std::move(r->front());
}

Result<Order> OrderRepository::GetByTable(const std::string& tableId) {
  auto lock = db_->Lock();
  // If several open orders share a table, the one with the smallest id is returned. Tables and
  // refunds are not attached.
  auto r = list(*db_, "WHERE table_id = ? AND status IN " BRIVEX_OPEN_STATUSES " ORDER BY `orders`.`id` LIMIT 1",
                {tableId});
  if (!r) return wrapErr(r.error(), "sipariş bulunamadı");
  if (r->empty()) return wrapErr(notFound(), "sipariş bulunamadı");
  if (auto st = attachItems(*r); !st) return wrapErr(st.error(), "sipariş bulunamadı");
  if (auto st = attachPayments(*r); !st) return wrapErr(st.error(), "sipariş bulunamadı");
  if (auto st = attachDiscountsAndTips(*r); !st) return wrapErr(st.error(), "sipariş bulunamadı");
  return std::move(r->front());
}

Result<std::vector<Order>> OrderRepository::GetOpenOrders() {
  auto lock = db_->Lock();
  // The four open states by the status index, so the few open orders are
  // found among a year's closed ones; "+" keeps SQLite from walking the date
  // index for the order instead.
  auto r = list(*db_, "WHERE status IN " BRIVEX_OPEN_STATUSES " ORDER BY +created_at DESC", {});
  // A failed list query is returned as-is, without a wrapped message.
  if (!r) return r;
  if (auto st = attachItems(*r); !st) return std::unexpected(st.error());
  if (auto st = attachPayments(*r); !st) return std::unexpected(st.error());
  if (auto st = attachDiscountsAndTips(*r); !st) return std::unexpected(st.error());
  if (auto st = attachTables(*r); !st) return std::unexpected(st.error());
  return r;
}

Result<std::vector<Order>> OrderRepository::GetByWaiter(const std::string& waiterId) {
  auto lock = db_->Lock();
  // This query has no "+", so SQLite may use an index on created_at for the ordering.
  auto r = list(*db_, "WHERE waiter_id = ? AND status IN " BRIVEX_OPEN_STATUSES " ORDER BY created_at DESC",
                {waiterId});
  if (!r) return r;
  if (auto st = attachItems(*r); !st) return std::unexpected(st.error());
  if (auto st = attachPayments(*r); !st) return std::unexpected(st.error());
  if (auto st = attachDiscountsAndTips(*r); !st) return std::unexpected(st.error());
  if (auto st = attachTables(*r); !st) return std::unexpected(st.error());
  return r;
}

Status OrderRepository::Update(Order& o) {
  o.updatedAt = clock_->now();
  ColumnValues cols = columns(o);
  // A zero createdAt is dropped so the stored created_at survives the update.
  if (o.createdAt.isZero()) {
    std::erase_if(cols, [](const auto& kv) { return kv.first == "created_at"; });
  }
  return saveRow(*db_, "orders", cols, "id", o.id, [&] { return insert(*db_, o, clock_->now()); });
}

Status OrderRepository::UpdateTableID(const std::string& orderId, const std::string& tableId) {
  // Affected rows are not checked, so an unknown order id succeeds silently.
  auto r = db_->Exec("UPDATE `orders` SET `table_id`=?,`updated_at`=? WHERE id = ?",
                     {tableId, clock_->now(), orderId});
  if (!r) return std::unexpected(r.error());
  return {};
}

Status OrderRepository::AddItem(OrderItem& item) { return insertItem(*db_, item, clock_->now()); }

Status OrderRepository::UpdateItem(OrderItem& item) {
  // Lines have no updated_at, so only createdAt is handled here.
  ColumnValues cols = itemColumns(item);
  if (item.createdAt.isZero()) {
    std::erase_if(cols, [](const auto& kv) { return kv.first == "created_at"; });
  }
  return saveRow(*db_, "order_items", cols, "id", item.id,
                 [&] { return insertItem(*db_, item, clock_->now()); });
}

Status OrderRepository::RemoveItem(const std::string& itemId) {
  return db_->Transaction([&]() -> Status {
    // The chosen options first: they point at the line.
    if (auto r = db_->Exec("DELETE FROM `order_item_options` WHERE `order_item_id` = ?", {itemId}); !r) {
      return std::unexpected(r.error());
    }
    auto r = db_->Exec("DELETE FROM `order_items` WHERE id = ?", {itemId});
    if (!r) return std::unexpected(r.error());
    return {};
  });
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
  // Example for prefix "20": "20-7" and "20-10000" leave "7" and "10000" after the prefix and "-",
  // so the maximum is 10000. "20-5-1" fails the last check, and "2-05" fails the first-"-"
  // position check.
  std::vector<Value> params = {prefix, prefix + "-%"};
  // Without letters or LIKE wildcards in the prefix, LIKE matches exactly the
  // text range ["<prefix>-", "<prefix>.") — which the order-number index can
  // serve instead of a scan of every order ever taken.
  bool plain = std::none_of(prefix.begin(), prefix.end(), [](char ch) {
    // SQLite's LIKE ignores ASCII letter case by default, so a prefix with letters could match
    // rows the case-sensitive range excludes. '%' and '_' would widen the LIKE pattern beyond the
    // range as well.
    return ch == '%' || ch == '_' || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
  });
  if (plain) {
    sql += " AND order_number >= ?3 AND order_number < ?4";
    params.push_back(prefix + "-");
    // '.' is the character right after '-' in ASCII, so every string starting "<prefix>-" sorts
    // below "<prefix>.".
    params.push_back(prefix + ".");
  }
  int64_t best = 0;
  auto st = db_->QueryV(sql, params, [&](const Row& r) { best = r.int64(0); });
  // A failed query yields 0, not an error.
  if (!st) return 0;
  return best;
}

Result<std::string> OrderRepository::GetOrderIDByItem(const std::string& itemId) {
  std::optional<std::string> id;
  auto st = db_->Query("SELECT `order_id` FROM `order_items` WHERE `id` = ?", {itemId},
                       [&](const Row& r) { id = r.text(0); });
  if (!st) return std::unexpected(st.error());
  // A missing line returns notFound without a wrapped message.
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

// ---- checks that follow the guests: moves, merges, refunds ----

Status OrderRepository::attachRefunds(Order& o) {
  // Clearing first means calling this again does not duplicate refunds.
  o.refunds.clear();
  auto st = db_->Query(
      "SELECT `id`,`order_id`,`method`,`amount`,`tax_total`,`reason`,`user_id`,`approved_by`,`work_period_id`,"
      "`created_at` FROM `refunds` WHERE `order_id` = ? ORDER BY `created_at`, rowid",
      {o.id}, [&](const Row& r) {
        Refund f;
        f.id = r.text(0);
        f.orderId = r.text(1);
        f.method = r.text(2);
        f.amount = r.int64(3);
        f.taxTotal = r.int64(4);
        f.reason = r.text(5);
        f.userId = r.text(6);
        f.approvedBy = r.optText(7);
        f.workPeriodId = r.optText(8);
        f.createdAt = r.time(9);
        o.refunds.push_back(std::move(f));
      });
  // With no refunds, or a failed query, the Status is returned as is and the item query is
  // skipped.
  if (!st || o.refunds.empty()) return st;
  std::vector<std::string> ids;
  for (const auto& f : o.refunds) ids.push_back(f.id);
  return db_->Query(
      "SELECT `id`,`refund_id`,`order_item_id`,`name`,`quantity`,`amount`,`tax_rate`,`tax_total` FROM `refund_items` "
      "WHERE `refund_id` IN (SELECT value FROM json_each(?)) ORDER BY rowid",
      {jsonIdList(ids)}, [&](const Row& r) {
        RefundItem i{r.text(0), r.text(1), r.text(2), r.text(3), r.int64(4), r.int64(5), r.int64(6), r.int64(7)};
        // Each item is matched to its refund by a linear scan over this order's refunds.
        for (auto& f : o.refunds) {
          if (f.id == i.refundId) f.items.push_back(i);
        }
      });
}

Status OrderRepository::MoveItem(const std::string& itemId, const std::string& orderId) {
  // Chosen options follow the line on their own, because they reference order_item_id. The two
  // updates run without a transaction of their own.
  auto r = db_->Exec("UPDATE `order_items` SET `order_id` = ? WHERE `id` = ?", {orderId, itemId});
  if (!r) return std::unexpected(r.error());
  // The line's own discounts go with it; the order's stay and are spread
  // again over what is left.
  r = db_->Exec("UPDATE `order_discounts` SET `order_id` = ? WHERE `scope` = 'item' AND `item_id` = ?",
                {orderId, itemId});
  if (!r) return std::unexpected(r.error());
  return {};
}

Status OrderRepository::MoveAllItemsAndPayments(const std::string& fromOrderId, const std::string& toOrderId) {
  if (auto r = db_->Exec("UPDATE `order_items` SET `order_id` = ? WHERE `order_id` = ?", {toOrderId, fromOrderId}); !r) {
    return std::unexpected(r.error());
  }
  // Discounts and tips belong to the check they were given on.
  for (const char* sql : {"UPDATE `payments` SET `order_id` = ? WHERE `order_id` = ?",
                          "UPDATE `order_discounts` SET `order_id` = ? WHERE `order_id` = ?",
                          "UPDATE `tips` SET `order_id` = ? WHERE `order_id` = ?"}) {
    // Payments, discounts and tips are all moved to the target order, so the source order keeps
    // none of them.
    if (auto r = db_->Exec(sql, {toOrderId, fromOrderId}); !r) return std::unexpected(r.error());
  }
  return {};
}

Result<std::vector<Order>> OrderRepository::GetUndeliveredPaket(const Timestamp& since) {
  auto lock = db_->Lock();
  auto r = list(*db_,
                "WHERE created_at >= ? AND order_type IN ('takeaway','delivery') AND status IN " BRIVEX_SOLD_STATUSES
                " AND COALESCE(paket_state, '') <> 'teslim edildi' ORDER BY created_at",
                {since});
  if (!r) return r;
  if (auto st = attachItems(*r); !st) return std::unexpected(st.error());
  if (auto st = attachPayments(*r); !st) return std::unexpected(st.error());
  return r;
}

}  // namespace brivex

namespace brivex {

// ---- discounts and tips ----

Status OrderRepository::AddDiscount(OrderDiscount& d) {
  // The caller supplies d.id, and no UUID is generated here.
  if (d.createdAt.isZero()) d.createdAt = clock_->now();
  return insertRow(*db_, "order_discounts",
                   {{"id", d.id},
                    {"order_id", d.orderId},
                    {"scope", d.scope},
                    {"item_id", d.itemId},
                    {"kind", d.kind},
                    {"value", d.value},
                    {"amount", d.amount},
                    {"paid_amount", d.paidAmount},
                    {"reason", d.reason},
                    {"user_id", d.userId},
                    {"approved_by", d.approvedBy},
                    {"created_at", d.createdAt}});
}

Status OrderRepository::UpdateDiscount(const OrderDiscount& d) {
  // The <> clause skips the write when nothing changed. Zero affected rows and an unknown id are
  // both still success.
  auto r = db_->Exec("UPDATE `order_discounts` SET `value`=?,`amount`=?,`paid_amount`=? WHERE `id`=? AND "
                     "(`value`<>? OR `amount`<>? OR `paid_amount`<>?)",
                     {d.value, d.amount, d.paidAmount, d.id, d.value, d.amount, d.paidAmount});
  if (!r) return std::unexpected(r.error());
  return {};
}

Status OrderRepository::RemoveDiscount(const std::string& discountId) {
  // Deleting an unknown id is no error.
  auto r = db_->Exec("DELETE FROM `order_discounts` WHERE `id` = ?", {discountId});
  if (!r) return std::unexpected(r.error());
  return {};
}

Status OrderRepository::AddTip(Tip& t) {
  // t.id comes from the caller. With no open period the subquery yields NULL for work_period_id.
  if (t.createdAt.isZero()) t.createdAt = clock_->now();
  // The open business day, by the same rule every row of a period uses.
  auto r = db_->Exec(
      "INSERT INTO `tips` (`id`,`order_id`,`payment_id`,`method`,`amount`,`waiter_id`,`created_by`,"
      "`work_period_id`,`created_at`) VALUES (?,?,?,?,?,?,?,"
      "(SELECT id FROM work_periods WHERE closed_at IS NULL ORDER BY started_at DESC LIMIT 1),?)",
      {t.id, t.orderId, t.paymentId, t.method, t.amount, t.waiterId, t.createdBy, t.createdAt});
  if (!r) return std::unexpected(r.error());
  return {};
}

}  // namespace brivex
