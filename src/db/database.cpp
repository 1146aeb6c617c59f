#include "db/database.hpp"

#include <fcntl.h>
#include <cstring>

// Debian's libsqlite3 is built with the pre-update hook; its declarations
// are only visible with this defined.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>

#include "core/log.hpp"

namespace brivex {

Value::Value(const std::optional<std::string>& v) {
  if (v) {
    v_ = *v;
  } else {
    v_ = std::monostate{};
  }
}

Value::Value(const std::optional<Timestamp>& t) {
  if (t) {
    v_ = t->toStored();
  } else {
    v_ = std::monostate{};
  }
}

int Row::columns() const { return sqlite3_column_count(stmt_); }

bool Row::isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

int64_t Row::int64(int col) const { return sqlite3_column_int64(stmt_, col); }

double Row::real(int col) const { return sqlite3_column_double(stmt_, col); }

std::string Row::text(int col) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  if (p == nullptr) return {};
  return std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::optional<std::string> Row::optText(int col) const {
  if (isNull(col)) return std::nullopt;
  return text(col);
}

Timestamp Row::time(int col) const {
  if (isNull(col)) return Timestamp{};
  auto t = Timestamp::parse(text(col));
  return t ? *t : Timestamp{};
}

std::optional<Timestamp> Row::optTime(int col) const {
  if (isNull(col)) return std::nullopt;
  return time(col);
}

std::string Row::name(int col) const {
  const char* n = sqlite3_column_name(stmt_, col);
  return n ? n : "";
}

namespace {

bool isFilePath(const std::string& path) {
  return !path.empty() && path != ":memory:" && !path.starts_with("file:");
}

// PIN hashes and all trade live in these files: owner-only, like the secret
// file. A missing database is created 0600 before SQLite sees it (SQLite
// gives its WAL and SHM files the database's mode); looser modes of existing
// files are tightened.
void restrictFileModes(const std::string& path) {
  if (!isFilePath(path)) return;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const std::string file = path + suffix;
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if ((st.st_mode & 0077) == 0) continue;
    if (::chmod(file.c_str(), st.st_mode & 0700) != 0) {
      logf("Veritabanı dosya izinleri daraltılamadı: {}", file);
    }
  }
}

Result<sqlite3*> openConnection(const std::string& path) {
  restrictFileModes(path);
  sqlite3* conn = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &conn, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                           nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = conn ? sqlite3_errmsg(conn) : sqlite3_errstr(rc);
    sqlite3_close_v2(conn);
    return fail(msg);
  }
  sqlite3_extended_result_codes(conn, 0);
  // Another process (a second instance, a backup tool) may hold the file
  // briefly; wait rather than fail at once.
  sqlite3_busy_timeout(conn, 5000);
  // SQLite opens lazily: touch the file now so a bad path fails here.
  char* err = nullptr;
  rc = sqlite3_exec(conn, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    sqlite3_close_v2(conn);
    return fail(msg);
  }
  return conn;
}

}  // namespace

Result<std::shared_ptr<Database>> Database::OpenRaw(const std::string& path) {
  auto conn = openConnection(path);
  if (!conn) return wrapErr(conn.error(), "veritabanı açılamadı");
  std::shared_ptr<Database> db(new Database());
  db->conn_ = *conn;
  db->path_ = path;
  return db;
}

Result<std::shared_ptr<Database>> Database::New(const std::string& path) {
  auto db = OpenRaw(path);
  if (!db) return db;
  Database& d = **db;
  {
    std::string mode;
    auto st = d.Query("PRAGMA journal_mode=WAL", {}, [&](const Row& r) { mode = r.text(0); });
    if (!st) logf("WAL modu etkinleştirilemedi: {}", st.error().message());
  }
  if (auto st = d.Exec("PRAGMA foreign_keys=ON"); !st) {
    logf("Foreign keys etkinleştirilemedi: {}", st.error().message());
  }
  // FULL: every commit syncs the WAL, so an order line the waiter saw
  // confirmed survives a power cut, not only a crash of the program (NORMAL
  // would only promise the latter). Set explicitly: builds of SQLite differ
  // in their default.
  if (auto st = d.Exec("PRAGMA synchronous=FULL"); !st) {
    logf("synchronous=FULL ayarlanamadı: {}", st.error().message());
  }
  if (auto st = runMigrations(d); !st) return wrapErr(st.error(), "migration hatası");
  // WAL and SHM exist now; an old file's may have been made looser.
  restrictFileModes(path);
  return db;
}

