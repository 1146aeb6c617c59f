#include "app/app.hpp"

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "core/json_body.hpp"
#include "core/log.hpp"
#include "repository/category_repo.hpp"
#include "repository/idempotency_repo.hpp"
#include "repository/menuitem_repo.hpp"
#include "repository/order_repo.hpp"
#include "repository/payment_repo.hpp"
#include "repository/report_repo.hpp"
#include "repository/table_repo.hpp"
#include "handler/waiter_api.hpp"
#include "platform/lan_addresses.hpp"
#include "ws/event.hpp"
#include "ws/hub.hpp"

namespace brivex {

nlohmann::ordered_json toJSON(const BusinessInfo& b) {
  nlohmann::ordered_json j;
  j["name"] = b.name;
  j["phone"] = b.phone;
  j["address"] = b.address;
  j["footer"] = b.footer;
  return j;
}

nlohmann::ordered_json toJSON(const SystemInfo& s) {
  nlohmann::ordered_json j;
  j["version"] = s.version;
  j["waiter_api_port"] = s.waiterAPIPort;
  j["connected_users"] = s.connectedUsers;
  j["waiter_urls"] = s.waiterURLs;
  return j;
}

nlohmann::ordered_json toJSON(const WaiterServerStatus& s) {
  nlohmann::ordered_json j;
  j["state"] = s.state;
  j["port"] = s.port;
  j["message"] = s.message;
  return j;
}

namespace {

// What the cashier reads when the waiter server cannot listen: the port and
// a plain reason instead of the socket layer's text.
std::string waiterFailureMessage(int64_t port, const std::string& cause) {
  std::string reason;
  if (cause.find("address already in use") != std::string::npos) {
    reason = fmt::format("{} portu kullanımda", port);
  } else if (cause.find("permission denied") != std::string::npos) {
    reason = fmt::format("{} portunu açma izni yok", port);
  } else {
    reason = cause;
  }
  return "Garson sunucusu başlatılamadı: " + reason;
}

}  // namespace

std::optional<int64_t> scanLeadingInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const size_t digits = i;
  int64_t value = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    if (value > (INT64_MAX - 9) / 10) return std::nullopt;  // would overflow: no sane scale
    value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (i == digits) return std::nullopt;
  return negative ? -value : value;
}

App::App() : App(Options{}) {}
App::App(Options options)
    : clock(options.clock ? options.clock : systemClock()), options_(std::move(options)) {}

App::~App() {
  // Background tasks use this object up to their last line: they are
  // drained (bounded) and joined before any member goes.
  shutdown();
}

namespace {
// How long queued print jobs may still print at shutdown, and how long the
// rest of the queue (those jobs then only journalled) may take. With the
// waiter server's grace this keeps a stop well within five seconds.
constexpr std::chrono::milliseconds kPrintDrain{1500};
constexpr std::chrono::milliseconds kFinalDrain{1000};
// The "offline" report must not hold the stop for the cloud's usual 10 s.
constexpr std::chrono::milliseconds kOfflineReportTimeout{2000};
// Start-up is bounded by its own steps (the database's busy wait, the
// "online" report's time-out).
constexpr std::chrono::milliseconds kStartupWait{15000};
}  // namespace

