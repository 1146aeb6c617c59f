// The desk's own bridge operations: the waiter server's health and port,
// the end-of-day slip, and a printer station's own print mode.
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/bridge_dispatcher.hpp"
#include "core/log.hpp"
#include "core/timestamp.hpp"

namespace brivex {

namespace {

// Best sellers on the slip; more would not fit a glance at closing time.
constexpr size_t kTopProducts = 5;

// The set SetStationCharMode checks a requested mode against; only membership is tested with
// std::find, so the order of entries carries no meaning.
constexpr std::array<std::string_view, 6> kStationModes = {"", "gdi", "utf8", "utf8v2", "utf8v3", "win1254"};

// Checks only the shape YYYY-MM-DD: ten characters, dashes at positions 4 and 7, and digits in the
// other eight. Month and day ranges are not checked, so "9999-99-99" passes.
bool isCalendarDate(const std::string& d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (d[i] < '0' || d[i] > '9') return false;
  }
  return true;
}

}  // namespace

// An empty date means the clock's local date. The summary is assembled from four report queries,
// each over the single range [day, day]. The first query that fails wraps its error and returns,
// so a half-filled summary is never handed back.
Result<EndOfDaySummary> App::GetEndOfDay(const std::string& date) {
  const std::string day = date.empty() ? clock->now().localDate() : date;
  // The shape check runs after the default is applied, so the clock's own date goes through it
  // too. The message quotes the caller's argument, not the defaulted day.
  if (!isCalendarDate(day)) return invalid(fmt::format("geçersiz tarih: {} (YYYY-AA-GG bekleniyor)", date));
  auto sales = report->GetSalesReport(day, day);
  if (!sales) return std::unexpected(Error::wrap(sales.error(), "gün sonu raporu hazırlanamadı"));
  EndOfDaySummary s;
  s.date = day;
  const SalesOverview& o = sales->overview;
  s.grossSales = o.totalRevenue;
  s.orderCount = o.orderCount;
  s.cashTotal = o.cashTotal;
  s.cardTotal = o.cardTotal;
  s.otherTotal = o.otherTotal;
  // The per-payment-type totals come from a query of their own, not from the sales overview.
  auto types = report->GetPaymentTypeTotals(day, day);
  if (!types) return std::unexpected(Error::wrap(types.error(), "gün sonu raporu hazırlanamadı"));
  s.byType = std::move(*types);
  s.taxTotal = o.taxTotal;
  s.cancelCount = o.cancelCount;
  s.cancelValue = o.cancelLost;
  // Discounts, ikram and tips of the day.
  s.discountTotal = o.discountTotal;
  s.complimentaryTotal = o.complimentaryTotal;
  auto tips = report->GetTipsReport(day, day);
  if (!tips) return std::unexpected(Error::wrap(tips.error(), "gün sonu raporu hazırlanamadı"));
  s.tipTotal = tips->total;
  s.tipCash = tips->cashTotal;
  s.tipCard = tips->cardTotal;
  s.refundTotal = o.refundTotal;
  // The tax breakdown is optional; when the report leaves it out, taxes stays empty. Rows are
  // sorted by ascending rate, e.g. 20, 1, 10 becomes 1, 10, 20.
  if (sales->taxBreakdown) {
    for (const auto& t : *sales->taxBreakdown) s.taxes.push_back({t.taxRate, t.taxTotal});
    std::sort(s.taxes.begin(), s.taxes.end(), [](const auto& a, const auto& b) { return a.rate < b.rate; });
  }
  auto products = report->GetProductReport(day, day);
  if (!products) return std::unexpected(Error::wrap(products.error(), "gün sonu raporu hazırlanamadı"));
  // This copies the rows, so sorting leaves the report's own result untouched.
  std::vector<ProductSalesRow> rows = products->products;
  // Orders by quantity descending, then by revenue descending. The stable sort keeps the report's
  // order for rows equal in both. Example: A (3, 50), B (3, 80), C (5, 10) gives C, B, A.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return a.quantity != b.quantity ? a.quantity > b.quantity : a.revenue > b.revenue;
  });
  // Rows with zero or negative quantity are skipped and do not count toward the limit, so the slip
  // holds up to five rows with a positive quantity.
  for (const auto& p : rows) {
    if (s.topProducts.size() == kTopProducts) break;
    if (p.quantity <= 0) continue;
    s.topProducts.push_back({p.name, p.quantity, p.revenue});
  }
  return s;
}

