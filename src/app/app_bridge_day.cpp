// The business day's bridge operations: opening and closing the day, the
// drawer's cash movements, the X and Z reports and their prints and exports.
#include <fmt/format.h>

#include "app/app.hpp"
#include "app/bridge_dispatcher.hpp"
#include "core/log.hpp"
#include "repository/period_report_repo.hpp"

namespace brivex {

namespace {

using json = nlohmann::json;

// An amount field of an operation's object argument: a whole number of
// kuruş, required or defaulting to 0.
Result<int64_t> amountField(const json& obj, const char* key, bool required) {
  // Missing and explicit null are treated alike.
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) {
    if (required) return invalid(fmt::format("{} gerekli", key));
    // An optional amount left out counts as zero kuruş.
    return int64_t{0};
  }
  // Integers pass unchanged, negatives included. Any range check is left to the day service.
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_float()) {
    const double d = it->get<double>();
    // A whole-valued float is accepted: 1500.0 becomes 1500, but 1500.5 falls through to the
    // error.
    if (d == static_cast<double>(static_cast<int64_t>(d))) return static_cast<int64_t>(d);
  }
  return invalid(fmt::format("{} kuruş olarak tam sayı olmalı", key));
}

// Absent or null gives an empty string. Any non-string value, a number included, is rejected. The
// text is returned as sent, untrimmed.
Result<std::string> textField(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::string();
  if (!it->is_string()) return invalid(fmt::format("{} metin olmalı", key));
  return it->get<std::string>();
}

}  // namespace

// Prints a day document on the "receipt" station. When that station is disabled, a required print
// is refused with a message, and an optional one succeeds silently without printing.
Status App::printDayDocument(std::string_view kind, const std::vector<std::string>& lines, bool required,
                             const PrintOrigin& origin, bool copy) {
  if (!printer->IsStationEnabled("receipt")) {
    if (required) return refused("Kasa yazıcısı kapalı: Ayarlar → Yazıcı bölümünden açın");
    return {};
  }
  // Holds both the text lines and their ESC/POS rendering from the receipt service.
  ReceiptData doc{lines, receipt->toESCPOS(lines)};
  PrintJob job;  // journalled like every job, under no order
  job.kind = std::string(kind);
  job.copy = copy;
  job.userId = origin.userId;
  // The terminal defaults to "desktop" when the origin names none.
  job.terminalId = origin.terminalId.empty() ? "desktop" : origin.terminalId;
  logf("[PRINT] {} kasa yazıcısına gönderiliyor", kind);
  return prints->printDocument("receipt", doc, std::move(job));
}

// Chooses the document by the period's state. An open period (no closedAt) gets the current X
// report lines, which take no period id. A closed one gets its Z report lines.
Result<std::vector<std::string>> App::periodEndOfDayLines(const std::string& periodId) {
  auto p = days->GetWorkPeriod(periodId);
  if (!p) return std::unexpected(p.error());
  if (!p->closedAt) return days->XReportLines();
  return days->ZReportLines(periodId, true);
}

