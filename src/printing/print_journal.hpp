#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/timestamp.hpp"
#include "repository/event_log_repo.hpp"

namespace brivex {

// What a print job printed.
namespace print_kind {
inline constexpr std::string_view kStationTicket = "station_ticket";
inline constexpr std::string_view kCancelTicket = "cancel_ticket";
inline constexpr std::string_view kReceipt = "receipt";
inline constexpr std::string_view kPartialReceipt = "partial_receipt";
inline constexpr std::string_view kTestPage = "test_page";
inline constexpr std::string_view kRefundSlip = "refund_slip";
}  // namespace print_kind

// The journal's names in `event_logs`.
namespace print_journal {
inline constexpr std::string_view kAggregateType = "print";
inline constexpr std::string_view kDone = "print.done";
inline constexpr std::string_view kFailed = "print.failed";
// aggregate_id of jobs that belong to no order.
inline constexpr std::string_view kNoOrder = "test";
}  // namespace print_journal

// One print job as it was sent: enough to tell the staff what it was and to
// send the very same document again.
struct PrintJob {
  std::string kind;          // print_kind
  std::string orderId;       // empty for a test page
  std::string orderNumber;
  std::string tableName;
  std::string station;
  std::string printerType;   // the station's transport when it printed
  std::string printerAddress;
  std::string charMode;      // "gdi": the lines went as a raster image
  int codePage = 0;
  int gdiFontScale = 2;
  bool gdiBold = true;
  std::vector<std::string> lines;
  std::vector<uint8_t> rawBytes;  // what a raw job sent (empty for raster jobs)
  bool copy = false;              // a receipt printed again on request
  int64_t reprintOf = 0;          // the first job of the document, 0 if this is it
  int attempts = 0;
  std::string userId;
  std::string terminalId;         // "desktop" or "waiter"

  bool raster() const { return charMode == "gdi"; }
};

// A journal row read back. A payload that cannot be read still gives a
// record (readable false, `problem` says why) so one bad row never hides
// the rest.
struct PrintJobRecord {
  int64_t id = 0;
  Timestamp createdAt;
  bool failed = false;
  std::string error;
  bool readable = true;
  std::string problem;
  bool resolved = false;  // failed, but the document was printed again since
  PrintJob job;
  std::string userName;   // filled in by callers that know the users
};

// {"id","created_at","status":"done"|"failed","readable","kind","order_id",
//  "order_number","table_name","station","printer_type","printer_address",
//  "error","attempts","copy","reprint_of","resolved","user_id","user_name",
//  "terminal_id"} — no bytes: listing stays light.
nlohmann::ordered_json toJSON(const PrintJobRecord& record);

struct PrintJobFilter {
  bool failedOnly = false;
  std::string since;    // stored-form lower bound, empty: none
  std::string orderId;  // empty: any
  int64_t limit = 200;  // newest first
};

// The journal of print jobs in `event_logs` (aggregate "print", events
// "print.done" / "print.failed", the job as JSON payload). Stateless over its
// repository; thread-safe.
class PrintJournal {
 public:
  explicit PrintJournal(std::shared_ptr<EventLogRepository> repo) : repo_(std::move(repo)) {}

  // Stores one job with its outcome (`error` empty: done); returns the row id.
  [[nodiscard]] Result<int64_t> Record(const PrintJob& job, const std::string& error);
  // Error "yazdırma kaydı bulunamadı: record not found" for an unknown id.
  [[nodiscard]] Result<PrintJobRecord> Get(int64_t id);
  [[nodiscard]] Result<std::vector<PrintJobRecord>> List(const PrintJobFilter& filter);
  // Failed jobs since `since` (stored form) whose document has not been
  // printed successfully since.
  [[nodiscard]] Result<int64_t> CountUnresolvedFailures(const std::string& since);
  // Deletes the jobs created before `before`, in one statement.
  [[nodiscard]] Result<int64_t> PruneBefore(const Timestamp& before);

  // The payload form of a job, and back (errors name what is wrong).
  static std::string encodePayload(const PrintJob& job, const std::string& error);
  [[nodiscard]] static Result<PrintJob> decodePayload(std::string_view payload, std::string* error);

 private:
  PrintJobRecord fromEntry(const EventLogEntry& entry) const;
  [[nodiscard]] Status markResolved(std::vector<PrintJobRecord>& records);

  std::shared_ptr<EventLogRepository> repo_;
};

}  // namespace brivex