// The summary is built and rendered before the station check, so a malformed date is reported even
// when the receipt printer is off.
Status App::PrintEndOfDay(const std::string& date) {
  auto summary = GetEndOfDay(date);
  if (!summary) return std::unexpected(summary.error());
  const ReceiptData doc = receipt->GenerateEndOfDay(*summary);
  if (!printer->IsStationEnabled("receipt")) {
    return refused("Kasa yazıcısı kapalı: Ayarlar → Yazıcı bölümünden açın");
  }
  logf("[PRINT] Gün sonu raporu ({}) kasa yazıcısına gönderiliyor", summary->date);
  PrintJob job;  // journalled like every job, under no order
  job.kind = "end_of_day";
  // Going through printDocument journals the job and broadcasts its done or failed event like any
  // other print.
  return prints->printDocument("receipt", doc, std::move(job));
}

// Each entry pairs a bridge name with the capability the caller must hold and the handler that
// runs it.
void App::registerDeskBridge(BridgeDispatcher& d) {
  d.add("GetWaiterServerStatus", perm::Capability::kSession, [this] { return GetWaiterServerStatus(); });
  d.add("SetWaiterPort", perm::Capability::kSettings, [this](int64_t port) {
    // The previous port is read before the change. The audit entry is filled only after
    // SetWaiterPort succeeds; on failure the lambda returns its status without touching the entry.
    return recordedChange(*db, *audit, deskActor(), [&](AuditEntry& e) -> Result<WaiterServerStatus> {
      const int64_t before = GetWaiterServerStatus().port;
      auto status = SetWaiterPort(port);
      if (!status) return status;
      e.kind = "settings";
      e.subjectId = "SetWaiterPort";
      e.action = "settings.changed";
      e.details = {{"key", "SetWaiterPort"}, {"before", before}, {"after", port}};
      return status;
    });
  });

  d.add("GetEndOfDay", perm::Capability::kReports, [this](std::string date) { return GetEndOfDay(date); });
  // Business day: with a trailing period id the end-of-day slip is that
  // period's X (still open) or its Z (closed, printed as a copy).
  d.add("GenerateEndOfDay", perm::Capability::kReports,
        [this](std::string date, std::optional<std::string> periodId) -> Result<ReceiptData> {
          // An empty period id counts as absent and falls through to the date path.
          if (periodId && !periodId->empty()) {
            auto lines = periodEndOfDayLines(*periodId);
            if (!lines) return std::unexpected(lines.error());
            // The period's lines are turned into a document together with their ESC/POS encoding.
            return ReceiptData{*lines, receipt->toESCPOS(*lines)};
          }
          auto s = GetEndOfDay(date);
          if (!s) return std::unexpected(s.error());
          return receipt->GenerateEndOfDay(*s);
        });
  d.add("PrintEndOfDay", perm::Capability::kReports, [this](std::string date, std::optional<std::string> periodId) -> Status {
    if (periodId && !periodId->empty()) {
      auto lines = periodEndOfDayLines(*periodId);
      if (!lines) return std::unexpected(lines.error());
      const Actor a = desktopActor();
      // The origin carries the desktop actor's user id under the terminal name "desktop".
      return printDayDocument("end_of_day", *lines, true, PrintOrigin{a.userId, "desktop"});
    }
    // Without a period the date path is used. That path journals the job with an empty origin, so
    // no user or terminal is recorded.
    return PrintEndOfDay(date);
  });

  // A station's own print mode; empty follows the global one. The raster
  // mode needs the system spooler, so it is refused for other transports.
  d.add("SetStationCharMode", perm::Capability::kSettings, [this](std::string station, std::string mode) -> Status {
    // The mode is checked first, so an unknown mode is refused before the station is even looked
    // up.
    if (std::find(kStationModes.begin(), kStationModes.end(), mode) == kStationModes.end()) {
      return invalid(fmt::format("bilinmeyen yazdırma modu: {}", mode));
    }
    // The current config supplies both the transport type for the raster check and the previous
    // mode recorded by changeSetting.
    const StationConfig current = printer->GetStationConfig(station);
    if (mode == "gdi" && current.type != "windows") {
      return invalid("Görüntü modu yalnızca sistem (Windows) yazıcılarında çalışır; bu bağlantı için bir ESC/POS modu seçin");
    }
    // The callback applies the mode in the printer service and then persists the whole station
    // configuration as JSON. If the printer call fails, nothing is persisted.
    return changeSetting(station, "station_char_mode", current.charMode, mode, [&]() -> Status {
      if (auto st = printer->SetStationCharMode(station, mode); !st) return st;
      return settingRepo->Set("printer_stations", printer->ExportConfigJSON(), "printer");
    });
  });
}

}  // namespace brivex
