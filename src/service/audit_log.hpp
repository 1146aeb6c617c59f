#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "db/database.hpp"
#include "repository/event_log_repo.hpp"

namespace brivex {

// Who did something: the logged-in user and the door it came through.
struct AuditActor {
  std::string userId;
  std::string userName;
  std::string role;
  std::string terminal;  // "desktop" or "waiter"
  std::string address;   // the client's address (waiter API); empty at the desk
};

// The user who approved a manager-only step with their PIN.
struct Approver {
  std::string userId;
  std::string userName;
};

// One audit row. `kind` is the aggregate: "order", "menu", "user",
// "settings" or "payment"; `action` the event ("order.item_cancelled",
// "menu.price_changed" …); `details` what changed (before/after where it
// matters). Secrets never belong in details; keys that name one are dropped.
struct AuditEntry {
  std::string kind;
  std::string subjectId;
  std::string action;
  nlohmann::ordered_json details = nlohmann::ordered_json::object();
  AuditActor actor;
  std::optional<Approver> approver;
};

// What the order commands (and any other writer) call to journal a change.
// Call it inside the change's Database::Transaction: the row then commits or
// rolls back with the change. An error must fail the change.
using AuditSink = std::function<Status(const AuditEntry&)>;

// An audit row as the "İşlem Geçmişi" view shows it.
struct AuditRow {
  int64_t id = 0;
  std::string kind;
  std::string subjectId;
  std::string action;
  nlohmann::ordered_json details;
  std::string userId;
  std::string userName;
  std::string terminal;
  std::string address;
  std::string approverId;
  std::string approverName;
  Timestamp createdAt;
};
// The row as JSON, with `action_label` and `summary`: the readable texts
// below, so the desk and the CSV say the same.
nlohmann::ordered_json toJSON(const AuditRow& r);

// The action by its Turkish name ("Masa taşıma"); an unknown one as it is.
std::string auditActionLabel(std::string_view action);
// One line a manager reads: what changed, settings by their Turkish label
// with before → after ("Fiyatlara KDV dahil: Evet → Hayır"), money as
// "85,00 ₺", table moves as "Masa 3 → Masa 5".
std::string auditSummary(std::string_view action, const nlohmann::ordered_json& details);
// "15.01.2025 14:30": the row's local wall-clock time, to the minute.
std::string auditTime(const Timestamp& t);

struct AuditQuery {
  std::string from;    // "YYYY-MM-DD", local date, inclusive; empty: no bound
  std::string to;      // "YYYY-MM-DD", inclusive; empty: no bound
  std::string userId;  // empty: anyone
  std::string kind;    // empty: every audit kind
  int64_t limit = 1000;
  std::string subjectId;  // empty: any; else the rows about one record (an order)
};

// The audit trail over `event_logs` (no table of its own). Thread-safe.
class AuditLog {
 public:
  // The clock dates every row.
  explicit AuditLog(DB db, std::shared_ptr<const Clock> clock = systemClock());

  // The audit kinds, in the order the view offers them.
  static const std::vector<std::string>& kinds();

  // Writes one row: aggregate_type = kind, aggregate_id = subjectId,
  // event_type = action, payload = details plus who (name, role, address)
  // and the approver, user_id and terminal_id from the actor. Errors:
  // "geçersiz denetim kaydı" (unknown kind or empty action) and storage
  // errors unchanged. A row whose details carry equal "before" and "after"
  // (and no true flag besides) is a save that changed nothing: it succeeds
  // and writes nothing.
  [[nodiscard]] Status Record(const AuditEntry& entry);
  // Record bound to this log, for writers that take an AuditSink.
  AuditSink sink();

  // For a row written on its own, outside any change it could fail (logins,
  // logouts, refused tries): Record, once more if that fails, and if the
  // row still cannot be written the failure is logged and handed to the
  // failure hook (the desk is told) rather than dropped silently. Returns
  // whether the row was stored.
  bool RecordOrReport(const AuditEntry& entry);
  // Called with the entry and the error when RecordOrReport gives up; set
  // once at start-up, before any row is written.
  using WriteFailed = std::function<void(const AuditEntry&, const Error&)>;
  void setOnWriteFailed(WriteFailed onFailed) { onWriteFailed_ = std::move(onFailed); }

  // Rows matching the query, newest first. Errors: "geçersiz tarih" for a
  // date that is not YYYY-MM-DD, "geçersiz işlem türü" for an unknown kind.
  [[nodiscard]] Result<std::vector<AuditRow>> List(const AuditQuery& query);
  // The same rows as CSV separated by ";" (header
  // "Tarih;Kullanıcı;Terminal;Tür;İşlem;Kayıt;Onaylayan;Ayrıntı"): local
  // "GG.AA.YYYY SS:DD" times, Turkish kinds and actions, the summary as
  // the details; text cells guarded against formulas.
  [[nodiscard]] Result<std::string> ExportCSV(const AuditQuery& query);

 private:
  DB db_;
  EventLogRepository repo_;
  WriteFailed onWriteFailed_;
};

// The desk's alert when an audit row could not be written.
inline constexpr std::string_view kAuditWriteFailedCode = "audit_write_failed";
inline constexpr std::string_view kAuditWriteFailedText = "Denetim kaydı yazılamadı";

// Runs `change` and the audit row `describe` gives for its result in one
// transaction: both are stored or neither. `describe` may return nullopt
// (nothing worth recording).
template <class T>
Result<T> auditedChange(Database& db, AuditLog* audit, const std::function<Result<T>()>& change,
                        const std::function<std::optional<AuditEntry>(const T&)>& describe) {
  std::optional<T> out;
  auto st = db.Transaction([&]() -> Status {
    auto r = change();
    if (!r) return std::unexpected(r.error());
    if (audit) {
      if (auto entry = describe(*r)) {
        if (auto a = audit->Record(*entry); !a) return a;
      }
    }
    out = std::move(*r);
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

// Runs body in one transaction and writes the row it returns (none:
// nothing worth recording; or no `audit`) as `actor` in the same
// transaction: both are stored or neither. Body's error is returned.
[[nodiscard]] Status journalChange(Database& db, AuditLog* audit, const AuditActor& actor,
                                   const std::function<Result<std::optional<AuditEntry>>()>& body);

// Runs fn(entry) in one transaction and, when it succeeds having filled in
// `entry.action`, writes that row as `actor` in the same transaction. fn
// returns Status or Result<T>; so does this. Lets a command read its "before"
// state, change, and describe the change from typed data in one place.
template <class Fn>
auto recordedChange(Database& db, AuditLog& audit, const AuditActor& actor, Fn&& fn)
    -> decltype(fn(std::declval<AuditEntry&>())) {
  using R = decltype(fn(std::declval<AuditEntry&>()));
  std::optional<R> out;
  auto st = db.Transaction([&]() -> Status {
    AuditEntry e;
    out.emplace(fn(e));
    if (!*out) return std::unexpected(out->error());
    if (e.action.empty()) return {};
    e.actor = actor;
    return audit.Record(e);
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

}  // namespace brivex