namespace {
std::optional<std::string> valueText(sqlite3_value* v) {
  if (!v || sqlite3_value_type(v) == SQLITE_NULL) return std::nullopt;
  const unsigned char* text = sqlite3_value_text(v);
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_value_bytes(v)));
}
}  // namespace

std::optional<std::string> RowChange::before(int col) const {
  if (op_ == SQLITE_INSERT || col < 0 || col >= sqlite3_preupdate_count(conn_)) return std::nullopt;
  sqlite3_value* v = nullptr;
  if (sqlite3_preupdate_old(conn_, col, &v) != SQLITE_OK) return std::nullopt;
  return valueText(v);
}

std::optional<std::string> RowChange::after(int col) const {
  if (op_ == SQLITE_DELETE || col < 0 || col >= sqlite3_preupdate_count(conn_)) return std::nullopt;
  sqlite3_value* v = nullptr;
  if (sqlite3_preupdate_new(conn_, col, &v) != SQLITE_OK) return std::nullopt;
  return valueText(v);
}

void Database::preupdate(void* self, sqlite3* conn, int op, const char* dbName, const char* table, long long,
                         long long) {
  auto* db = static_cast<Database*>(self);
  if (std::strcmp(dbName, "main") != 0) return;
  RowChange change(conn, op, table);
  for (const auto& [id, observer] : db->observers_) observer(change);
}

int Database::AddRowObserver(RowObserver observer) {
  std::lock_guard lock(mu_);
  // The hook also turns off SQLite's truncate shortcut for a bare DELETE, so
  // observers see every row.
  if (observers_.empty() && conn_) sqlite3_preupdate_hook(conn_, &Database::preupdate, this);
  observers_.emplace_back(++nextObserver_, std::move(observer));
  return nextObserver_;
}

void Database::RemoveRowObserver(int id) {
  std::lock_guard lock(mu_);
  std::erase_if(observers_, [id](const auto& o) { return o.first == id; });
  if (observers_.empty() && conn_) sqlite3_preupdate_hook(conn_, nullptr, nullptr);
}

namespace {
// What every call answers once the connection has been closed at shutdown.
Error closedError() { return Error(ErrorKind::kUnavailable, "veritabanı kapalı"); }
}  // namespace

Status Database::Close() {
  std::lock_guard lock(mu_);
  if (!conn_) return std::unexpected(closedError());
  Status result;
  // TRUNCATE leaves an empty log even if the close below could not delete
  // it; the next start then has nothing to replay.
  char* err = nullptr;
  if (sqlite3_exec(conn_, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, &err) != SQLITE_OK) {
    result = fail("veritabanı kapatılırken checkpoint yapılamadı: " + std::string(err ? err : sqlite3_errmsg(conn_)));
  }
  sqlite3_free(err);
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  cache_.clear();
  if (!observers_.empty()) sqlite3_preupdate_hook(conn_, nullptr, nullptr);
  observers_.clear();
  if (sqlite3_close(conn_) != SQLITE_OK) {
    // A statement is still open somewhere: v2 closes once it is finalized.
    if (result) result = fail("veritabanı kapatılamadı: " + std::string(sqlite3_errmsg(conn_)));
    sqlite3_close_v2(conn_);
  }
  conn_ = nullptr;
  return result;
}

Database::~Database() {
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  cache_.clear();
  if (conn_) sqlite3_close_v2(conn_);
}