void App::registerDayBridge(BridgeDispatcher& d) {
  using perm::Capability;
  d.add("OpenWorkPeriod", Capability::kDrawer, [this](int64_t openingCash, std::optional<std::string> note) {
    // An absent note is stored as an empty string.
    return days->OpenWorkPeriod(desktopActor(), openingCash, note.value_or(""));
  });
  d.add("GetCurrentWorkPeriod", Capability::kDrawer, [this] { return days->GetCurrentWorkPeriod(); });
  d.add("ListWorkPeriods", Capability::kDrawer,
        [this](std::string from, std::string to) { return days->ListWorkPeriods(from, to); });
  d.add("AddCashMovement", Capability::kDrawer, [this](json arg) -> Result<CashMovement> {
    // The argument must be a JSON object. The fields are then checked in order (kind, amount,
    // reason), and the first error found is returned.
    if (!arg.is_object()) return invalid("geçersiz kasa hareketi");
    auto kind = textField(arg, "kind");
    if (!kind) return std::unexpected(kind.error());
    auto amount = amountField(arg, "amount", true);
    if (!amount) return std::unexpected(amount.error());
    auto reason = textField(arg, "reason");
    if (!reason) return std::unexpected(reason.error());
    return days->AddCashMovement(desktopActor(), *kind, *amount, *reason);
  });
  // With no id, or an empty one, the currently open period is used. When no period is open, the
  // reply is an empty list rather than an error.
  d.add("ListCashMovements", Capability::kDrawer, [this](std::optional<std::string> periodId) -> Result<std::vector<CashMovement>> {
    std::string id = periodId.value_or("");
    if (id.empty()) {
      auto open = days->GetCurrentWorkPeriod();
      if (!open) return std::unexpected(open.error());
      if (!*open) return std::vector<CashMovement>{};
      id = (*open)->id;
    }
    return days->ListCashMovements(id);
  });
  d.add("GetXReport", Capability::kDrawer, [this] { return days->GetXReport(); });
  // A required print, so a disabled receipt station turns the call into a refusal.
  d.add("PrintXReport", Capability::kDrawer, [this]() -> Status {
    auto lines = days->XReportLines();
    if (!lines) return std::unexpected(lines.error());
    const Actor a = desktopActor();
    return printDayDocument("x_report", *lines, true, PrintOrigin{a.userId, "desktop"});
  });
  // counted_cash is required only when the object has no cash_count key. If cash_count is present
  // but null, the count block is skipped and the counted cash defaults to 0.
  d.add("CloseWorkPeriod", Capability::kDrawer, [this](json arg) -> Result<ZReport> {
    if (!arg.is_object()) return invalid("geçersiz gün kapanışı");
    CloseRequest req;
    auto cash = amountField(arg, "counted_cash", !arg.contains("cash_count"));
    if (!cash) return std::unexpected(cash.error());
    auto card = amountField(arg, "counted_card", false);
    if (!card) return std::unexpected(card.error());
    auto note = textField(arg, "note");
    if (!note) return std::unexpected(note.error());
    // The count by denomination: {"20000": 3, …} (kuruş → pieces) or
    // [{value, count}]; counted_cash may then be left out.
    if (auto it = arg.find("cash_count"); it != arg.end() && !it->is_null()) {
      // Only JSON integers count as values or piece counts. Floats and strings are rejected.
      auto piece = [](const json& n) -> std::optional<int64_t> {
        if (n.is_number_integer()) return n.get<int64_t>();
        return std::nullopt;
      };
      if (it->is_object()) {
        for (auto e = it->begin(); e != it->end(); ++e) {
          // Object keys are denominations in kuruş, read with scanLeadingInt, for example
          // {"20000": 3}.
          auto value = scanLeadingInt(e.key());
          auto count = piece(e.value());
          if (!value || !count) return invalid("cash_count: değer → adet tam sayı olmalı");
          req.cashCount.emplace_back(*value, *count);
        }
      } else if (it->is_array()) {
        for (const auto& e : *it) {
          auto value = e.is_object() && e.contains("value") ? piece(e["value"]) : std::nullopt;
          auto count = e.is_object() && e.contains("count") ? piece(e["count"]) : std::nullopt;
          if (!value || !count) return invalid("cash_count: {value, count} tam sayı olmalı");
          req.cashCount.emplace_back(*value, *count);
        }
      } else {
        return invalid("cash_count nesne ya da liste olmalı");
      }
      // The count is summed only when counted_cash is absent or null. A given counted_cash wins
      // over the count. For example, {"20000":3,"5000":2} gives 60000 + 10000 = 70000.
      if (arg.find("counted_cash") == arg.end() || arg["counted_cash"].is_null()) {
        int64_t sum = 0;
        for (const auto& [v, c] : req.cashCount) {
          int64_t part = 0;
          // A negative denomination or count is rejected, and so is any product or running sum
          // that overflows int64_t.
          if (v < 0 || c < 0 || __builtin_mul_overflow(v, c, &part) || __builtin_add_overflow(sum, part, &sum)) {
            return invalid("geçersiz sayım: değer ve adet pozitif olmalı");
          }
        }
        *cash = sum;
      }
    }
    req.countedCash = *cash;
    req.countedCard = *card;
    req.note = *note;
    // When absent or null, the CloseRequest's own default is kept.
    if (auto it = arg.find("carry_open_orders"); it != arg.end() && !it->is_null()) {
      if (!it->is_boolean()) return invalid("carry_open_orders true/false olmalı");
      req.carryOpenOrders = it->get<bool>();
    }
    return days->CloseWorkPeriod(desktopActor(), req);
  });
  d.add("GetZReport", Capability::kDrawer, [this](std::string periodId) { return days->GetZReport(periodId); });
  // A reprint is marked "KOPYA"; the record is checked against its chain first.
  d.add("PrintZReport", Capability::kDrawer, [this](std::string periodId) -> Status {
    // Print passes true here, while the preview below passes false.
    auto lines = days->ZReportLines(periodId, true);
    if (!lines) return std::unexpected(lines.error());
    const Actor a = desktopActor();
    // The last argument marks the print as a copy.
    return printDayDocument("z_report", *lines, true, PrintOrigin{a.userId, "desktop"}, true);
  });
  d.add("GetZReportPreview", Capability::kDrawer, [this](std::string periodId) -> Result<nlohmann::ordered_json> {
    auto lines = days->ZReportLines(periodId, false);
    if (!lines) return std::unexpected(lines.error());
    // The ESC/POS part is left empty because only the text is shown on screen.
    return toPreviewJSON(ReceiptData{*lines, {}});
  });
  d.add("GetXReportPreview", Capability::kDrawer, [this]() -> Result<nlohmann::ordered_json> {
    auto lines = days->XReportLines();
    if (!lines) return std::unexpected(lines.error());
    return toPreviewJSON(ReceiptData{*lines, {}});
  });
  d.add("ExportZReportCSV", Capability::kDrawer, [this](std::string periodId) { return days->ExportZReportCSV(periodId); });
  d.add("ExportZReportText", Capability::kDrawer, [this](std::string periodId) { return days->ExportZReportText(periodId); });
  // Always answers with JSON, never a bridge error. A broken chain shows as ok=false plus the
  // error's message.
  d.add("VerifyZReports", Capability::kDrawer, [this]() -> nlohmann::ordered_json {
    auto st = days->VerifyZChain();
    return {{"ok", st.has_value()}, {"message", st ? std::string() : st.error().message()}};
  });

  // Reports over a business period ("Gün") instead of dates: the same
  // results as their date-range namesakes.
  // Made when called: the bridge is registered before start-up opens the
  // database.
  auto byPeriod = [this] { return std::make_shared<PeriodReportRepository>(db); };
  // byPeriod builds a fresh repository on every call, so this report creates four. Each query
  // stops the report at its first error.
  d.add("GetSalesReportForPeriod", Capability::kReports, [this, byPeriod](std::string periodId) -> Result<SalesReport> {
    auto daily = byPeriod()->GetDailySales(periodId);
    if (!daily) return std::unexpected(daily.error());
    auto tax = byPeriod()->GetTaxBreakdown(periodId, report->PriceIncludesTax());
    if (!tax) return std::unexpected(tax.error());
    auto cancellations = byPeriod()->GetCancellations(periodId);
    if (!cancellations) return std::unexpected(cancellations.error());
    auto tips = byPeriod()->GetTipTotal(periodId);
    if (!tips) return std::unexpected(tips.error());
    SalesReport r;
    r.overview = ReportService::summarize(*daily, *cancellations);
    // The tip total from the period query replaces whatever summarize put there.
    r.overview.tipTotal = *tips;
    r.dailySales = std::move(*daily);
    r.taxBreakdown = std::move(*tax);
    return r;
  });
  d.add("GetProductReportForPeriod", Capability::kReports, [byPeriod](std::string periodId) -> Result<ProductReport> {
    auto rows = byPeriod()->GetProductSales(periodId);
    if (!rows) return std::unexpected(rows.error());
    return ProductReport{std::move(*rows)};
  });
  d.add("GetCategoryReportForPeriod", Capability::kReports, [byPeriod](std::string periodId) -> Result<CategoryReport> {
    auto rows = byPeriod()->GetCategorySales(periodId);
    if (!rows) return std::unexpected(rows.error());
    return CategoryReport{std::move(*rows)};
  });
  d.add("GetWaiterReportForPeriod", Capability::kReports, [byPeriod](std::string periodId) -> Result<WaiterReport> {
    auto rows = byPeriod()->GetWaiterSales(periodId);
    if (!rows) return std::unexpected(rows.error());
    return WaiterReport{std::move(*rows)};
  });
  d.add("GetHourlyReportForPeriod", Capability::kReports, [byPeriod](std::string periodId) -> Result<HourlyReport> {
    auto rows = byPeriod()->GetHourlySales(periodId);
    if (!rows) return std::unexpected(rows.error());
    return HourlyReport{std::move(*rows)};
  });
  d.add("GetPaymentMethodReportForPeriod", Capability::kReports,
        [byPeriod](std::string periodId) -> Result<PaymentMethodReport> {
          auto rows = byPeriod()->GetPaymentMethods(periodId);
          if (!rows) return std::unexpected(rows.error());
          auto types = byPeriod()->GetPaymentTypeTotals(periodId);
          if (!types) return std::unexpected(types.error());
          // Each type total is attached to every method row whose name equals the type's kind. A
          // type whose kind matches no row appears nowhere. For example, a type of kind "card" is
          // listed under the "card" row.
          for (auto& row : *rows) {
            for (const auto& t : *types) {
              if (t.kind == row.method) row.byType.push_back(t);
            }
          }
          return PaymentMethodReport{std::move(*rows)};
        });
  d.add("GetCancellationReportForPeriod", Capability::kReports,
        [byPeriod](std::string periodId) -> Result<CancellationReport> {
          auto rows = byPeriod()->GetCancellations(periodId);
          if (!rows) return std::unexpected(rows.error());
          CancellationReport r;
          for (const auto& c : *rows) {
            // The totals are summed from the rows before the rows are moved into the report.
            r.totalLost += c.lostValue;
            r.totalQty += c.quantity;
          }
          r.items = std::move(*rows);
          return r;
        });
  // The periods the reports screen offers, for any role that reads reports.
  d.add("ListWorkPeriodsForReports", Capability::kReports,
        [this](std::string from, std::string to) { return days->ListWorkPeriods(from, to); });

  // The day's switches: selling with no open day, and the difference that
  // needs a note.
  d.add("GetWorkPeriodSettings", Capability::kDrawer, [this]() -> nlohmann::ordered_json {
    // A missing or empty threshold uses the default. So does one that scanLeadingInt cannot read.
    const std::string threshold = setting(std::string(kDifferenceNoteSetting));
    // Any stored value other than "0", including an empty one, counts as on.
    return {{"sell_without_open_day", setting(std::string(kSellWithoutDaySetting)) != "0"},
            {"cash_difference_note_threshold",
             threshold.empty() ? kDefaultDifferenceThreshold : scanLeadingInt(threshold).value_or(kDefaultDifferenceThreshold)}};
  });
  d.add("SetWorkPeriodSettings", Capability::kSettings, [this](bool sellWithoutOpenDay, int64_t threshold) -> Status {
    // A negative threshold is rejected before either setting is touched.
    if (threshold < 0) return invalid("kasa farkı sınırı negatif olamaz");
    const bool before = setting(std::string(kSellWithoutDaySetting)) != "0";
    // The two settings are recorded as separate changes. If the first fails, the second is not
    // attempted.
    if (auto st = changeSetting(std::string(kSellWithoutDaySetting), std::string(kSellWithoutDaySetting), before,
                                sellWithoutOpenDay, [&] {
                                  return settingRepo->Set(std::string(kSellWithoutDaySetting),
                                                          sellWithoutOpenDay ? "1" : "0", "workperiod");
                                });
        !st) {
      // Returning here leaves the threshold as it was.
      return st;
    }
    const std::string was = setting(std::string(kDifferenceNoteSetting));
    // Derived the same way the getter derives it, so the recorded "before" matches what the screen
    // showed.
    const int64_t wasN = was.empty() ? kDefaultDifferenceThreshold : scanLeadingInt(was).value_or(kDefaultDifferenceThreshold);
    // If this second change fails, the switch saved above is not undone here.
    return changeSetting(std::string(kDifferenceNoteSetting), std::string(kDifferenceNoteSetting), wasN, threshold, [&] {
      return settingRepo->Set(std::string(kDifferenceNoteSetting), std::to_string(threshold), "workperiod");
    });
  });
}

}  // namespace brivex
