#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "app/shell_context.hpp"
#include "config/config.hpp"
#include "core/error.hpp"
#include "db/database.hpp"
#include "domain/order.hpp"
#include "domain/payment.hpp"
#include "printing/print_journal.hpp"
#include "printing/printer_service.hpp"
#include "printing/receipt_service.hpp"
#include "repository/setting_repo.hpp"
#include "repository/user_repo.hpp"
#include "service/audit_log.hpp"
#include "service/auth_service.hpp"
#include "service/permissions.hpp"
#include "service/void_guard.hpp"
#include "service/firebase_service.hpp"
#include "service/menu_commands.hpp"
#include "service/menu_service.hpp"
#include "service/order_commands.hpp"
#include "service/order_service.hpp"
#include "service/payment_service.hpp"
#include "service/report_service.hpp"
#include "service/table_commands.hpp"
#include "service/table_service.hpp"

namespace brivex {

class Hub;
class BridgeDispatcher;
class Spooler;

// The business details the receipt header and footer show.
struct BusinessInfo {
  std::string name;
  std::string phone;
  std::string address;
  std::string footer;
};
nlohmann::ordered_json toJSON(const BusinessInfo& b);

// Who caused a print job, for the print journal.
struct PrintOrigin {
  std::string userId;                 // empty when the door does not know
  std::string terminalId = "desktop";  // "desktop" or "waiter"
};

struct SystemInfo {
  std::string version;
  int64_t waiterAPIPort = 0;
  int64_t connectedUsers = 0;
  std::vector<std::string> waiterURLs;  // "http://<LAN IPv4>:<port>/", one per address
};
nlohmann::ordered_json toJSON(const SystemInfo& s);

// The waiter server as the desktop sees it: "running" on `port`, or
// "failed" with the reason in `message` ("Garson sunucusu başlatılamadı: 9090
// portu kullanımda"), or "stopped" when it was not started.
struct WaiterServerStatus {
  std::string state;
  int64_t port = 0;
  std::string message;
};
nlohmann::ordered_json toJSON(const WaiterServerStatus& s);

// The composition root. startup() builds every repository and service in a
// fixed order and starts the background work; afterwards its operations are
// what the desktop interface calls by name (see registerBridge). Each field
// is written once by startup() — only `firebase` is replaced later, through
// an atomic reference — so after waitReady() the fields may be read from any
// thread without a lock.
class App {
 public:
  // Test seams. Left empty, the real ones are used.
  struct Options {
    // Called instead of ending the process when the database cannot be
    // opened (after the fatal log line).
    std::function<void(int status)> onFatal;
    // Jobs for "windows" stations go here instead of CUPS.
    std::shared_ptr<Spooler> spooler;
    // False: no waiter server (tests that only need the bridge).
    bool startWaiterServer = true;
  };

  App();
  explicit App(Options options);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The start-up hook: runs the whole sequence once with the shell's
  // context. A database that cannot be opened ends the process (status 1).
  void startup(std::shared_ptr<ShellContext> ctx);

  // Blocks until startup() has finished or `timeout` passes (then fails
  // with "uygulama henüz başlatılmadı"), so no call reaches a missing service.
  [[nodiscard]] Status waitReady(std::chrono::milliseconds timeout) const;
  bool ready() const { return ready_.load(); }

  // Waits, bounded, until the shutdown task has sent its "offline" report.
  void waitShutdownReport(std::chrono::milliseconds timeout) const;
  // Waits until every background print / cloud / event task has finished
  // (tests use it to look at printed output deterministically).
  bool waitBackgroundIdle(std::chrono::milliseconds timeout) const;

  // Puts every bridge operation into the dispatcher, gated on start-up.
  void registerBridge(BridgeDispatcher& dispatcher);
  // The print journal's operations (part of registerBridge).
  void registerPrintingBridge(BridgeDispatcher& dispatcher);
  // The desk's own operations (waiter server health, end of day, a
  // station's print mode); registerBridge calls it.
  void registerDeskBridge(BridgeDispatcher& dispatcher);

