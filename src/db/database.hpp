#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "core/timestamp.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace brivex {

// One value bound to a statement placeholder. Converts implicitly from the
// field types of the records so call sites read like the SQL they bind:
// db.Exec("UPDATE t SET a = ? WHERE id = ?", {a, id}).
class Value {
 public:
  Value() : v_(std::monostate{}) {}
  Value(std::nullptr_t) : v_(std::monostate{}) {}
  // Any integer type (int, int64_t, size_t …); unsigned values above
  // INT64_MAX wrap, as SQLite has no wider integer.
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  Value(T v) : v_(static_cast<int64_t>(v)) {}
  Value(bool v) : v_(static_cast<int64_t>(v ? 1 : 0)) {}
  Value(double v) : v_(v) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(std::string_view v) : v_(std::string(v)) {}
  Value(const char* v) : v_(std::string(v)) {}
  // Absent optionals bind NULL.
  Value(const std::optional<std::string>& v);
  // Timestamps bind their stored text ("2025-01-15 14:30:12.5+03:00").
  Value(const Timestamp& t) : v_(t.toStored()) {}
  Value(const std::optional<Timestamp>& t);

  using Storage = std::variant<std::monostate, int64_t, double, std::string>;
  const Storage& storage() const { return v_; }

 private:
  Storage v_;
};

// The current row of a query; valid only inside the row callback. Column
// indexes start at 0. NULL reads as 0, empty text or an absent optional.
class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}
  int columns() const;
  bool isNull(int col) const;
  int64_t int64(int col) const;
  double real(int col) const;
  bool boolean(int col) const { return int64(col) != 0; }
  std::string text(int col) const;
  std::optional<std::string> optText(int col) const;
  // Stored timestamp text; NULL or unreadable text gives the zero time.
  Timestamp time(int col) const;
  std::optional<Timestamp> optTime(int col) const;
  // Name of a result column (its alias when the query gives one).
  std::string name(int col) const;

 private:
  sqlite3_stmt* stmt_;
};

// One row about to be inserted, updated or deleted, as a row observer sees
// it from inside the statement. Columns are counted as in the table's
// definition (pragma table_info order). Valid only during the call.
class RowChange {
 public:
  RowChange(sqlite3* conn, int op, std::string_view table) : conn_(conn), op_(op), table_(table) {}
  std::string_view table() const { return table_; }
  // The column's text before the change (absent for an insert or NULL) and
  // after it (absent for a delete or NULL).
  std::optional<std::string> before(int col) const;
  std::optional<std::string> after(int col) const;

 private:
  sqlite3* conn_;
  int op_;
  std::string_view table_;
};

// The program's single SQLite connection. Every statement runs under one
// (recursive) mutex, so callers on any thread are serialised; statements
// are prepared once and cached by their SQL text. Values are always bound,
// never spliced into SQL. Thread-safe.
class Database {
 public:
  // Opens (creating when missing) the file, turns on WAL and foreign keys
  // and brings the schema up to date. Errors: "veritabanı açılamadı: …",
  // "migration hatası: …".
  [[nodiscard]] static Result<std::shared_ptr<Database>> New(const std::string& path);
  // Opens without touching the schema (tests that build older files).
  [[nodiscard]] static Result<std::shared_ptr<Database>> OpenRaw(const std::string& path);

  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs one statement; returns the number of rows it changed. SQLite's own
  // error text is returned unchanged ("FOREIGN KEY constraint failed").
  [[nodiscard]] Result<int64_t> Exec(std::string_view sql, std::initializer_list<Value> params = {});
  [[nodiscard]] Result<int64_t> ExecV(std::string_view sql, const std::vector<Value>& params);

  // Runs a query and calls onRow for every result row, in order.
  [[nodiscard]] Status Query(std::string_view sql, std::initializer_list<Value> params,
                             const std::function<void(const Row&)>& onRow);
  [[nodiscard]] Status QueryV(std::string_view sql, const std::vector<Value>& params,
                              const std::function<void(const Row&)>& onRow);

