// Creation and upgrade of the schema. The live schema is compared with the
// expected one through pragma table_info / index_list / foreign_key_list;
// what is missing is added and nothing is dropped, so files written by older
// versions keep every row.

#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/log.hpp"
#include "db/database.hpp"

namespace brivex {
namespace {

struct Column {
  const char* name;
  const char* decl;  // type and constraints as written in CREATE TABLE
  // A NOT NULL column without a default cannot be added by ALTER TABLE to a
  // table with rows; a rebuild fills it with this value instead.
  const char* fill = nullptr;
};

struct Index {
  const char* name;
  const char* column;
  bool unique = false;
};

struct ForeignKey {
  const char* name;
  const char* column;
  const char* refTable;
  const char* refColumn;
};

struct TableDef {
  const char* name;
  std::vector<Column> columns;
  const char* primaryKey;  // nullptr when the key is declared in its column
  std::vector<Index> indexes;
  std::vector<ForeignKey> foreignKeys;
};

constexpr const char* kTextFill = "''";
constexpr const char* kZeroFill = "0";
constexpr const char* kZeroTimeFill = "'0001-01-01 00:00:00+00:00'";

const std::vector<TableDef>& tableDefs() {
  static const std::vector<TableDef> defs = {
      {"users",
       {{"id", "text"},
        {"name", "text NOT NULL", kTextFill},
        {"pin", "text NOT NULL", kTextFill},
        {"role", "varchar(20) NOT NULL", kTextFill},
        {"is_active", "numeric DEFAULT true"},
        {"created_at", "datetime"},
        {"updated_at", "datetime"}},
       "id",
       {{"idx_users_pin", "pin", true}},
       {}},
      {"categories",
       {{"id", "text"},
        {"name", "text NOT NULL", kTextFill},
        {"sort_order", "integer DEFAULT 0"},
        {"color", "text"},
        {"icon_url", "text"},
        {"print_station", "text DEFAULT \"kitchen\""},
        {"is_active", "numeric DEFAULT true"},
        {"created_at", "datetime"},
        {"updated_at", "datetime"}},
       "id",
       {},
       {}},
      {"menu_items",
       {{"id", "text"},
        {"category_id", "text NOT NULL", kTextFill},
        {"name", "text NOT NULL", kTextFill},
        {"price", "integer NOT NULL", kZeroFill},
        {"tax_rate", "integer DEFAULT 0"},
        {"image_url", "text"},
        {"sort_order", "integer DEFAULT 0"},
        {"is_active", "numeric DEFAULT true"},
        {"created_at", "datetime"},
        {"updated_at", "datetime"},
        // "Tükendi": 0 refuses new lines. remaining NULL = not counted;
        // a count goes down with every unit added and 0 makes it unavailable.
        {"available", "numeric NOT NULL DEFAULT 1"},
        {"remaining", "integer"}},
       "id",
       {{"idx_menu_items_category_id", "category_id"}},
       {{"fk_categories_items", "category_id", "categories", "id"}}},
      {"menu_item_portions",
       {{"id", "text"},
        {"menu_item_id", "text NOT NULL", kTextFill},
        {"name", "text NOT NULL", kTextFill},
        {"price", "integer NOT NULL", kZeroFill},
        {"sort_order", "integer NOT NULL DEFAULT 0"}},
       "id",
       {{"idx_menu_item_portions_menu_item_id", "menu_item_id"}},
       {{"fk_menu_items_portions", "menu_item_id", "menu_items", "id"}}},
      {"tables",
       {{"id", "text"},
        {"name", "text NOT NULL", kTextFill},
        {"section", "text"},
        {"capacity", "integer DEFAULT 4"},
        {"status", "varchar(20) DEFAULT \"available\""},
        {"sort_order", "integer DEFAULT 0"},
        {"active_order_id", "text"},
        {"created_at", "datetime"},
        {"updated_at", "datetime"}},
       "id",
       {},
       {}},
      {"orders",
       {{"id", "text"},
        {"order_number", "text NOT NULL", kTextFill},
        {"table_id", "text"},
        {"waiter_id", "text NOT NULL", kTextFill},
        {"cashier_id", "text"},
        {"status", "varchar(20) DEFAULT \"open\""},
        {"order_type", "varchar(20) DEFAULT \"dine_in\""},
        {"sub_total", "integer DEFAULT 0"},
        {"tax_total", "integer DEFAULT 0"},
        {"discount_total", "integer DEFAULT 0"},
        {"grand_total", "integer DEFAULT 0"},
        {"note", "text"},
        {"created_at", "datetime"},
        {"updated_at", "datetime"},
        {"closed_at", "datetime"},
        // Paket orders (takeaway, delivery): the customer as given on the
        // order, kept with it so a later edit of the customer changes no
        // closed check; paket_state is hazırlanıyor → hazır → yolda → teslim.
        {"customer_id", "text"},
        {"customer_name", "text"},
        {"customer_phone", "text"},
        {"customer_address", "text"},
        {"customer_note", "text"},
        {"paket_state", "varchar(20)"},
        // The business day (work_periods.id) the order was opened in.
        {"work_period_id", "text"},
        // Table guests, for the Z's covers; 0 when not asked.
        {"covers", "integer NOT NULL DEFAULT 0"}},
       "id",
       {{"idx_orders_order_number", "order_number", true},
        {"idx_orders_table_id", "table_id"},
        {"idx_orders_waiter_id", "waiter_id"},
        {"idx_orders_cashier_id", "cashier_id"},
        {"idx_orders_created_at", "created_at"},
        {"idx_orders_status", "status"},
        {"idx_orders_closed_at", "closed_at"},
        {"idx_orders_work_period_id", "work_period_id"},
        // The closed-check history counts and pages a year of checks from
        // the index alone (closing time, then the status that excludes
        // merges).
        {"idx_orders_closed_at_status", "closed_at,status"}},
       {{"fk_orders_table", "table_id", "tables", "id"}}},
      {"order_items",
       {{"id", "text"},
        {"order_id", "text NOT NULL", kTextFill},
        {"menu_item_id", "text NOT NULL", kTextFill},
        {"portion_id", "text"},
        {"name", "text NOT NULL", kTextFill},
        {"quantity", "integer NOT NULL DEFAULT 1"},
        {"unit_price", "integer NOT NULL", kZeroFill},
        {"total_price", "integer NOT NULL", kZeroFill},
        {"tax_rate", "integer DEFAULT 0"},
        {"status", "varchar(20) DEFAULT \"new\""},
        {"note", "text"},
        {"created_at", "datetime"},
        {"created_by", "text NOT NULL", kTextFill},
        // Kuruş taken off this line by discounts (its own and its share of
        // the order's); what the line charges is total_price − discount.
        {"discount", "integer NOT NULL DEFAULT 0"},
        // İkram: charged 0 (unit_price and total_price 0), list_price keeps
        // the menu unit price for the record.
        {"complimentary", "numeric NOT NULL DEFAULT 0"},
        {"complimentary_reason", "text"},
        {"list_price", "integer NOT NULL DEFAULT 0"},
        // Who made the line ikram (the discounts report counts it by user).
        {"complimentary_by", "text"}},
       "id",
       {{"idx_order_items_order_id", "order_id"}},
       {{"fk_orders_items", "order_id", "orders", "id"}}},
      {"payments",
       {{"id", "text"},
        {"order_id", "text NOT NULL", kTextFill},
        {"method", "varchar(20) NOT NULL", kTextFill},
        {"amount", "integer NOT NULL", kZeroFill},
        {"processed_by", "text NOT NULL", kTextFill},
        {"created_at", "datetime"},
        // The named type paid by ("Multinet"; '' on older rows) and the
        // money handed over (0 when unknown).
        {"payment_type", "text NOT NULL DEFAULT ''"},
        {"received", "integer NOT NULL DEFAULT 0"},
        {"work_period_id", "text"}},
       "id",
       {{"idx_payments_order_id", "order_id"}, {"idx_payments_created_at", "created_at"}},
       {{"fk_orders_payments", "order_id", "orders", "id"}}},
      {"inventory_items",
       {{"id", "text"},
        {"name", "text NOT NULL", kTextFill},
        {"unit", "text NOT NULL", kTextFill},
        {"current_stock", "real DEFAULT 0"},
        {"min_stock", "real DEFAULT 0"},
        {"created_at", "datetime"},
        {"updated_at", "datetime"}},
       "id",
       {},
       {}},
      {"recipes",
       {{"id", "text"},
        {"menu_item_id", "text NOT NULL", kTextFill},
        {"portion_id", "text"},
        {"inventory_id", "text NOT NULL", kTextFill},
        {"quantity", "real NOT NULL", kZeroFill}},
       "id",
       {{"idx_recipes_menu_item_id", "menu_item_id"}},
       {}},
      {"work_periods",
       {{"id", "text"},
        {"started_at", "datetime NOT NULL", kZeroTimeFill},
        {"closed_at", "datetime"},
        {"started_by", "text NOT NULL", kTextFill},
        {"closed_by", "text"},
        {"note", "text"},
        // The drawer: counted cash at opening; counted cash and the card
        // terminal's batch at closing (NULL while open).
        {"opening_cash", "integer NOT NULL DEFAULT 0"},
        {"counted_cash", "integer"},
        {"counted_card", "integer"},
        {"close_note", "text"},
        // Opened by the first sale rather than by "Günü Başlat".
        {"auto_opened", "numeric NOT NULL DEFAULT 0"}},
       "id",
       {{"idx_work_periods_started_at", "started_at"}},
       {}},
      {"event_logs",
       {{"id", "integer PRIMARY KEY AUTOINCREMENT"},
        {"aggregate_type", "text NOT NULL", kTextFill},
        {"aggregate_id", "text NOT NULL", kTextFill},
        {"event_type", "text NOT NULL", kTextFill},
        {"payload", "text"},
        {"user_id", "text NOT NULL", kTextFill},
        {"terminal_id", "text"},
        {"created_at", "datetime NOT NULL", kZeroTimeFill}},
       nullptr,
       {{"idx_event_logs_aggregate_type", "aggregate_type"},
        {"idx_event_logs_aggregate_id", "aggregate_id"},
        {"idx_event_logs_event_type", "event_type"},
        {"idx_event_logs_created_at", "created_at"}},
       {}},
      {"settings",
       {{"key", "text"}, {"value", "text"}, {"group", "text"}},
       "key",
       {{"idx_settings_group", "group"}},
       {}},
      // Answers of the handhelds' requests that carried an Idempotency-Key,
      // so a retry after a restart replays them; id is the user and the key.
      // created_unix beside the local created_at: expiry compares instants.
      {"idempotency_keys",
       {{"id", "text"},
        {"user_id", "text NOT NULL", kTextFill},
        {"key", "text NOT NULL", kTextFill},
        {"fingerprint", "text NOT NULL", kTextFill},
        {"kept", "numeric NOT NULL DEFAULT 1"},
        {"status", "integer NOT NULL DEFAULT 0"},
        {"content_type", "text"},
        {"body", "text"},
        {"created_at", "datetime"},
        {"created_unix", "integer NOT NULL DEFAULT 0"}},
       "id",
       {},
       {}},
      // One row per login: the refresh token that is current for it, so a
      // retired one used again revokes the whole login.
      {"token_families",
       {{"id", "text"},
        {"user_id", "text NOT NULL", kTextFill},
        {"refresh_id", "text NOT NULL", kTextFill},
        {"revoked", "integer NOT NULL DEFAULT 0"},
        {"expires_at", "integer NOT NULL DEFAULT 0"}},
       "id",
       {},
       {}},
      // Option groups ("Pişirme", "Şeker", "Ekstralar"), shared by items:
      // between min_select and max_select options are chosen per line.
      {"option_groups",
       {{"id", "text"},
        {"name", "text NOT NULL", kTextFill},
        {"min_select", "integer NOT NULL DEFAULT 0"},
        {"max_select", "integer NOT NULL DEFAULT 1"},
        {"sort_order", "integer NOT NULL DEFAULT 0"},
        {"is_active", "numeric NOT NULL DEFAULT 1"},
        {"created_at", "datetime"},
        {"updated_at", "datetime"}},
       "id",
       {},
       {}},
      // The options of a group, each with its price difference (kuruş, may
      // be 0 or negative).
      {"menu_options",
       {{"id", "text"},
        {"group_id", "text NOT NULL", kTextFill},
        {"name", "text NOT NULL", kTextFill},
        {"price_delta", "integer NOT NULL DEFAULT 0"},
        {"sort_order", "integer NOT NULL DEFAULT 0"},
        {"is_active", "numeric NOT NULL DEFAULT 1"}},
       "id",
       {{"idx_menu_options_group_id", "group_id"}},
       {{"fk_option_groups_options", "group_id", "option_groups", "id"}}},
      // Which groups an item asks for, in order.
      {"menu_item_option_groups",
       {{"id", "text"},
        {"menu_item_id", "text NOT NULL", kTextFill},
        {"group_id", "text NOT NULL", kTextFill},
        {"sort_order", "integer NOT NULL DEFAULT 0"}},
       "id",
       {{"idx_menu_item_option_groups_menu_item_id", "menu_item_id"},
        {"idx_menu_item_option_groups_group_id", "group_id"}},
       {{"fk_menu_items_option_groups", "menu_item_id", "menu_items", "id"},
        {"fk_option_groups_items", "group_id", "option_groups", "id"}}},
      // The options chosen on an order line, their name and price difference
      // copied when the line was added (a later menu change alters no line).
      {"order_item_options",
       {{"id", "text"},
        {"order_item_id", "text NOT NULL", kTextFill},
        {"option_id", "text NOT NULL", kTextFill},
        {"group_id", "text NOT NULL", kTextFill},
        {"group_name", "text NOT NULL", kTextFill},
        {"name", "text NOT NULL", kTextFill},
        {"price_delta", "integer NOT NULL DEFAULT 0"},
        {"sort_order", "integer NOT NULL DEFAULT 0"},
        // The group's max_select when chosen: 1 prints "Şeker: Orta" on the
        // ticket, more "+ Ekstra peynir", whatever the group became later.
        {"group_max", "integer NOT NULL DEFAULT 1"}},
       "id",
       {{"idx_order_item_options_order_item_id", "order_item_id"}},
       {{"fk_order_items_options", "order_item_id", "order_items", "id"}}},
      // Discounts on an order: scope "order" or "item" (item_id), kind
      // "percent" (value in tenths of a percent) or "amount" (kuruş); amount
      // is the kuruş it takes off as last spread over the lines.
      {"order_discounts",
       {{"id", "text"},
        {"order_id", "text NOT NULL", kTextFill},
        {"scope", "varchar(10) NOT NULL", kTextFill},
        {"item_id", "text"},
        {"kind", "varchar(10) NOT NULL", kTextFill},
        {"value", "integer NOT NULL DEFAULT 0"},
        {"amount", "integer NOT NULL DEFAULT 0"},
        {"reason", "text NOT NULL DEFAULT ''"},
        {"user_id", "text NOT NULL", kTextFill},
        {"approved_by", "text"},
        {"created_at", "datetime"},
        // The part of amount on lines already paid: no later change of the
        // open lines may move it.
        {"paid_amount", "integer NOT NULL DEFAULT 0"}},
       "id",
       {{"idx_order_discounts_order_id", "order_id"}},
       {{"fk_orders_discounts", "order_id", "orders", "id"}}},
      // Tips, apart from the order's payments: they change no total, balance
      // or tax. method "cash" or "card"; waiter_id is who it is owed to.
      {"tips",
       {{"id", "text"},
        {"order_id", "text NOT NULL", kTextFill},
        {"payment_id", "text"},
        {"method", "varchar(20) NOT NULL", kTextFill},
        {"amount", "integer NOT NULL DEFAULT 0"},
        {"waiter_id", "text NOT NULL", kTextFill},
        {"created_by", "text NOT NULL", kTextFill},
        {"work_period_id", "text"},
        {"created_at", "datetime"}},
       "id",
       {{"idx_tips_order_id", "order_id"}, {"idx_tips_created_at", "created_at"}},
       {{"fk_orders_tips", "order_id", "orders", "id"}}},
      // Paket customers, found by phone as it is typed.
      {"customers",
       {{"id", "text"},
        {"name", "text NOT NULL", kTextFill},
        {"phone", "text NOT NULL DEFAULT ''"},
        {"addresses", "text NOT NULL DEFAULT '[]'"},  // JSON array of texts
        {"note", "text"},
        {"last_order_at", "datetime"},
        {"created_at", "datetime"},
        {"updated_at", "datetime"}},
       "id",
       {{"idx_customers_phone", "phone"}},
       {}},
      // Refunds (iade) of paid checks: money given back by method, booked on
      // the day (and business day) it was given.
      {"refunds",
       {{"id", "text"},
        {"order_id", "text NOT NULL", kTextFill},
        {"method", "varchar(20) NOT NULL", kTextFill},
        {"amount", "integer NOT NULL DEFAULT 0"},
        {"tax_total", "integer NOT NULL DEFAULT 0"},
        {"reason", "text NOT NULL DEFAULT ''"},
        {"user_id", "text NOT NULL", kTextFill},
        {"approved_by", "text"},
        {"work_period_id", "text"},
        {"created_at", "datetime"}},
       "id",
       {{"idx_refunds_order_id", "order_id"}, {"idx_refunds_created_at", "created_at"}},
       {{"fk_orders_refunds", "order_id", "orders", "id"}}},
      // The lines (or units) a refund gave back, with their refunded amount
      // and tax rate so the KDV report can net them.
      {"refund_items",
       {{"id", "text"},
        {"refund_id", "text NOT NULL", kTextFill},
        {"order_item_id", "text NOT NULL", kTextFill},
        {"name", "text NOT NULL", kTextFill},
        {"quantity", "integer NOT NULL DEFAULT 0"},
        {"amount", "integer NOT NULL DEFAULT 0"},
        {"tax_rate", "integer NOT NULL DEFAULT 0"},
        // The KDV part of `amount`, kept as given back so the units of a
        // line refunded in parts net its KDV exactly.
        {"tax_total", "integer NOT NULL DEFAULT 0"}},
       "id",
       {{"idx_refund_items_refund_id", "refund_id"}},
       {{"fk_refunds_items", "refund_id", "refunds", "id"}}},
      // Cash put into or taken out of the drawer ("Kasaya Giriş",
      // "Kasadan Çıkış"); kind "in" or "out", amount > 0.
      {"cash_movements",
       {{"id", "text"},
        {"work_period_id", "text NOT NULL", kTextFill},
        {"kind", "varchar(10) NOT NULL", kTextFill},
        {"amount", "integer NOT NULL DEFAULT 0"},
        {"reason", "text NOT NULL DEFAULT ''"},
        {"user_id", "text NOT NULL", kTextFill},
        {"created_at", "datetime"}},
       "id",
       {{"idx_cash_movements_work_period_id", "work_period_id"}},
       {{"fk_work_periods_cash_movements", "work_period_id", "work_periods", "id"}}},
      // Z reports: numbered without gaps, figures frozen as JSON, each row
      // chained to the one before by hash so an edited row is detected.
      {"z_reports",
       {{"id", "text"},
        {"work_period_id", "text NOT NULL", kTextFill},
        {"number", "integer NOT NULL UNIQUE", kZeroFill},
        {"figures", "text NOT NULL", kTextFill},
        {"prev_hash", "text NOT NULL DEFAULT ''"},
        {"hash", "text NOT NULL", kTextFill},
        {"created_at", "datetime"}},
       "id",
       {{"idx_z_reports_work_period_id", "work_period_id", true}},
       {{"fk_work_periods_z_reports", "work_period_id", "work_periods", "id"}}},
      // The ways to pay offered at the till, each booked as a kind
      // (cash|card|other) so the drawer and the reports stay by kind.
      {"payment_types",
       {{"id", "integer PRIMARY KEY AUTOINCREMENT"},
        {"name", "text NOT NULL UNIQUE", kTextFill},
        {"kind", "varchar(20) NOT NULL", kTextFill},
        {"sort_order", "integer NOT NULL DEFAULT 0"},
        {"active", "numeric NOT NULL DEFAULT 1"}},
       nullptr,
       {},
       {}},
  };
  return defs;
}

std::string createTableSQL(const TableDef& t, const std::string& name) {
  std::string sql = fmt::format("CREATE TABLE `{}` (", name);
  bool first = true;
  for (const Column& c : t.columns) {
    if (!first) sql += ",";
    first = false;
    sql += fmt::format("`{}` {}", c.name, c.decl);
  }
  if (t.primaryKey) sql += fmt::format(",PRIMARY KEY (`{}`)", t.primaryKey);
  for (const ForeignKey& fk : t.foreignKeys) {
    sql += fmt::format(",CONSTRAINT `{}` FOREIGN KEY (`{}`) REFERENCES `{}`(`{}`)", fk.name,
                       fk.column, fk.refTable, fk.refColumn);
  }
  sql += ")";
  return sql;
}

// `column` may name several columns separated by ",".
std::string createIndexSQL(const TableDef& t, const Index& i) {
  std::string cols;
  std::string_view rest = i.column;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    if (!cols.empty()) cols += ",";
    cols += fmt::format("`{}`", rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return fmt::format("CREATE {}INDEX IF NOT EXISTS `{}` ON `{}`({})", i.unique ? "UNIQUE " : "", i.name, t.name,
                     cols);
}

Result<bool> tableExists(Database& db, const char* name) {
  bool found = false;
  auto st = db.Query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {name},
                     [&](const Row&) { found = true; });
  if (!st) return std::unexpected(st.error());
  return found;
}

// Pragmas take no bound parameters; the names come from the fixed table
// definitions above, never from input.
Result<std::set<std::string>> pragmaNames(Database& db, const char* pragma, const char* table,
                                          int nameColumn) {
  std::set<std::string> names;
  auto st = db.Query(fmt::format("PRAGMA {}(`{}`)", pragma, table), {},
                     [&](const Row& r) { names.insert(r.text(nameColumn)); });
  if (!st) return std::unexpected(st.error());
  return names;
}

// (column, referenced table) pairs declared on a table.
Result<std::set<std::pair<std::string, std::string>>> foreignKeys(Database& db, const char* table) {
  std::set<std::pair<std::string, std::string>> fks;
  auto st = db.Query(fmt::format("PRAGMA foreign_key_list(`{}`)", table), {}, [&](const Row& r) {
    fks.emplace(r.text(3), r.text(2));  // from, table
  });
  if (!st) return std::unexpected(st.error());
  return fks;
}

Result<int64_t> rowCount(Database& db, const char* table) {
  int64_t n = 0;
  auto st = db.Query(fmt::format("SELECT count(*) FROM `{}`", table), {},
                     [&](const Row& r) { n = r.int64(0); });
  if (!st) return std::unexpected(st.error());
  return n;
}

Status createIndexes(Database& db, const TableDef& t) {
  for (const Index& i : t.indexes) {
    if (auto st = db.ExecScript(createIndexSQL(t, i)); !st) return st;
  }
  return {};
}

// SQLite cannot add a constraint to an existing table: build the full
// definition beside it, copy every row, swap. All of it in one transaction,
// so a failure leaves the old table exactly as it was.
Status rebuildTable(Database& db, const TableDef& t, const std::set<std::string>& existing) {
  const std::string tmp = fmt::format("{}__rebuild", t.name);
  std::vector<std::string> targets, sources;
  for (const Column& c : t.columns) {
    if (existing.count(c.name)) {
      targets.push_back(fmt::format("`{}`", c.name));
      sources.push_back(fmt::format("`{}`", c.name));
    } else if (c.fill) {
      targets.push_back(fmt::format("`{}`", c.name));
      sources.push_back(c.fill);
    }
  }
  auto join = [](const std::vector<std::string>& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + v[i];
    return out;
  };

  // Foreign keys must be off while the parent is dropped and renamed; the
  // pragma is a no-op inside a transaction, so switch it around it.
  if (auto st = db.ExecScript("PRAGMA foreign_keys=OFF"); !st) return st;
  auto st = db.Transaction([&]() -> Status {
    if (auto s = db.ExecScript(fmt::format("DROP TABLE IF EXISTS `{}`", tmp)); !s) return s;
    if (auto s = db.ExecScript(createTableSQL(t, tmp)); !s) return s;
    if (auto s = db.ExecScript(fmt::format("INSERT INTO `{}` ({}) SELECT {} FROM `{}`", tmp,
                                           join(targets), join(sources), t.name));
        !s) {
      return s;
    }
    if (auto s = db.ExecScript(fmt::format("DROP TABLE `{}`", t.name)); !s) return s;
    if (auto s = db.ExecScript(fmt::format("ALTER TABLE `{}` RENAME TO `{}`", tmp, t.name)); !s) {
      return s;
    }
    return createIndexes(db, t);
  });
  auto on = db.ExecScript("PRAGMA foreign_keys=ON");
  if (!st) return st;
  if (!on) return on;

  // Rows written before the constraint existed may point nowhere; they are
  // kept as they were, but say so.
  int64_t dangling = 0;
  (void)db.Query(fmt::format("PRAGMA foreign_key_check(`{}`)", t.name), {},
                 [&](const Row&) { ++dangling; });
  if (dangling > 0) {
    logf("{} tablosunda {} satır eksik kayda başvuruyor", t.name, dangling);
  }
  logf("{} tablosu yeniden oluşturuldu, satırlar korundu", t.name);
  return {};
}

// created: set when the table did not exist and was made from scratch.
Status migrateTable(Database& db, const TableDef& t, bool& created) {
  auto exists = tableExists(db, t.name);
  if (!exists) return std::unexpected(exists.error());
  if (!*exists) {
    if (auto st = db.ExecScript(createTableSQL(t, t.name)); !st) return st;
    if (auto st = createIndexes(db, t); !st) return st;
    created = true;
    return {};
  }

  auto columns = pragmaNames(db, "table_info", t.name, 1);
  if (!columns) return std::unexpected(columns.error());
  auto fks = foreignKeys(db, t.name);
  if (!fks) return std::unexpected(fks.error());
  auto rows = rowCount(db, t.name);
  if (!rows) return std::unexpected(rows.error());

  bool rebuild = false;
  for (const ForeignKey& fk : t.foreignKeys) {
    if (!fks->count({fk.column, fk.refTable})) rebuild = true;
  }
  for (const Column& c : t.columns) {
    if (!columns->count(c.name) && c.fill && *rows > 0) rebuild = true;
  }
  if (rebuild) return rebuildTable(db, t, *columns);

  for (const Column& c : t.columns) {
    if (columns->count(c.name)) continue;
    auto st =
        db.ExecScript(fmt::format("ALTER TABLE `{}` ADD COLUMN `{}` {}", t.name, c.name, c.decl));
    if (!st) return st;
    logf("{} tablosuna {} sütunu eklendi", t.name, c.name);
  }
  auto indexes = pragmaNames(db, "index_list", t.name, 1);
  if (!indexes) return std::unexpected(indexes.error());
  for (const Index& i : t.indexes) {
    if (indexes->count(i.name)) continue;
    if (auto st = db.ExecScript(createIndexSQL(t, i)); !st) return st;
    logf("{} indeksi eklendi", i.name);
  }
  return {};
}

// The ways Turkish restaurants are paid, given once when the table is made;
// afterwards they are the manager's to edit, so a deleted one stays deleted.
// Meal cards are neither drawer cash nor the bank's card batch: "other".
Status seedPaymentTypes(Database& db) {
  static constexpr std::pair<const char*, const char*> kDefaults[] = {
      {"Nakit", "cash"},      {"Kredi Kartı", "card"}, {"Multinet", "other"},
      {"Pluxee", "other"},    {"Edenred", "other"},    {"Setcard", "other"},
      {"Metropol", "other"},  {"Havale/EFT", "other"}};
  int64_t order = 0;
  for (const auto& [name, kind] : kDefaults) {
    auto r = db.Exec("INSERT INTO `payment_types` (`name`,`kind`,`sort_order`,`active`) VALUES (?,?,?,1)",
                     {std::string(name), std::string(kind), ++order});
    if (!r) return std::unexpected(r.error());
  }
  return {};
}

}  // namespace

namespace schema {
const char* const kTables[13] = {"users",           "categories",  "menu_items",
                                 "menu_item_portions", "tables",   "orders",
                                 "order_items",     "payments",    "inventory_items",
                                 "recipes",         "work_periods", "event_logs",
                                 "settings"};
const char* const kIndexes[15] = {"idx_users_pin",
                                  "idx_menu_items_category_id",
                                  "idx_menu_item_portions_menu_item_id",
                                  "idx_orders_order_number",
                                  "idx_orders_table_id",
                                  "idx_orders_waiter_id",
                                  "idx_orders_cashier_id",
                                  "idx_order_items_order_id",
                                  "idx_payments_order_id",
                                  "idx_recipes_menu_item_id",
                                  "idx_event_logs_aggregate_type",
                                  "idx_event_logs_aggregate_id",
                                  "idx_event_logs_event_type",
                                  "idx_event_logs_created_at",
                                  "idx_settings_group"};
// Reports filter orders and payments by their stored local time; the open
// orders are found by their status among a year of closed ones.
const char* const kExtraIndexes[3] = {"idx_orders_created_at", "idx_payments_created_at",
                                      "idx_orders_status"};
const char* const kForeignKeys[5] = {"fk_categories_items", "fk_menu_items_portions",
                                     "fk_orders_table", "fk_orders_items", "fk_orders_payments"};
}  // namespace schema

Status runMigrations(Database& db) {
  // One connection: hold it so nothing interleaves with the upgrade.
  auto lock = db.Lock();
  std::vector<std::string> created;
  for (const TableDef& t : tableDefs()) {
    bool made = false;
    if (auto st = migrateTable(db, t, made); !st) return st;
    if (made) created.push_back(t.name);
    if (made && std::string_view(t.name) == "payment_types") {
      if (auto st = seedPaymentTypes(db); !st) return st;
    }
  }
  // Business day: a Z report is never edited or deleted; no operation does,
  // and these refuse it at the database as a second guard (the hash chain
  // still catches an edit that gets past them).
  for (const char* op : {"UPDATE", "DELETE"}) {
    auto st = db.ExecScript(fmt::format(
        "CREATE TRIGGER IF NOT EXISTS `z_reports_no_{}` BEFORE {} ON `z_reports` "
        "BEGIN SELECT RAISE(ABORT, 'Z raporu değiştirilemez'); END",
        op[0] == 'U' ? "update" : "delete", op));
    if (!st) return st;
  }
  // A new file gets one line; an upgrade names what it added.
  if (created.size() == tableDefs().size()) {
    logf("Veritabanı şeması oluşturuldu: {} tablo", created.size());
  } else {
    for (const auto& name : created) logf("{} tablosu oluşturuldu", name);
  }
  return {};
}

}  // namespace brivex
