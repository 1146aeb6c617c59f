// Automatic printing on order events, the printing bridge operations and
// the print journal every job goes into.
#include <map>

#include "app/app.hpp"
#include "core/log.hpp"
#include "domain/enums.hpp"
#include "printing/escpos_encoder.hpp"
#include "repository/category_repo.hpp"
#include "repository/event_log_repo.hpp"
#include "repository/menuitem_repo.hpp"
#include "repository/order_repo.hpp"
#include "repository/payment_repo.hpp"
#include "ws/event.hpp"

namespace brivex {

namespace {

// How long journal rows are kept.
constexpr int64_t kJournalDays = 30;

}  // namespace

// Records the start time, creates the journal over the event log, then prunes journal rows and
// kitchen send rows older than thirty days before that start.
void App::openPrintJournal() {
  startedAt_ = Timestamp::now();
  printJournal = std::make_shared<PrintJournal>(std::make_shared<EventLogRepository>(db));
  // 30 days × 24 × 3600 × 10⁹ ns is 2,592,000,000,000,000 ns, well within int64.
  const Timestamp cutoff = startedAt_.addNanos(-kJournalDays * 24 * 3600 * 1000000000LL);
  // A prune failure is only logged; start-up carries on with the journal open.
  if (auto n = printJournal->PruneBefore(cutoff); !n) {
    logf("[PRINT] eski yazdırma kayıtları silinemedi: {}", n.error().message());
  } else if (*n > 0) {
    logf("[PRINT] {} eski yazdırma kaydı silindi", *n);
  }
  // The kitchen's send times are only needed while an order is open.
  if (auto n = EventLogRepository(db).PruneBefore("kitchen", cutoff.toStored()); !n) {
    logf("[KITCHEN] eski gönderim kayıtları silinemedi: {}", n.error().message());
  }
}

// The table name is copied only when the order has a table; otherwise it stays empty.
PrintJob App::jobFor(const Order& o, std::string_view kind, const PrintOrigin& origin) const {
  PrintJob job;
  job.kind = kind;
  job.orderId = o.id;
  job.orderNumber = o.orderNumber;
  if (o.table) job.tableName = o.table->name;
  job.userId = origin.userId;
  job.terminalId = origin.terminalId;
  return job;
}

// If the order cannot be read, the job still goes into the journal, carrying only the id with no
// number or table.
PrintJob App::receiptJob(const std::string& orderId, const PrintOrigin& origin) {
  if (auto o = orderRepo->GetByID(orderId)) return jobFor(*o, print_kind::kReceipt, origin);
  Order bare;
  bare.id = orderId;
  return jobFor(bare, print_kind::kReceipt, origin);
}

// A raster job goes through the GDI path from its lines; any other job sends its raw bytes. The
// Delivery struct reports type, address, attempts and whether the station skipped the job.
Status App::deliverJob(PrintJob& job, int64_t* jobId, bool* skipped) {
  Delivery d;
  Status st = job.raster() ? printer->GDIPrintToStation(job.station, job.lines,
                                                        GDIPrintOpts{job.gdiFontScale, job.gdiBold}, &d)
                           : printer->PrintToStation(job.station, job.rawBytes, &d);
  // skipped is set only for a successful call that the station skipped.
  if (skipped) *skipped = st && d.skipped;
  // A skipped job is neither journalled nor broadcast, and jobId is left untouched.
  if (st && d.skipped) return st;
  job.printerType = d.type;
  job.printerAddress = d.address;
  job.attempts = d.attempts;
  // The error text is empty on success and is stored in the journal and the event alike.
  const std::string error = st ? std::string() : st.error().message();

  // The journal is a record, not a gate: when it cannot be written the job
  // has still been printed (or has failed) and is announced all the same.
  int64_t id = 0;
  // Before openPrintJournal has run, printJournal is null and the id stays 0.
  if (printJournal) {
    if (auto r = printJournal->Record(job, error)) {
      id = *r;
    } else {
      logf("[PRINT] yazdırma kaydı yazılamadı: {}", r.error().message());
    }
  }
  if (jobId) *jobId = id;

  nlohmann::ordered_json payload;
  // An id of 0, meaning not journalled, is sent as null so the page can tell it apart from a real
  // row.
  payload["job_id"] = id != 0 ? nlohmann::ordered_json(id) : nlohmann::ordered_json(nullptr);
  payload["order_id"] = job.orderId;
  payload["order_number"] = job.orderNumber;
  payload["table_name"] = job.tableName;
  payload["station"] = job.station;
  payload["kind"] = job.kind;
  payload["error"] = error;
  // The event name follows the delivery status; the payload is the same for both.
  broadcast(std::string(st ? events::kPrintDone : events::kPrintFailed), std::move(payload));
  return st;
}

// Overwrites the job's station and encoding fields from the receipt settings read at call time, so
// the caller only supplies its identity fields.
Status App::printDocument(const std::string& station, const ReceiptData& doc, PrintJob job, int64_t* jobId,
                          bool* skipped) {
  const ReceiptSettings s = receipt->GetSettings();
  job.station = station;
  // The station's own mode is used if it has one; otherwise the global mode applies.
  job.charMode = printer->StationCharMode(station, s.charMode);
  job.codePage = s.codePage;
  job.gdiFontScale = s.gdiFontScale;
  job.gdiBold = s.gdiBold;
  job.lines = doc.lines;
  // A raster job is drawn from the lines; the bytes would only be dead
  // weight. A station with a mode of its own gets the lines in that mode.
  if (!job.raster()) {
    // The document's bytes are reused only when the station's mode matches the global one.
    // Otherwise the lines are encoded again, e.g. global "utf8" with station "win1254" re-encodes
    // in "win1254".
    job.rawBytes = job.charMode == s.charMode ? doc.rawBytes : encodeESCPOS(doc.lines, job.charMode, s.codePage);
  }
  return deliverJob(job, jobId, skipped);
}

// Makes the same mode choice as printDocument but sends directly, with no journal row and no
// broadcast.
Status App::printReceipt(const std::string& station, const ReceiptData& doc) {
  const ReceiptSettings s = receipt->GetSettings();
  const std::string mode = printer->StationCharMode(station, s.charMode);
  if (mode == "gdi") {
    return printer->GDIPrintToStation(station, doc.lines, GDIPrintOpts{s.gdiFontScale, s.gdiBold});
  }
  // The document was encoded in the global mode; a station with a mode of
  // its own gets the same lines in that one.
  if (mode != s.charMode) return printer->PrintToStation(station, encodeESCPOS(doc.lines, mode, s.codePage));
  return printer->PrintToStation(station, doc.rawBytes);
}

std::string App::getCategoryPrintStation(const std::string& menuItemId) {
  // Read afresh every time: a category's station may change between sends.
  auto item = menuItemRepo->GetByID(menuItemId);
  // A failed item lookup, a failed category read, a category that cannot be found or an empty
  // station all fall back to "kitchen".
  if (!item) return "kitchen";
  auto categories = categoryRepo->GetAll();
  if (!categories) return "kitchen";
  for (const auto& c : *categories) {
    if (c.id == item->categoryId) return c.printStation.empty() ? "kitchen" : c.printStation;
  }
  return "kitchen";
}

// nullopt means the order could not be read. That differs from an empty set, which means the order
// has no new items.
std::optional<ItemIDSet> App::captureNewItemIDs(const std::string& orderId) {
  auto o = orderRepo->GetByID(orderId);
  if (!o) return std::nullopt;
  ItemIDSet ids;
  for (const auto& item : o->items) {
    if (item.status == item_status::kNew) ids.insert(item.id);
  }
  return ids;
}

void App::autoPrintStationTickets(const Order& o, const ItemIDSet& newIds, const PrintOrigin& origin) {
  logf("[PRINT] Sipariş={}, yeni gönderilen={} item", o.orderNumber, newIds.size());
  // std::map prints the station groups in name order. Items routed to "none" are dropped here.
  std::map<std::string, ItemIDSet> groups;
  for (const auto& item : o.items) {
    if (!newIds.contains(item.id)) continue;
    const std::string station = getCategoryPrintStation(item.menuItemId);
    logf("[PRINT]   {} -> {}", item.name, station);
    if (station != "none") groups[station].insert(item.id);
  }
  for (const auto& [station, ids] : groups) {
    if (!printer->IsAutoPrint(station)) {
      logf("[PRINT] {}: otomatik yazdırma kapalı", station);
      continue;
    }
    // The ids set restricts the ticket to that station's new items. When no ticket comes back, the
    // station is passed over silently.
    auto ticket = receipt->GenerateStationTicket(o, station, &ids);
    if (!ticket) continue;
    logf("[PRINT] {}: gönderiliyor (mod={})...", station, receipt->GetCharMode());
    if (auto st = printDocument(station, *ticket, jobFor(o, print_kind::kStationTicket, origin)); !st) {
      logf("[PRINT] {} hatası: {}", station, st.error().message());
    } else {
      logf("[PRINT] {}: OK", station);
    }
  }
}

// If the item id is not on the order, nothing prints.
void App::autoPrintCancelTicket(const Order& o, const std::string& itemId, const PrintOrigin& origin) {
  const OrderItem* found = nullptr;
  for (const auto& item : o.items) {
    if (item.id == itemId) {
      found = &item;
      break;
    }
  }
  if (!found) return;
  const std::string station = getCategoryPrintStation(found->menuItemId);
  // The automatic switch is not asked: a kitchen must always learn of a cancel.
  if (station == "none" || !printer->IsStationEnabled(station)) return;
  auto ticket = receipt->GenerateCancelTicket(o, itemId);
  if (!ticket) return;
  logf("[PRINT] İPTAL fişi {} (mod={})", station, receipt->GetCharMode());
  if (auto st = printDocument(station, *ticket, jobFor(o, print_kind::kCancelTicket, origin)); !st) {
    logf("[PRINT] İPTAL {} hatası: {}", station, st.error().message());
  } else {
    logf("[PRINT] İPTAL {}: OK", station);
  }
}

void App::autoPrintVoidTickets(const Order& o, const ItemIDSet& itemIds, const PrintOrigin& origin) {
  std::map<std::string, ItemIDSet> groups;
  for (const auto& item : o.items) {
    // Groups may include "none" here; the loop below skips it.
    if (itemIds.contains(item.id)) groups[getCategoryPrintStation(item.menuItemId)].insert(item.id);
  }
  for (const auto& [station, ids] : groups) {
    // As with one line: the kitchen must learn of a void whatever the
    // automatic switch says.
    if (station == "none" || !printer->IsStationEnabled(station)) continue;
    auto ticket = receipt->GenerateCancelTicketForLines(o, ids);
    if (!ticket) continue;
    logf("[PRINT] İPTAL fişi {} (mod={})", station, receipt->GetCharMode());
    if (auto st = printDocument(station, *ticket, jobFor(o, print_kind::kCancelTicket, origin)); !st) {
      logf("[PRINT] İPTAL {} hatası: {}", station, st.error().message());
    } else {
      logf("[PRINT] İPTAL {}: OK", station);
    }
  }
}

void App::autoPrintReceipt(const std::string& orderId, int64_t tendered, int64_t change, const PrintOrigin& origin) {
  // The auto-print switch is checked before the receipt is generated, so nothing is built when it
  // is off. Failures are only logged.
  const bool autoPrint = printer->IsAutoPrint("receipt");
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
  logf("[PRINT] Kasa fişi üretildi (mod={}), yazıcıya gönderiliyor...", receipt->GetCharMode());
  if (auto st = printDocument("receipt", *doc, receiptJob(orderId, origin)); !st) {
    logf("[PRINT] Kasa yazdırma hatası: {}", st.error().message());
  } else {
    logLine("[PRINT] Kasa fişi başarıyla gönderildi");
  }
}

void App::autoPrintPartialReceipt(const Order& o, const ItemIDSet& paidIds, const std::optional<Payment>& pay,
                                  int64_t change, const PrintOrigin& origin) {
  // pay is optional and passed through to the generator, as is the change.
  if (!printer->IsAutoPrint("receipt")) return;
  const ReceiptData doc = receipt->GeneratePartialReceipt(o, paidIds, pay, change);
  if (auto st = printDocument("receipt", doc, jobFor(o, print_kind::kPartialReceipt, origin)); !st) {
    logf("[PRINT] Kısmi fiş yazdırma hatası: {}", st.error().message());
  }
}

Result<ReceiptData> App::GenerateReceipt(const std::string& orderId, int64_t tendered, int64_t change) {
  auto o = orderRepo->GetByID(orderId);
  if (!o) return std::unexpected(o.error());
  std::vector<Payment> payments;
  // A failed payment lookup leaves the list empty rather than failing the receipt.
  if (auto p = paymentRepo->GetByOrderID(orderId)) payments = std::move(*p);
  // A negative change means "derive it". Example: grand total 100, paid 120 gives 20; paid 90
  // gives 0.
  if (change < 0) {
    // Stored payments are capped at the balance, so they carry no change;
    // a receipt printed later shows none rather than a guess.
    int64_t paid = 0;
    for (const auto& p : payments) paid += p.amount;
    change = paid - o->grandTotal > 0 ? paid - o->grandTotal : 0;
  }
  return receipt->GenerateReceipt(*o, payments, change, tendered);
}

Result<std::optional<ReceiptData>> App::GenerateKitchenTicket(const std::string& orderId) {
  auto o = orderRepo->GetByID(orderId);
  if (!o) return std::unexpected(o.error());
  // A null item set is passed instead of a filter of new items.
  return receipt->GenerateStationTicket(*o, "kitchen", nullptr);
}

Result<ReceiptData> App::GeneratePartialReceipt(const std::string& orderId, const std::vector<std::string>& itemIds) {
  auto o = orderRepo->GetByID(orderId);
  if (!o) return std::unexpected(o.error());
  const ItemIDSet selected(itemIds.begin(), itemIds.end());
  return receipt->GeneratePartialReceipt(*o, selected, std::nullopt, 0);
}

Status App::PrintReceipt(const std::string& orderId) {
  // Uses GenerateReceipt's default tendered and change, and journals with an empty origin.
  auto doc = GenerateReceipt(orderId);
  if (!doc) return std::unexpected(doc.error());
  return printDocument("receipt", *doc, receiptJob(orderId, PrintOrigin{}));
}

Status App::PrintKitchenTicket(const std::string& orderId) {
  auto o = orderRepo->GetByID(orderId);
  if (!o) return std::unexpected(o.error());
  auto ticket = receipt->GenerateStationTicket(*o, "kitchen", nullptr);
  // When the generator returns no ticket, this returns success without printing.
  if (!ticket) return {};
  return printDocument("kitchen", *ticket, jobFor(*o, print_kind::kStationTicket, PrintOrigin{}));
}

Status App::TestPrintStation(const std::string& station) {
  const ReceiptSettings s = receipt->GetSettings();
  const std::string mode = printer->StationCharMode(station, s.charMode);
  ReceiptData page;
  page.lines = PrinterService::TestPageLines(station, mode);
  // The test page is encoded in the station's effective mode, so it shows what that station will
  // actually print.
  page.rawBytes = encodeESCPOS(page.lines, mode, s.codePage);
  PrintJob job;
  job.kind = print_kind::kTestPage;
  // A test page carries no order fields; only kind and the fields printDocument fills are set.
  return printDocument(station, page, std::move(job));
}

Status App::ConfigurePrinterStation(const std::string& station, const std::string& type, const std::string& address,
                                    bool enabled, bool autoPrint) {
  // The station's own print mode is set apart (SetStationCharMode) and kept.
  StationConfig c{station, type, address, enabled, autoPrint};
  // The station's own mode is carried over from the current config so that reconfiguring does not
  // clear it.
  c.charMode = printer->GetStationConfig(station).charMode;
  printer->ConfigureStation(c);
  // The whole station configuration is written back as one JSON setting.
  return settingRepo->Set("printer_stations", printer->ExportConfigJSON(), "printer");
}

Status App::SetPrinterCharMode(const std::string& mode) {
  // The in-memory mode changes before the write, so a failed write leaves it applied but not
  // stored.
  receipt->SetCharMode(mode);
  return settingRepo->Set("printer_charmode", mode, "printer");
}

Status App::SetGdiFontScale(int64_t scale) {
  // Any value outside 0 to 5 falls back to 2, e.g. 7 is applied and stored as "2".
  if (scale < 0 || scale > 5) scale = 2;
  receipt->SetGdiFontScale(static_cast<int>(scale));
  return settingRepo->Set("gdi_font_scale", std::to_string(scale), "printer");
}

Status App::SetGdiBold(bool bold) {
  receipt->SetGdiBold(bold);
  // Stored as "1" or "0".
  return settingRepo->Set("gdi_font_bold", bold ? "1" : "0", "printer");
}

}  // namespace brivex