  // Runs several statements separated by ";" without parameters (schema).
  [[nodiscard]] Status ExecScript(std::string_view sql);

  // Runs fn atomically: everything it executes on this handle (directly or
  // through repositories) commits together when it returns success and is
  // rolled back when it returns an error. Other threads wait until it is
  // done. Nested calls become savepoints, so a repository write inside an
  // outer transaction is part of it. fn's error is returned unchanged.
  [[nodiscard]] Status Transaction(const std::function<Status()>& fn);

  // Queues `effect` (an event, a print job) to run once the outermost
  // transaction has committed, after the connection is released; a rollback
  // (also of the savepoint that queued it) drops it. Outside a transaction it
  // runs at once. Effects run in the order they were queued, on the
  // committing thread; one that throws is logged and the rest still run.
  void AfterCommit(std::function<void()> effect);
  bool InTransaction();

  // Holds the connection for a caller that needs several statements without
  // others interleaving but wants no transaction.
  std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(mu_); }

  // Rows changed by statements since the connection was opened (tests use
  // it to prove that reopening changes nothing).
  int64_t TotalChanges();

  // A number that moves whenever a statement has inserted, updated or
  // deleted rows (also when their transaction is rolled back later). Reads
  // take no lock, so caches can check it on every request.
  int64_t DataVersion() const { return dataVersion_.load(std::memory_order_acquire); }

  // Observers see every row change of every statement on this connection,
  // rolled-back ones included, inside the statement and under the
  // connection's lock: they must be quick and must not use the connection.
  // Returns the id for RemoveRowObserver.
  using RowObserver = std::function<void(const RowChange&)>;
  int AddRowObserver(RowObserver observer);
  void RemoveRowObserver(int id);

  // Whether failed statements are written to the log; setting reads switch
  // it off for their lookup so absent keys leave no log line.
  void SetStatementLogging(bool on) { logStatements_ = on; }

  const std::string& path() const { return path_; }

  // Folds the write-ahead log back into the file (no -wal is left), releases
  // the cached statements and closes the connection; waits for a statement
  // running on another thread. Afterwards every call fails with
  // "veritabanı kapalı", Close included. A failed checkpoint is returned, but
  // the connection is closed all the same.
  [[nodiscard]] Status Close();

 private:
  Database() = default;
  Result<sqlite3_stmt*> prepare(std::string_view sql);
  Status bindAll(sqlite3_stmt* stmt, const Value* params, size_t count);
  Error sqliteError(std::string_view sql);
  Result<int64_t> execImpl(std::string_view sql, const Value* params, size_t count);
  Status queryImpl(std::string_view sql, const Value* params, size_t count,
                   const std::function<void(const Row&)>& onRow);

  static void runEffect(const std::function<void()>& effect);

  struct VersionNote;
  static void preupdate(void* self, sqlite3* conn, int op, const char* dbName, const char* table, long long,
                        long long);

  sqlite3* conn_ = nullptr;
  std::string path_;
  std::recursive_mutex mu_;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
  int txDepth_ = 0;
  // Effects waiting for the outer commit, with the depth that queued them.
  std::vector<std::pair<int, std::function<void()>>> afterCommit_;  // under mu_
  std::atomic<bool> logStatements_{true};
  std::atomic<int64_t> dataVersion_{0};
  std::vector<std::pair<int, RowObserver>> observers_;  // under mu_
  int nextObserver_ = 0;
};

using DB = std::shared_ptr<Database>;

// Names of the schema objects, in creation order (tests and tools read them).
namespace schema {
extern const char* const kTables[13];
extern const char* const kIndexes[15];
// Indexes added for speed beside the fifteen, named by the same rule.
extern const char* const kExtraIndexes[3];
extern const char* const kForeignKeys[5];
}  // namespace schema

// Creates or upgrades the thirteen tables with their indexes and foreign
// keys; keeps every row. Error: "migration hatası: …".
[[nodiscard]] Status runMigrations(Database& db);

}  // namespace brivex