void App::shutdown() {
  std::call_once(shutdownOnce_, [this] {
    stopping_.store(true);
    {
      // Start-up may be running on the runner (a shell started it); what it
      // builds is read below.
      std::unique_lock lock(readyMu_);
      if (!readyCv_.wait_for(lock, kStartupWait, [this] { return !startupRunning_; })) {
        logLine("Kapanış: başlatma bitmeden devam ediliyor");
      }
    }
    // The report warm-up and the "offline" report follow the context.
    if (ctx) ctx->end();

    std::shared_ptr<WaiterAPI> server;
    {
      std::lock_guard lock(waiterMu_);
      server = std::static_pointer_cast<WaiterAPI>(waiterServer_);
      waiterServer_.reset();
      waiterStatus_ = {"stopped", 0, ""};
    }
    if (server) server->Stop();

    if (!tasks_.WaitIdle(kPrintDrain)) {
      logLine("Kapanış: bekleyen yazdırma işleri başarısız olarak kaydediliyor");
      if (prints) prints->cutOff();
    }
    queueShutdownReport();
    tasks_.Stop(kFinalDrain);
    // Anything printed after this point (a late caller) is only journalled.
    if (prints) prints->cutOff();
    if (hub) hub->Stop();
    if (db) {
      if (auto st = db->Close(); !st) {
        logf("Veritabanı kapatılamadı: {}", st.error().message());
      } else {
        logLine("Veritabanı kapatıldı");
      }
    }
  });
}

std::string App::setting(const std::string& key) {
  // A failed read counts as an absent key: settings never stop start-up.
  auto v = settingRepo->Get(key);
  return v ? *v : std::string();
}

