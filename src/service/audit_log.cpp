#include "service/audit_log.hpp"

#include "core/csv_cell.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/log.hpp"

namespace brivex {
namespace {

using ojson = nlohmann::ordered_json;

// Keys whose value is a secret of some sort: never journalled, whatever a
// writer passes by mistake.
bool isSecretKey(std::string_view key) {
  static constexpr std::array<std::string_view, 9> kSecret = {
      "pin", "approver_pin", "new_pin", "token", "access_token", "refresh_token", "secret", "api_key", "password"};
  return std::find(kSecret.begin(), kSecret.end(), key) != kSecret.end();
}

ojson scrub(const ojson& v) {
  if (v.is_object()) {
    ojson out = ojson::object();
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (isSecretKey(it.key())) continue;
      out[it.key()] = scrub(it.value());
    }
    return out;
  }
  if (v.is_array()) {
    ojson out = ojson::array();
    for (const auto& e : v) out.push_back(scrub(e));
    return out;
  }
  return v;
}

bool isDate(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

std::string textOf(const ojson& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

nlohmann::ordered_json toJSON(const AuditRow& r) {
  ojson j;
  j["id"] = r.id;
  j["kind"] = r.kind;
  j["subject_id"] = r.subjectId;
  j["action"] = r.action;
  j["details"] = r.details;
  j["user_id"] = r.userId;
  j["user_name"] = r.userName;
  j["terminal"] = r.terminal;
  j["address"] = r.address;
  j["approver_id"] = r.approverId;
  j["approver_name"] = r.approverName;
  j["created_at"] = r.createdAt.toJSON();
  return j;
}

AuditLog::AuditLog(DB db, std::shared_ptr<const Clock> clock) : db_(db), repo_(std::move(db), std::move(clock)) {}

const std::vector<std::string>& AuditLog::kinds() {
  static const std::vector<std::string> k = {"order", "payment", "menu", "user", "settings"};
  return k;
}

Status AuditLog::Record(const AuditEntry& e) {
  const auto& k = kinds();
  if (e.action.empty() || std::find(k.begin(), k.end(), e.kind) == k.end()) {
    return invalid("geçersiz denetim kaydı");
  }
  ojson payload = scrub(e.details.is_object() ? e.details : ojson::object());
  ojson who;
  who["name"] = e.actor.userName;
  who["role"] = e.actor.role;
  if (!e.actor.address.empty()) who["address"] = e.actor.address;
  payload["by"] = who;
  if (e.approver) {
    ojson a;
    a["id"] = e.approver->userId;
    a["name"] = e.approver->userName;
    payload["approver"] = a;
  }
  EventLogEntry row;
  row.aggregateType = e.kind;
  row.aggregateId = e.subjectId;
  row.eventType = e.action;
  row.payload = payload.dump();
  row.userId = e.actor.userId;
  row.terminalId = e.actor.terminal;
  auto id = repo_.Append(row);
  if (!id) return std::unexpected(id.error());
  return {};
}

bool AuditLog::RecordOrReport(const AuditEntry& e) {
  auto st = Record(e);
  // A busy or briefly full disk often passes; a second try costs little.
  if (!st) st = Record(e);
  if (st) return true;
  logf("{}: {} ({})", kAuditWriteFailedText, st.error().message(), e.action);
  if (onWriteFailed_) onWriteFailed_(e, st.error());
  return false;
}

AuditSink AuditLog::sink() {
  return [this](const AuditEntry& e) { return Record(e); };
}

Result<std::vector<AuditRow>> AuditLog::List(const AuditQuery& q) {
  if ((!q.from.empty() && !isDate(q.from)) || (!q.to.empty() && !isDate(q.to))) return invalid("geçersiz tarih");
  EventLogFilter f;
  if (q.kind.empty()) {
    f.aggregateTypes = kinds();
  } else {
    const auto& k = kinds();
    if (std::find(k.begin(), k.end(), q.kind) == k.end()) return invalid("geçersiz işlem türü");
    f.aggregateType = q.kind;
  }
  f.userId = q.userId;
  // Stored times are local text "YYYY-MM-DD hh:mm…": a date compares as a
  // prefix, and "~" sorts after every character a time can hold.
  f.since = q.from;
  if (!q.to.empty()) f.until = q.to + "~";
  f.limit = q.limit > 0 ? q.limit : 1000;
  auto rows = repo_.List(f);
  if (!rows) return std::unexpected(rows.error());
  std::vector<AuditRow> out;
  out.reserve(rows->size());
  for (auto& row : *rows) {
    AuditRow r;
    r.id = row.id;
    r.kind = row.aggregateType;
    r.subjectId = row.aggregateId;
    r.action = row.eventType;
    r.userId = row.userId;
    r.terminal = row.terminalId;
    r.createdAt = row.createdAt;
    ojson payload = ojson::parse(row.payload, nullptr, false);
    if (payload.is_discarded() || !payload.is_object()) payload = ojson::object();
    if (auto it = payload.find("by"); it != payload.end() && it->is_object()) {
      r.userName = textOf(*it, "name");
      r.address = textOf(*it, "address");
      payload.erase("by");
    }
    if (auto it = payload.find("approver"); it != payload.end() && it->is_object()) {
      r.approverId = textOf(*it, "id");
      r.approverName = textOf(*it, "name");
      payload.erase("approver");
    }
    r.details = std::move(payload);
    out.push_back(std::move(r));
  }
  return out;
}

Result<std::string> AuditLog::ExportCSV(const AuditQuery& q) {
  auto rows = List(q);
  if (!rows) return std::unexpected(rows.error());
  std::string out = "Tarih,Kullanıcı,Terminal,Tür,İşlem,Kayıt,Onaylayan,Ayrıntı\n";
  for (const auto& r : *rows) {
    std::string terminal = r.terminal;
    if (!r.address.empty()) terminal += " " + r.address;
    const std::array<std::string, 8> cells = {r.createdAt.toStored(), r.userName, terminal, r.kind,
                                              r.action, r.subjectId, r.approverName, r.details.dump()};
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i) out += ',';
      // Names and terminals are typed by people: neutralised against formulas.
      out += csv::quoted(cells[i], ',');
    }
    out += '\n';
  }
  return out;
}

Status journalChange(Database& db, AuditLog* audit, const AuditActor& actor,
                     const std::function<Result<std::optional<AuditEntry>>()>& body) {
  return db.Transaction([&]() -> Status {
    auto row = body();
    if (!row) return std::unexpected(row.error());
    if (!*row || !audit) return {};
    (*row)->actor = actor;
    return audit->Record(**row);
  });
}

}  // namespace brivex
