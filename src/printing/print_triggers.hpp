#pragma once

#include <atomic>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/timestamp.hpp"
#include "domain/order.hpp"
#include "domain/payment.hpp"
#include "printing/print_journal.hpp"
#include "printing/printer_service.hpp"
#include "printing/receipt_service.hpp"

namespace brivex {

class AuthService;
class MenuService;
class OrderService;
class PaymentService;
class SettingRepository;
struct PaymentResult;

// Who caused a print job, for the print journal.
struct PrintOrigin {
  std::string userId;                  // empty when the door does not know
  std::string terminalId = "desktop";  // "desktop" or "waiter"
};

// Every print job the program makes: the automatic ones that follow order
// commands (station tickets on a send, void tickets, the receipt of a
// payment), the ones the desk asks for (receipts, kitchen tickets, test
// pages, reprints from the journal) and the printer settings they obey.
// Each job goes by its station's route, is recorded in the print journal with
// who caused it, and is announced ("print.done" / "print.failed").
//
// Thread-safe: it holds no state of its own besides its start time. Create it
// with std::make_shared: queued jobs keep it alive until they have run.
class PrintTriggers : public std::enable_shared_from_this<PrintTriggers> {
 public:
  using Publish = std::function<void(const std::string& type, nlohmann::ordered_json payload)>;
  using RunInBackground = std::function<void(std::function<void()>)>;

  // All required but the two functions.
  struct Deps {
    std::shared_ptr<ReceiptService> receipt;
    std::shared_ptr<PrinterService> printer;
    std::shared_ptr<PrintJournal> journal;
    std::shared_ptr<OrderService> orders;
    std::shared_ptr<PaymentService> payments;
    std::shared_ptr<MenuService> menu;      // each line's station
    std::shared_ptr<AuthService> users;     // names in journal listings
    std::shared_ptr<SettingRepository> settings;  // printer settings are stored here
    Publish publish;                        // empty: nothing announced
    RunInBackground runInBackground;        // empty: queued work runs at once
    std::shared_ptr<const Clock> clock = systemClock();
  };

  explicit PrintTriggers(Deps deps);

  // Drops journal rows older than 30 days (a start-up chore; failures logged).
  void pruneJournal();

  // The program is stopping and its time for printing is up: from now on a
  // job is not sent but journalled (and announced) as failed with
  // kPrintCutOff, so it can be reprinted after the restart.
  void cutOff() { cutOff_.store(true); }
  static constexpr std::string_view kPrintCutOff = "program kapanırken yazdırılamadı";

  // ---- after an order command (they queue the work and return at once) ----
  // Station tickets for the lines just sent, grouped by their category's
  // station; stations whose automatic printing is off print nothing.
  void afterSend(const Order& order, const ItemIDSet& sentIds, const PrintOrigin& origin);
  // Void tickets for voided lines the kitchen had received.
  void afterVoid(const Order& order, const ItemIDSet& voidedIds, const PrintOrigin& origin);
  // The receipt of a closing payment, or the partial receipt of the paid lines.
  void afterPayment(const PaymentResult& result, const ItemIDSet& paidIds, const PrintOrigin& origin);

  // The refund slip on the receipt printer (whatever its automatic switch:
  // money left the till and the slip is its record).
  void afterRefund(const Order& order, const Refund& refund, const PrintOrigin& origin);
  // The slip of a refund, by its order (for a reprint or a preview); "iade
  // bulunamadı" when the order has no such refund.
  [[nodiscard]] Result<ReceiptData> GenerateRefundSlip(const std::string& orderId, const std::string& refundId);
  // Why lines just sent reach no paper, for the sender to read: "" when each
  // line whose category has a station goes to an enabled one. No station
  // enabled at all: kNoPrinterSendText; else "<Mutfak, Bar> yazıcısı kapalı —
  // fiş basılmadı". A station left enabled with its automatic printing off is
  // the restaurant's choice and warns nothing.
  std::string UnprintedLinesWarning(const Order& order, const ItemIDSet& lineIds) const;
  static constexpr std::string_view kNoPrinterSendText = "Yazıcı kurulmadı — mutfak fişi basılmadı";