  // ---- waiter server ----
  WaiterServerStatus GetWaiterServerStatus() const;
  // Starts the waiter server on `port` while the program runs; the one
  // running keeps serving until the new one listens. On success the port is
  // stored for the next start. "geçersiz port: N" outside 1–65535; the
  // reason it could not listen otherwise.
  [[nodiscard]] Result<WaiterServerStatus> SetWaiterPort(int64_t port);

  // ---- end of day ----
  // The day's figures ("YYYY-MM-DD", empty: today) and their slip on the
  // receipt station.
  [[nodiscard]] Result<EndOfDaySummary> GetEndOfDay(const std::string& date);
  [[nodiscard]] Status PrintEndOfDay(const std::string& date);

  // ---- operations with more than a forward (the rest live in the table) ----
  // The desktop's side of the order commands (the logged-in user acts).
  [[nodiscard]] Result<Order> SendToKitchen(const std::string& orderId);
  [[nodiscard]] Result<Order> CancelOrderItem(const std::string& itemId);
  [[nodiscard]] Result<PaymentResult> ProcessPayment(const std::string& orderId, const std::string& method,
                                                     int64_t amount, const std::string& processedBy);
  [[nodiscard]] Result<PaymentResult> ProcessPaymentForItems(const std::string& orderId,
                                                             const std::vector<std::string>& itemIds,
                                                             const std::string& method, int64_t amount,
                                                             const std::string& processedBy);
  // Who acts at the desk: the given user id on the desktop terminal.
  Actor desktopActor(const std::string& userId = "") const;
  BusinessInfo GetBusinessInfo() const;
  BusinessInfo UpdateBusinessInfo(const std::string& name, const std::string& phone,
                                  const std::string& address, const std::string& footer);
  [[nodiscard]] Status SetPriceIncludesTax(bool on);
  SystemInfo GetSystemInfo() const;

  // Printing (bridge operations).
  // The receipt of the order as it stands; tendered/change of the payment
  // being printed when known.
  [[nodiscard]] Result<ReceiptData> GenerateReceipt(const std::string& orderId, int64_t tendered = 0,
                                                    int64_t change = -1);
  [[nodiscard]] Result<std::optional<ReceiptData>> GenerateKitchenTicket(const std::string& orderId);
  [[nodiscard]] Result<ReceiptData> GeneratePartialReceipt(const std::string& orderId,
                                                           const std::vector<std::string>& itemIds);
  [[nodiscard]] Status PrintReceipt(const std::string& orderId);
  [[nodiscard]] Status PrintKitchenTicket(const std::string& orderId);
  [[nodiscard]] Status ConfigurePrinterStation(const std::string& station, const std::string& type,
                                               const std::string& address, bool enabled, bool autoPrint);
  [[nodiscard]] Status SetPrinterCharMode(const std::string& mode);
  [[nodiscard]] Status SetGdiFontScale(int64_t scale);
  [[nodiscard]] Status SetGdiBold(bool bold);
  [[nodiscard]] Status TestPrintStation(const std::string& station);

  // Print journal (bridge operations). Reprints are journalled like any job.
  [[nodiscard]] Result<std::vector<PrintJobRecord>> ListPrintJobs(bool failedOnly, const std::string& since,
                                                                  const std::string& orderId);
  // Failed jobs since start-up whose document has not been printed since.
  [[nodiscard]] Result<int64_t> CountFailedPrintJobs();
  // The journalled document again, on `station` (empty: its own station).
  [[nodiscard]] Result<PrintJobRecord> ReprintJob(int64_t jobId, const std::string& station,
                                                  const std::string& userId);
  // The order's customer receipt, marked as a copy, on "receipt".
  [[nodiscard]] Result<PrintJobRecord> ReprintReceipt(const std::string& orderId, const std::string& userId);