void App::startup(std::shared_ptr<ShellContext> shellCtx) {
  // shutdown() waits for this to return before it touches what it builds.
  {
    std::lock_guard lock(readyMu_);
    startupRunning_ = true;
  }
  struct Finished {
    App* app;
    ~Finished() {
      {
        std::lock_guard lock(app->readyMu_);
        app->startupRunning_ = false;
      }
      app->readyCv_.notify_all();
    }
  } finished{this};
  // 1–2
  ctx = std::move(shellCtx);
  cfg = config::Load();

  // 3
  auto opened = Database::New(cfg.db.path);
  if (!opened) {
    logf("Veritabanı başlatılamadı: {}", opened.error().message());
    if (options_.onFatal) {
      options_.onFatal(1);
      return;
    }
    std::fflush(stderr);
    _exit(1);
  }
  db = *opened;

  // 4
  // Repositories live on in the services built from them; only the settings
  // store stays with App.
  auto userRepo = std::make_shared<UserRepository>(db);
  auto categoryRepo = std::make_shared<CategoryRepository>(db);
  auto menuItemRepo = std::make_shared<MenuItemRepository>(db);
  auto tableRepo = std::make_shared<TableRepository>(db);
  auto orderRepo = std::make_shared<OrderRepository>(db);
  auto paymentRepo = std::make_shared<PaymentRepository>(db);
  settingRepo = std::make_shared<SettingRepository>(db);
  printJournal = std::make_shared<PrintJournal>(std::make_shared<EventLogRepository>(db));
  tax = std::make_shared<TaxSetting>();

  // 5–9
  auth = std::make_shared<AuthService>(userRepo, cfg.jwt);
  audit = std::make_shared<AuditLog>(db);
  // A login or logout whose row cannot be written is not lost in silence.
  audit->setOnWriteFailed([this](const AuditEntry&, const Error&) {
    alertDesk(kAuditWriteFailedCode, kAuditWriteFailedText);
  });
  auth->attach(db, settingRepo, audit);
  // A wave of wrong PINs from everywhere is shown at the desk.
  auth->setAlertSink([this](std::string_view code, std::string_view message) { alertDesk(code, message); });
  desk = std::make_shared<DeskSession>(auth, audit);
  menu = std::make_shared<MenuService>(categoryRepo, menuItemRepo, settingRepo);
  table = std::make_shared<TableService>(tableRepo, settingRepo);
  // Sold-out and counted items: one stock for the sales that count down and
  // the desk's and kitchen's settings; its `menu.updated` reaches every
  // handheld and the desk through the hub.
  auto stock = std::make_shared<MenuStock>(menuItemRepo, [this](std::string_view type, nlohmann::ordered_json payload) {
    broadcast(std::string(type), std::move(payload));
  });
  menuCommands = std::make_shared<MenuCommands>(db, menu, audit, stock);
  tableCommands = std::make_shared<TableCommands>(db, table, audit);
  order = std::make_shared<OrderService>(db, orderRepo, tableRepo, menuItemRepo, clock, tax, stock);
  payment = std::make_shared<PaymentService>(db, paymentRepo, orderRepo, tableRepo, clock, tax);
  commands = std::make_shared<OrderCommands>(db, order, payment, auth, audit, commandHooks());
  discounts = std::make_shared<DiscountCommands>(
      db, order, orderRepo, auth, audit, settingRepo,
      [this](std::string_view type, nlohmann::ordered_json payload) { broadcast(std::string(type), std::move(payload)); });
  history = std::make_shared<CheckHistory>(db, orderRepo, audit);
  // The business day; its prints go through `prints` (built below), looked
  // up when a print is due.
  days = std::make_shared<WorkPeriodService>(
      db, settingRepo, audit, clock, tax,
      WorkPeriodHooks{
          [this](std::string_view type, nlohmann::ordered_json payload) { broadcast(std::string(type), std::move(payload)); },
          [this](const CashMovement& m, const Actor& a) {
            runBackground([this, m, a] {
              (void)printDayDocument("cash_movement", WorkPeriodService::movementLines(m), false,
                                     PrintOrigin{a.userId, a.terminal});
            });
          },
          [this](const ZReport& z, const Actor& a) {
            runBackground([this, z, a] {
              (void)printDayDocument("z_report", WorkPeriodService::figureLines(z.figures, true, false), false,
                                     PrintOrigin{a.userId, a.terminal});
            });
          }});
  // A Z record altered since it was written is found at start.
  if (auto st = days->VerifyZChain(); !st) {
    logf("Z raporları doğrulanamadı: {}", st.error().message());
  } else {
    logLine("Z raporları doğrulandı");
  }

  // 10 (the defaults: no business details, code page 35, "gdi", scale 2, bold, tax included)
  receipt = std::make_shared<ReceiptService>(tax);

  // 11
  report = std::make_shared<ReportService>(std::make_shared<ReportRepository>(db), tax);

  // 12–18
  applyStoredSettings();

  // Printing and the kitchen screen, over the services above.
  prints = std::make_shared<PrintTriggers>(PrintTriggers::Deps{
      receipt, printer, printJournal, order, payment, menu, auth, settingRepo,
      [this](const std::string& type, nlohmann::ordered_json payload) { broadcast(type, std::move(payload)); },
      [this](std::function<void()> fn) { runBackground(std::move(fn)); }, clock});
  prints->pruneJournal();
  kitchen = std::make_shared<KitchenBoard>(order, menu, auth, std::make_shared<EventLogRepository>(db, clock), settingRepo, clock);
  kitchen->pruneOldSends();

  // 19–21
  if (auto st = auth->EnsureDefaultAdmin(); !st) logf("Varsayılan admin oluşturulamadı: {}", st.error().message());
  if (auto st = menu->SeedDemoData(); !st) logf("Demo menü verisi oluşturulamadı: {}", st.error().message());
  if (auto st = table->SeedDemoTables(); !st) logf("Demo masa verisi oluşturulamadı: {}", st.error().message());

  // 22
  std::string projectId = setting("firebase_project_id");
  if (projectId.empty()) projectId = FirebaseService::installationProjectID();
  std::string apiKey = setting("firebase_api_key");
  if (apiKey.empty()) apiKey = FirebaseService::installationAPIKey();
  firebase.store(std::make_shared<FirebaseService>(projectId, apiKey, FirebaseService::generateDeviceID()));

  // 23: the user waits for this one (bounded by the request time-out).
  firebase.load()->SetOnlineStatus("online");

  // 24
  runBackground([this] { firebase.load()->UpdateLastSeen(); });

  // 25: the "offline" report follows the end of the shell's context (see
  // waitShutdownReport and shutdown).

  // 26–28
  hub = std::make_shared<Hub>();
  // The hub calls this on a task of its own for every event.
  hub->SetOnBroadcast([page = ctx](const std::string& type, const nlohmann::ordered_json& payload) {
    if (page) page->emit(std::string(events::kDesktopPrefix) + type, encodeJSON(payload));
  });
  hub->Start();

  // 29
  if (options_.startWaiterServer) startWaiterAPI();

  // The reports screen's first long range would otherwise wait for a year's
  // day sums (over a second on a year of trade); read them while idle.
  runBackground([r = report, page = ctx, clk = clock] {
    const auto t0 = std::chrono::steady_clock::now();
    const int months = r->WarmUp(clk->now().localDate(), [&page] { return page && page->ended(); });
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    logf("Rapor gün toplamları okundu: {} ay, {} ms", months, took.count());
  });

  // 30
  logLine("Brivex başlatıldı");
  {
    std::lock_guard lock(readyMu_);
    ready_.store(true);
  }
  readyCv_.notify_all();
}