Error Database::sqliteError(std::string_view sql) {
  Error e(sqlite3_errmsg(conn_));
  if (logStatements_) logf("SQL hatası: {} [{}]", e.message(), sql);
  return e;
}

Result<sqlite3_stmt*> Database::prepare(std::string_view sql) {
  auto it = cache_.find(std::string(sql));
  if (it != cache_.end()) {
    // Busy means an outer query on this thread is still stepping it (a
    // nested call from a row callback); give the inner call its own copy.
    if (!sqlite3_stmt_busy(it->second)) return it->second;
    sqlite3_stmt* fresh = nullptr;
    if (sqlite3_prepare_v2(conn_, sql.data(), static_cast<int>(sql.size()), &fresh, nullptr) !=
        SQLITE_OK) {
      return std::unexpected(sqliteError(sql));
    }
    return fresh;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(conn_, sql.data(), static_cast<int>(sql.size()),
                         SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    return std::unexpected(sqliteError(sql));
  }
  if (stmt == nullptr) return fail("boş SQL ifadesi");
  cache_.emplace(std::string(sql), stmt);
  return stmt;
}

Status Database::bindAll(sqlite3_stmt* stmt, const Value* params, size_t count) {
  if (static_cast<int>(count) != sqlite3_bind_parameter_count(stmt)) {
    return fail("SQL parametre sayısı uyuşmuyor");
  }
  for (size_t i = 0; i < count; ++i) {
    int idx = static_cast<int>(i) + 1;
    int rc = std::visit(
        [&](const auto& v) -> int {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
            return sqlite3_bind_null(stmt, idx);
          } else if constexpr (std::is_same_v<T, int64_t>) {
            return sqlite3_bind_int64(stmt, idx, v);
          } else if constexpr (std::is_same_v<T, double>) {
            return sqlite3_bind_double(stmt, idx, v);
          } else {
            return sqlite3_bind_text(stmt, idx, v.data(), static_cast<int>(v.size()),
                                     SQLITE_TRANSIENT);
          }
        },
        params[i].storage());
    if (rc != SQLITE_OK) return std::unexpected(Error(sqlite3_errmsg(conn_)));
  }
  return {};
}

namespace {

// Resets a cached statement (or finalizes an uncached copy) on every path.
struct StmtGuard {
  sqlite3_stmt* stmt;
  bool cached;
  ~StmtGuard() {
    if (cached) {
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
    } else {
      sqlite3_finalize(stmt);
    }
  }
};

}  // namespace

// Publishes the connection's changed-row count after every statement, on
// every way out: readers of DataVersion() take no lock.
struct Database::VersionNote {
  Database& db;
  ~VersionNote() { db.dataVersion_.store(sqlite3_total_changes64(db.conn_), std::memory_order_release); }
};

Result<int64_t> Database::execImpl(std::string_view sql, const Value* params, size_t count) {
  std::lock_guard lock(mu_);
  if (!conn_) return std::unexpected(closedError());
  VersionNote note{*this};
  auto prepared = prepare(sql);
  if (!prepared) return std::unexpected(prepared.error());
  sqlite3_stmt* stmt = *prepared;
  auto it = cache_.find(std::string(sql));
  StmtGuard guard{stmt, it != cache_.end() && it->second == stmt};
  if (auto b = bindAll(stmt, params, count); !b) return std::unexpected(b.error());
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return std::unexpected(sqliteError(sql));
  return sqlite3_changes64(conn_);
}

Status Database::queryImpl(std::string_view sql, const Value* params, size_t count,
                           const std::function<void(const Row&)>& onRow) {
  std::lock_guard lock(mu_);
  if (!conn_) return std::unexpected(closedError());
  VersionNote note{*this};
  auto prepared = prepare(sql);
  if (!prepared) return std::unexpected(prepared.error());
  sqlite3_stmt* stmt = *prepared;
  auto it = cache_.find(std::string(sql));
  StmtGuard guard{stmt, it != cache_.end() && it->second == stmt};
  if (auto b = bindAll(stmt, params, count); !b) return b;
  Row row(stmt);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    try {
      onRow(row);
    } catch (const std::exception& e) {
      return fail(e.what());
    }
  }
  if (rc != SQLITE_DONE) return std::unexpected(sqliteError(sql));
  return {};
}

