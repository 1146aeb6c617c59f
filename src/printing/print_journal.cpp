/*
 * Stores print jobs as event-log rows and reads them back. Record turns a job into a JSON payload,
 * with raw bytes as Base64, under aggregate "print" and the order id, and picks "print.done" or
 * "print.failed" by whether an error was given. fromEntry decodes a row into a record and takes
 * order, user and terminal from the row's own columns. Get and List both pass their records
 * through markResolved, which lists the done rows of each order that has a readable failure and
 * marks the failures whose document printed later. CountUnresolvedFailures counts what List leaves
 * unresolved.
 */
#include "printing/print_journal.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "core/json_body.hpp"

namespace brivex {
namespace {

// Standard Base64 alphabet, shared by the encoder and the decoder's reverse table.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs each three bytes into 24 bits and emits four 6-bit indices. A tail of one byte gives two
// characters plus "==", a tail of two gives three plus "=". Example: bytes 4D 61 give v =
// 0x4D6100, so indices 19, 22, 4 make "TWE=". Empty input gives an empty string.
std::string base64Encode(const std::vector<uint8_t>& in) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  // Writing i + 2 < size, rather than i < size - 2, keeps the unsigned size from wrapping on
  // inputs shorter than two bytes.
  for (; i + 2 < in.size(); i += 3) {
    const uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i + 1 == in.size()) {
    const uint32_t v = in[i] << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    const uint32_t v = (in[i] << 16) | (in[i + 1] << 8);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

Result<std::vector<uint8_t>> base64Decode(std::string_view text) {
  // Maps each alphabet character to its 6-bit value and every other byte to -1; built once, on
  // first use.
  static const std::array<int, 256> table = [] {
    std::array<int, 256> t{};
    t.fill(-1);
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
    return t;
  }();
  // Empty text passes and yields no bytes, so a raster job journalled without raw bytes decodes
  // back to an empty vector.
  if (text.size() % 4 != 0) return fail("raw_bytes: geçersiz Base64 uzunluğu");
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // '=' is accepted only in the last quartet and only in its third or fourth place, and
      // nothing but padding may follow it: "AB==" yields one byte, while "AB=C" and "A===" are
      // refused.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) return fail("raw_bytes: geçersiz Base64");
      v[k] = table[static_cast<unsigned char>(c)];
      if (v[k] < 0) return fail("raw_bytes: geçersiz Base64 karakteri");
    }
    // Padded places count as zero, so the real bytes sit at the top of n: two pads keep one byte,
    // one pad keeps two.
    const uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<uint8_t>(n >> 16));
    if (pad < 2) out.push_back(static_cast<uint8_t>((n >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<uint8_t>(n & 0xFF));
  }
  return out;
}

// Typed reads that say which key is wrong instead of throwing.
struct Reader {
  // Borrowed, so the parsed document must outlive the reader.
  const nlohmann::json& doc;
  std::string problem;

  // A missing or null key leaves out untouched, so PrintJob's defaults hold (gdi_font_scale 2,
  // gdi_bold true); only a value of the wrong type is a problem.
  void text(const char* key, std::string& out) {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) return;
    if (!it->is_string()) return setProblem(key);
    out = it->get<std::string>();
  }
  template <class Int>
  void integer(const char* key, Int& out) {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) return;
    if (!it->is_number_integer()) return setProblem(key);
    out = static_cast<Int>(it->get<int64_t>());
  }
  void flag(const char* key, bool& out) {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) return;
    if (!it->is_boolean()) return setProblem(key);
    out = it->get<bool>();
  }
  // Appends to out. A non-string element stops the walk there and records a problem, leaving the
  // earlier elements in out.
  void lines(const char* key, std::vector<std::string>& out) {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) return;
    if (!it->is_array()) return setProblem(key);
    for (const auto& e : *it) {
      if (!e.is_string()) return setProblem(key);
      out.push_back(e.get<std::string>());
    }
  }
  // Keeps the first wrong key only, so the message names one key even when several are mistyped.
  void setProblem(const char* key) {
    if (problem.empty()) problem = fmt::format("{}: beklenmeyen değer türü", key);
  }
};

// A document's first job is its reprintOf when set, else its own row id. A reprint of a reprint
// still points at the first job, since ReprintJob passes reprintOf on.
int64_t rootOf(const PrintJobRecord& r) { return r.job.reprintOf != 0 ? r.job.reprintOf : r.id; }

}  // namespace

