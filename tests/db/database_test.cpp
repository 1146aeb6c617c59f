#include <gtest/gtest.h>

#include <functional>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <sys/stat.h>

#include "db/database.hpp"

namespace brivex {
namespace {

// Owns one mkdtemp directory for a test's lifetime. The destructor removes the whole tree,
// including WAL and SHM companions, even when a failed ASSERT returns early from the test body.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "brivex-db-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  // Joins with a plain slash, so a name may include subdirectories that do not exist;
  // MissingDirectoryFailsToOpen relies on this.
  std::string file(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Lists user objects of one type in creation order (rowid) and skips SQLite's own `sqlite_`
// entries such as automatic indexes. The table list therefore also checks the order in which
// tables were created. The type is bound as a parameter.
std::vector<std::string> names(Database& db, const char* type) {
  std::vector<std::string> out;
  auto st = db.Query(
      "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY rowid",
      {type}, [&](const Row& r) { out.push_back(r.text(0)); });
  EXPECT_TRUE(st.has_value());
  return out;
}

// Builds a text fingerprint of every schema entry, sorted by name, plus schema_version. SQLite
// bumps schema_version on any schema change, so two equal dumps mean nothing was altered, even if
// a table was dropped and recreated with identical SQL. Query errors are ignored and just give a
// shorter dump.
std::string schemaDump(Database& db) {
  std::string out;
  (void)db.Query("SELECT type, name, sql FROM sqlite_master ORDER BY name", {},
                 [&](const Row& r) { out += r.text(0) + " " + r.text(1) + " " + r.text(2) + "\n"; });
  int64_t version = 0;
  (void)db.Query("PRAGMA schema_version", {}, [&](const Row& r) { version = r.int64(0); });
  return out + "version " + std::to_string(version);
}

// Returns column names in declared order; table_info puts the name in its second column, index 1.
std::vector<std::string> columnsOf(Database& db, const char* table) {
  std::vector<std::string> out;
  (void)db.Query(std::string("PRAGMA table_info(`") + table + "`)", {},
                 [&](const Row& r) { out.push_back(r.text(1)); });
  return out;
}

int64_t count(Database& db, const std::string& sql) {
  int64_t n = -1;
  auto st = db.Query(sql, {}, [&](const Row& r) { n = r.int64(0); });
  EXPECT_TRUE(st.has_value()) << sql;
  return n;
}

TEST(Database, FreshFileGetsTheWholeSchema) {
  TempDir dir;
  auto db = Database::New(dir.file("fresh.db"));
  ASSERT_TRUE(db.has_value()) << db.error().message();
  Database& d = **db;

  EXPECT_EQ(names(d, "table"),
            (std::vector<std::string>{"users", "categories", "menu_items", "menu_item_portions",
                                      "tables", "orders", "order_items", "payments",
                                      "inventory_items", "recipes", "work_periods", "event_logs",
                                      "settings", "idempotency_keys", "token_families",
                                      "option_groups", "menu_options", "menu_item_option_groups",
                                      "order_item_options", "order_discounts", "tips", "customers",
                                      "refunds", "refund_items", "cash_movements", "z_reports",
                                      "payment_types"}));

  auto indexes = names(d, "index");
  std::set<std::string> idx;
  for (const auto& n : indexes) {
    // rfind with a start position of 0 can only match at the very beginning, so this is a prefix
    // test for `idx_`.
    if (n.rfind("idx_", 0) == 0) idx.insert(n);
  }
  // The fifteen named indexes, plus the ones added for report speed.
  std::set<std::string> expected(std::begin(schema::kIndexes), std::end(schema::kIndexes));
  // Pins the size of kIndexes itself, separately from the full set comparison below.
  EXPECT_EQ(expected.size(), 15u);
  expected.insert(std::begin(schema::kExtraIndexes), std::end(schema::kExtraIndexes));
  // Options, discounts, tips, customers, refunds and the business day.
  expected.insert({"idx_orders_closed_at", "idx_orders_work_period_id", "idx_work_periods_started_at",
                   "idx_menu_options_group_id", "idx_menu_item_option_groups_menu_item_id",
                   "idx_menu_item_option_groups_group_id", "idx_order_item_options_order_item_id",
                   "idx_order_discounts_order_id", "idx_tips_order_id", "idx_tips_created_at", "idx_customers_phone",
                   "idx_refunds_order_id", "idx_refunds_created_at", "idx_refund_items_refund_id",
                   "idx_cash_movements_work_period_id", "idx_z_reports_work_period_id"});
  // Set equality fails on a missing idx_ index and on an unexpected extra one alike.
  EXPECT_EQ(idx, expected);

  // (table, column, referenced table) from the live schema.
  std::set<std::tuple<std::string, std::string, std::string>> fks;
  // In each foreign_key_list row, column 2 is the referenced table, 3 the local column and 4 the
  // referenced column. Every key must point at the parent's id.
  for (const auto& t : names(d, "table")) {
    (void)d.Query("PRAGMA foreign_key_list(`" + t + "`)", {}, [&](const Row& r) {
      fks.emplace(t, r.text(3), r.text(2));
      EXPECT_EQ(r.text(4), "id");
    });
  }
  EXPECT_EQ(fks, (std::set<std::tuple<std::string, std::string, std::string>>{
                     {"menu_items", "category_id", "categories"},
                     {"menu_item_portions", "menu_item_id", "menu_items"},
                     {"orders", "table_id", "tables"},
                     {"order_items", "order_id", "orders"},
                     {"payments", "order_id", "orders"},
                     {"menu_options", "group_id", "option_groups"},
                     {"menu_item_option_groups", "menu_item_id", "menu_items"},
                     {"menu_item_option_groups", "group_id", "option_groups"},
                     {"order_item_options", "order_item_id", "order_items"},
                     {"order_discounts", "order_id", "orders"},
                     {"tips", "order_id", "orders"},
                     {"refunds", "order_id", "orders"},
                     {"refund_items", "refund_id", "refunds"},
                     {"cash_movements", "work_period_id", "work_periods"},
                     {"z_reports", "work_period_id", "work_periods"}}));
  // Constraint names live only in the CREATE text.
  std::map<std::string, std::string> fkOwner = {{"fk_categories_items", "menu_items"},
                                                {"fk_menu_items_portions", "menu_item_portions"},
                                                {"fk_orders_table", "orders"},
                                                {"fk_orders_items", "order_items"},
                                                {"fk_orders_payments", "payments"}};
  // Only these five keys are checked for a name; the other ten are matched only by table, column
  // and parent above.
  for (const auto& [fk, table] : fkOwner) {
    std::string sql;
    (void)d.Query("SELECT sql FROM sqlite_master WHERE name = ?", {table},
                  [&](const Row& r) { sql = r.text(0); });
    EXPECT_NE(sql.find("CONSTRAINT `" + fk + "`"), std::string::npos) << fk;
  }

  // Compared as an ordered vector, so the columns must also come in this order: 23 entries,
  // matching the count the upgrade test expects.
  EXPECT_EQ(columnsOf(d, "orders"),
            (std::vector<std::string>{"id", "order_number", "table_id", "waiter_id", "cashier_id",
                                      "status", "order_type", "sub_total", "tax_total",
                                      "discount_total", "grand_total", "note", "created_at",
                                      "updated_at", "closed_at", "customer_id", "customer_name",
                                      "customer_phone", "customer_address", "customer_note", "paket_state",
                                      "work_period_id", "covers"}));

  std::string mode;
  (void)d.Query("PRAGMA journal_mode", {}, [&](const Row& r) { mode = r.text(0); });
  EXPECT_EQ(mode, "wal");
  // foreign_keys is a per-connection setting, so 1 shows New switched enforcement on for this
  // handle.
  EXPECT_EQ(count(d, "PRAGMA foreign_keys"), 1);
}

TEST(Database, ColumnDefaultsApplyToOmittedColumns) {
  TempDir dir;
  auto db = Database::New(dir.file("defaults.db"));
  ASSERT_TRUE(db.has_value());
  Database& d = **db;
  ASSERT_TRUE(d.Exec("INSERT INTO categories (id, name) VALUES ('c', 'Içecek')"));
  ASSERT_TRUE(d.Exec("INSERT INTO tables (id, name) VALUES ('t', 'Masa 1')"));
  std::string station, status;
  int64_t active = 0, capacity = 0;
  (void)d.Query("SELECT print_station, is_active FROM categories", {}, [&](const Row& r) {
    station = r.text(0);
    active = r.int64(1);
  });
  (void)d.Query("SELECT status, capacity FROM tables", {}, [&](const Row& r) {
    status = r.text(0);
    capacity = r.int64(1);
  });
  // Both inserts name only id and name, so these values can only come from the column DEFAULT
  // clauses.
  EXPECT_EQ(station, "kitchen");
  EXPECT_EQ(active, 1);
  EXPECT_EQ(status, "available");
  EXPECT_EQ(capacity, 4);
}

TEST(Database, ReopeningChangesNothing) {
  TempDir dir;
  std::string path = dir.file("again.db");
  std::string before;
  {
    auto db = Database::New(path);
    ASSERT_TRUE(db.has_value());
    ASSERT_TRUE((*db)->Exec("INSERT INTO tables (id, name) VALUES ('t1', 'Masa 1')"));
    // The dump is taken while the first handle is open; the handle is closed when the block ends,
    // before the second New.
    before = schemaDump(**db);
  }
  auto db = Database::New(path);
  ASSERT_TRUE(db.has_value());
  EXPECT_EQ(schemaDump(**db), before);
  // A fresh handle counting zero changes shows the second open ran no row-changing statements
  // while checking the schema.
  EXPECT_EQ((*db)->TotalChanges(), 0);
  EXPECT_EQ(count(**db, "SELECT count(*) FROM tables"), 1);
}

TEST(Database, CommitsAreSyncedInWalMode) {
  TempDir dir;
  auto db = Database::New(dir.file("sync.db"));
  ASSERT_TRUE(db.has_value());
  std::string mode;
  ASSERT_TRUE((*db)->Query("PRAGMA journal_mode", {}, [&](const Row& r) { mode = r.text(0); }));
  EXPECT_EQ(mode, "wal");
  // 2 = FULL: the WAL is synced at every commit (survives a power cut).
  EXPECT_EQ(count(**db, "PRAGMA synchronous"), 2);
}

TEST(Database, MissingDirectoryFailsToOpen) {
  TempDir dir;
  auto db = Database::New(dir.file("no/such/dir/x.db"));
  ASSERT_FALSE(db.has_value());
  // The message is a fixed prefix followed by SQLite's own open error text.
  EXPECT_EQ(db.error().message(), "veritabanı açılamadı: unable to open database file");
}

TEST(Database, MissingFileInExistingDirectoryIsCreated) {
  TempDir dir;
  std::string path = dir.file("new.db");
  ASSERT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(Database::New(path).has_value());
  EXPECT_TRUE(std::filesystem::exists(path));
}

// The shape of an older version: orders without cashier_id and without the
// foreign key on table_id, payments without an index.
void writeOldSchema(Database& d) {
  // ASSERT_TRUE in a void helper only returns from the helper, so callers carry on even if this
  // script fails. Row o2 has a NULL table_id so the upgrade test can later point it at a missing
  // table. Row o1's created_at keeps a fraction and an offset so the upgrade test can check the
  // text survives.
  ASSERT_TRUE(d.ExecScript(
      "CREATE TABLE `tables` (`id` text,`name` text NOT NULL,`section` text,"
      "`capacity` integer DEFAULT 4,`status` varchar(20) DEFAULT \"available\","
      "`sort_order` integer DEFAULT 0,`active_order_id` text,`created_at` datetime,"
      "`updated_at` datetime,PRIMARY KEY (`id`));"
      "CREATE TABLE `orders` (`id` text,`order_number` text,`table_id` text,"
      "`waiter_id` text NOT NULL,`status` varchar(20) DEFAULT \"open\","
      "`order_type` varchar(20) DEFAULT \"dine_in\",`sub_total` integer DEFAULT 0,"
      "`tax_total` integer DEFAULT 0,`discount_total` integer DEFAULT 0,"
      "`grand_total` integer DEFAULT 0,`note` text,`created_at` datetime,"
      "`updated_at` datetime,`closed_at` datetime,PRIMARY KEY (`id`));"
      "CREATE UNIQUE INDEX `idx_orders_order_number` ON `orders`(`order_number`);"
      "CREATE TABLE `order_items` (`id` text,`order_id` text NOT NULL,"
      "`menu_item_id` text NOT NULL,`name` text NOT NULL,`quantity` integer NOT NULL DEFAULT 1,"
      "`unit_price` integer NOT NULL,`total_price` integer NOT NULL,`created_by` text NOT NULL,"
      "PRIMARY KEY (`id`),CONSTRAINT `fk_orders_items` FOREIGN KEY (`order_id`) "
      "REFERENCES `orders`(`id`));"
      "INSERT INTO tables (id, name) VALUES ('t1', 'Masa 1');"
      "INSERT INTO orders (id, order_number, table_id, waiter_id, grand_total, created_at) "
      "VALUES ('o1', 'ORD-0001', 't1', 'w', 4500, '2025-01-15 14:30:12.5+03:00');"
      "INSERT INTO orders (id, order_number, table_id, waiter_id, grand_total) "
      "VALUES ('o2', 'ORD-0002', NULL, 'w', 100);"
      "INSERT INTO order_items (id, order_id, menu_item_id, name, unit_price, total_price, "
      "created_by) VALUES ('i1', 'o1', 'm', 'Çay', 1500, 1500, 'w');"));
}

// PIN hashes and the takings live here: the file and its WAL/SHM companions
// are owner-only whatever the umask, and an old file's looser modes are
// tightened when the program starts.
TEST(Database, FilesAreOwnerOnlyAndLooserModesAreTightened) {
  TempDir dir;
  const std::string path = dir.file("brivex.db");
  // Masks st_mode down to the permission bits, so 0600 means owner read and write and nothing
  // else.
  auto mode = [](const std::string& f) {
    struct stat st{};
    EXPECT_EQ(::stat(f.c_str(), &st), 0) << f;
    return st.st_mode & 0777;
  };
  // With a umask of 0, nothing clears bits on creation, so 0600 proves the code sets the mode
  // itself rather than relying on the umask. The previous umask is restored after the block.
  const mode_t old = ::umask(0);
  {
    auto db = Database::New(path);
    ASSERT_TRUE(db.has_value());
    // A write makes sure the WAL and SHM files exist before their modes are checked.
    ASSERT_TRUE((*db)->Exec("CREATE TABLE IF NOT EXISTS t(x)").has_value());
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(mode(path + suffix), 0600u) << suffix;
  }
  ::umask(old);
  // Loosened by some other tool while the program was stopped.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  auto db = Database::New(path);
  ASSERT_TRUE(db.has_value());
  EXPECT_EQ(mode(path), 0600u);
  // After this reopen the companions may not have been created yet, so they are checked only if
  // present.
  for (const char* suffix : {"-wal", "-shm"}) {
    if (std::filesystem::exists(path + suffix)) EXPECT_EQ(mode(path + suffix), 0600u) << suffix;
  }
}

TEST(Database, UpgradesAnOlderFileKeepingItsRows) {
  TempDir dir;
  std::string path = dir.file("old.db");
  {
    auto raw = Database::OpenRaw(path);
    ASSERT_TRUE(raw.has_value());
    writeOldSchema(**raw);
  }
  auto db = Database::New(path);
  ASSERT_TRUE(db.has_value()) << db.error().message();
  Database& d = **db;

  auto cols = columnsOf(d, "orders");
  EXPECT_EQ(cols.size(), 23u);  // the fifteen, the paket customer's five, paket_state, work_period_id, covers
  EXPECT_NE(std::find(cols.begin(), cols.end(), "cashier_id"), cols.end());
  auto itemCols = columnsOf(d, "order_items");
  for (const char* c : {"portion_id", "tax_rate", "status", "note", "created_at"}) {
    EXPECT_NE(std::find(itemCols.begin(), itemCols.end(), c), itemCols.end()) << c;
  }
  EXPECT_EQ(count(d, "SELECT count(*) FROM pragma_foreign_key_list('orders') WHERE \"table\" = "
                     "'tables' AND \"from\" = 'table_id'"),
            1);
  // Only idx_orders_order_number existed in the old file; the rest must have been added by the
  // upgrade.
  for (const char* idx : {"idx_orders_order_number", "idx_orders_table_id",
                          "idx_orders_waiter_id", "idx_orders_cashier_id",
                          "idx_orders_created_at", "idx_payments_created_at", "idx_orders_status"}) {
    EXPECT_EQ(count(d, std::string("SELECT count(*) FROM sqlite_master WHERE name = '") + idx +
                           "'"),
              1)
        << idx;
  }

  // Every row and value survived.
  EXPECT_EQ(count(d, "SELECT count(*) FROM orders"), 2);
  EXPECT_EQ(count(d, "SELECT grand_total FROM orders WHERE id = 'o1'"), 4500);
  std::string created;
  (void)d.Query("SELECT created_at FROM orders WHERE id = 'o1'", {},
                [&](const Row& r) { created = r.text(0); });
  // The timestamp text comes back character for character, so the rebuild copied it without
  // reformatting.
  EXPECT_EQ(created, "2025-01-15 14:30:12.5+03:00");
  EXPECT_EQ(count(d, "SELECT count(*) FROM order_items WHERE order_id = 'o1'"), 1);
  // New columns of kept rows hold their defaults.
  std::string status;
  (void)d.Query("SELECT status FROM order_items WHERE id = 'i1'", {},
                [&](const Row& r) { status = r.text(0); });
  EXPECT_EQ(status, "new");

  // The new constraint is enforced, and the old child table still refers to
  // the rebuilt parent.
  auto bad = d.Exec("UPDATE orders SET table_id = 'missing' WHERE id = 'o2'");
  // o2 exists with a NULL table_id. Pointing it at an unknown table now fails because the rebuilt
  // orders table carries the new key.
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "FOREIGN KEY constraint failed");
  // order_items was not rebuilt. Its old key still names orders, so the insert is checked against
  // the new orders table and rejected.
  auto orphan = d.Exec(
      "INSERT INTO order_items (id, order_id, menu_item_id, name, unit_price, total_price, "
      "created_by) VALUES ('i2', 'nope', 'm', 'x', 1, 1, 'w')");
  ASSERT_FALSE(orphan.has_value());
  EXPECT_EQ(orphan.error().message(), "FOREIGN KEY constraint failed");
  EXPECT_EQ(count(d, "PRAGMA foreign_keys"), 1);

  // And the upgraded file is stable from then on.
  std::string after = schemaDump(d);
  // Closes the upgraded handle first. An equal dump, including schema_version, then shows the
  // second open migrated nothing further.
  db->reset();
  auto again = Database::New(path);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(schemaDump(**again), after);
}

TEST(Database, MissingRequiredColumnOnATableWithRowsIsFilledByARebuild) {
  TempDir dir;
  std::string path = dir.file("users.db");
  {
    auto raw = Database::OpenRaw(path);
    ASSERT_TRUE(raw.has_value());
    // No `role` (NOT NULL without default): ALTER TABLE cannot add it here.
    ASSERT_TRUE((*raw)->ExecScript(
        "CREATE TABLE `users` (`id` text,`name` text NOT NULL,`pin` text NOT NULL,"
        "`is_active` numeric DEFAULT true,PRIMARY KEY (`id`));"
        "INSERT INTO users (id, name, pin, is_active) VALUES ('u1', 'Ayşe', 'h1', 0);"));
  }
  auto db = Database::New(path);
  ASSERT_TRUE(db.has_value()) << db.error().message();
  Database& d = **db;
  std::string name, role;
  int64_t active = -1;
  (void)d.Query("SELECT name, role, is_active FROM users WHERE id = 'u1'", {}, [&](const Row& r) {
    name = r.text(0);
    role = r.text(1);
    active = r.int64(2);
  });
  EXPECT_EQ(name, "Ayşe");
  // The missing NOT NULL column is filled with an empty string on the kept row.
  EXPECT_EQ(role, "");
  EXPECT_EQ(active, 0);  // kept, not reset to the default
  EXPECT_EQ(count(d, "SELECT count(*) FROM sqlite_master WHERE name = 'idx_users_pin'"), 1);
  // Three columns beyond the old four, role among them.
  EXPECT_EQ(columnsOf(d, "users").size(), 7u);
}

TEST(Database, FailedRebuildLeavesTheOldTableIntact) {
  TempDir dir;
  std::string path = dir.file("broken.db");
  std::string before;
  {
    auto raw = Database::OpenRaw(path);
    ASSERT_TRUE(raw.has_value());
    writeOldSchema(**raw);
    // A row the new NOT NULL order_number cannot take.
    ASSERT_TRUE((*raw)->Exec("INSERT INTO orders (id, order_number, waiter_id) VALUES ('o3', NULL, 'w')"));
    before = schemaDump(**raw);
  }
  auto db = Database::New(path);
  ASSERT_FALSE(db.has_value());
  // Only the prefix is pinned; the rest of the message is SQLite's detail about which column
  // failed.
  EXPECT_EQ(db.error().message().rfind("migration hatası: NOT NULL constraint failed", 0), 0u)
      << db.error().message();

  auto raw = Database::OpenRaw(path);
  ASSERT_TRUE(raw.has_value());
  Database& d = **raw;
  // All three rows, including the o3 that blocked the rebuild, are still there.
  EXPECT_EQ(count(d, "SELECT count(*) FROM orders"), 3);
  // Zero keys means orders still has its old shape, without the table_id key the upgrade would
  // add.
  EXPECT_EQ(count(d, "SELECT count(*) FROM pragma_foreign_key_list('orders')"), 0);
  // No intermediate table whose name contains "rebuild" is left behind after the failure.
  EXPECT_EQ(count(d, "SELECT count(*) FROM sqlite_master WHERE name LIKE '%rebuild%'"), 0);
  // Tables before orders in creation order were brought up to date; the
  // orders table itself is exactly as it was.
  std::string ordersSQL;
  (void)d.Query("SELECT sql FROM sqlite_master WHERE name = 'orders'", {},
                [&](const Row& r) { ordersSQL = r.text(0); });
  // The current CREATE text of orders appears inside the dump taken before the upgrade attempt, so
  // it is unchanged.
  EXPECT_NE(before.find(ordersSQL), std::string::npos);
}

TEST(Database, StatementsBindValuesAndReportSQLiteErrors) {
  TempDir dir;
  auto db = Database::New(dir.file("bind.db"));
  ASSERT_TRUE(db.has_value());
  Database& d = **db;
  // A value that would break spliced SQL is stored verbatim.
  const std::string name = "Masa'); DROP TABLE tables; --";
  // An empty std::optional binds SQL NULL, and the name is bound as a value rather than spliced
  // into the SQL.
  ASSERT_TRUE(d.Exec("INSERT INTO tables (id, name, active_order_id) VALUES (?, ?, ?)",
                     {"t1", name, std::optional<std::string>()}));
  std::string got;
  bool activeNull = false;
  ASSERT_TRUE(d.Query("SELECT name, active_order_id FROM tables WHERE id = ?", {"t1"},
                      [&](const Row& r) {
                        got = r.text(0);
                        // Both accessors must agree that the column is NULL.
                        activeNull = r.isNull(1) && !r.optText(1).has_value();
                      }));
  EXPECT_EQ(got, name);
  EXPECT_TRUE(activeNull);

  auto dup = d.Exec("INSERT INTO tables (id, name) VALUES (?, ?)", {"t1", "x"});
  ASSERT_FALSE(dup.has_value());
  // Statement errors carry SQLite's bare message with no prefix, unlike the open and migration
  // errors.
  EXPECT_EQ(dup.error().message(), "UNIQUE constraint failed: tables.id");

  // int64_t{6} selects the integer alternative of the bound value. The result counts changed rows.
  auto changed = d.Exec("UPDATE tables SET capacity = ? WHERE id = ?", {int64_t{6}, "none"});
  ASSERT_TRUE(changed.has_value());
  // Matching no row is still a success, with a count of zero.
  EXPECT_EQ(*changed, 0);
}

TEST(Database, TransactionCommitsOrRollsBackAsOne) {
  TempDir dir;
  auto db = Database::New(dir.file("tx.db"));
  ASSERT_TRUE(db.has_value());
  Database& d = **db;

  auto failed = d.Transaction([&]() -> Status {
    if (auto r = d.Exec("INSERT INTO tables (id, name) VALUES ('a', 'A')"); !r) {
      return std::unexpected(r.error());
    }
    return fail("vazgeçildi");
  });
  ASSERT_FALSE(failed.has_value());
  // The callback's own error becomes Transaction's result with its message intact.
  EXPECT_EQ(failed.error().message(), "vazgeçildi");
  EXPECT_EQ(count(d, "SELECT count(*) FROM tables"), 0);

  // A failing statement in the middle undoes the earlier one too.
  auto constraint = d.Transaction([&]() -> Status {
    if (auto r = d.Exec("INSERT INTO tables (id, name) VALUES ('a', 'A')"); !r) {
      return std::unexpected(r.error());
    }
    if (auto r = d.Exec("INSERT INTO tables (id, name) VALUES ('a', 'again')"); !r) {
      return std::unexpected(r.error());
    }
    return {};
  });
  ASSERT_FALSE(constraint.has_value());
  // The duplicate id fails the second insert, and row a from the first insert is undone as well.
  EXPECT_EQ(count(d, "SELECT count(*) FROM tables"), 0);

  // Nested: the inner failure undoes only the inner part.
  auto outer = d.Transaction([&]() -> Status {
    if (auto r = d.Exec("INSERT INTO tables (id, name) VALUES ('a', 'A')"); !r) {
      return std::unexpected(r.error());
    }
    // The inner failure undoes only row b. The outer callback ignores it and succeeds, so row a is
    // committed.
    auto inner = d.Transaction([&]() -> Status {
      if (auto r = d.Exec("INSERT INTO tables (id, name) VALUES ('b', 'B')"); !r) {
        return std::unexpected(r.error());
      }
      return fail("iç");
    });
    EXPECT_FALSE(inner.has_value());
    return {};
  });
  ASSERT_TRUE(outer.has_value());
  EXPECT_EQ(count(d, "SELECT count(*) FROM tables"), 1);
  EXPECT_EQ(count(d, "SELECT count(*) FROM tables WHERE id = 'a'"), 1);
}

TEST(Database, TransactionsFromManyThreadsDoNotLoseUpdates) {
  TempDir dir;
  auto db = Database::New(dir.file("threads.db"));
  ASSERT_TRUE(db.has_value());
  Database& d = **db;
  ASSERT_TRUE(d.Exec("INSERT INTO tables (id, name, capacity) VALUES ('t', 'T', 0)"));
  // Four threads run 50 transactions each, 200 in all. Any interleaved read-modify-write would
  // write the same c + 1 twice and end below 200.
  constexpr int kThreads = 4, kRounds = 50;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < kRounds; ++j) {
        // Read-modify-write: only atomic if nothing interleaves.
        auto st = d.Transaction([&]() -> Status {
          int64_t c = 0;
          if (auto q = d.Query("SELECT capacity FROM tables WHERE id = 't'", {},
                               [&](const Row& r) { c = r.int64(0); });
              !q) {
            return q;
          }
          if (auto r = d.Exec("UPDATE tables SET capacity = ? WHERE id = 't'", {c + 1}); !r) {
            return std::unexpected(r.error());
          }
          return {};
        });
        // Failures are counted in an atomic and checked after join rather than asserted inside the
        // threads.
        if (!st) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(count(d, "SELECT capacity FROM tables WHERE id = 't'"), kThreads * kRounds);
}

}  // namespace
}  // namespace brivex

