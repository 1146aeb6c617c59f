/*
 * Keeps per-station printer settings in a map guarded by a shared mutex, and sends ESC/POS bytes
 * or GDI text lines to the connection a station names. The map starts with the receipt, kitchen
 * and bar stations. Settings round-trip through JSON: ExportConfigJSON writes the standard
 * stations, and ImportConfigJSON parses case-insensitively and applies each entry through
 * ConfigureStation. Each print first snapshots its station through lookup, so the lock is released
 * before any I/O. Network stations then go through the retrying sender, and other types through
 * the spooler. The single-printer methods Configure, GetConfig, Print and TestPrint all act on the
 * "receipt" station.
 */
#include "printing/printer_service.hpp"

#include <ctime>
#include <mutex>

#include <fmt/format.h>

#include "core/json_body.hpp"
#include "core/log.hpp"
#include "core/timestamp.hpp"
#include "platform/cups_spooler.hpp"
#include "printing/escpos_encoder.hpp"
#include "printing/raster_printer.hpp"
#include "printing/receipt_service.hpp"

namespace brivex {
namespace {

// The stations made at construction, and the only ones GetAllStationConfigs lists and
// ExportConfigJSON writes, in this order.
constexpr std::string_view kStandardStations[] = {"receipt", "kitchen", "bar"};

std::string_view boolText(bool v) { return v ? "true" : "false"; }

// Only ASCII letters are folded, so UTF-8 bytes pass through unchanged; "Auto_Print" becomes
// "auto_print".
std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Used only in error messages; any kind not matched above is reported as "null".
std::string_view jsonKind(const nlohmann::json& v) {
  if (v.is_object()) return "object";
  if (v.is_array()) return "array";
  if (v.is_string()) return "string";
  if (v.is_boolean()) return "bool";
  if (v.is_number()) return "number";
  return "null";
}

// Reads one stored station object; keys match fields whatever their case,
// unknown keys are ignored, missing ones leave the field empty or off.
Result<StationConfig> stationFromJSON(const nlohmann::json& v) {
  StationConfig c;
  // A null element yields a default station rather than an error.
  if (v.is_null()) return c;
  if (!v.is_object()) return fail(fmt::format("json: cannot unmarshal {} into StationConfig", jsonKind(v)));
  for (const auto& [rawKey, value] : v.items()) {
    const std::string key = asciiLower(rawKey);
    std::string* text = nullptr;
    bool* flag = nullptr;
    if (key == "station") text = &c.station;
    else if (key == "type") text = &c.type;
    else if (key == "address") text = &c.address;
    else if (key == "enabled") flag = &c.enabled;
    else if (key == "auto_print") flag = &c.autoPrint;
    else if (key == "char_mode") text = &c.charMode;
    else continue;
    // A null value keeps the field's default instead of failing the type check below.
    if (value.is_null()) continue;
    if (text) {
      if (!value.is_string()) {
        return fail(fmt::format("json: cannot unmarshal {} into StationConfig.{}", jsonKind(value), key));
      }
      *text = value.get<std::string>();
    } else {
      if (!value.is_boolean()) {
        return fail(fmt::format("json: cannot unmarshal {} into StationConfig.{}", jsonKind(value), key));
      }
      *flag = value.get<bool>();
    }
  }
  return c;
}

Result<std::vector<StationConfig>> parseStations(std::string_view text) {
  // Exceptions are off, so malformed text comes back as a discarded value instead of throwing.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return fail("json: geçersiz JSON metni");
  std::vector<StationConfig> out;
  // A literal null gives an empty list, so an import configures nothing.
  if (doc.is_null()) return out;
  if (!doc.is_array()) return fail(fmt::format("json: cannot unmarshal {} into []StationConfig", jsonKind(doc)));
  // One bad element fails the whole list, so ImportConfigJSON applies either every entry or none.
  for (const auto& element : doc) {
    auto c = stationFromJSON(element);
    if (!c) return std::unexpected(c.error());
    out.push_back(std::move(*c));
  }
  return out;
}

// Any other station prints under its own name.
std::string stationLabel(std::string_view station) {
  if (station == "receipt") return "KASA YAZICISI";
  if (station == "kitchen") return "MUTFAK YAZICISI";
  if (station == "bar") return "BAR YAZICISI";
  return std::string(station);
}

// Adds the offset and then formats as UTC, which gives the local wall time without the process
// time zone; unixSeconds 0 with offset 10800 prints 01.01.1970 03:00:00.
std::string withSeconds(const Timestamp& now) {
  std::time_t t = static_cast<std::time_t>(now.unixSeconds() + now.offsetSeconds());
  std::tm tm{};
  gmtime_r(&t, &tm);
  return fmt::format("{:02d}.{:02d}.{:04d} {:02d}:{:02d}:{:02d}", tm.tm_mday, tm.tm_mon + 1,
                     tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

}  // namespace

nlohmann::ordered_json toJSON(const StationConfig& c) {
  nlohmann::ordered_json j;
  j["station"] = c.station;
  j["type"] = c.type;
  j["address"] = c.address;
  j["enabled"] = c.enabled;
  j["auto_print"] = c.autoPrint;
  // An empty char mode is left out, so it reads back empty and StationCharMode falls back to the
  // shared mode.
  if (!c.charMode.empty()) j["char_mode"] = c.charMode;
  return j;
}

nlohmann::ordered_json toJSON(const PrinterConfig& c) {
  nlohmann::ordered_json j;
  j["type"] = c.type;
  j["address"] = c.address;
  j["enabled"] = c.enabled;
  return j;
}

PrinterService::PrinterService() : PrinterService(std::make_shared<CupsSpooler>()) {}

// Standard stations start with no printer type, disabled, and with auto-print on, so enabling one
// later prints automatically unless the switch is turned off.
PrinterService::PrinterService(std::shared_ptr<Spooler> spooler, std::shared_ptr<const Clock> clock)
    : spooler_(std::move(spooler)), clock_(std::move(clock)) {
  for (auto name : kStandardStations) {
    stations_.emplace(std::string(name),
                      StationConfig{std::string(name), std::string(printer_type::kNone), "", false, true});
  }
}

void PrinterService::ConfigureStation(const StationConfig& config) {
  std::unique_lock lock(mu_);
  // Replaces the whole entry, char mode included. A new name adds a station that can print but is
  // never exported.
  stations_.insert_or_assign(config.station, config);
  logf("Yazıcı station ayarlandı: {} type={} address={} enabled={} auto={}", config.station,
       config.type, config.address, boolText(config.enabled), boolText(config.autoPrint));
}

StationConfig PrinterService::GetStationConfig(std::string_view station) const {
  std::shared_lock lock(mu_);
  if (auto it = stations_.find(station); it != stations_.end()) return it->second;
  // For an unknown name, returns a disabled, none-type config with auto-print off, without adding
  // it to the map.
  return StationConfig{std::string(station), std::string(printer_type::kNone), "", false, false};
}

std::vector<StationConfig> PrinterService::GetAllStationConfigs() const {
  std::shared_lock lock(mu_);
  std::vector<StationConfig> out;
  for (auto name : kStandardStations) {
    if (auto it = stations_.find(name); it != stations_.end()) out.push_back(it->second);
  }
  return out;
}

bool PrinterService::IsStationEnabled(std::string_view station) const {
  std::shared_lock lock(mu_);
  auto it = stations_.find(station);
  return it != stations_.end() && it->second.enabled;
}

bool PrinterService::IsAutoPrint(std::string_view station) const {
  std::shared_lock lock(mu_);
  auto it = stations_.find(station);
  // Auto-print counts only while the station is also enabled.
  return it != stations_.end() && it->second.enabled && it->second.autoPrint;
}

std::string PrinterService::StationCharMode(std::string_view station, const std::string& fallback) const {
  std::shared_lock lock(mu_);
  auto it = stations_.find(station);
  if (it == stations_.end() || it->second.charMode.empty()) return fallback;
  return it->second.charMode;
}

Status PrinterService::SetStationCharMode(std::string_view station, const std::string& mode) {
  std::unique_lock lock(mu_);
  auto it = stations_.find(station);
  // Only stations already in the map can take a char mode.
  if (it == stations_.end()) return fail(ErrorKind::kNotFound, fmt::format("tanımsız yazıcı noktası: {}", station));
  it->second.charMode = mode;
  return {};
}

std::string PrinterService::ExportConfigJSON() const {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  // Only standard stations are written, so stations added under other names are lost on an
  // export/import round trip.
  for (const auto& c : GetAllStationConfigs()) array.push_back(toJSON(c));
  return encodeJSON(array);
}

void PrinterService::ImportConfigJSON(std::string_view text) {
  // Empty stored text leaves the current settings untouched.
  if (text.empty()) return;
  auto stations = parseStations(text);
  if (!stations) {
    logf("Yazıcı config import hatası: {}", stations.error().message());
    return;
  }
  // Each entry replaces its whole station and is logged; fields the entry omits become empty or
  // off.
  for (const auto& c : *stations) ConfigureStation(c);
}

// Copies everything a print needs under the shared lock, so slow network or spooler calls run
// without holding mu_.
PrinterService::Target PrinterService::lookup(std::string_view station) const {
  std::shared_lock lock(mu_);
  Target t;
  t.timeouts = timeouts_;
  t.retry = retry_;
  auto it = stations_.find(station);
  if (it == stations_.end()) return t;
  t.found = true;
  t.type = it->second.type;
  t.address = it->second.address;
  t.enabled = it->second.enabled;
  return t;
}

Status PrinterService::PrintToStation(std::string_view station, const std::vector<uint8_t>& bytes,
                                      Delivery* delivery) {
  Target t = lookup(station);
  // Marks a skip only for a found but disabled station; an unknown station is an error, not a
  // skip.
  if (delivery) *delivery = Delivery{t.type, t.address, t.found && !t.enabled, 0};
  if (!t.found) return fail(ErrorKind::kNotFound, fmt::format("tanımsız yazıcı noktası: {}", station));
  if (!t.enabled) {
    logf("Yazıcı ({}) devre dışı — yazdırma atlandı", station);
    // A disabled station returns success with nothing sent; callers see the skip only through
    // Delivery.
    return {};
  }
  if (t.type == printer_type::kNetwork) {
    NetworkRetry retry = t.retry;
    // Wraps any caller-supplied retry callback so each retry is logged first. The lambda captures
    // locals by reference, so it is valid only during the call below.
    auto tell = std::move(retry.onRetry);
    retry.onRetry = [&](int attempt, const Error& cause) {
      logf("[PRINT] {}: {} — yeniden denenecek ({}/{})", station, cause.message(), attempt + 1, retry.attempts);
      if (tell) tell(attempt, cause);
    };
    int attempts = 0;
    auto st = printNetworkWithRetry(t.address, bytes, t.timeouts, retry, &attempts);
    if (delivery) delivery->attempts = attempts;
    return st;
  }
  // Routes other than network count as a single attempt.
  if (delivery) delivery->attempts = 1;
  return sendToPrinter(t.type, t.address, bytes, *spooler_, t.timeouts);
}

Status PrinterService::GDIPrintToStation(std::string_view station,
                                         const std::vector<std::string>& lines,
                                         const GDIPrintOpts& opts, Delivery* delivery) {
  Target t = lookup(station);
  if (delivery) *delivery = Delivery{t.type, t.address, t.found && !t.enabled, 0};
  if (!t.found) return fail(ErrorKind::kNotFound, fmt::format("tanımsız yazıcı noktası: {}", station));
  if (!t.enabled) {
    logf("Yazıcı ({}) devre dışı — GDI yazdırma atlandı", station);
    return {};
  }
  // GDI output goes only to system printers; any other connection type is refused with a hint to
  // choose an ESC/POS mode.
  if (t.type != printer_type::kWindows) {
    return refused(fmt::format(
        "Bu yazıcı görüntü modunda (GDI) yazdıramaz: bu mod yalnızca sistem yazıcılarında çalışır "
        "(bağlantı: {}). Yazıcı ayarlarından bu yazıcı için bir ESC/POS modu seçin.",
        t.type));
  }
  if (delivery) delivery->attempts = 1;
  return GDIPrintToWindows(*spooler_, t.address, lines, opts.fontScale, opts.bold);
}

std::vector<std::string> PrinterService::TestPageLines(std::string_view station, std::string_view charMode,
                                                       const Timestamp& now) {
  // The rules span the full receipt line width.
  const std::string rule(ReceiptService::kLineWidth, '=');
  return {
      rule,
      fmt::format("    BRIVEX TEST: {}", stationLabel(station)),
      rule,
      fmt::format("  {}", withSeconds(now)),
      "",
      "  Türkçe Karakter Testi:",
      "  Ş ş Ğ ğ İ ı Ü ü Ö ö Ç ç",
      "  Günaydın! Siparişiniz hazır.",
      "  Çorba, Köfte, Şiş Kebap",
      fmt::format("  Mod: {}", charMode),
      "",
      "  Yazıcı başarılı çalışıyor!",
      rule,
  };
}

Status PrinterService::TestPrintStation(std::string_view station, const ReceiptService& receipt) {
  const ReceiptSettings s = receipt.GetSettings();
  // The station's own char mode overrides the shared mode in the receipt settings.
  const std::string mode = StationCharMode(station, s.charMode);
  const std::vector<std::string> lines = TestPageLines(station, mode, clock_->now());
  // In GDI mode the text lines go out as-is; any other mode encodes them to ESC/POS with the
  // settings' code page.
  if (mode == kModeGDI) {
    return GDIPrintToStation(station, lines, GDIPrintOpts{s.gdiFontScale, s.gdiBold});
  }
  return PrintToStation(station, encodeESCPOS(lines, mode, s.codePage));
}

Result<std::vector<std::string>> PrinterService::GetWindowsPrinters() { return spooler_->ListPrinters(); }

void PrinterService::Configure(const PrinterConfig& config) {
  // The single-printer config maps onto the receipt station with auto-print off.
  ConfigureStation(StationConfig{"receipt", config.type, config.address, config.enabled, false});
}

PrinterConfig PrinterService::GetConfig() const {
  StationConfig c = GetStationConfig("receipt");
  return PrinterConfig{c.type, c.address, c.enabled};
}

Status PrinterService::Print(const std::vector<uint8_t>& bytes) { return PrintToStation("receipt", bytes); }

Status PrinterService::TestPrint() {
  // Uses a freshly made ReceiptService, not the program's, so the settings are those of a new
  // instance.
  ReceiptService defaults;
  return TestPrintStation("receipt", defaults);
}

// Timeouts and retry are copied into each lookup, so a change affects only prints that start
// afterwards.
void PrinterService::setNetworkTimeoutsForTesting(NetworkTimeouts timeouts) {
  std::unique_lock lock(mu_);
  timeouts_ = timeouts;
}

void PrinterService::setNetworkRetryForTesting(NetworkRetry retry) {
  std::unique_lock lock(mu_);
  retry_ = std::move(retry);
}

}  // namespace brivex