Result<int64_t> Database::Exec(std::string_view sql, std::initializer_list<Value> params) {
  return execImpl(sql, params.begin(), params.size());
}

Result<int64_t> Database::ExecV(std::string_view sql, const std::vector<Value>& params) {
  return execImpl(sql, params.data(), params.size());
}

Status Database::Query(std::string_view sql, std::initializer_list<Value> params,
                       const std::function<void(const Row&)>& onRow) {
  return queryImpl(sql, params.begin(), params.size(), onRow);
}

Status Database::QueryV(std::string_view sql, const std::vector<Value>& params,
                        const std::function<void(const Row&)>& onRow) {
  return queryImpl(sql, params.data(), params.size(), onRow);
}

Status Database::ExecScript(std::string_view sql) {
  std::lock_guard lock(mu_);
  if (!conn_) return std::unexpected(closedError());
  VersionNote note{*this};
  std::string text(sql);
  char* err = nullptr;
  if (sqlite3_exec(conn_, text.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    Error e(err ? err : sqlite3_errmsg(conn_));
    sqlite3_free(err);
    if (logStatements_) logf("SQL hatası: {} [{}]", e.message(), sql);
    return std::unexpected(e);
  }
  return {};
}

Status Database::Transaction(const std::function<Status()>& fn) {
  std::unique_lock lock(mu_);
  const bool outer = txDepth_ == 0;
  const std::string sp = "sp" + std::to_string(txDepth_);
  if (auto st = ExecScript(outer ? "BEGIN IMMEDIATE" : "SAVEPOINT " + sp); !st) return st;
  ++txDepth_;
  Status result;
  try {
    result = fn();
  } catch (const std::exception& e) {
    result = fail(e.what());
  }
  --txDepth_;
  if (result) {
    auto st = ExecScript(outer ? "COMMIT" : "RELEASE " + sp);
    if (st) {
      if (!outer) {
        // Released into the enclosing level: a later rollback of a sibling
        // savepoint must not take them, one of the parent must.
        for (auto& e : afterCommit_) e.first = std::min(e.first, txDepth_);
        return {};
      }
      // Effects leave only now, and without the connection held: they may
      // read, and a slow one must not stall every other writer.
      std::vector<std::pair<int, std::function<void()>>> effects;
      effects.swap(afterCommit_);
      lock.unlock();
      for (auto& [level, effect] : effects) runEffect(effect);
      return {};
    }
    result = st;
  }
  if (outer) {
    (void)ExecScript("ROLLBACK");
    afterCommit_.clear();
  } else {
    (void)ExecScript("ROLLBACK TO " + sp + "; RELEASE " + sp);
    // Only what this savepoint queued goes with it.
    std::erase_if(afterCommit_, [this](const auto& e) { return e.first > txDepth_; });
  }
  return result;
}

void Database::AfterCommit(std::function<void()> effect) {
  std::unique_lock lock(mu_);
  if (txDepth_ > 0) {
    afterCommit_.emplace_back(txDepth_, std::move(effect));
    return;
  }
  lock.unlock();
  runEffect(effect);
}

bool Database::InTransaction() {
  std::lock_guard lock(mu_);
  return txDepth_ > 0;
}

void Database::runEffect(const std::function<void()>& effect) {
  try {
    effect();
  } catch (const std::exception& e) {
    // The change is committed; a failing announcement must not undo the
    // caller's success or skip the effects after it.
    logf("işlem sonrası görev hatası: {}", e.what());
  }
}

int64_t Database::TotalChanges() {
  std::lock_guard lock(mu_);
  if (!conn_) return dataVersion_.load();
  return sqlite3_total_changes64(conn_);
}

}  // namespace brivex
