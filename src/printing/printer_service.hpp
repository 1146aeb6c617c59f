#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "platform/spooler.hpp"
#include "printing/printer_transport.hpp"

namespace brivex {

class ReceiptService;

// Transport names stored in a station's type.
namespace printer_type {
inline constexpr std::string_view kNone = "none";
inline constexpr std::string_view kWindows = "windows";  // the system spooler
inline constexpr std::string_view kNetwork = "network";
inline constexpr std::string_view kUSB = "usb";
inline constexpr std::string_view kFile = "file";
}  // namespace printer_type

// A named place that prints ("receipt", "kitchen", "bar", …).
struct StationConfig {
  std::string station;
  std::string type;
  std::string address;
  bool enabled = false;
  bool autoPrint = false;
  // The station's own character mode ("gdi", "utf8", …, "win1254"); empty
  // means the receipt service's mode. A file or network printer cannot take
  // the raster mode, so each station may need its own.
  std::string charMode;

  friend bool operator==(const StationConfig&, const StationConfig&) = default;
};

// {"station","type","address","enabled","auto_print"} in that order, then
// "char_mode" when the station has its own.
nlohmann::ordered_json toJSON(const StationConfig& config);

// The single-printer view of the "receipt" station.
struct PrinterConfig {
  std::string type;
  std::string address;
  bool enabled = false;
};
nlohmann::ordered_json toJSON(const PrinterConfig& config);

// Where a job went and how: filled in by the printing calls for the journal.
struct Delivery {
  std::string type;     // the station's transport at the time of the job
  std::string address;
  bool skipped = false; // the station is disabled: nothing was sent
  int attempts = 0;     // tries made (network stations may need several)
};

// Raster options taken from the receipt service.
struct GDIPrintOpts {
  int fontScale = 2;
  bool bold = true;
};

// The station table and delivery of finished jobs to the stations'
// printers. Thread-safe: the table is guarded by a reader/writer lock that is
// only held while a record is copied or replaced, never during printer I/O,
// so a slow printer blocks neither configuration nor other stations. Jobs are
// not serialised; a network job is tried again a few times while nothing of
// it has reached the printer (see NetworkRetry).
class PrinterService {
 public:
  // The start-up table: "receipt", "kitchen", "bar" of type "none",
  // disabled, automatic printing on; jobs for "windows" go to CUPS.
  PrinterService();
  // The same table with another spooler (tests capture jobs through it); the
  // clock dates test pages.
  explicit PrinterService(std::shared_ptr<Spooler> spooler, std::shared_ptr<const Clock> clock = systemClock());

  // Replaces (or adds) the record under config.station and logs it.
  void ConfigureStation(const StationConfig& config);
  // A copy; unknown names give a disabled "none" record of that name.
  StationConfig GetStationConfig(std::string_view station) const;
  // "receipt", "kitchen", "bar" in that order, those present.
  std::vector<StationConfig> GetAllStationConfigs() const;
  bool IsStationEnabled(std::string_view station) const;
  // Enabled and automatic printing on.
  bool IsAutoPrint(std::string_view station) const;
  // The station's own character mode, or `fallback` when it has none.
  std::string StationCharMode(std::string_view station, const std::string& fallback) const;
  // Sets only the station's character mode (empty: follow the global one).
  // "tanımsız yazıcı noktası: NAME" for an unknown station.
  [[nodiscard]] Status SetStationCharMode(std::string_view station, const std::string& mode);

  // The stored form: compact JSON array of the standard stations with
  // <, >, & escaped.
  std::string ExportConfigJSON() const;
  // Applies a stored array over the table, keys matched case-insensitively.
  // Empty text: nothing. Unparsable text: logged, table unchanged.
  void ImportConfigJSON(std::string_view text);

  // Raw bytes to a station. Errors: "tanımsız yazıcı noktası: NAME" and the
  // transports' messages. A disabled station is skipped with a log line.
  // `delivery`, when given, tells where the job went.
  [[nodiscard]] Status PrintToStation(std::string_view station, const std::vector<uint8_t>& bytes,
                                      Delivery* delivery = nullptr);
  // Text lines as a raster image; only "windows" stations can take it.
  [[nodiscard]] Status GDIPrintToStation(std::string_view station,
                                         const std::vector<std::string>& lines,
                                         const GDIPrintOpts& opts, Delivery* delivery = nullptr);
  // A test page in the station's character mode (else the receipt service's).
  [[nodiscard]] Status TestPrintStation(std::string_view station, const ReceiptService& receipt);
  // The 13 lines of a station's test page, dated `now`, naming `charMode`.
  static std::vector<std::string> TestPageLines(std::string_view station, std::string_view charMode,
                                                const Timestamp& now = Timestamp::now());
  [[nodiscard]] Result<std::vector<std::string>> GetWindowsPrinters();

  // Single-printer view of "receipt".
  void Configure(const PrinterConfig& config);
  PrinterConfig GetConfig() const;
  [[nodiscard]] Status Print(const std::vector<uint8_t>& bytes);
  // Always the raster path: a receipt service with start-up defaults.
  [[nodiscard]] Status TestPrint();

  // Shortens the TCP deadlines; for tests only.
  void setNetworkTimeoutsForTesting(NetworkTimeouts timeouts);
  // Changes the retry policy of network jobs; for tests only.
  void setNetworkRetryForTesting(NetworkRetry retry);

 private:
  struct Target {
    bool found = false;
    std::string type;
    std::string address;
    bool enabled = false;
    NetworkTimeouts timeouts;
    NetworkRetry retry;
  };
  Target lookup(std::string_view station) const;

  std::shared_ptr<Spooler> spooler_;
  std::shared_ptr<const Clock> clock_;
  mutable std::shared_mutex mu_;
  std::map<std::string, StationConfig, std::less<>> stations_;
  NetworkTimeouts timeouts_;
  NetworkRetry retry_;
};

}  // namespace brivex