namespace brivex {
namespace {

// Caches of encoded responses trust DataVersion: every kind of write must
// move it, a rolled-back write too, and reads must leave it alone.
TEST(Database, DataVersionMovesOnEveryWriteAndOnlyThen) {
  TempDir dir;
  auto db = Database::New(dir.file("version.db"));
  ASSERT_TRUE(db.has_value()) << db.error().message();
  Database& d = **db;
  // Returns "moved", or a message naming the step, so a failed expectation shows which write left
  // the version unchanged.
  auto moved = [&](const char* what, const std::function<void()>& step) {
    const int64_t before = d.DataVersion();
    step();
    return d.DataVersion() != before ? std::string("moved") : std::string(what) + " left it";
  };
  EXPECT_EQ(moved("insert", [&] { (void)d.Exec("INSERT INTO tables (id, name) VALUES ('t1', 'Masa 1')"); }), "moved");
  EXPECT_EQ(moved("update", [&] { (void)d.Exec("UPDATE tables SET name = 'Masa 2' WHERE id = 't1'"); }), "moved");
  EXPECT_EQ(moved("script", [&] { (void)d.ExecScript("UPDATE tables SET capacity = 6"); }), "moved");
  // The callback's update is rolled back by the failing Transaction, yet the version must still
  // move.
  EXPECT_EQ(moved("rolled back", [&] {
              (void)d.Transaction([&]() -> Status {
                (void)d.Exec("UPDATE tables SET name = 'Masa 9'");
                return fail("vazgeçildi");
              });
            }),
            "moved");
  EXPECT_EQ(moved("delete", [&] { (void)d.Exec("DELETE FROM tables WHERE id = 't1'"); }), "moved");

  const int64_t before = d.DataVersion();
  (void)d.Query("SELECT count(*) FROM tables", {}, [](const Row&) {});
  (void)d.Exec("UPDATE tables SET name = 'x' WHERE id = 'missing'");  // matches nothing
  (void)d.Exec("INSERT INTO tables (id) VALUES (NULL, 1)");           // fails
  // The read, the no-op update and the failed insert together leave the version where it was.
  EXPECT_EQ(d.DataVersion(), before);
}

}  // namespace
}  // namespace brivex