void App::applyStoredSettings() {
  // 12
  if (auto v = setting("business_name"); !v.empty()) receipt->SetBusinessName(v);
  if (auto v = setting("business_phone"); !v.empty()) receipt->SetBusinessPhone(v);
  if (auto v = setting("business_address"); !v.empty()) receipt->SetBusinessAddr(v);
  if (auto v = setting("business_footer"); !v.empty()) receipt->SetFooter(v);

  // 13–14
  printer = options_.spooler ? std::make_shared<PrinterService>(options_.spooler) : std::make_shared<PrinterService>();
  if (auto v = setting("printer_stations"); !v.empty()) {
    printer->ImportConfigJSON(v);
    logf("Yazıcı ayarları DB'den yüklendi: {}", v);
  } else {
    logLine("Yazıcı ayarları DB'de bulunamadı, varsayılan kullanılıyor");
  }

  // 15
  if (auto v = setting("printer_charmode"); !v.empty()) {
    receipt->SetCharMode(v);
    logf("Yazıcı karakter modu: {}", v);
  }

  // 16: "3px" reads as 3; out of range or unreadable keeps 2.
  if (auto v = setting("gdi_font_scale"); !v.empty()) {
    if (auto n = scanLeadingInt(v); n && *n >= 0 && *n <= 5) receipt->SetGdiFontScale(static_cast<int>(*n));
  }

  // 17: only "1" turns bold on.
  if (auto v = setting("gdi_font_bold"); !v.empty()) receipt->SetGdiBold(v == "1");

  // Waiters take payments unless the restaurant turned it off.
  desk->setWaitersTakePayments(setting("waiters_take_payments") != "0");

  // 18: only "0" turns the flag off.
  if (auto v = setting("price_includes_tax"); !v.empty()) tax->set(v != "0");
}

OrderCommandHooks App::commandHooks() {
  OrderCommandHooks h;
  h.publish = [this](std::string_view type, nlohmann::ordered_json payload) {
    broadcast(std::string(type), std::move(payload));
  };
  // Print jobs are journalled with who caused them and from which door.
  h.printSent = [this](const Order& o, const LineIDs& lines, const Actor& a) {
    kitchen->recordKitchenSend(o, lines);
    prints->afterSend(o, lines, PrintOrigin{a.userId, a.terminal});
  };
  h.sendWarning = [this](const Order& o, const LineIDs& lines) { return prints->UnprintedLinesWarning(o, lines); };
  h.printVoid = [this](const Order& o, const LineIDs& lines, const Actor& a) {
    prints->afterVoid(o, lines, PrintOrigin{a.userId, a.terminal});
  };
  h.printPayment = [this](const PaymentResult& r, const LineIDs& lines, const Actor& a) {
    prints->afterPayment(r, lines, PrintOrigin{a.userId, a.terminal});
  };
  h.printRefund = [this](const Order& o, const Refund& refund, const Actor& a) {
    prints->afterRefund(o, refund, PrintOrigin{a.userId, a.terminal});
  };
  // Business day: a sale needs an open day (or opens one).
  h.openDay = [this](const Actor& a) -> Result<std::string> {
    if (!days) return std::string();
    return days->EnsureOpenForSale(a);
  };
  return h;
}