// For an unreadable record the error field carries the decoding problem instead of the print
// error, and the job fields hold defaults apart from order, user and terminal.
nlohmann::ordered_json toJSON(const PrintJobRecord& r) {
  nlohmann::ordered_json j;
  j["id"] = r.id;
  j["created_at"] = r.createdAt.toJSON();
  j["status"] = r.failed ? "failed" : "done";
  j["readable"] = r.readable;
  j["kind"] = r.job.kind;
  j["order_id"] = r.job.orderId;
  j["order_number"] = r.job.orderNumber;
  j["table_name"] = r.job.tableName;
  j["station"] = r.job.station;
  j["printer_type"] = r.job.printerType;
  j["printer_address"] = r.job.printerAddress;
  j["error"] = r.readable ? r.error : r.problem;
  j["attempts"] = r.job.attempts;
  j["copy"] = r.job.copy;
  j["reprint_of"] = r.job.reprintOf;
  j["resolved"] = r.resolved;
  j["user_id"] = r.job.userId;
  j["user_name"] = r.userName;
  j["terminal_id"] = r.job.terminalId;
  return j;
}

// The order id, user id and terminal id are left out because they live in the row's own columns,
// which Record fills and fromEntry reads back.
std::string PrintJournal::encodePayload(const PrintJob& job, const std::string& error) {
  nlohmann::ordered_json j;
  j["kind"] = job.kind;
  j["order_number"] = job.orderNumber;
  j["table_name"] = job.tableName;
  j["station"] = job.station;
  j["printer_type"] = job.printerType;
  j["printer_address"] = job.printerAddress;
  j["char_mode"] = job.charMode;
  j["code_page"] = job.codePage;
  j["gdi_font_scale"] = job.gdiFontScale;
  j["gdi_bold"] = job.gdiBold;
  j["copy"] = job.copy;
  j["reprint_of"] = job.reprintOf;
  j["attempts"] = job.attempts;
  j["error"] = error;
  j["lines"] = job.lines;
  j["raw_bytes"] = base64Encode(job.rawBytes);
  return encodeJSON(j);
}

Result<PrintJob> PrintJournal::decodePayload(std::string_view payload, std::string* error) {
  // Parsing with exceptions turned off yields a discarded value on malformed JSON instead of
  // throwing.
  const nlohmann::json doc = nlohmann::json::parse(payload, nullptr, false);
  if (doc.is_discarded()) return fail("geçersiz JSON");
  if (!doc.is_object()) return fail("JSON nesnesi değil");
  PrintJob job;
  Reader r{doc, {}};
  r.text("kind", job.kind);
  r.text("order_number", job.orderNumber);
  r.text("table_name", job.tableName);
  r.text("station", job.station);
  r.text("printer_type", job.printerType);
  r.text("printer_address", job.printerAddress);
  r.text("char_mode", job.charMode);
  r.integer("code_page", job.codePage);
  r.integer("gdi_font_scale", job.gdiFontScale);
  r.flag("gdi_bold", job.gdiBold);
  r.flag("copy", job.copy);
  r.integer("reprint_of", job.reprintOf);
  r.integer("attempts", job.attempts);
  std::string err;
  r.text("error", err);
  r.lines("lines", job.lines);
  std::string raw;
  r.text("raw_bytes", raw);
  // Type problems are reported before the station check and before Base64 decoding, so the first
  // mistyped key is what the caller sees.
  if (!r.problem.empty()) return fail(r.problem);
  // Station is the only key that must be present; every other missing key takes PrintJob's
  // default.
  if (job.station.empty()) return fail("station: eksik");
  auto bytes = base64Decode(raw);
  if (!bytes) return std::unexpected(bytes.error());
  job.rawBytes = std::move(*bytes);
  // The stored error is handed out only on success.
  if (error) *error = std::move(err);
  return job;
}

Result<int64_t> PrintJournal::Record(const PrintJob& job, const std::string& error) {
  EventLogEntry e;
  e.aggregateType = print_journal::kAggregateType;
  // Jobs without an order are filed under kNoOrder so the aggregate id is never empty; fromEntry
  // maps it back to an empty order id.
  e.aggregateId = job.orderId.empty() ? std::string(print_journal::kNoOrder) : job.orderId;
  e.eventType = error.empty() ? print_journal::kDone : print_journal::kFailed;
  e.payload = encodePayload(job, error);
  e.userId = job.userId;
  e.terminalId = job.terminalId;
  return repo_->Append(e);
}

PrintJobRecord PrintJournal::fromEntry(const EventLogEntry& e) const {
  PrintJobRecord r;
  r.id = e.id;
  r.createdAt = e.createdAt;
  // failed follows the event type, not the payload's error text, so it holds even for a row whose
  // payload cannot be read.
  r.failed = e.eventType == print_journal::kFailed;
  std::string error;
  auto job = decodePayload(e.payload, &error);
  if (job) {
    r.job = std::move(*job);
    r.error = std::move(error);
  } else {
    r.readable = false;
    // r.job keeps its defaults here, so kind, station and reprintOf stay empty or zero for an
    // unreadable row.
    r.problem = "kayıt okunamadı: " + job.error().message();
  }
  // Who and for which order come from the row itself, readable or not.
  r.job.orderId = e.aggregateId == print_journal::kNoOrder ? std::string() : e.aggregateId;
  r.job.userId = e.userId;
  r.job.terminalId = e.terminalId;
  return r;
}

