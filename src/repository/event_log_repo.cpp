/*
 * Reads and writes journal rows in `event_logs`, and readEntry turns each selected row into an
 * EventLogEntry using the positions in kColumns. Append inserts a row and then reads back the id
 * it was given. List builds one SELECT from whichever filter fields are set, newest id first.
 * PruneBefore deletes rows of one aggregate type that are older than a bound.
 */
#include "repository/event_log_repo.hpp"

#include <fmt/format.h>

#include <optional>

namespace brivex {

namespace {

// readEntry reads columns by these positions, so the list and that function must change together.
constexpr std::string_view kColumns =
    "`id`,`aggregate_type`,`aggregate_id`,`event_type`,`payload`,`user_id`,`terminal_id`,`created_at`";

EventLogEntry readEntry(const Row& r) {
  EventLogEntry e;
  e.id = r.int64(0);
  e.aggregateType = r.text(1);
  e.aggregateId = r.text(2);
  e.eventType = r.text(3);
  e.payload = r.text(4);
  e.userId = r.text(5);
  e.terminalId = r.text(6);
  e.createdAt = r.time(7);
  return e;
}

}  // namespace

Result<int64_t> EventLogRepository::Append(EventLogEntry& e) {
  if (e.createdAt.isZero()) e.createdAt = clock_->now();
  // The lock is held across the insert and last_insert_rowid, so the id read back belongs to this
  // insert and not to one made by another caller in between.
  auto lock = db_->Lock();
  auto r = db_->Exec(
      "INSERT INTO `event_logs` (`aggregate_type`,`aggregate_id`,`event_type`,`payload`,`user_id`,"
      "`terminal_id`,`created_at`) VALUES (?,?,?,?,?,?,?)",
      {e.aggregateType, e.aggregateId, e.eventType, e.payload, e.userId, e.terminalId, e.createdAt});
  if (!r) return std::unexpected(r.error());
  int64_t id = 0;
  auto st = db_->Query("SELECT last_insert_rowid()", {}, [&](const Row& row) { id = row.int64(0); });
  if (!st) return std::unexpected(st.error());
  e.id = id;
  return id;
}

Result<EventLogEntry> EventLogRepository::Get(int64_t id) {
  std::optional<EventLogEntry> found;
  auto st = db_->Query(fmt::format("SELECT {} FROM `event_logs` WHERE `id` = ?", kColumns), {id},
                       [&](const Row& r) { found = readEntry(r); });
  if (!st) return std::unexpected(st.error());
  if (!found) return wrapErr(notFound(), "kayıt bulunamadı");
  return *found;
}

Result<std::vector<EventLogEntry>> EventLogRepository::List(const EventLogFilter& f) {
  // WHERE 1=1 lets each filter below append itself with AND, whichever filters are present.
  std::string sql = fmt::format("SELECT {} FROM `event_logs` WHERE 1=1", kColumns);
  std::vector<Value> params;
  // When both aggregateType and aggregateTypes are set, both apply, and a row must satisfy each of
  // them.
  if (!f.aggregateType.empty()) {
    sql += " AND `aggregate_type` = ?";
    params.emplace_back(f.aggregateType);
  }
  if (!f.aggregateTypes.empty()) {
    sql += " AND `aggregate_type` IN (";
    for (size_t i = 0; i < f.aggregateTypes.size(); ++i) {
      sql += i == 0 ? "?" : ",?";
      params.emplace_back(f.aggregateTypes[i]);
    }
    sql += ")";
  }
  if (!f.aggregateId.empty()) {
    sql += " AND `aggregate_id` = ?";
    params.emplace_back(f.aggregateId);
  }
  if (!f.eventType.empty()) {
    if (f.eventType.ends_with('*')) {
      // substr comparison instead of LIKE: no wildcard characters in the
      // caller's text can widen the match.
      std::string prefix = f.eventType.substr(0, f.eventType.size() - 1);
      sql += " AND substr(`event_type`, 1, ?) = ?";
      params.emplace_back(static_cast<int64_t>(prefix.size()));
      params.emplace_back(prefix);
    } else {
      sql += " AND `event_type` = ?";
      params.emplace_back(f.eventType);
    }
  }
  if (!f.userId.empty()) {
    sql += " AND `user_id` = ?";
    params.emplace_back(f.userId);
  }
  // The bounds are compared as text against the stored form, so since and until must use that same
  // format.
  if (!f.since.empty()) {
    sql += " AND `created_at` >= ?";
    params.emplace_back(f.since);
  }
  if (!f.until.empty()) {
    sql += " AND `created_at` < ?";
    params.emplace_back(f.until);
  }
  sql += " ORDER BY `id` DESC LIMIT ?";
  // A limit of zero or below falls back to 500.
  params.emplace_back(f.limit > 0 ? f.limit : 500);
  std::vector<EventLogEntry> out;
  auto st = db_->QueryV(sql, params, [&](const Row& r) { out.push_back(readEntry(r)); });
  if (!st) return std::unexpected(st.error());
  return out;
}

Result<int64_t> EventLogRepository::PruneBefore(const std::string& aggregateType, const std::string& before) {
  // Returns the Exec result directly, which is the number of deleted rows or the error.
  return db_->Exec("DELETE FROM `event_logs` WHERE `aggregate_type` = ? AND `created_at` < ?",
                   {aggregateType, before});
}

}  // namespace brivex