Status App::waitReady(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(readyMu_);
  if (!readyCv_.wait_for(lock, timeout, [this] { return ready_.load(); })) {
    return unavailable("uygulama henüz başlatılmadı");
  }
  return {};
}

bool App::queueShutdownReport() {
  // Nothing went "online" before start-up finished; and the report belongs
  // to the end of the shell's context.
  if (!ready_.load() || !(stopping_.load() || (ctx && ctx->ended()))) return false;
  if (offlineQueued_.exchange(true)) return true;
  runBackground([this] {
    // The service current at shutdown reports, not the one of start-up.
    if (auto f = firebase.load()) f->SetOnlineStatus("offline", kOfflineReportTimeout);
    std::lock_guard lock(reportMu_);
    offlineSent_.store(true);
    reportCv_.notify_all();
  });
  return true;
}

void App::waitShutdownReport(std::chrono::milliseconds timeout) {
  if (!queueShutdownReport()) return;
  std::unique_lock lock(reportMu_);
  reportCv_.wait_for(lock, timeout, [this] { return offlineSent_.load(); });
}

bool App::waitBackgroundIdle(std::chrono::milliseconds timeout) const { return tasks_.WaitIdle(timeout); }

void App::runBackground(std::function<void()> fn) {
  if (tasks_.Post(std::move(fn))) return;
  // Refused (the queue is full, or the program is stopping): running it here
  // holds this caller up but loses nothing.
  try {
    fn();
  } catch (const std::exception& e) {
    logf("arka plan görevi hatası: {}", e.what());
  }
}

void App::broadcast(const std::string& type, nlohmann::ordered_json payload) {
  if (!hub) return;
  hub->BroadcastEvent(Event{type, std::move(payload)});
}

void App::alertDesk(std::string_view code, std::string_view message) {
  nlohmann::ordered_json payload;
  payload["code"] = code;
  payload["message"] = message;
  // On the runner, as hub events reach the page: the caller (a login on an
  // I/O thread) does not wait for the window.
  runBackground([page = ctx, text = encodeJSON(payload)] {
    if (page) page->emit(std::string(events::kDesktopPrefix) + std::string(events::kDeskAlert), text);
  });
}

std::shared_ptr<WaiterAPI> App::makeWaiterAPI() {
  // Order routes go through the shared commands: events, printing and audit
  // as at the desk.
  WaiterAPI::Services services{auth, menu, table, order, payment, commands};
  services.menuCommands = menuCommands;
  services.discounts = discounts;
  services.dataVersion = [db = db] { return db->DataVersion(); };
  services.idempotencyKeys = std::make_shared<IdempotencyRepository>(db, clock);
  auto api = std::make_shared<WaiterAPI>(services, hub);
  api->kitchenBoard = [k = kitchen] { return k->Board(); };
  return api;
}

void App::startWaiterAPI() {
  int64_t port = cfg.server.waiterAPIPort;
  // A port chosen in the settings wins over the default, not over an
  // explicit BRIVEX_WAITER_PORT.
  const char* env = std::getenv("BRIVEX_WAITER_PORT");
  if (env == nullptr || *env == '\0') {
    if (auto stored = scanLeadingInt(setting("waiter_api_port")); stored && *stored > 0 && *stored <= 65535) {
      port = *stored;
    }
  }
  // A busy port is logged and shown on the desktop; the desk keeps working.
  (void)listenWaiter(port);
}