  // Cloud (bridge operations).
  [[nodiscard]] Result<std::vector<Announcement>> GetAnnouncements();
  std::vector<std::string> GetReadAnnouncementIDs();
  [[nodiscard]] Status MarkAnnouncementRead(const std::string& id);
  std::map<std::string, std::string> GetFirebaseConfig();
  Status SetFirebaseConfig(const std::string& projectId, const std::string& apiKey);

  // ---- desktop session, roles and audit (app_session.cpp) ----
  // The user logged in at this desk: the bridge learns it at Login and
  // forgets it at Logout (the page logs out on idle and after payments).
  struct DeskSession {
    std::string userId;
    std::string name;
    std::string role;
    std::string version;  // credential version at login
  };
  // Logs in at the desk (throttled per terminal) and remembers the user.
  [[nodiscard]] Result<LoginResult> Login(const std::string& pin);
  void Logout();
  std::optional<DeskSession> currentSession() const;
  // The desk user as the audit trail names them.
  AuditActor deskActor() const;
  // The restaurant's switches that widen roles ("Garsonlar ödeme alabilir").
  perm::Policy policy() const;
  // OK when the desk user's role may run the operation; "oturum açılmamış"
  // (no login), "oturum süresi doldu" (user deleted or credentials changed)
  // or "bu işlem için yetkiniz yok".
  [[nodiscard]] Status authorizeBridge(std::string_view op, const nlohmann::json& args = nlohmann::json::array());
  // Login/logout, staff, session settings and audit operations.
  void registerSessionOps(BridgeDispatcher& d);
  // Runs settings and menu changes in one transaction with their audit row.
  void registerAuditDecorators(BridgeDispatcher& d);

  // ---- automatic printing (internal) ----
  [[nodiscard]] Status printReceipt(const std::string& station, const ReceiptData& doc);
  std::string getCategoryPrintStation(const std::string& menuItemId);
  std::optional<ItemIDSet> captureNewItemIDs(const std::string& orderId);
  // Each job they print is journalled with `origin` and announced on the hub
  // ("print.done" / "print.failed").
  void autoPrintStationTickets(const Order& order, const ItemIDSet& newIds, const PrintOrigin& origin = {});
  void autoPrintCancelTicket(const Order& order, const std::string& itemId, const PrintOrigin& origin = {});
  // One void ticket per station for the given (sent) lines.
  void autoPrintVoidTickets(const Order& order, const ItemIDSet& itemIds, const PrintOrigin& origin = {});
  // The full customer receipt of a closed order; tendered and change are
  // those of the payment that closed it.
  void autoPrintReceipt(const std::string& orderId, int64_t tendered = 0, int64_t change = 0,
                        const PrintOrigin& origin = {});
  void autoPrintPartialReceipt(const Order& order, const ItemIDSet& paidIds, const std::optional<Payment>& payment,
                               int64_t change, const PrintOrigin& origin = {});
  // Notes when each line of a send reached the kitchen (event_logs
  // "kitchen.sent"); the kitchen screen's clock runs from it.
  void recordKitchenSend(const Order& order, const ItemIDSet& sentIds);
  // The kitchen screen's board: {"now","warn_minutes","late_minutes",
  // "orders":[{id, order_number, table_name, waiter_name, status, active,
  // sent_at, note, items:[{id,name,quantity,note,status,station,sent_at}]}]},
  // orders with lines in the kitchen (active) or ready, oldest send first.
  [[nodiscard]] Result<nlohmann::ordered_json> KitchenBoard();
  // Prints a laid-out document on a station by the routing rule of
  // printReceipt, journals it and announces the outcome. `job` names what it
  // is (kind, order, origin); the rest is filled in here.
  // `skipped` tells that the station was disabled (nothing sent or stored).
  [[nodiscard]] Status printDocument(const std::string& station, const ReceiptData& doc, PrintJob job,
                                     int64_t* jobId = nullptr, bool* skipped = nullptr);

  // Announces one event on the hub (handhelds and, as "pos:<type>", the page).
  void broadcast(const std::string& type, nlohmann::ordered_json payload);
  // Runs fn on a detached task counted by waitBackgroundIdle().
  void runBackground(std::function<void()> fn);