  // ---- the same, run on the caller's thread ----
  void autoPrintStationTickets(const Order& order, const ItemIDSet& newIds, const PrintOrigin& origin = {});
  // One void ticket per enabled station, whatever its automatic switch says:
  // a kitchen must always learn of a void.
  void autoPrintVoidTickets(const Order& order, const ItemIDSet& itemIds, const PrintOrigin& origin = {});
  // The full customer receipt of a closed order; tendered and change are
  // those of the payment that closed it.
  void autoPrintReceipt(const std::string& orderId, int64_t tendered = 0, int64_t change = 0,
                        const PrintOrigin& origin = {});
  void autoPrintPartialReceipt(const Order& order, const ItemIDSet& paidIds, const std::optional<Payment>& payment,
                               int64_t change, const PrintOrigin& origin = {});

  // Prints a laid-out document on a station in the station's mode, journals
  // it and announces the outcome. `job` names what it is (kind, order,
  // origin); the rest is filled in here. `skipped` tells that the station was
  // disabled (nothing sent, stored or announced).
  [[nodiscard]] Status printDocument(const std::string& station, const ReceiptData& doc, PrintJob job,
                                     int64_t* jobId = nullptr, bool* skipped = nullptr);

  // ---- documents and prints the desk asks for ----
  // The receipt of the order as it stands; tendered/change of the payment
  // being printed when known (change < 0: worked out from the stored payments).
  [[nodiscard]] Result<ReceiptData> GenerateReceipt(const std::string& orderId, int64_t tendered = 0,
                                                    int64_t change = -1);
  [[nodiscard]] Result<std::optional<ReceiptData>> GenerateKitchenTicket(const std::string& orderId);
  [[nodiscard]] Result<ReceiptData> GeneratePartialReceipt(const std::string& orderId,
                                                           const std::vector<std::string>& itemIds);
  [[nodiscard]] Status PrintReceipt(const std::string& orderId);
  [[nodiscard]] Status PrintKitchenTicket(const std::string& orderId);
  [[nodiscard]] Status TestPrintStation(const std::string& station);

  // ---- printer settings: applied at once and stored ----
  [[nodiscard]] Status ConfigurePrinterStation(const std::string& station, const std::string& type,
                                               const std::string& address, bool enabled, bool autoPrint);
  [[nodiscard]] Status SetPrinterCharMode(const std::string& mode);
  // Outside 0–5 becomes 2.
  [[nodiscard]] Status SetGdiFontScale(int64_t scale);
  [[nodiscard]] Status SetGdiBold(bool bold);

  // ---- the print journal. Reprints are journalled like any job ----
  // "geçersiz tarih: …" for an unreadable `since` (RFC 3339).
  [[nodiscard]] Result<std::vector<PrintJobRecord>> ListPrintJobs(bool failedOnly, const std::string& since,
                                                                  const std::string& orderId);
  // Failed jobs since this object was made whose document has not been
  // printed since.
  [[nodiscard]] Result<int64_t> CountFailedPrintJobs();
  // The journalled document again, on `station` (empty: its own station),
  // in that station's mode. "yazıcı noktası devre dışı: <station>" when it
  // is disabled.
  [[nodiscard]] Result<PrintJobRecord> ReprintJob(int64_t jobId, const std::string& station,
                                                  const std::string& userId);
  // The order's customer receipt, marked as a copy, on "receipt".
  [[nodiscard]] Result<PrintJobRecord> ReprintReceipt(const std::string& orderId, const std::string& userId);

 private:
  // Sends a journalled job by its own route, records and announces it.
  [[nodiscard]] Status deliverJob(PrintJob& job, int64_t* jobId, bool* skipped);
  PrintJob jobFor(const Order& order, std::string_view kind, const PrintOrigin& origin) const;
  // A receipt job for an order read afresh (number and table may be missing
  // when the read fails; the job still prints).
  PrintJob receiptJob(const std::string& orderId, const PrintOrigin& origin);
  // The journal's record of a job just printed, with the user's name.
  [[nodiscard]] Result<PrintJobRecord> journalledJob(int64_t id, const PrintJob& job);
  void fillUserNames(std::vector<PrintJobRecord>& jobs);
  // Runs fn in the background, keeping this object alive until it has run.
  void queue(std::function<void(PrintTriggers&)> fn);

  Deps d_;
  // The failure badge counts from here.
  const Timestamp startedAt_;
  std::atomic<bool> cutOff_{false};
};

}  // namespace brivex
