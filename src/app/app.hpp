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

#include "app/kitchen_board.hpp"
#include "app/desk_session.hpp"
#include "app/shell_context.hpp"
#include "config/config.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/task_runner.hpp"
#include "db/database.hpp"
#include "domain/order.hpp"
#include "domain/payment.hpp"
#include "printing/print_journal.hpp"
#include "printing/print_triggers.hpp"
#include "printing/printer_service.hpp"
#include "printing/receipt_service.hpp"
#include "repository/setting_repo.hpp"
#include "repository/user_repo.hpp"
#include "service/audit_log.hpp"
#include "service/check_history.hpp"
#include "service/auth_service.hpp"
#include "service/discount_commands.hpp"
#include "service/permissions.hpp"
#include "service/firebase_service.hpp"
#include "service/menu_commands.hpp"
#include "service/menu_service.hpp"
#include "service/order_commands.hpp"
#include "service/order_service.hpp"
#include "service/payment_service.hpp"
#include "service/report_service.hpp"
#include "service/table_commands.hpp"
#include "service/table_service.hpp"
#include "service/tax_setting.hpp"
#include "service/work_period_service.hpp"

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
    // The time every service reads; empty: the system clock.
    std::shared_ptr<const Clock> clock;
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

  // Once the shell's context has ended: queues the "offline" report and
  // waits for it, bounded. Returns at once when start-up never finished.
  void waitShutdownReport(std::chrono::milliseconds timeout);
  // Waits until every background print / cloud / event task has finished
  // (tests use it to look at printed output deterministically).
  bool waitBackgroundIdle(std::chrono::milliseconds timeout) const;

  // Stops the program's own work in order, once: the waiter server stops
  // accepting and answers what it is handling; queued print jobs get a
  // bounded time, after which the rest are journalled as failed; the
  // "offline" report goes out; the runner is drained and joined; the hub
  // stops; the database is checkpointed and closed. ~App calls it; call it
  // earlier while the shell (and the bridge its calls use) still exist. Not
  // from a background task.
  void shutdown();
  // The program's one runner of background work; shells post to it.
  TaskRunner& tasks() { return tasks_; }

  // Puts every bridge operation into the dispatcher, gated on start-up.
  void registerBridge(BridgeDispatcher& dispatcher);
  // The print journal's operations (part of registerBridge).
  void registerPrintingBridge(BridgeDispatcher& dispatcher);
  // The desk's own operations (waiter server health, end of day, a
  // station's print mode); registerBridge calls it.
  void registerDeskBridge(BridgeDispatcher& dispatcher);
  // Portions, option groups, availability and the options report.
  void registerMenuChoicesBridge(BridgeDispatcher& dispatcher);
  // Discounts, ikram, tips and their reports (app_bridge_discounts.cpp).
  void registerDiscountBridge(BridgeDispatcher& dispatcher);
  // Paket orders, merge and move, closed-check history, refunds, reopening.
  void registerChecksBridge(BridgeDispatcher& dispatcher);
  // The business day: open/close, drawer movements, X and Z (app_bridge_day.cpp).
  void registerDayBridge(BridgeDispatcher& dispatcher);
  // A day document (Z, X, cash slip) on the receipt station. `required`:
  // refused when the station is off (a print asked for); otherwise skipped.
  // The end-of-day slip of a business period: its X while open, its Z
  // (marked as a copy) once closed.
  [[nodiscard]] Result<std::vector<std::string>> periodEndOfDayLines(const std::string& periodId);
  [[nodiscard]] Status printDayDocument(std::string_view kind, const std::vector<std::string>& lines, bool required,
                                        const PrintOrigin& origin, bool copy = false);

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
  // Who acts at the desk: the given user id on the desktop terminal.
  Actor desktopActor() const;
  BusinessInfo GetBusinessInfo() const;
  BusinessInfo UpdateBusinessInfo(const std::string& name, const std::string& phone,
                                  const std::string& address, const std::string& footer);
  [[nodiscard]] Status SetPriceIncludesTax(bool on);
  SystemInfo GetSystemInfo() const;

  // Cloud (bridge operations).
  [[nodiscard]] Result<std::vector<Announcement>> GetAnnouncements();
  std::vector<std::string> GetReadAnnouncementIDs();
  [[nodiscard]] Status MarkAnnouncementRead(const std::string& id);
  std::map<std::string, std::string> GetFirebaseConfig();
  Status SetFirebaseConfig(const std::string& projectId, const std::string& apiKey);

  // ---- desktop session, roles and audit (app_session.cpp) ----
  // The desk user as the audit trail names them.
  AuditActor deskActor() const;
  // OK when the desk user's role may run the operation; "oturum açılmamış"
  // (no login), "oturum süresi doldu" (user deleted or credentials changed)
  // or "bu işlem için yetkiniz yok".
  [[nodiscard]] Status authorizeBridge(std::string_view op, std::optional<perm::Capability> need,
                                       const nlohmann::json& args = nlohmann::json::array());
  // A setting's change and its "settings.changed" audit row (key, value
  // before and after; none when they agree), in one transaction.
  [[nodiscard]] Status changeSetting(const std::string& subject, const std::string& key, nlohmann::ordered_json before,
                                     nlohmann::ordered_json after, const std::function<Status()>& change);
  // Login/logout, staff, session settings and audit operations.
  void registerSessionOps(BridgeDispatcher& d);

  // Announces one event on the hub (handhelds and, as "pos:<type>", the page).
  void broadcast(const std::string& type, nlohmann::ordered_json payload);
  // Tells the person at the desk something they must see now ("desk.alert"
  // with {"code","message"}): to the page only, never to the handhelds.
  void alertDesk(std::string_view code, std::string_view message);
  // Runs fn on the program's runner (counted by waitBackgroundIdle()); when
  // the runner refuses it (full, or stopping) the caller runs it, so a print
  // job is never lost.
  void runBackground(std::function<void()> fn);

  std::shared_ptr<FirebaseService> currentFirebase() const { return firebase.load(); }

  // ---- fields, in start-up order ----
  std::shared_ptr<const Clock> clock;
  std::shared_ptr<ShellContext> ctx;
  config::Config cfg;
  DB db;
  std::shared_ptr<AuthService> auth;
  std::shared_ptr<MenuService> menu;
  std::shared_ptr<TableService> table;
  std::shared_ptr<OrderService> order;
  std::shared_ptr<PaymentService> payment;
  std::shared_ptr<OrderCommands> commands;
  std::shared_ptr<DiscountCommands> discounts;
  std::shared_ptr<MenuCommands> menuCommands;
  std::shared_ptr<TableCommands> tableCommands;
  std::shared_ptr<DeskSession> desk;
  std::shared_ptr<ReceiptService> receipt;
  std::shared_ptr<PrinterService> printer;
  std::shared_ptr<ReportService> report;
  std::shared_ptr<AuditLog> audit;
  std::atomic<std::shared_ptr<FirebaseService>> firebase;
  std::shared_ptr<Hub> hub;
  std::shared_ptr<PrintJournal> printJournal;
  // The one "prices include tax" switch the order, payment, report and
  // receipt services all read.
  std::shared_ptr<TaxSetting> tax;
  // Every print job, automatic or asked for, and the printer settings.
  std::shared_ptr<PrintTriggers> prints;
  // The kitchen screen's board and the send times it shows.
  std::shared_ptr<KitchenBoard> kitchen;
  // Closed checks looked up after the fact, and the refund report.
  std::shared_ptr<CheckHistory> history;
  // The business day, its drawer and the Z reports.
  std::shared_ptr<WorkPeriodService> days;

  // A stored setting's text; empty when absent or unreadable.
  std::string setting(const std::string& key);

 private:
  void applyStoredSettings();
  OrderCommandHooks commandHooks();
  void startWaiterAPI();
  std::shared_ptr<class WaiterAPI> makeWaiterAPI();
  // Listens on `port` with a fresh server; replaces the running one only
  // when listening worked. Records the outcome for GetWaiterServerStatus.
  [[nodiscard]] Status listenWaiter(int64_t port);

  // The key/value settings store (business details, session switches,
  // printer stations, the waiter port).
  std::shared_ptr<SettingRepository> settingRepo;

  Options options_;
  std::atomic<bool> ready_{false};
  mutable std::mutex readyMu_;
  mutable std::condition_variable readyCv_;
  // Queues the "offline" report once; false when there is none to wait for.
  bool queueShutdownReport();
  std::atomic<bool> offlineQueued_{false};
  std::atomic<bool> offlineSent_{false};
  std::mutex reportMu_;
  std::condition_variable reportCv_;
  std::once_flag shutdownOnce_;
  std::atomic<bool> stopping_{false};
  bool startupRunning_ = false;  // under readyMu_
  // Printing, cloud reports, report warm-up, the window's bridge calls and a
  // shell's start-up. Printers and the cloud may block for seconds, hence
  // more workers than cores.
  TaskRunner tasks_{6, 1024};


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