Status App::listenWaiter(int64_t port) {
  if (port < 0 || port > 65535) {
    // Narrowing it would quietly listen on some other port.
    logf("Garson API hatası: listen tcp: address {}: invalid port", port);
    std::lock_guard lock(waiterMu_);
    if (!waiterServer_) waiterStatus_ = {"failed", port, fmt::format("Garson sunucusu başlatılamadı: geçersiz port: {}", port)};
    return fail(ErrorKind::kInvalidInput, fmt::format("geçersiz port: {}", port));
  }
  auto api = makeWaiterAPI();
  auto st = api->ListenAndServe(static_cast<int>(port));
  std::shared_ptr<WaiterAPI> old;
  {
    std::lock_guard lock(waiterMu_);
    if (!st) {
      const std::string message = waiterFailureMessage(port, st.error().message());
      // A running server stays as it was; the failure is the caller's to show.
      if (!waiterServer_) waiterStatus_ = {"failed", port, message};
      return fail(ErrorKind::kFailedPrecondition, message);
    }
    if (stopping_.load()) {
      // Start-up was still running when the program was told to stop.
      old = api;
    } else {
      old = std::static_pointer_cast<WaiterAPI>(waiterServer_);
      waiterServer_ = api;
      waiterStatus_ = {"running", static_cast<int64_t>(api->port()), ""};
    }
  }
  if (old) old->Stop();
  return {};
}

WaiterServerStatus App::GetWaiterServerStatus() const {
  std::lock_guard lock(waiterMu_);
  return waiterStatus_;
}

Result<WaiterServerStatus> App::SetWaiterPort(int64_t port) {
  if (port < 1 || port > 65535) return invalid(fmt::format("geçersiz port: {}", port));
  {
    std::lock_guard lock(waiterMu_);
    if (waiterStatus_.state == "running" && waiterStatus_.port == port) return waiterStatus_;
  }
  if (auto st = listenWaiter(port); !st) return std::unexpected(st.error());
  if (auto st = settingRepo->Set("waiter_api_port", std::to_string(port), "general"); !st) {
    logf("Garson portu kaydedilemedi: {}", st.error().message());
  }
  logf("Garson sunucusu {} portuna taşındı", port);
  return GetWaiterServerStatus();
}

SystemInfo App::GetSystemInfo() const {
  SystemInfo info;
  info.version = "0.5.0-mvp";
  {
    std::lock_guard lock(waiterMu_);
    info.waiterAPIPort = waiterStatus_.state == "running" ? waiterStatus_.port : cfg.server.waiterAPIPort;
  }
  info.connectedUsers = hub ? static_cast<int64_t>(hub->ClientCount()) : 0;
  // What a handheld on the restaurant's network opens (the QR code in İşletme).
  for (const auto& ip : lanIPv4Addresses()) {
    info.waiterURLs.push_back(fmt::format("http://{}:{}/", ip, info.waiterAPIPort));
  }
  return info;
}

BusinessInfo App::GetBusinessInfo() const {
  const ReceiptSettings s = receipt->GetSettings();
  return BusinessInfo{s.businessName, s.businessPhone, s.businessAddr, s.footer};
}

BusinessInfo App::UpdateBusinessInfo(const std::string& name, const std::string& phone,
                                     const std::string& address, const std::string& footer) {
  receipt->SetBusinessInfo(name, phone, address, footer);
  // Storage failures are ignored: the details are in effect until restart.
  (void)settingRepo->Set("business_name", name, "business");
  (void)settingRepo->Set("business_phone", phone, "business");
  (void)settingRepo->Set("business_address", address, "business");
  (void)settingRepo->Set("business_footer", footer, "business");
  return GetBusinessInfo();
}

Status App::SetPriceIncludesTax(bool on) {
  // Stored first: a switch that could not be kept does not take effect either.
  if (auto st = settingRepo->Set("price_includes_tax", on ? "1" : "0", "general"); !st) return st;
  tax->set(on);
  return {};
}

}  // namespace brivex
