/*
 * Runs the business day (work period): it opens the day by hand or on the first sale, records cash
 * movements into the open day, computes X and Z figures, and closes the day into a numbered,
 * hash-chained Z record. The figures come from orders, payments, refunds, tips and movements.
 * Every mutating call runs inside db_->Transaction and defers its events and prints through
 * afterCommit, so none is issued from inside the transaction body. computeFigures is the single
 * source of figures. A Z freezes them as JSON text whose exact bytes are hashed together with the
 * predecessor's hash. VerifyZChain re-walks that chain before any Z is read, printed or exported.
 */
#include "service/work_period_service.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>

#include <fmt/format.h>

#include "core/csv_cell.hpp"
#include "core/log.hpp"
#include "core/money.hpp"
#include "core/text_clean.hpp"
#include "core/utf8.hpp"
#include "core/uuid.hpp"
#include "domain/events.hpp"

namespace brivex {
namespace {

using json = nlohmann::ordered_json;

// Checks that count as sold (a refunded one stays sold; its refund is
// subtracted on its own day). A merged order's lines live on elsewhere.
constexpr const char* kSold = "o.status IN ('paid','refunded','partially_refunded')";
// Order statuses that still count as open. They decide which orders a new day takes over, which
// ones block or are listed at close, and the open order count in the figures.
constexpr const char* kOpenStatuses = "('open','preparing','ready','served')";
// The Z numbering's high-water mark, beside MAX(number): a number once given
// is never given again, even if its row were removed behind our back.
constexpr const char* kLastZSetting = "z_last_number";
// How many products the figures list under top products, bound into that query's LIMIT.
constexpr size_t kTopProducts = 5;
// Length limit handed to text::field for opening notes, movement reasons and close notes alike.
constexpr size_t kMaxReasonLength = 200;
// Slip width in characters. leftRight and center measure with utf8::length, so Turkish letters
// count once each, not per byte.
constexpr size_t kWidth = 42;

// The column order here is the index order scanPeriod reads, so a change to one must change the
// other. The trailing space lets callers append a WHERE clause directly. The LEFT JOINs keep a
// period whose users are gone, and a period without a z_reports row gets NULL Z columns.
constexpr const char* kPeriodSelect =
    "SELECT p.id, p.started_at, p.closed_at, p.started_by, COALESCE(us.name, ''), COALESCE(p.closed_by, ''), "
    "COALESCE(uc.name, ''), COALESCE(p.note, ''), p.opening_cash, p.counted_cash, p.counted_card, "
    "COALESCE(p.close_note, ''), p.auto_opened, z.number, z.figures "
    "FROM work_periods p LEFT JOIN users us ON us.id = p.started_by LEFT JOIN users uc ON uc.id = p.closed_by "
    "LEFT JOIN z_reports z ON z.work_period_id = p.id ";

// Maps one kPeriodSelect row to a WorkPeriod. Missing names come through as empty strings because
// of the COALESCEs.
WorkPeriod scanPeriod(const Row& r) {
  WorkPeriod p;
  p.id = r.text(0);
  p.startedAt = r.time(1);
  p.closedAt = r.optTime(2);
  p.startedBy = r.text(3);
  p.startedByName = r.text(4);
  p.closedBy = r.text(5);
  p.closedByName = r.text(6);
  p.note = r.text(7);
  p.openingCash = r.int64(8);
  // NULL counted amounts stay unset, so toJSON writes null for a day not yet counted.
  if (!r.isNull(9)) p.countedCash = r.int64(9);
  if (!r.isNull(10)) p.countedCard = r.int64(10);
  p.closeNote = r.text(11);
  p.autoOpened = r.boolean(12);
  if (!r.isNull(13)) p.zNumber = r.int64(13);
  if (!r.isNull(14)) {
    // The differences as frozen in the Z; a record that no longer parses
    // shows none (GetZReport reports the damage).
    auto f = json::parse(r.text(14), nullptr, false);
    if (f.is_object()) {
      if (f["cash_difference"].is_number_integer()) p.cashDifference = f["cash_difference"].get<int64_t>();
      if (f["card_difference"].is_number_integer()) p.cardDifference = f["card_difference"].get<int64_t>();
    }
  }
  return p;
}

// SHA-256 through OpenSSL's one-shot EVP_Digest. len comes back as 32 for SHA-256, giving 64
// lowercase hex characters.
std::string sha256Hex(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) out += fmt::format("{:02x}", md[i]);
  return out;
}

// What a Z record's hash covers: its predecessor's hash, the figures text
// exactly as stored, its number and its period.
std::string zHash(const std::string& prevHash, const std::string& figures, int64_t number,
                  const std::string& periodId) {
  // Plain concatenation with the number in decimal, so any change to the predecessor's hash, the
  // stored text, the number or the period id yields a different hash.
  return sha256Hex(prevHash + figures + std::to_string(number) + periodId);
}

// A label for an open order in a refusal: its table, or "Paket #12" (the
// order number's sequence) for one without.
std::string orderLabel(const std::string& tableName, const std::string& orderNumber) {
  if (!tableName.empty()) return tableName;
  // Keeps what follows the last dash, or the whole text when there is none, then strips leading
  // zeros. For example, "A-0012" gives "0012" and then "Paket #12", while "A-000" gives "Paket
  // #0".
  std::string seq = orderNumber.substr(orderNumber.find_last_of('-') == std::string::npos
                                           ? 0
                                           : orderNumber.find_last_of('-') + 1);
  const size_t nz = seq.find_first_not_of('0');
  seq = nz == std::string::npos ? "0" : seq.substr(nz);
  return "Paket #" + seq;
}

// A stored whole number (a setting); nullopt when the text is not one.
std::optional<int64_t> storedInt(const std::string& text) {
  int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars takes no leading spaces or plus sign and the whole text must be consumed. So " 5",
  // "+5", "5x" and an empty text all give nullopt.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// Slip amounts: formatLira's text with a " TL" suffix, unlike turkishLira which is used in
// messages.
std::string slipMoney(int64_t kurus) { return formatLira(kurus) + " TL"; }

std::string leftRight(std::string_view left, std::string_view right) {
  const size_t l = utf8::length(left), r = utf8::length(right);
  // When both sides do not fit with at least one space between them, they are joined by a single
  // space and the line runs past kWidth rather than being cut. For example, left 10 and right 12
  // characters get 20 spaces between them.
  if (l + r + 1 > kWidth) return std::string(left) + " " + std::string(right);
  return std::string(left) + std::string(kWidth - l - r, ' ') + std::string(right);
}

std::string center(std::string_view text) {
  const size_t n = utf8::length(text);
  if (n >= kWidth) return std::string(text);
  // Pads on the left only and drops the odd space: a 13-character title gets (42 - 13) / 2 = 14
  // spaces. Text as wide as the slip or wider is returned as is.
  return std::string((kWidth - n) / 2, ' ') + std::string(text);
}

// Reads an integer field. It returns absent when the key is missing or holds a non-integer, such
// as null, a string or a float.
int64_t num(const json& f, const char* key, int64_t absent = 0) {
  auto it = f.find(key);
  return it != f.end() && it->is_number_integer() ? it->get<int64_t>() : absent;
}

// Reads a string field, giving an empty string when it is missing or not a string.
std::string str(const json& f, const char* key) {
  auto it = f.find(key);
  return it != f.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "15.01.2025 14:30" from an RFC 3339 text.
std::string shortTime(const std::string& rfc) {
  // Shorter text, including an empty one, is returned unchanged. Otherwise only fixed positions
  // are read (year 0–3, month 5–6, day 8–9, time 11–15), so seconds and zone are dropped.
  if (rfc.size() < 16) return rfc;
  return fmt::format("{}.{}.{} {}", rfc.substr(8, 2), rfc.substr(5, 2), rfc.substr(0, 4), rfc.substr(11, 5));
}

}  // namespace

// Zero-padded to at least four digits: 7 gives "Z-0007", and 12345 gives "Z-12345".
std::string zNumberText(int64_t number) { return fmt::format("Z-{:04d}", number); }

std::string turkishLira(int64_t kurus) {
  // The magnitude is taken in unsigned arithmetic, so negating the most negative int64 does not
  // overflow.
  uint64_t a = kurus < 0 ? 0 - static_cast<uint64_t>(kurus) : static_cast<uint64_t>(kurus);
  std::string whole = std::to_string(a / 100);
  // Inserts a dot every three digits from the right. For example, 1234567 kuruş gives whole
  // "12345", which becomes "12.345", and the result is "12.345,67 ₺".
  for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(static_cast<size_t>(i), ".");
  // A negative amount gets the Unicode minus sign, not an ASCII hyphen.
  return fmt::format("{}{},{:02d} ₺", kurus < 0 ? "−" : "", whole, a % 100);
}

json toJSON(const WorkPeriod& p) {
  json j;
  j["id"] = p.id;
  j["opened_at"] = p.startedAt.toJSON();
  j["closed_at"] = p.closedAt ? json(p.closedAt->toJSON()) : json(nullptr);
  j["started_by"] = p.startedBy;
  j["started_by_name"] = p.startedByName;
  // An empty closedBy, as on an open day, is written as null rather than as an empty string.
  j["closed_by"] = p.closedBy.empty() ? json(nullptr) : json(p.closedBy);
  j["closed_by_name"] = p.closedByName;
  j["note"] = p.note;
  j["opening_cash"] = p.openingCash;
  j["counted_cash"] = p.countedCash ? json(*p.countedCash) : json(nullptr);
  j["counted_card"] = p.countedCard ? json(*p.countedCard) : json(nullptr);
  j["close_note"] = p.closeNote;
  j["auto_opened"] = p.autoOpened;
  // is_open follows closedAt alone.
  j["is_open"] = !p.closedAt.has_value();
  // The Z number is shown in its text form, e.g. "Z-0007", not as the bare integer.
  j["z_number"] = p.zNumber ? json(zNumberText(*p.zNumber)) : json(nullptr);
  j["cash_difference"] = p.cashDifference ? json(*p.cashDifference) : json(nullptr);
  j["card_difference"] = p.cardDifference ? json(*p.cardDifference) : json(nullptr);
  return j;
}

json toJSON(const CashMovement& m) {
  json j;
  j["id"] = m.id;
  j["work_period_id"] = m.workPeriodId;
  j["kind"] = m.kind;
  // Any kind other than "in" is labelled as an outflow. AddCashMovement admits only "in" and
  // "out".
  j["label"] = m.kind == "in" ? "Kasaya Giriş" : "Kasadan Çıkış";
  j["amount"] = m.amount;
  j["reason"] = m.reason;
  j["user_id"] = m.userId;
  j["user_name"] = m.userName;
  j["created_at"] = m.createdAt.toJSON();
  return j;
}

json toJSON(const ZReport& z) {
  // Starts from the frozen figures and overlays the record's own columns, so these keys win over
  // same-named figures. It expects figures to be a JSON object, as CloseWorkPeriod and GetZReport
  // supply. nlohmann throws when keys are set on a string value.
  json j = z.figures;
  j["id"] = z.id;
  j["work_period_id"] = z.workPeriodId;
  j["hash"] = z.hash;
  j["prev_hash"] = z.prevHash;
  j["created_at"] = z.createdAt.toJSON();
  return j;
}

// A null clock falls back to systemClock, and a null tax holder to a fresh TaxSetting, whose
// default is prices including tax. The settings, audit and hooks may stay empty and are then
// skipped where used.
WorkPeriodService::WorkPeriodService(DB db, std::shared_ptr<SettingRepository> settings,
                                     std::shared_ptr<AuditLog> audit, std::shared_ptr<const Clock> clock,
                                     std::shared_ptr<const TaxSetting> tax, WorkPeriodHooks hooks)
    : db_(std::move(db)),
      settings_(std::move(settings)),
      audit_(std::move(audit)),
      clock_(clock ? std::move(clock) : systemClock()),
      tax_(tax ? std::move(tax) : std::make_shared<const TaxSetting>()),
      hooks_(std::move(hooks)) {}

// The single place where work is handed to the database's after-commit queue. Both events and
// prints go through it.
void WorkPeriodService::afterCommit(std::function<void()> fn) { db_->AfterCommit(std::move(fn)); }

void WorkPeriodService::publish(std::string_view type, json payload) {
  // With no publish hook configured, no event is queued at all.
  if (!hooks_.publish) return;
  // type is copied into a std::string because the string_view need not outlive the deferred call.
  // mutable lets the payload be moved out when it runs.
  afterCommit([this, type = std::string(type), payload = std::move(payload)]() mutable {
    hooks_.publish(type, std::move(payload));
  });
}

Status WorkPeriodService::record(const Actor& a, std::string subject, std::string action, json details) {
  // With no audit log configured, recording succeeds without doing anything.
  if (!audit_) return {};
  AuditEntry e;
  e.kind = "drawer";
  e.subjectId = std::move(subject);
  e.action = std::move(action);
  e.details = std::move(details);
  e.actor = AuditActor{a.userId, a.name, a.role, a.terminal, a.address};
  return audit_->Record(e);
}

Result<std::optional<WorkPeriod>> WorkPeriodService::openPeriod() {
  std::optional<WorkPeriod> out;
  // Picks the most recently started unclosed period. If several were ever open, LIMIT 1 makes only
  // the newest count as the current day.
  auto st = db_->Query(std::string(kPeriodSelect) + "WHERE p.closed_at IS NULL ORDER BY p.started_at DESC LIMIT 1",
                       {}, [&](const Row& r) { out = scanPeriod(r); });
  if (!st) return std::unexpected(st.error());
  return out;
}

Result<std::optional<WorkPeriod>> WorkPeriodService::GetCurrentWorkPeriod() { return openPeriod(); }

Result<WorkPeriod> WorkPeriodService::GetWorkPeriod(const std::string& id) {
  std::optional<WorkPeriod> out;
  auto st = db_->Query(std::string(kPeriodSelect) + "WHERE p.id = ?", {id}, [&](const Row& r) { out = scanPeriod(r); });
  if (!st) return std::unexpected(st.error());
  // Not found is reported as an error rather than as an empty result, unlike openPeriod.
  if (!out) return wrapErr(notFound(), "gün bulunamadı");
  return *out;
}

// An empty from or to disables that bound, so both empty lists every period, newest first. The
// bounds compare as text against the first ten characters, so they are expected in YYYY-MM-DD
// form.
Result<std::vector<WorkPeriod>> WorkPeriodService::ListWorkPeriods(const std::string& from, const std::string& to) {
  std::vector<WorkPeriod> out;
  // Local dates straight from the stored text, as every report does.
  auto st = db_->Query(std::string(kPeriodSelect) +
                           "WHERE (? = '' OR substr(p.started_at, 1, 10) >= ?) "
                           "AND (? = '' OR substr(p.started_at, 1, 10) <= ?) ORDER BY p.started_at DESC",
                       {from, from, to, to}, [&](const Row& r) { out.push_back(scanPeriod(r)); });
  if (!st) return std::unexpected(st.error());
  return out;
}

Result<WorkPeriod> WorkPeriodService::insertPeriod(const Actor& a, int64_t openingCash, const std::string& note,
                                                   bool autoOpened) {
  // The caller must already be in a transaction and must have checked that no day is open. Both
  // OpenWorkPeriod and EnsureOpenForSale do both before calling.
  const std::string id = newUUID();
  auto r = db_->Exec(
      "INSERT INTO work_periods (id, started_at, started_by, note, opening_cash, auto_opened) VALUES (?,?,?,?,?,?)",
      {id, clock_->now(), a.userId, note, openingCash, autoOpened});
  if (!r) return std::unexpected(r.error());
  // Orders a closed day carried over (still open, their day closed or
  // never set) are this day's to finish.
  r = db_->Exec(std::string("UPDATE orders SET work_period_id = ? WHERE status IN ") + kOpenStatuses +
                    " AND (work_period_id IS NULL OR work_period_id IN "
                    "(SELECT id FROM work_periods WHERE closed_at IS NOT NULL))",
                {id});
  if (!r) return std::unexpected(r.error());
  // Exec's result is taken as the number of orders taken over, and is reported in both the audit
  // row and the event.
  const int64_t carried = *r;
  // Re-read through kPeriodSelect so the returned period carries the user names joined from users.
  auto p = GetWorkPeriod(id);
  if (!p) return p;
  json details = {{"opening_cash", openingCash}, {"note", note}, {"auto_opened", autoOpened},
                  {"carried_orders", carried}};
  // An audit failure fails the whole opening, so the caller's transaction rolls back the insert
  // and the order updates.
  if (auto st = record(a, id, "workperiod.opened", details); !st) return std::unexpected(st.error());
  json payload = toJSON(*p);
  payload["carried_orders"] = carried;
  // Only an automatic opening carries the notice in its event.
  if (autoOpened) payload["notice"] = kAutoOpenedNotice;
  publish(events::kWorkPeriodOpened, std::move(payload));
  return p;
}

Result<WorkPeriod> WorkPeriodService::OpenWorkPeriod(const Actor& a, int64_t openingCash, const std::string& note) {
  // A zero opening cash is allowed; only negatives are refused.
  if (openingCash < 0) return invalid("açılış kasası negatif olamaz");
  // The note is optional here (the false flag), unlike a movement reason.
  auto cleaned = text::field(note, "not", kMaxReasonLength, false);
  if (!cleaned) return std::unexpected(cleaned.error());
  // Filled inside the lambda. Every success path emplaces it, so it holds a value whenever the
  // transaction succeeds.
  std::optional<Result<WorkPeriod>> out;
  auto st = db_->Transaction([&]() -> Status {
    auto open = openPeriod();
    if (!open) return std::unexpected(open.error());
    // Checked inside the transaction, so two concurrent openings cannot both find no open day.
    if (*open) return refused(std::string(kDayAlreadyOpenText));
    out.emplace(insertPeriod(a, openingCash, *cleaned, false));
    if (!*out) return std::unexpected(out->error());
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

// Returns an empty string when a day is already open, and kAutoOpenedNotice when one was just
// opened for this sale. It fails when no day is open and the setting forbids selling without one.
Result<std::string> WorkPeriodService::EnsureOpenForSale(const Actor& a) {
  std::optional<Result<std::string>> out;
  auto st = db_->Transaction([&]() -> Status {
    auto open = openPeriod();
    if (!open) return std::unexpected(open.error());
    if (*open) {
      out.emplace(std::string());
      return {};
    }
    // Without a settings repository, and for any stored value other than exactly "0" (including
    // empty), auto-opening is allowed.
    auto allowed = settings_ ? settings_->Get(std::string(kSellWithoutDaySetting)) : Result<std::string>("");
    if (!allowed) return std::unexpected(allowed.error());
    if (*allowed == "0") {
      return std::unexpected(Error(ErrorKind::kFailedPrecondition, std::string(kDayNotOpenText))
                                 .withCode(std::string(kDayNotOpenCode)));
    }
    // An auto-opened day starts with zero opening cash and no note, flagged autoOpened.
    auto p = insertPeriod(a, 0, "", true);
    if (!p) return std::unexpected(p.error());
    logf("Gün açılmadı; ilk satışla 0,00 ₺ kasa ile açıldı ({})", p->id);
    out.emplace(std::string(kAutoOpenedNotice));
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

Result<CashMovement> WorkPeriodService::AddCashMovement(const Actor& a, const std::string& kind, int64_t amount,
                                                        const std::string& reason) {
  // The kind is checked exactly and is case-sensitive.
  if (kind != "in" && kind != "out") return invalid(fmt::format("geçersiz kasa hareketi türü: {} (in veya out)", kind));
  // Negative and zero amounts are refused with separate messages.
  if (amount < 0) return invalid("tutar negatif olamaz");
  if (amount == 0) return invalid("tutar sıfırdan büyük olmalı");
  // A reason is required here (the true flag).
  auto why = text::field(reason, "açıklama", kMaxReasonLength, true);
  if (!why) return std::unexpected(why.error());
  std::optional<CashMovement> out;
  auto st = db_->Transaction([&]() -> Status {
    auto open = openPeriod();
    if (!open) return std::unexpected(open.error());
    // A movement needs an open day, and none is opened automatically for it.
    if (!*open) {
      return std::unexpected(Error(ErrorKind::kFailedPrecondition, std::string(kDayNotOpenText))
                                 .withCode(std::string(kDayNotOpenCode)));
    }
    CashMovement m;
    m.id = newUUID();
    m.workPeriodId = (*open)->id;
    m.kind = kind;
    m.amount = amount;
    m.reason = *why;
    m.userId = a.userId;
    m.userName = a.name;
    m.createdAt = clock_->now();
    auto r = db_->Exec(
        "INSERT INTO cash_movements (id, work_period_id, kind, amount, reason, user_id, created_at) "
        "VALUES (?,?,?,?,?,?,?)",
        {m.id, m.workPeriodId, m.kind, m.amount, m.reason, m.userId, m.createdAt});
    if (!r) return std::unexpected(r.error());
    // An audit failure returns its status, which rolls back the movement's insert.
    if (auto s = record(a, m.workPeriodId, "cash.movement",
                        {{"kind", m.kind}, {"amount", m.amount}, {"reason", m.reason}, {"movement_id", m.id}});
        !s) {
      return s;
    }
    publish(events::kCashMovement, toJSON(m));
    // m and a are captured by value, so the deferred print works from copies.
    if (hooks_.printMovement) afterCommit([this, m, a] { hooks_.printMovement(m, a); });
    out = std::move(m);
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

Result<std::vector<CashMovement>> WorkPeriodService::ListCashMovements(const std::string& periodId) {
  std::vector<CashMovement> out;
  // rowid breaks ties between movements sharing a timestamp, keeping insertion order.
  auto st = db_->Query(
      "SELECT m.id, m.work_period_id, m.kind, m.amount, m.reason, m.user_id, COALESCE(u.name, ''), m.created_at "
      "FROM cash_movements m LEFT JOIN users u ON u.id = m.user_id WHERE m.work_period_id = ? "
      "ORDER BY m.created_at, m.rowid",
      {periodId}, [&](const Row& r) {
        // The argument order must match CashMovement's member order, because aggregate
        // initialization is positional.
        out.push_back(CashMovement{r.text(0), r.text(1), r.text(2), r.int64(3), r.text(4), r.text(5), r.text(6),
                                   r.time(7)});
      });
  if (!st) return std::unexpected(st.error());
  return out;
}

// Lists every open order in the database, whatever its day, as (label, grand total) pairs ordered
// by creation. When ids is given, each order's id is appended in the same order.
Result<std::vector<std::pair<std::string, int64_t>>> WorkPeriodService::openOrders(std::vector<std::string>* ids) {
  std::vector<std::pair<std::string, int64_t>> out;
  auto st = db_->Query(std::string("SELECT o.id, o.order_number, COALESCE(t.name, ''), o.grand_total FROM orders o "
                                   "LEFT JOIN tables t ON t.id = o.table_id WHERE o.status IN ") +
                           kOpenStatuses + " ORDER BY o.created_at, o.order_number",
                       {}, [&](const Row& r) {
                         if (ids) ids->push_back(r.text(0));
                         out.emplace_back(orderLabel(r.text(2), r.text(1)), r.int64(3));
                       });
  if (!st) return std::unexpected(st.error());
  return out;
}

// Computes every X and Z figure for p as JSON. The counted amounts, close note and closedAt come
// from p itself, so CloseWorkPeriod can pass a copy already marked closed before the row is
// updated. All amounts are integer kuruş.
Result<json> WorkPeriodService::computeFigures(const WorkPeriod& p, const Timestamp& asOf) {
  auto lock = db_->Lock();  // one state of the data for every figure
  // Read once, so every line in this computation uses the same tax rule even if the setting
  // changes meanwhile.
  const bool included = tax_->priceIncludesTax();
  json f;
  f["work_period_id"] = p.id;
  f["opened_at"] = p.startedAt.toJSON();
  f["closed_at"] = p.closedAt ? json(p.closedAt->toJSON()) : json(nullptr);
  f["as_of"] = asOf.toJSON();
  f["opened_by"] = p.startedByName;
  f["auto_opened"] = p.autoOpened;
  f["opening_cash"] = p.openingCash;

  int64_t checks = 0, grand = 0, discounts = 0, covers = 0;
  std::string firstCheck, lastCheck;
  // Check count, totals and covers over sold orders. MIN and MAX are NULL when there are none,
  // which leaves both time strings empty and later writes them as null.
  auto st = db_->Query(std::string("SELECT COUNT(*), COALESCE(SUM(o.grand_total),0), COALESCE(SUM(o.discount_total),0), "
                                   "COALESCE(SUM(o.covers),0), MIN(o.created_at), MAX(o.closed_at) FROM orders o "
                                   "WHERE o.work_period_id = ? AND ") +
                           kSold,
                       {p.id}, [&](const Row& r) {
                         checks = r.int64(0);
                         grand = r.int64(1);
                         discounts = r.int64(2);
                         covers = r.int64(3);
                         if (!r.isNull(4)) firstCheck = r.time(4).toJSON();
                         if (!r.isNull(5)) lastCheck = r.time(5).toJSON();
                       });
  if (!st) return std::unexpected(st.error());

  int64_t complimentary = 0;
  // Complimentary lines charge nothing, so their value is taken at list price times quantity.
  st = db_->Query(std::string("SELECT COALESCE(SUM(oi.list_price * oi.quantity),0) FROM orders o CROSS JOIN order_items oi "
                              "ON oi.order_id = o.id WHERE o.work_period_id = ? AND oi.complimentary = 1 "
                              "AND oi.status != 'cancelled' AND ") +
                      kSold,
                  {p.id}, [&](const Row& r) { complimentary = r.int64(0); });
  if (!st) return std::unexpected(st.error());

  // KDV per line on what it charged (the one lineTax rule), less what the
  // period's refunds gave back per line. base is the matrah (net of KDV).
  std::map<int64_t, std::pair<int64_t, int64_t>> byRate;  // rate → (base, tax)
  st = db_->Query(std::string("SELECT oi.tax_rate, oi.total_price - oi.discount FROM orders o CROSS JOIN order_items oi "
                              "ON oi.order_id = o.id WHERE o.work_period_id = ? AND oi.status != 'cancelled' AND ") +
                      kSold,
                  {p.id}, [&](const Row& r) {
                    // charged is the line total after its discount, the same amount the top
                    // products revenue uses.
                    const int64_t rate = r.int64(0), charged = r.int64(1);
                    const int64_t tax = lineTax(charged, rate, included);
                    auto& slot = byRate[rate];
                    // With prices including tax, the base is charged minus its tax. Otherwise
                    // charged is already the base and the tax sits on top of it.
                    slot.first += included ? charged - tax : charged;
                    slot.second += tax;
                  });
  if (!st) return std::unexpected(st.error());
  st = db_->Query(
      "SELECT ri.tax_rate, ri.amount, ri.tax_total FROM refunds r CROSS JOIN refund_items ri ON ri.refund_id = r.id "
      "WHERE r.work_period_id = ?",
      {p.id}, [&](const Row& r) {
        // A refunded line's amount is in the terms of the line totals and
        // its KDV is the one kept when it was given back: recomputed, the
        // units of a line refunded in parts would not net its KDV to zero.
        const int64_t rate = r.int64(0), amount = r.int64(1), tax = r.int64(2);
        // A refund subtracts into its rate's slot. A rate refunded but not sold this period gets a
        // slot with negative values.
        auto& slot = byRate[rate];
        slot.first -= included ? amount - tax : amount;
        slot.second -= tax;
      });
  if (!st) return std::unexpected(st.error());

  // Methods other than cash and card fold into "other", while the totals and count take every
  // method.
  std::map<std::string, int64_t> refunds{{"cash", 0}, {"card", 0}, {"other", 0}};
  int64_t refundTotal = 0, refundTax = 0, refundCount = 0;
  st = db_->Query("SELECT method, COALESCE(SUM(amount),0), COALESCE(SUM(tax_total),0), COUNT(*) FROM refunds "
                  "WHERE work_period_id = ? GROUP BY method",
                  {p.id}, [&](const Row& r) {
                    const std::string m = r.text(0);
                    refunds[m == "cash" || m == "card" ? m : "other"] += r.int64(1);
                    refundTotal += r.int64(1);
                    refundTax += r.int64(2);
                    refundCount += r.int64(3);
                  });
  if (!st) return std::unexpected(st.error());

  // The drawer counts every payment taken in the period, whatever became of
  // its order since.
  std::map<std::string, int64_t> pays{{"cash", 0}, {"card", 0}, {"other", 0}};
  json byType = json::array();
  // An empty payment type falls back to a label from the method. Grouping by both type and method
  // shows one type paid two ways on two rows, largest total first.
  st = db_->Query(
      "SELECT CASE WHEN payment_type <> '' THEN payment_type WHEN method = 'cash' THEN 'Nakit' "
      "WHEN method = 'card' THEN 'Kredi Kartı' ELSE 'Diğer' END AS type, method, COUNT(*), COALESCE(SUM(amount),0) "
      "FROM payments WHERE work_period_id = ? GROUP BY type, method ORDER BY 4 DESC, type",
      {p.id}, [&](const Row& r) {
        const std::string m = r.text(1);
        pays[m == "cash" || m == "card" ? m : "other"] += r.int64(3);
        byType.push_back({{"payment_type", r.text(0)}, {"kind", m}, {"count", r.int64(2)}, {"total", r.int64(3)}});
      });
  if (!st) return std::unexpected(st.error());

  std::map<std::string, int64_t> tips{{"cash", 0}, {"card", 0}};
  int64_t tipTotal = 0;
  st = db_->Query("SELECT method, COALESCE(SUM(amount),0) FROM tips WHERE work_period_id = ? GROUP BY method", {p.id},
                  [&](const Row& r) {
                    // Any tip method other than "cash" is counted as card.
                    tips[r.text(0) == "cash" ? "cash" : "card"] += r.int64(1);
                    tipTotal += r.int64(1);
                  });
  if (!st) return std::unexpected(st.error());

  int64_t cashIn = 0, cashOut = 0;
  json movements = json::array();
  // Any kind other than "in" adds to cash out.
  st = db_->Query("SELECT kind, amount, reason, created_at FROM cash_movements WHERE work_period_id = ? "
                  "ORDER BY created_at, rowid",
                  {p.id}, [&](const Row& r) {
                    (r.text(0) == "in" ? cashIn : cashOut) += r.int64(1);
                    movements.push_back({{"kind", r.text(0)},
                                         {"amount", r.int64(1)},
                                         {"reason", r.text(2)},
                                         {"created_at", r.time(3).toJSON()}});
                  });
  if (!st) return std::unexpected(st.error());

  int64_t cancelCount = 0, cancelTotal = 0, cancelledOrders = 0;
  // Cancelled lines are counted, at their total price, in every order of the period except merged
  // ones, whatever the order's own status.
  st = db_->Query("SELECT COUNT(*), COALESCE(SUM(oi.total_price),0) FROM orders o CROSS JOIN order_items oi "
                  "ON oi.order_id = o.id WHERE o.work_period_id = ? AND oi.status = 'cancelled' AND o.status != 'merged'",
                  {p.id}, [&](const Row& r) {
                    cancelCount = r.int64(0);
                    cancelTotal = r.int64(1);
                  });
  if (!st) return std::unexpected(st.error());
  // Whole cancelled orders are counted separately from cancelled lines.
  st = db_->Query("SELECT COUNT(*) FROM orders WHERE work_period_id = ? AND status = 'cancelled'", {p.id},
                  [&](const Row& r) { cancelledOrders = r.int64(0); });
  if (!st) return std::unexpected(st.error());

  json top = json::array();
  // Ties in quantity go to the higher revenue, then by name. Lines are grouped by name, so
  // same-named products add together.
  st = db_->Query(std::string("SELECT oi.name, SUM(oi.quantity) AS qty, SUM(oi.total_price - oi.discount) AS revenue "
                              "FROM orders o CROSS JOIN order_items oi ON oi.order_id = o.id "
                              "WHERE o.work_period_id = ? AND oi.status != 'cancelled' AND ") +
                      kSold + " GROUP BY oi.name ORDER BY qty DESC, revenue DESC, oi.name LIMIT ?",
                  {p.id, static_cast<int64_t>(kTopProducts)}, [&](const Row& r) {
                    top.push_back({{"name", r.text(0)}, {"quantity", r.int64(1)}, {"revenue", r.int64(2)}});
                  });
  if (!st) return std::unexpected(st.error());

  // Gross adds the discounts and the complimentary value back onto what was charged. For example,
  // grand 10000, discounts 500 and complimentary 300 give gross 10800.
  const int64_t gross = grand + discounts + complimentary;
  // Tips: a cash tip is what the guest left over the bill (the payment
  // records the bill alone), handed to the waiter, so it moves the drawer
  // neither way. A card tip is charged on the terminal on top of the bill,
  // so it is in the card batch, and the waiter is paid it in cash out of
  // the drawer.
  const int64_t tipsPaidOut = tips["card"];
  // Example: opening 50000 + cash payments 120000 − cash refunds 2000 + in 10000 − out 5000 − card
  // tips 3000 = 170000.
  const int64_t expectedCash =
      p.openingCash + pays["cash"] - refunds["cash"] + cashIn - cashOut - tipsPaidOut;
  // Example: card payments 80000 + card tips 3000 − card refunds 1000 = 82000.
  const int64_t expectedCard = pays["card"] + tips["card"] - refunds["card"];

  f["gross_sales"] = gross;
  f["discount_total"] = discounts;
  f["complimentary_total"] = complimentary;
  f["refund_total"] = refundTotal;
  f["refund_count"] = refundCount;
  f["refund_tax_total"] = refundTax;
  // Net is what sold orders charged less every refund of the period, of any method.
  f["net_sales"] = grand - refundTotal;
  json rates = json::array();
  int64_t taxTotal = 0;
  // byRate is a std::map, so the rates come out in ascending order, and the tax total is the sum
  // of the rows after refunds.
  for (const auto& [rate, bt] : byRate) {
    rates.push_back({{"rate", rate}, {"base", bt.first}, {"tax", bt.second}});
    taxTotal += bt.second;
  }
  f["tax_by_rate"] = std::move(rates);
  f["tax_total"] = taxTotal;
  f["payments_by_method"] = {{"cash", pays["cash"]}, {"card", pays["card"]}, {"other", pays["other"]}};
  f["payments_by_type"] = std::move(byType);
  f["payment_total"] = pays["cash"] + pays["card"] + pays["other"];
  f["refunds_by_method"] = {{"cash", refunds["cash"]}, {"card", refunds["card"]}, {"other", refunds["other"]}};
  f["tip_total"] = tipTotal;
  f["tips_by_method"] = {{"cash", tips["cash"]}, {"card", tips["card"]}};
  f["tips_paid_out"] = tipsPaidOut;
  f["cash_in"] = cashIn;
  f["cash_out"] = cashOut;
  f["cash_movements"] = std::move(movements);
  f["expected_cash"] = expectedCash;
  f["counted_cash"] = p.countedCash ? json(*p.countedCash) : json(nullptr);
  // Each difference is counted minus expected, so a negative value is a shortage. Counted 169500
  // against expected 170000 gives −500. The difference stays null until a count exists.
  f["cash_difference"] = p.countedCash ? json(*p.countedCash - expectedCash) : json(nullptr);
  f["expected_card"] = expectedCard;
  f["counted_card"] = p.countedCard ? json(*p.countedCard) : json(nullptr);
  f["card_difference"] = p.countedCard ? json(*p.countedCard - expectedCard) : json(nullptr);
  f["check_count"] = checks;
  f["covers"] = covers;
  // Integer division truncates, so 10000 over 3 checks gives 3333. With no checks the average is
  // 0.
  f["average_check"] = checks > 0 ? grand / checks : 0;
  f["cancel_count"] = cancelCount;
  f["cancel_total"] = cancelTotal;
  f["cancelled_orders"] = cancelledOrders;
  f["top_products"] = std::move(top);
  f["first_check_at"] = firstCheck.empty() ? json(nullptr) : json(firstCheck);
  f["last_check_at"] = lastCheck.empty() ? json(nullptr) : json(lastCheck);
  // Open orders are counted across all days, not only those belonging to p.
  auto open = openOrders(nullptr);
  if (!open) return std::unexpected(open.error());
  f["open_order_count"] = static_cast<int64_t>(open->size());
  f["close_note"] = p.closeNote;
  return f;
}

// Figures of the open day as of now. Nothing is stored, and it fails with the day-not-open code
// when there is none.
Result<json> WorkPeriodService::GetXReport() {
  auto open = openPeriod();
  if (!open) return std::unexpected(open.error());
  if (!*open) {
    return std::unexpected(Error(ErrorKind::kFailedPrecondition, std::string(kDayNotOpenText))
                               .withCode(std::string(kDayNotOpenCode)));
  }
  auto f = computeFigures(**open, clock_->now());
  if (!f) return f;
  json x;
  x["report"] = "X";
  // Copying into a fresh ordered_json after "report" puts that key first.
  for (auto it = f->begin(); it != f->end(); ++it) x[it.key()] = it.value();
  return x;
}

// Falls back to kDefaultDifferenceThreshold when there is no settings repository, the read fails,
// or the value is empty, not a whole number, or negative. Zero is a valid threshold.
int64_t WorkPeriodService::differenceThreshold() {
  if (!settings_) return kDefaultDifferenceThreshold;
  auto v = settings_->Get(std::string(kDifferenceNoteSetting));
  if (!v || v->empty()) return kDefaultDifferenceThreshold;
  const auto n = storedInt(*v);
  return n && *n >= 0 ? *n : kDefaultDifferenceThreshold;
}

Result<ZReport> WorkPeriodService::CloseWorkPeriod(const Actor& a, const CloseRequest& req) {
  if (req.countedCash < 0) return invalid("sayılan nakit negatif olamaz");
  if (req.countedCard < 0) return invalid("kart toplamı negatif olamaz");
  auto note = text::field(req.note, "açıklama", kMaxReasonLength, false);
  if (!note) return std::unexpected(note.error());
  json cashCount = json::array();
  if (!req.cashCount.empty()) {
    // Denominations are merged by value, largest first, so repeated values in the request add
    // together.
    std::map<int64_t, int64_t, std::greater<>> pieces;
    int64_t sum = 0;
    for (const auto& [value, count] : req.cashCount) {
      // Bounds keep the sum far from overflow: no note or coin above 1.000.000 ₺, a million pieces.
      if (value <= 0 || value > 100000000 || count < 0 || count > 1000000) {
        // The bounds on value and count keep each product below 1e14.
        return invalid("geçersiz sayım: değer ve adet pozitif olmalı");
      }
      pieces[value] += count;
      sum += value * count;
    }
    // The piece count must add up exactly to countedCash. An empty count skips the check and
    // stores an empty array.
    if (sum != req.countedCash) {
      return invalid(fmt::format("sayım toplamı ({}) sayılan nakitle ({}) aynı değil", turkishLira(sum),
                                 turkishLira(req.countedCash)));
    }
    for (const auto& [value, count] : pieces) {
      // Values whose merged count is zero are left off the frozen count.
      if (count > 0) cashCount.push_back({{"value", value}, {"count", count}, {"total", value * count}});
    }
  }
  // The threshold is read before the transaction starts.
  const int64_t threshold = differenceThreshold();
  std::optional<ZReport> out;
  auto st = db_->Transaction([&]() -> Status {
    auto open = openPeriod();
    if (!open) return std::unexpected(open.error());
    if (!*open) {
      return std::unexpected(Error(ErrorKind::kFailedPrecondition, std::string(kDayNotOpenText))
                                 .withCode(std::string(kDayNotOpenCode)));
    }
    // A copy: the closing fields are set on it so computeFigures sees the day as closed, with its
    // counts, before the row itself changes.
    WorkPeriod p = **open;
    std::vector<std::string> openIds;
    auto pending = openOrders(&openIds);
    if (!pending) return std::unexpected(pending.error());
    // Open orders block the close unless carryOpenOrders is set. The refusal counts them and lists
    // their labels, comma-separated.
    if (!pending->empty() && !req.carryOpenOrders) {
      std::string list;
      for (const auto& [label, total] : *pending) list += (list.empty() ? "" : ", ") + label;
      return std::unexpected(
          Error(ErrorKind::kFailedPrecondition, fmt::format("{} açık sipariş var: {}", pending->size(), list))
              .withCode(std::string(kOpenOrdersCode)));
    }
    const Timestamp now = clock_->now();
    p.closedAt = now;
    p.closedBy = a.userId;
    p.closedByName = a.name;
    p.countedCash = req.countedCash;
    p.countedCard = req.countedCard;
    p.closeNote = *note;
    auto figures = computeFigures(p, now);
    if (!figures) return std::unexpected(figures.error());
    const int64_t cashDiff = num(*figures, "cash_difference");
    const int64_t cardDiff = num(*figures, "card_difference");
    // A difference beyond the threshold in either drawer needs a note, while a difference equal to
    // the threshold passes. With a threshold of 1000, a cash difference of −1500 and no note is
    // refused.
    if ((std::llabs(cashDiff) > threshold || std::llabs(cardDiff) > threshold) && note->empty()) {
      return invalid(fmt::format("Kasa farkı {} sınırını aşıyor (nakit {}, kart {}): açıklama gerekli",
                                 turkishLira(threshold), turkishLira(cashDiff), turkishLira(cardDiff)));
    }
    // Carried orders are only listed here. The next day's insertPeriod takes them over, because
    // their day is then closed.
    json carried = json::array();
    if (!pending->empty()) {
      for (const auto& [label, total] : *pending) carried.push_back({{"label", label}, {"grand_total", total}});
    }
    auto r = db_->Exec(
        "UPDATE work_periods SET closed_at = ?, closed_by = ?, counted_cash = ?, counted_card = ?, close_note = ? "
        "WHERE id = ? AND closed_at IS NULL",
        {now, a.userId, req.countedCash, req.countedCard, *note, p.id});
    if (!r) return std::unexpected(r.error());

    // The next number: above every number ever given, inside this
    // transaction, so two closings can never share one.
    int64_t maxNumber = 0;
    std::string prevHash;
    // prevHash stays empty for the first Z, which is what VerifyZChain expects of the first
    // record.
    auto last = db_->Query("SELECT number, hash FROM z_reports ORDER BY number DESC LIMIT 1", {}, [&](const Row& row) {
      maxNumber = row.int64(0);
      prevHash = row.text(1);
    });
    if (!last) return last;
    int64_t highWater = 0;
    if (settings_) {
      auto v = settings_->Get(kLastZSetting);
      if (!v) return std::unexpected(v.error());
      // A high-water mark that is not a whole number counts as zero.
      highWater = storedInt(*v).value_or(0);
    }
    ZReport z;
    z.id = newUUID();
    z.workPeriodId = p.id;
    // Example: the highest row is 41 and the mark is 43, because rows 42 and 43 were removed, so
    // the next number is 44.
    z.number = std::max(maxNumber, highWater) + 1;
    z.createdAt = now;
    json frozen;
    frozen["report"] = "Z";
    frozen["number"] = zNumberText(z.number);
    // The frozen keys are report and number first, then every figure, then the closer, carried
    // orders and cash count. ordered_json keeps this order in the dumped text.
    for (auto it = figures->begin(); it != figures->end(); ++it) frozen[it.key()] = it.value();
    frozen["closed_by"] = a.name;
    frozen["carried_orders"] = std::move(carried);
    frozen["cash_count"] = cashCount;
    z.figures = std::move(frozen);
    // This exact dump is both stored and hashed, so any rewrite of the text, even a reformatting,
    // breaks the hash check.
    const std::string text = z.figures.dump();
    z.prevHash = prevHash;
    z.hash = zHash(prevHash, text, z.number, p.id);
    r = db_->Exec(
        "INSERT INTO z_reports (id, work_period_id, number, figures, prev_hash, hash, created_at) VALUES (?,?,?,?,?,?,?)",
        {z.id, z.workPeriodId, z.number, text, z.prevHash, z.hash, z.createdAt});
    if (!r) return std::unexpected(r.error());
    if (settings_) {
      // The mark advances in the same transaction as the insert, so a rollback undoes both.
      if (auto s = settings_->Set(kLastZSetting, std::to_string(z.number), "workperiod"); !s) return s;
    }
    if (auto s = record(a, p.id, "workperiod.closed",
                        {{"number", zNumberText(z.number)},
                         {"counted_cash", req.countedCash},
                         {"cash_difference", cashDiff},
                         {"counted_card", req.countedCard},
                         {"card_difference", cardDiff},
                         {"carried_orders", static_cast<int64_t>(pending->size())},
                         {"note", *note}});
        !s) {
      return s;
    }
    publish(events::kWorkPeriodClosed, toJSON(z));
    // z and a are captured by value for the deferred print.
    if (hooks_.printZ) afterCommit([this, z, a] { hooks_.printZ(z, a); });
    out = std::move(z);
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

// Every Z in number order. Figures are left as the raw stored string, which GetZReport parses and
// VerifyZChain hashes.
Result<std::vector<ZReport>> WorkPeriodService::allZ() {
  std::vector<ZReport> out;
  auto st = db_->Query(
      "SELECT id, work_period_id, number, figures, prev_hash, hash, created_at FROM z_reports ORDER BY number", {},
      [&](const Row& r) {
        ZReport z;
        z.id = r.text(0);
        z.workPeriodId = r.text(1);
        z.number = r.int64(2);
        // The stored text, kept verbatim for the hash check.
        z.figures = json(r.text(3));
        z.prevHash = r.text(4);
        z.hash = r.text(5);
        z.createdAt = r.time(6);
        out.push_back(std::move(z));
      });
  if (!st) return std::unexpected(st.error());
  return out;
}

namespace {

// The refusal used for any damaged record, naming it by its Z number.
Error tampered(int64_t number) {
  return Error(ErrorKind::kFailedPrecondition, fmt::format("Z kaydı değiştirilmiş: {}", zNumberText(number)))
      .withCode(std::string(kZTamperedCode));
}

}  // namespace

// Walks every Z in number order under the lock and stops at the first failing record. A record
// fails when its number skips, its prev_hash is not the previous hash (empty for the first), its
// recomputed hash differs, or its text does not name its own number and period. Last, the
// high-water mark must not exceed the last number seen, which catches removal of the newest
// records.
Status WorkPeriodService::VerifyZChain() {
  auto lock = db_->Lock();
  auto all = allZ();
  if (!all) return std::unexpected(all.error());
  std::string prev;
  int64_t expected = 0;
  for (const ZReport& z : *all) {
    const std::string text = z.figures.get<std::string>();
    // A gap in the numbers is a removed record: the one after it no longer
    // chains to its predecessor either, and is the one named.
    if (z.number != expected + 1 && expected != 0) return std::unexpected(tampered(z.number));
    if (z.prevHash != prev || zHash(z.prevHash, text, z.number, z.workPeriodId) != z.hash) {
      return std::unexpected(tampered(z.number));
    }
    auto parsed = json::parse(text, nullptr, false);
    // The JSON inside must name the same number and period as the record's columns, so a record
    // moved under another number or period fails.
    if (!parsed.is_object() || str(parsed, "number") != zNumberText(z.number) ||
        str(parsed, "work_period_id") != z.workPeriodId) {
      return std::unexpected(tampered(z.number));
    }
    prev = z.hash;
    expected = z.number;
  }
  if (settings_) {
    auto v = settings_->Get(kLastZSetting);
    // A failed read or an empty mark skips this last check.
    if (v && !v->empty()) {
      const int64_t last = storedInt(*v).value_or(0);
      // Example: a mark of 12 while the last record is 10 reports Z-0012 as deleted.
      if (last > expected) {
        return std::unexpected(
            Error(ErrorKind::kFailedPrecondition, fmt::format("Z kaydı silinmiş: {}", zNumberText(last)))
                .withCode(std::string(kZTamperedCode)));
      }
    }
  }
  return {};
}

// Verifies the whole chain first, so one damaged record blocks reading every Z. It then returns
// this period's record with its figures parsed.
Result<ZReport> WorkPeriodService::GetZReport(const std::string& periodId) {
  if (auto st = VerifyZChain(); !st) return std::unexpected(st.error());
  auto all = allZ();
  if (!all) return std::unexpected(all.error());
  for (ZReport& z : *all) {
    if (z.workPeriodId != periodId) continue;
    auto parsed = json::parse(z.figures.get<std::string>(), nullptr, false);
    if (!parsed.is_object()) return std::unexpected(tampered(z.number));
    z.figures = std::move(parsed);
    return std::move(z);
  }
  // With no Z for the period, an unknown id reports not found and a known one is refused as not
  // yet closed.
  auto p = GetWorkPeriod(periodId);
  if (!p) return std::unexpected(p.error());
  return refused("gün henüz kapatılmadı: Z raporu yok");
}

// Builds the slip lines for an X or a Z from figures JSON. A missing field reads as 0 or empty
// through num and str, so a sparse record still prints.
std::vector<std::string> WorkPeriodService::figureLines(const json& f, bool isZ, bool copy) {
  std::vector<std::string> lines;
  const std::string rule(kWidth, '='), thin(kWidth, '-');
  lines.push_back(rule);
  // A reprint is marked by a centred banner under the top rule.
  if (copy) lines.push_back(center("*** KOPYA ***"));
  lines.push_back(center(isZ ? fmt::format("Z RAPORU {}", str(f, "number")) : std::string("X RAPORU (ARA RAPOR)")));
  lines.push_back(rule);
  lines.push_back(fmt::format("Açılış  : {}", shortTime(str(f, "opened_at"))));
  if (isZ) {
    lines.push_back(fmt::format("Kapanış : {}", shortTime(str(f, "closed_at"))));
  } else {
    lines.push_back(fmt::format("Saat    : {}", shortTime(str(f, "as_of"))));
  }
  if (!str(f, "opened_by").empty()) lines.push_back(fmt::format("Açan    : {}", str(f, "opened_by")));
  if (isZ && !str(f, "closed_by").empty()) lines.push_back(fmt::format("Kapatan : {}", str(f, "closed_by")));
  if (f.value("auto_opened", false)) lines.push_back("Gün ilk satışla açıldı");
  lines.push_back(thin);
  lines.push_back(leftRight("Brüt Satış", slipMoney(num(f, "gross_sales"))));
  // Deductions are shown as negative amounts.
  lines.push_back(leftRight("İndirimler", slipMoney(-num(f, "discount_total"))));
  lines.push_back(leftRight("İkramlar", slipMoney(-num(f, "complimentary_total"))));
  lines.push_back(leftRight("İadeler", slipMoney(-num(f, "refund_total"))));
  lines.push_back(leftRight("Net Satış", slipMoney(num(f, "net_sales"))));
  lines.push_back(thin);
  lines.push_back("KDV (matrah / vergi)");
  // One line per rate: the rate and its base on the left, its tax on the right.
  if (f.contains("tax_by_rate") && f["tax_by_rate"].is_array()) {
    for (const auto& t : f["tax_by_rate"]) {
      lines.push_back(leftRight(fmt::format("  %{} {}", num(t, "rate"), slipMoney(num(t, "base"))),
                                slipMoney(num(t, "tax"))));
    }
  }
  lines.push_back(leftRight("  KDV Toplam", slipMoney(num(f, "tax_total"))));
  lines.push_back(thin);
  lines.push_back("Ödemeler");
  const json pays = f.value("payments_by_method", json::object());
  lines.push_back(leftRight("  Nakit", slipMoney(num(pays, "cash"))));
  lines.push_back(leftRight("  Kredi Kartı", slipMoney(num(pays, "card"))));
  lines.push_back(leftRight("  Diğer", slipMoney(num(pays, "other"))));
  lines.push_back(leftRight("Bahşiş", slipMoney(num(f, "tip_total"))));
  lines.push_back(thin);
  lines.push_back("Kasa");
  lines.push_back(leftRight("  Açılış Kasası", slipMoney(num(f, "opening_cash"))));
  lines.push_back(leftRight("  Nakit Tahsilat", slipMoney(num(pays, "cash"))));
  const json refunds = f.value("refunds_by_method", json::object());
  lines.push_back(leftRight("  Nakit İade", slipMoney(-num(refunds, "cash"))));
  lines.push_back(leftRight("  Kasaya Giriş", slipMoney(num(f, "cash_in"))));
  lines.push_back(leftRight("  Kasadan Çıkış", slipMoney(-num(f, "cash_out"))));
  const json tips = f.value("tips_by_method", json::object());
  // Card tips are paid to the waiters in cash from the drawer.
  lines.push_back(leftRight("  Kasadan Bahşiş", slipMoney(-num(f, "tips_paid_out", num(tips, "card")))));
  lines.push_back(leftRight("  Beklenen Nakit", slipMoney(num(f, "expected_cash"))));
  // Counted amounts and differences only exist for a Z. An X shows the expected card total alone.
  if (isZ) {
    lines.push_back(leftRight("  Sayılan Nakit", slipMoney(num(f, "counted_cash"))));
    lines.push_back(leftRight("  Kasa Farkı", slipMoney(num(f, "cash_difference"))));
    lines.push_back(leftRight("  Beklenen Kart", slipMoney(num(f, "expected_card"))));
    lines.push_back(leftRight("  Kart Gün Sonu", slipMoney(num(f, "counted_card"))));
    lines.push_back(leftRight("  Kart Farkı", slipMoney(num(f, "card_difference"))));
  } else {
    lines.push_back(leftRight("  Beklenen Kart", slipMoney(num(f, "expected_card"))));
  }
  lines.push_back(thin);
  lines.push_back(leftRight("Adisyon", std::to_string(num(f, "check_count"))));
  lines.push_back(leftRight("Kişi", std::to_string(num(f, "covers"))));
  lines.push_back(leftRight("İptaller", fmt::format("{} adet", num(f, "cancel_count"))));
  lines.push_back(leftRight("İptal Tutarı", slipMoney(num(f, "cancel_total"))));
  if (!str(f, "first_check_at").empty()) lines.push_back(leftRight("İlk Adisyon", shortTime(str(f, "first_check_at"))));
  if (!str(f, "last_check_at").empty()) lines.push_back(leftRight("Son Adisyon", shortTime(str(f, "last_check_at"))));
  if (f.contains("top_products") && f["top_products"].is_array() && !f["top_products"].empty()) {
    lines.push_back(thin);
    lines.push_back("En Çok Satanlar");
    for (const auto& p : f["top_products"]) {
      const std::string qty = fmt::format("  {}x ", num(p, "quantity"));
      const std::string amount = slipMoney(num(p, "revenue"));
      // Room left for the name between the quantity and the amount, keeping one space. A longer
      // name is cut to that many characters.
      const size_t room = kWidth - utf8::length(qty) - utf8::length(amount) - 1;
      std::string name = str(p, "name");
      if (utf8::length(name) > room) name = utf8::prefix(name, room);
      lines.push_back(leftRight(qty + name, amount));
    }
  }
  if (f.contains("cash_count") && f["cash_count"].is_array() && !f["cash_count"].empty()) {
    lines.push_back(thin);
    lines.push_back("Kasa Sayımı");
    for (const auto& c : f["cash_count"]) {
      lines.push_back(leftRight(fmt::format("  {} x {}", num(c, "count"), slipMoney(num(c, "value"))),
                                slipMoney(num(c, "total"))));
    }
  }
  if (f.contains("carried_orders") && f["carried_orders"].is_array() && !f["carried_orders"].empty()) {
    lines.push_back(thin);
    // The count comes from the frozen list itself.
    lines.push_back(fmt::format("Sonraki güne devreden: {} sipariş", f["carried_orders"].size()));
    for (const auto& o : f["carried_orders"]) {
      lines.push_back(leftRight("  " + str(o, "label"), slipMoney(num(o, "grand_total"))));
    }
  }
  if (!str(f, "close_note").empty()) {
    lines.push_back(thin);
    lines.push_back("Not: " + str(f, "close_note"));
  }
  lines.push_back(rule);
  // An empty trailing line after the closing rule.
  lines.emplace_back();
  return lines;
}

// Slip for one cash movement, printed through the printMovement hook after commit.
std::vector<std::string> WorkPeriodService::movementLines(const CashMovement& m) {
  std::vector<std::string> lines;
  const std::string rule(kWidth, '=');
  lines.push_back(rule);
  lines.push_back(center(m.kind == "in" ? "KASAYA GİRİŞ" : "KASADAN ÇIKIŞ"));
  lines.push_back(rule);
  lines.push_back(fmt::format("Tarih   : {}", shortTime(m.createdAt.toJSON())));
  if (!m.userName.empty()) lines.push_back(fmt::format("Kullanıcı: {}", m.userName));
  lines.push_back(fmt::format("Açıklama: {}", m.reason));
  lines.push_back(leftRight("Tutar", slipMoney(m.amount)));
  lines.push_back(rule);
  lines.emplace_back();
  return lines;
}

// Goes through GetZReport, so a broken chain stops the print too.
Result<std::vector<std::string>> WorkPeriodService::ZReportLines(const std::string& periodId, bool copy) {
  auto z = GetZReport(periodId);
  if (!z) return std::unexpected(z.error());
  return figureLines(z->figures, true, copy);
}

Result<std::vector<std::string>> WorkPeriodService::XReportLines() {
  auto x = GetXReport();
  if (!x) return std::unexpected(x.error());
  return figureLines(*x, false, false);
}

// Semicolon-separated label;value rows with a header. Amounts are in formatLira form with no
// currency suffix, and the tax rows follow the frozen rate order.
Result<std::string> WorkPeriodService::ExportZReportCSV(const std::string& periodId) {
  auto z = GetZReport(periodId);
  if (!z) return std::unexpected(z.error());
  const json& f = z->figures;
  std::string out = "Alan;Değer\n";
  auto row = [&](std::string_view label, const std::string& value) {
    out += fmt::format("{};{}\n", label, value);
  };
  auto amount = [&](std::string_view label, int64_t v) { row(label, formatLira(v)); };
  row("Z No", str(f, "number"));
  row("Açılış", str(f, "opened_at"));
  row("Kapanış", str(f, "closed_at"));
  amount("Açılış Kasası", num(f, "opening_cash"));
  amount("Brüt Satış", num(f, "gross_sales"));
  amount("İndirimler", num(f, "discount_total"));
  amount("İkramlar", num(f, "complimentary_total"));
  amount("İadeler", num(f, "refund_total"));
  amount("Net Satış", num(f, "net_sales"));
  for (const auto& t : f.value("tax_by_rate", json::array())) {
    amount(fmt::format("KDV %{} Matrah", num(t, "rate")), num(t, "base"));
    amount(fmt::format("KDV %{} Vergi", num(t, "rate")), num(t, "tax"));
  }
  const json pays = f.value("payments_by_method", json::object());
  amount("Nakit", num(pays, "cash"));
  amount("Kredi Kartı", num(pays, "card"));
  amount("Diğer", num(pays, "other"));
  amount("Bahşiş", num(f, "tip_total"));
  amount("Kasaya Giriş", num(f, "cash_in"));
  amount("Kasadan Çıkış", num(f, "cash_out"));
  amount("Beklenen Nakit", num(f, "expected_cash"));
  amount("Sayılan Nakit", num(f, "counted_cash"));
  amount("Kasa Farkı", num(f, "cash_difference"));
  amount("Beklenen Kart", num(f, "expected_card"));
  amount("Kart Gün Sonu", num(f, "counted_card"));
  amount("Kart Farkı", num(f, "card_difference"));
  row("Adisyon", std::to_string(num(f, "check_count")));
  row("Kişi", std::to_string(num(f, "covers")));
  row("İptal Adet", std::to_string(num(f, "cancel_count")));
  amount("İptal Tutarı", num(f, "cancel_total"));
  row("İlk Adisyon", str(f, "first_check_at"));
  row("Son Adisyon", str(f, "last_check_at"));
  for (const auto& p : f.value("top_products", json::array())) {
    // Product names are typed text: neutralised for spreadsheets.
    row(fmt::format("Ürün: {}", csv::bare(str(p, "name"))),
        fmt::format("{} adet {}", num(p, "quantity"), formatLira(num(p, "revenue"))));
  }
  // The close note is typed text too, so it gets the same neutralising.
  row("Not", csv::bare(str(f, "close_note")));
  return out;
}

// The same lines as the printed Z, each ending in a newline, without the copy banner.
Result<std::string> WorkPeriodService::ExportZReportText(const std::string& periodId) {
  auto lines = ZReportLines(periodId, false);
  if (!lines) return std::unexpected(lines.error());
  std::string out;
  for (const auto& l : *lines) out += l + "\n";
  return out;
}

}  // namespace brivex