Result<PrintJobRecord> PrintJournal::Get(int64_t id) {
  auto e = repo_->Get(id);
  // A row of another aggregate type answers not found, the same as a missing id, so Get never
  // returns other event-log rows as print records.
  if (!e && e.error().isNotFound()) return wrapErr(notFound(), "yazdırma kaydı bulunamadı");
  if (!e) return wrapErr(e.error(), "yazdırma kaydı okunamadı");
  if (e->aggregateType != print_journal::kAggregateType) return wrapErr(notFound(), "yazdırma kaydı bulunamadı");
  PrintJobRecord r = fromEntry(*e);
  // Wrapped in a one-element vector so it can share markResolved with List.
  std::vector<PrintJobRecord> one{std::move(r)};
  if (auto st = markResolved(one); !st) return std::unexpected(st.error());
  return std::move(one.front());
}

Result<std::vector<PrintJobRecord>> PrintJournal::List(const PrintJobFilter& f) {
  EventLogFilter q;
  q.aggregateType = print_journal::kAggregateType;
  q.aggregateId = f.orderId;
  // Without failedOnly, the pattern "print.*" is passed so both outcomes come back; how the
  // pattern matches is up to the repository.
  q.eventType = f.failedOnly ? std::string(print_journal::kFailed) : "print.*";
  q.since = f.since;
  q.limit = f.limit;
  auto rows = repo_->List(q);
  if (!rows) return std::unexpected(rows.error());
  std::vector<PrintJobRecord> out;
  out.reserve(rows->size());
  for (const auto& e : *rows) out.push_back(fromEntry(e));
  if (auto st = markResolved(out); !st) return std::unexpected(st.error());
  return out;
}

// Runs one repository query per distinct order that has a readable failure, so a page without
// failures costs no queries. Each query reads at most 10000 done rows. A failure is resolved when
// any done row shares its root: if job 10 failed and job 15, with reprintOf 10, printed, then root
// 10 is in printed and job 10 is resolved. The ids are not compared for this test.
Status PrintJournal::markResolved(std::vector<PrintJobRecord>& records) {
  // A reprint carries the id of the document's first job, and stays under
  // the same order, so the successful prints of each order with a failure
  // tell which documents did reach paper in the end.
  std::set<std::string> orders;
  for (const auto& r : records) {
    // Unreadable failures stay unresolved, since their payload gave no kind or reprint link to
    // match.
    if (r.failed && r.readable) orders.insert(r.job.orderId);
  }
  for (const auto& order : orders) {
    EventLogFilter q;
    q.aggregateType = print_journal::kAggregateType;
    // An empty order id here is the no-order bucket, which the rows store as kNoOrder.
    q.aggregateId = order.empty() ? std::string(print_journal::kNoOrder) : order;
    q.eventType = print_journal::kDone;
    q.limit = 10000;
    auto done = repo_->List(q);
    if (!done) return std::unexpected(done.error());
    std::set<int64_t> printed;
    // A test page is tried again as a new page, not a reprint: the latest
    // page that reached each station settles the failed ones before it.
    std::map<std::string, int64_t> lastTestPage;
    for (const auto& e : *done) {
      PrintJobRecord d = fromEntry(e);
      if (!d.readable) continue;
      printed.insert(rootOf(d));
      if (d.job.kind == print_kind::kTestPage) {
        auto& last = lastTestPage[d.job.station];
        // A missing station starts at 0, so the first test page seen sets the value.
        last = std::max(last, d.id);
      }
    }
    for (auto& r : records) {
      // Only failures of the order being scanned are touched, since printed and lastTestPage hold
      // that order's rows alone.
      if (!r.failed || !r.readable || r.job.orderId != order) continue;
      if (printed.contains(rootOf(r))) r.resolved = true;
      if (r.job.kind == print_kind::kTestPage) {
        auto it = lastTestPage.find(r.job.station);
        // A failed test page counts as resolved only when a done test page at the same station has
        // a higher row id. With failure 20 and done page 25 at "bar", 20 is resolved; a done page
        // 18 would not resolve it.
        if (it != lastTestPage.end() && it->second > r.id) r.resolved = true;
      }
    }
  }
  return {};
}

// Examines at most the 10000 newest failures since the bound and counts those markResolved left
// unresolved.
Result<int64_t> PrintJournal::CountUnresolvedFailures(const std::string& since) {
  PrintJobFilter f;
  f.failedOnly = true;
  f.since = since;
  f.limit = 10000;
  auto failed = List(f);
  if (!failed) return std::unexpected(failed.error());
  int64_t n = 0;
  for (const auto& r : *failed) {
    if (!r.resolved) ++n;
  }
  return n;
}

Result<int64_t> PrintJournal::PruneBefore(const Timestamp& before) {
  // Removes done and failed rows alike, using the timestamp's stored form as the bound.
  return repo_->PruneBefore(std::string(print_journal::kAggregateType), before.toStored());
}

}  // namespace brivex
