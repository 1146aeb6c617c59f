/*
 * Turns order events into printed documents and keeps the print journal. Each after* hook copies
 * what it needs into a task that queue runs on the injected background runner, or inline when none
 * is set, holding a shared_ptr so this object outlives the task. Each task picks the stations,
 * builds the document through the receipt service and calls printDocument. printDocument stamps
 * the station's character mode and raster settings on a PrintJob and reuses or re-encodes the raw
 * bytes. deliverJob then sends the job through the printer service, journals the outcome and
 * publishes a done or failed event. The public methods serve direct requests and store printer
 * settings through the settings repository.
 */
#include "printing/print_triggers.hpp"

#include <fmt/format.h>

#include <map>
#include <set>

#include "core/log.hpp"
#include "domain/events.hpp"
#include "printing/escpos_encoder.hpp"
#include "repository/setting_repo.hpp"
#include "service/auth_service.hpp"
#include "service/menu_service.hpp"
#include "service/order_service.hpp"
#include "service/payment_service.hpp"

namespace brivex {

namespace {

// How long journal rows are kept.
constexpr int64_t kJournalDays = 30;

// Frames the receipt lines with a centered copy banner before and after; the lines in between are
// copied unchanged.
std::vector<std::string> markedAsCopy(const std::vector<std::string>& lines) {
  const std::string mark = ReceiptService::center("*** FİŞ KOPYASI ***");
  std::vector<std::string> out;
  out.reserve(lines.size() + 3);
  out.push_back(mark);
  out.insert(out.end(), lines.begin(), lines.end());
  out.push_back(mark);
  return out;
}

}  // namespace

// startedAt_ is taken once, at construction. It is the base of the prune cutoff and the lower
// bound of CountFailedPrintJobs, so the failure count covers only this run.
PrintTriggers::PrintTriggers(Deps deps) : d_(std::move(deps)), startedAt_(d_.clock->now()) {}

void PrintTriggers::pruneJournal() {
  // The cutoff is 30 days before startup, not before the call. The product stays in int64_t: 30 ×
  // 86400 s × 10^9 ns = 2.592 × 10^15.
  const Timestamp cutoff = startedAt_.addNanos(-kJournalDays * 24 * 3600 * 1000000000LL);
  if (auto n = d_.journal->PruneBefore(cutoff); !n) {
    logf("[PRINT] eski yazdırma kayıtları silinemedi: {}", n.error().message());
  } else if (*n > 0) {
    logf("[PRINT] {} eski yazdırma kaydı silindi", *n);
  }
}

// shared_from_this needs this object to be owned by a shared_ptr; the captured self keeps it alive
// until the task ends. Without runInBackground the task runs on the caller's thread before queue
// returns.
void PrintTriggers::queue(std::function<void(PrintTriggers&)> fn) {
  auto self = shared_from_this();
  auto task = [self = std::move(self), fn = std::move(fn)] { fn(*self); };
  if (d_.runInBackground) {
    d_.runInBackground(std::move(task));
  } else {
    task();
  }
}

// The order and ids are captured by value because the task may run after the caller's objects are
// gone.
void PrintTriggers::afterSend(const Order& o, const ItemIDSet& ids, const PrintOrigin& who) {
  queue([o, ids, who](PrintTriggers& p) { p.autoPrintStationTickets(o, ids, who); });
}

void PrintTriggers::afterVoid(const Order& o, const ItemIDSet& ids, const PrintOrigin& who) {
  queue([o, ids, who](PrintTriggers& p) { p.autoPrintVoidTickets(o, ids, who); });
}

// A closed order prints the full receipt, reloaded by id inside the task. An open order prints a
// partial receipt only when paid lines are given. A result without an order prints nothing.
void PrintTriggers::afterPayment(const PaymentResult& r, const ItemIDSet& ids, const PrintOrigin& who) {
  if (!r.order) return;
  if (r.isClosed) {
    queue([id = r.order->id, tendered = r.tendered, change = r.change, who](PrintTriggers& p) {
      p.autoPrintReceipt(id, tendered, change, who);
    });
  } else if (!ids.empty()) {
    queue([o = *r.order, ids, pay = std::optional<Payment>(r.payment), change = r.change, who](PrintTriggers& p) {
      p.autoPrintPartialReceipt(o, ids, pay, change, who);
    });
  }
}

// The refund slip always goes to the "receipt" station and is not gated on its auto-print setting,
// unlike full and partial receipts.
void PrintTriggers::afterRefund(const Order& o, const Refund& refund, const PrintOrigin& who) {
  queue([o, refund, who](PrintTriggers& p) {
    const ReceiptData doc = p.d_.receipt->GenerateRefundSlip(o, refund);
    auto st = p.printDocument("receipt", doc, p.jobFor(o, print_kind::kRefundSlip, who));
    if (!st) logf("[PRINT] İade fişi basılamadı: {}", st.error().message());
  });
}

// Refunds are searched from the last one. An empty refundId matches the first one seen, which is
// the latest. No match, or an order without refunds, gives kNotFound.
Result<ReceiptData> PrintTriggers::GenerateRefundSlip(const std::string& orderId, const std::string& refundId) {
  auto o = d_.orders->GetOrderByID(orderId);
  if (!o) return std::unexpected(o.error());
  // No id: the latest refund.
  for (auto r = o->refunds.rbegin(); r != o->refunds.rend(); ++r) {
    if (r->id == refundId || refundId.empty()) return d_.receipt->GenerateRefundSlip(*o, *r);
  }
  return std::unexpected(Error(ErrorKind::kNotFound, "iade bulunamadı"));
}

// Only the kind, the order identity and the origin are set here; station, mode and bytes are
// filled in by printDocument.
PrintJob PrintTriggers::jobFor(const Order& o, std::string_view kind, const PrintOrigin& origin) const {
  PrintJob job;
  job.kind = kind;
  job.orderId = o.id;
  job.orderNumber = o.orderNumber;
  if (o.table) job.tableName = o.table->name;
  job.userId = origin.userId;
  job.terminalId = origin.terminalId;
  return job;
}

// When the order cannot be read the job still carries the id, so the journal files it under that
// order, with the number and table left empty.
PrintJob PrintTriggers::receiptJob(const std::string& orderId, const PrintOrigin& origin) {
  if (auto o = d_.orders->GetOrderByID(orderId)) return jobFor(*o, print_kind::kReceipt, origin);
  Order bare;
  bare.id = orderId;
  return jobFor(bare, print_kind::kReceipt, origin);
}

// Once cutOff_ is set nothing is sent: a disabled station counts as skipped, and an enabled one
// fails with kPrintCutOff and is journalled as failed, so the document can be reprinted later.
Status PrintTriggers::deliverJob(PrintJob& job, int64_t* jobId, bool* skipped) {
  Delivery d;
  Status st;
  if (cutOff_.load()) {
    // No time left to wait for a printer; the journal keeps the document.
    d.skipped = !d_.printer->IsStationEnabled(job.station);
    if (!d.skipped) st = unavailable(std::string(kPrintCutOff));
  } else {
    st = job.raster() ? d_.printer->GDIPrintToStation(job.station, job.lines,
                                                      GDIPrintOpts{job.gdiFontScale, job.gdiBold}, &d)
                      : d_.printer->PrintToStation(job.station, job.rawBytes, &d);
  }
  // skipped is reported only together with success, so a failed send never looks like a skip.
  if (skipped) *skipped = st && d.skipped;
  // A skip returns before journalling and publishing: nothing was sent, so no row is written and
  // *jobId is left as the caller set it.
  if (st && d.skipped) return st;
  // The transport, address and attempt count come from this delivery, so the row records where
  // this attempt actually went.
  job.printerType = d.type;
  job.printerAddress = d.address;
  job.attempts = d.attempts;
  const std::string error = st ? std::string() : st.error().message();

  // The journal is a record, not a gate: when it cannot be written the job
  // has still been printed (or has failed) and is announced all the same.
  int64_t id = 0;
  if (auto r = d_.journal->Record(job, error)) {
    id = *r;
  } else {
    logf("[PRINT] yazdırma kaydı yazılamadı: {}", r.error().message());
  }
  if (jobId) *jobId = id;

  if (d_.publish) {
    nlohmann::ordered_json payload;
    // job_id is null when the journal write failed, so listeners never receive id 0.
    payload["job_id"] = id != 0 ? nlohmann::ordered_json(id) : nlohmann::ordered_json(nullptr);
    payload["order_id"] = job.orderId;
    payload["order_number"] = job.orderNumber;
    payload["table_name"] = job.tableName;
    payload["station"] = job.station;
    payload["kind"] = job.kind;
    payload["error"] = error;
    d_.publish(std::string(st ? events::kPrintDone : events::kPrintFailed), std::move(payload));
  }
  return st;
}

// Station and print settings are read from the receipt service at call time, not carried by the
// document, so a change of settings applies to the next print.
Status PrintTriggers::printDocument(const std::string& station, const ReceiptData& doc, PrintJob job,
                                    int64_t* jobId, bool* skipped) {
  const ReceiptSettings s = d_.receipt->GetSettings();
  job.station = station;
  job.charMode = d_.printer->StationCharMode(station, s.charMode);
  job.codePage = s.codePage;
  job.gdiFontScale = s.gdiFontScale;
  job.gdiBold = s.gdiBold;
  job.lines = doc.lines;
  // A raster job is drawn from the lines; the bytes would only be dead
  // weight. A station with a mode of its own gets the lines in that mode.
  if (!job.raster()) {
    // The document's bytes are reused only when the station's mode equals the global mode.
    // Otherwise the lines are re-encoded with the global code page: a global "win1254" with a
    // station set to "utf8" gives encodeESCPOS(lines, "utf8", codePage).
    job.rawBytes = job.charMode == s.charMode ? doc.rawBytes : encodeESCPOS(doc.lines, job.charMode, s.codePage);
  }
  return deliverJob(job, jobId, skipped);
}

// Groups the newly sent lines by their menu item's station, dropping "none". Each station with
// auto print on gets one ticket for its own lines, in station-name order since groups is a
// std::map. An empty ticket sends nothing and writes no journal row.
void PrintTriggers::autoPrintStationTickets(const Order& o, const ItemIDSet& newIds, const PrintOrigin& origin) {
  logf("[PRINT] Sipariş={}, yeni gönderilen={} item", o.orderNumber, newIds.size());
  std::map<std::string, ItemIDSet> groups;
  for (const auto& item : o.items) {
    if (!newIds.contains(item.id)) continue;
    const std::string station = d_.menu->PrintStationOf(item.menuItemId);
    logf("[PRINT]   {} -> {}", item.name, station);
    if (station != "none") groups[station].insert(item.id);
  }
  for (const auto& [station, ids] : groups) {
    if (!d_.printer->IsAutoPrint(station)) {
      logf("[PRINT] {}: otomatik yazdırma kapalı", station);
      continue;
    }
    auto ticket = d_.receipt->GenerateStationTicket(o, station, &ids);
    if (!ticket) continue;
    logf("[PRINT] {}: gönderiliyor (mod={})...", station, d_.receipt->GetCharMode());
    if (auto st = printDocument(station, *ticket, jobFor(o, print_kind::kStationTicket, origin)); !st) {
      logf("[PRINT] {} hatası: {}", station, st.error().message());
    } else {
      logf("[PRINT] {}: OK", station);
    }
  }
}

// Returns empty when every selected line's station is "none" or enabled. When no station at all is
// enabled it returns kNoPrinterSendText. Otherwise it lists the disabled stations in name order
// with display labels: kitchen and bar off give "Bar, Mutfak yazıcısı kapalı — fiş basılmadı".
std::string PrintTriggers::UnprintedLinesWarning(const Order& o, const ItemIDSet& lineIds) const {
  std::set<std::string> off;
  for (const auto& item : o.items) {
    if (!lineIds.contains(item.id)) continue;
    const std::string station = d_.menu->PrintStationOf(item.menuItemId);
    if (station != "none" && !d_.printer->IsStationEnabled(station)) off.insert(station);
  }
  if (off.empty()) return "";
  bool anyEnabled = false;
  for (const auto& s : d_.printer->GetAllStationConfigs()) anyEnabled = anyEnabled || s.enabled;
  if (!anyEnabled) return std::string(kNoPrinterSendText);
  std::string names;
  for (const auto& s : off) {
    const std::string label = s == "kitchen" ? "Mutfak" : s == "bar" ? "Bar" : s == "receipt" ? "Kasa" : s;
    names += (names.empty() ? "" : ", ") + label;
  }
  return names + " yazıcısı kapalı — fiş basılmadı";
}

// Void tickets ignore the auto-print setting and need only an enabled station. The "none" group is
// built here and then skipped in the loop below.
void PrintTriggers::autoPrintVoidTickets(const Order& o, const ItemIDSet& itemIds, const PrintOrigin& origin) {
  std::map<std::string, ItemIDSet> groups;
  for (const auto& item : o.items) {
    if (itemIds.contains(item.id)) groups[d_.menu->PrintStationOf(item.menuItemId)].insert(item.id);
  }
  for (const auto& [station, ids] : groups) {
    if (station == "none" || !d_.printer->IsStationEnabled(station)) continue;
    auto ticket = d_.receipt->GenerateCancelTicketForLines(o, ids);
    if (!ticket) continue;
    logf("[PRINT] İPTAL fişi {} (mod={})", station, d_.receipt->GetCharMode());
    if (auto st = printDocument(station, *ticket, jobFor(o, print_kind::kCancelTicket, origin)); !st) {
      logf("[PRINT] İPTAL {} hatası: {}", station, st.error().message());
    } else {
      logf("[PRINT] İPTAL {}: OK", station);
    }
  }
}

// Only the receipt station's auto-print setting gates this; a failure to build the receipt is
// logged and nothing is journalled.
void PrintTriggers::autoPrintReceipt(const std::string& orderId, int64_t tendered, int64_t change,
                                     const PrintOrigin& origin) {
  const bool autoPrint = d_.printer->IsAutoPrint("receipt");
  logf("[PRINT] autoPrintReceipt: orderID={} autoPrint={}", orderId, autoPrint);
  if (!autoPrint) {
    logLine("[PRINT] Kasa yazıcısı otomatik yazdırma kapalı");
    return;
  }
  auto doc = GenerateReceipt(orderId, tendered, change);
  if (!doc) {
    logf("[PRINT] Fiş üretim hatası: {}", doc.error().message());
    return;
  }
  logf("[PRINT] Kasa fişi üretildi (mod={}), yazıcıya gönderiliyor...", d_.receipt->GetCharMode());
  if (auto st = printDocument("receipt", *doc, receiptJob(orderId, origin)); !st) {
    logf("[PRINT] Kasa yazdırma hatası: {}", st.error().message());
  } else {
    logLine("[PRINT] Kasa fişi başarıyla gönderildi");
  }
}

void PrintTriggers::autoPrintPartialReceipt(const Order& o, const ItemIDSet& paidIds,
                                            const std::optional<Payment>& pay, int64_t change,
                                            const PrintOrigin& origin) {
  if (!d_.printer->IsAutoPrint("receipt")) return;
  const ReceiptData doc = d_.receipt->GeneratePartialReceipt(o, paidIds, pay, change);
  if (auto st = printDocument("receipt", doc, jobFor(o, print_kind::kPartialReceipt, origin)); !st) {
    logf("[PRINT] Kısmi fiş yazdırma hatası: {}", st.error().message());
  }
}

// change < 0 means unknown. It is then computed as total paid minus grand total, floored at 0:
// payments of 150 and 100 against a total of 200 give 50, and payments of 120 against 200 give 0.
Result<ReceiptData> PrintTriggers::GenerateReceipt(const std::string& orderId, int64_t tendered, int64_t change) {
  auto o = d_.orders->GetOrderByID(orderId);
  if (!o) return std::unexpected(o.error());
  std::vector<Payment> payments;
  // A failed payments read is ignored: the receipt prints with no payments, and an unknown change
  // becomes 0.
  if (auto p = d_.payments->GetOrderPayments(orderId)) payments = std::move(*p);
  if (change < 0) {
    // Stored payments are capped at the balance, so they carry no change;
    // a receipt printed later shows none rather than a guess.
    int64_t paid = 0;
    for (const auto& p : payments) paid += p.amount;
    change = paid - o->grandTotal > 0 ? paid - o->grandTotal : 0;
  }
  return d_.receipt->GenerateReceipt(*o, payments, change, tendered);
}

// The Result reports a failed order read; the inner optional is empty when the generator has
// nothing for the kitchen.
Result<std::optional<ReceiptData>> PrintTriggers::GenerateKitchenTicket(const std::string& orderId) {
  auto o = d_.orders->GetOrderByID(orderId);
  if (!o) return std::unexpected(o.error());
  return d_.receipt->GenerateStationTicket(*o, "kitchen", nullptr);
}

Result<ReceiptData> PrintTriggers::GeneratePartialReceipt(const std::string& orderId,
                                                          const std::vector<std::string>& itemIds) {
  auto o = d_.orders->GetOrderByID(orderId);
  if (!o) return std::unexpected(o.error());
  // Duplicate ids collapse in the set. No payment and a change of 0 are passed, as for a preview.
  const ItemIDSet selected(itemIds.begin(), itemIds.end());
  return d_.receipt->GeneratePartialReceipt(*o, selected, std::nullopt, 0);
}

// An empty origin journals the job with no user or terminal.
Status PrintTriggers::PrintReceipt(const std::string& orderId) {
  auto doc = GenerateReceipt(orderId);
  if (!doc) return std::unexpected(doc.error());
  return printDocument("receipt", *doc, receiptJob(orderId, PrintOrigin{}));
}

Status PrintTriggers::PrintKitchenTicket(const std::string& orderId) {
  auto o = d_.orders->GetOrderByID(orderId);
  if (!o) return std::unexpected(o.error());
  auto ticket = d_.receipt->GenerateStationTicket(*o, "kitchen", nullptr);
  // Nothing to print for the kitchen counts as success, with no job and no journal row.
  if (!ticket) return {};
  return printDocument("kitchen", *ticket, jobFor(*o, print_kind::kStationTicket, PrintOrigin{}));
}

// A test page has no order, so its row goes under kNoOrder. Its bytes are encoded here in the
// station's mode and code page, so printDocument's reuse and its re-encoding give the same bytes.
Status PrintTriggers::TestPrintStation(const std::string& station) {
  const ReceiptSettings s = d_.receipt->GetSettings();
  const std::string mode = d_.printer->StationCharMode(station, s.charMode);
  ReceiptData page;
  page.lines = PrinterService::TestPageLines(station, mode);
  page.rawBytes = encodeESCPOS(page.lines, mode, s.codePage);
  PrintJob job;
  job.kind = print_kind::kTestPage;
  return printDocument(station, page, std::move(job));
}

Status PrintTriggers::ConfigurePrinterStation(const std::string& station, const std::string& type,
                                              const std::string& address, bool enabled, bool autoPrint) {
  // The station's own print mode is set apart (SetStationCharMode) and kept.
  StationConfig c{station, type, address, enabled, autoPrint};
  // The station's stored character mode is copied into the new config so it is not overwritten.
  c.charMode = d_.printer->GetStationConfig(station).charMode;
  // The change is applied to the printer service first; the returned status is only that of saving
  // the exported JSON of all stations.
  d_.printer->ConfigureStation(c);
  return d_.settings->Set("printer_stations", d_.printer->ExportConfigJSON(), "printer");
}

// The mode is applied to the receipt service before it is saved, in the same order as the station
// config.
Status PrintTriggers::SetPrinterCharMode(const std::string& mode) {
  d_.receipt->SetCharMode(mode);
  return d_.settings->Set("printer_charmode", mode, "printer");
}

Status PrintTriggers::SetGdiFontScale(int64_t scale) {
  // A scale below 0 or above 5 becomes the default 2, and that value is the one stored: 9 is saved
  // as "2".
  if (scale < 0 || scale > 5) scale = 2;
  d_.receipt->SetGdiFontScale(static_cast<int>(scale));
  return d_.settings->Set("gdi_font_scale", std::to_string(scale), "printer");
}

Status PrintTriggers::SetGdiBold(bool bold) {
  d_.receipt->SetGdiBold(bold);
  // Stored as "1" or "0".
  return d_.settings->Set("gdi_font_bold", bold ? "1" : "0", "printer");
}

// Reads all users once per call and matches by id; an unknown or empty user id leaves userName
// empty.
void PrintTriggers::fillUserNames(std::vector<PrintJobRecord>& jobs) {
  // Names are a courtesy: a failed read leaves them empty.
  std::map<std::string, std::string> names;
  if (auto all = d_.users->GetAllUsers()) {
    for (const auto& u : *all) names[u.id] = u.name;
  }
  for (auto& j : jobs) {
    if (auto it = names.find(j.job.userId); it != names.end()) j.userName = it->second;
  }
}

Result<PrintJobRecord> PrintTriggers::journalledJob(int64_t id, const PrintJob& job) {
  // A job that printed but could not be journalled still answers with what it was.
  std::vector<PrintJobRecord> one;
  // A non-zero id reads the row back, so status and resolved come from the journal. Id 0 means the
  // journal write failed: the answer is built from the job in memory, with id 0, status done and
  // nothing resolved.
  if (auto r = id != 0 ? d_.journal->Get(id) : Result<PrintJobRecord>(PrintJobRecord{.job = job})) {
    one.push_back(std::move(*r));
  } else {
    return std::unexpected(r.error());
  }
  fillUserNames(one);
  return std::move(one.front());
}

Result<std::vector<PrintJobRecord>> PrintTriggers::ListPrintJobs(bool failedOnly, const std::string& since,
                                                                 const std::string& orderId) {
  PrintJobFilter f;
  f.failedOnly = failedOnly;
  f.orderId = orderId;
  // An unparsable since is refused before any query; a parsed one is turned into stored form to
  // match the journal's bound.
  if (!since.empty()) {
    auto t = Timestamp::parse(since);
    if (!t) return invalid(fmt::format("geçersiz tarih: {}", since));
    f.since = t->toStored();
  }
  auto jobs = d_.journal->List(f);
  if (!jobs) return wrapErr(jobs.error(), "yazdırma kayıtları okunamadı");
  fillUserNames(*jobs);
  return jobs;
}

Result<int64_t> PrintTriggers::CountFailedPrintJobs() {
  // Counts only failures since this object was constructed.
  return d_.journal->CountUnresolvedFailures(startedAt_.toStored());
}

Result<PrintJobRecord> PrintTriggers::ReprintJob(int64_t jobId, const std::string& station,
                                                 const std::string& userId) {
  // Sends a journalled document again, optionally to another station. Unreadable rows are refused,
  // because their lines and bytes are gone.
  auto original = d_.journal->Get(jobId);
  if (!original) return std::unexpected(original.error());
  if (!original->readable) {
    return refused(fmt::format("yazdırma kaydı #{} yeniden yazdırılamaz: {}", jobId, original->problem));
  }
  PrintJob job = original->job;
  // Reprinting row 15 whose reprintOf is 10 keeps 10; reprinting row 10 itself sets 10. Every
  // reprint thus points at the first job, which is what markResolved needs to link them.
  job.reprintOf = job.reprintOf != 0 ? job.reprintOf : original->id;
  if (!station.empty() && station != job.station) {
    // Another printer may speak another character mode: the same lines in its
    // mode. Its own station gets the very bytes it was sent the first time.
    const std::string mode = d_.printer->StationCharMode(station, d_.receipt->GetCharMode());
    // Same mode keeps the bytes sent the first time. A raster mode drops them, since the lines are
    // drawn, and any other mode re-encodes with the job's own code page.
    if (mode != job.charMode) {
      job.charMode = mode;
      job.rawBytes = job.raster() ? std::vector<uint8_t>{} : encodeESCPOS(job.lines, mode, job.codePage);
    }
    job.station = station;
  }
  job.userId = userId;
  job.terminalId = "desktop";
  // Attempts are reset, and deliverJob fills them again from this delivery.
  job.attempts = 0;
  int64_t id = 0;
  bool skipped = false;
  auto st = deliverJob(job, &id, &skipped);
  // A disabled station is refused rather than reported as a success that printed nothing.
  if (skipped) return refused(fmt::format("yazıcı noktası devre dışı: {}", job.station));
  logf("[PRINT] Yeniden yazdırma #{} -> {}: {}", jobId, job.station, st ? "OK" : st.error().message());
  if (!st) return std::unexpected(st.error());
  return journalledJob(id, job);
}

Result<PrintJobRecord> PrintTriggers::ReprintReceipt(const std::string& orderId, const std::string& userId) {
  // The receipt is built again from the order's current state rather than from journal bytes. It
  // is framed as a copy and encoded by the receipt service, and printDocument keeps those bytes
  // only when the receipt station's mode matches the global one.
  auto doc = GenerateReceipt(orderId);
  if (!doc) return std::unexpected(doc.error());
  ReceiptData copy;
  copy.lines = markedAsCopy(doc->lines);
  copy.rawBytes = d_.receipt->toESCPOS(copy.lines);
  PrintJob job = receiptJob(orderId, PrintOrigin{userId, "desktop"});
  // A copy has reprintOf 0, so its root is its own id and it does not resolve an earlier failed
  // receipt of the same order.
  job.copy = true;
  int64_t id = 0;
  bool skipped = false;
  auto st = printDocument("receipt", copy, job, &id, &skipped);
  if (skipped) return refused("yazıcı noktası devre dışı: receipt");
  if (!st) return std::unexpected(st.error());
  return journalledJob(id, job);
}

}  // namespace brivex