  std::shared_ptr<FirebaseService> currentFirebase() const { return firebase.load(); }

  // ---- fields, in start-up order ----
  std::shared_ptr<ShellContext> ctx;
  config::Config cfg;
  DB db;
  std::shared_ptr<AuthService> auth;
  std::shared_ptr<MenuService> menu;
  std::shared_ptr<TableService> table;
  std::shared_ptr<OrderService> order;
  std::shared_ptr<PaymentService> payment;
  std::shared_ptr<OrderCommands> commands;
  std::shared_ptr<MenuCommands> menuCommands;
  std::shared_ptr<TableCommands> tableCommands;
  std::shared_ptr<ReceiptService> receipt;
  std::shared_ptr<PrinterService> printer;
  std::shared_ptr<ReportService> report;
  std::shared_ptr<AuditLog> audit;
  std::shared_ptr<VoidGuard> voids;
  std::atomic<std::shared_ptr<FirebaseService>> firebase;
  std::shared_ptr<UserRepository> userRepo;
  std::shared_ptr<SettingRepository> settingRepo;
  std::shared_ptr<Hub> hub;
  std::shared_ptr<PrintJournal> printJournal;

  // Repositories the bridge reads directly.
  std::shared_ptr<class CategoryRepository> categoryRepo;
  std::shared_ptr<class MenuItemRepository> menuItemRepo;
  std::shared_ptr<class TableRepository> tableRepo;
  std::shared_ptr<class OrderRepository> orderRepo;
  std::shared_ptr<class PaymentRepository> paymentRepo;

 private:
  void applyStoredSettings();
  OrderCommandHooks commandHooks();
  // Opens the print journal and drops its rows older than 30 days.
  void openPrintJournal();
  // Sends a journalled job by its own route, records and announces it.
  // `skipped` tells that the station was disabled (nothing sent or stored).
  [[nodiscard]] Status deliverJob(PrintJob& job, int64_t* jobId, bool* skipped);
  PrintJob jobFor(const Order& order, std::string_view kind, const PrintOrigin& origin) const;
  // A receipt job for an order read afresh (number and table may be missing
  // when the read fails; the job still prints).
  PrintJob receiptJob(const std::string& orderId, const PrintOrigin& origin);
  // The journal's record of a job just printed, with the user's name.
  [[nodiscard]] Result<PrintJobRecord> journalledJob(int64_t id, const PrintJob& job);
  // A whole number of minutes from the settings, or `fallback`.
  int64_t kitchenMinutes(const std::string& key, int64_t fallback);
  void startWaiterAPI();
  std::shared_ptr<class WaiterAPI> makeWaiterAPI();
  // Listens on `port` with a fresh server; replaces the running one only
  // when listening worked. Records the outcome for GetWaiterServerStatus.
  [[nodiscard]] Status listenWaiter(int64_t port);
  std::string setting(const std::string& key);

  Options options_;
  std::atomic<bool> ready_{false};
  mutable std::mutex readyMu_;
  mutable std::condition_variable readyCv_;
  std::atomic<bool> offlineSent_{false};
  // Start of this run: the failure badge counts from here.
  Timestamp startedAt_;

  mutable std::mutex bgMu_;
  mutable std::condition_variable bgCv_;
  int background_ = 0;

  mutable std::mutex sessionMu_;
  std::optional<DeskSession> session_;
  std::atomic<bool> waitersTakePayments_{true};

  // Read-extend-write of the read-announcement list, one at a time.
  std::mutex readMarksMu_;
  std::shared_ptr<void> waiterServer_;
  // Guards waiterServer_ replacement and the status below.
  mutable std::mutex waiterMu_;
  WaiterServerStatus waiterStatus_{"stopped", 0, ""};
};

// Decimal integer as C's %d scan reads it: leading blanks, optional sign,
// digits; the rest ignored. nullopt when no digit follows.
std::optional<int64_t> scanLeadingInt(std::string_view text);

}  // namespace brivex
