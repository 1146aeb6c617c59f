#pragma once
// A WaiterAPI on an ephemeral loopback port over a fresh database, wired as
// the program wires it (the real order commands with the auth service and
// the audit trail, events to a running hub), with two menu items, two
// tables, a cashier and a static app folder. Print jobs go to the hooks
// below instead of printers.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "handler/waiter_api.hpp"
#include "net/beast_client.hpp"
#include "repository/idempotency_repo.hpp"
#include "service/audit_log.hpp"
#include "service/auth_service.hpp"
#include "service/menu_commands.hpp"
#include "service/discount_commands.hpp"
#include "service/menu_service.hpp"
#include "service/menu_stock.hpp"
#include "service/order_commands.hpp"
#include "service/order_service.hpp"
#include "service/payment_service.hpp"
#include "service/service_fixture.hpp"
#include "service/table_service.hpp"
#include "ws/event.hpp"
#include "ws/hub.hpp"

namespace brivex::testing {

inline constexpr const char* kSecret = "test-secret-for-the-waiter-api";
inline constexpr int64_t kHour = 3600LL * 1000000000LL;

class WaiterAPIFixture : public DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    setLogSinkForTesting([this](std::string_view line) {
      std::lock_guard lock(logMu_);
      logLines_.emplace_back(line);
    });
    config::JWTConfig jwt{kSecret, 8 * kHour, 24 * kHour};
    auth = std::make_shared<AuthService>(users, jwt);
    audit = std::make_shared<AuditLog>(db);
    auth->attach(db, settings, audit);
    menu = std::make_shared<MenuService>(categories, menuItems, settings);
    tableService = std::make_shared<TableService>(tables, settings);
    // As the program wires it: counted items announce through the hub.
    stock = std::make_shared<MenuStock>(menuItems, [this](std::string_view type, nlohmann::ordered_json payload) {
      if (hub) hub->BroadcastEvent(Event{std::string(type), std::move(payload)});
    });
    menuCommands = std::make_shared<MenuCommands>(db, menu, audit, stock);
    orderService = std::make_shared<OrderService>(db, orders, tables, menuItems, systemClock(), nullptr, stock);
    payment = std::make_shared<PaymentService>(db, payments, orders, tables);

    // A cashier may use every route, so tests of one route are not about
    // roles; the role tests make their own users.
    waiter = *auth->CreateUser("Ayşe", "2468", "cashier");
    auto drinks = menu->CreateCategory("İçecek", "#00f", "bar", 2);
    auto mains = menu->CreateCategory("Ana Yemek", "#f00", "kitchen", 1);
    kebap = menu->CreateMenuItem(mains->id, "Adana Kebap", 9000, 10, 1)->id;
    ayran = menu->CreateMenuItem(drinks->id, "Ayran", 1500, 10, 1)->id;
    drinksId = drinks->id;
    masa1 = tableService->CreateTable("Masa 1", "Salon", 4, 1)->id;
    masa2 = tableService->CreateTable("Masa 2", "Bahçe", 4, 2)->id;

    char tmpl[] = "/tmp/brivex-waiter-app-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    appDir_ = tmpl;
    writeFile(appDir_ / "dist" / "index.html", "<html>garson</html>");
    writeFile(appDir_ / "dist" / "assets" / "app.js", "console.log('garson')");
    writeFile(appDir_ / "secret.txt", "TOP SECRET");

    hub = std::make_shared<Hub>();
    hubLoop_ = std::thread([h = hub] { h->Run(); });
    OrderCommandHooks hooks;
    hooks.publish = [h = hub.get()](std::string_view type, nlohmann::ordered_json payload) {
      h->BroadcastEvent(Event{std::string(type), std::move(payload)});
    };
    hooks.printSent = [this](const Order& o, const LineIDs& lines, const Actor& a) {
      if (onPrintSent) onPrintSent(o, lines, a);
    };
    hooks.printVoid = [this](const Order& o, const LineIDs& lines, const Actor& a) {
      if (onPrintVoid) onPrintVoid(o, lines, a);
    };
    // The business day's guard, when a test sets one in customize().
    hooks.openDay = [this](const Actor& a) -> Result<std::string> {
      if (onOpenDay) return onOpenDay(a);
      return std::string();
    };
    commands = std::make_shared<OrderCommands>(db, orderService, payment, auth, audit, std::move(hooks));
    // As the program wires it: the read-only lists come from the response
    // cache, so every test here also checks that nothing stale is served.
    discounts = std::make_shared<DiscountCommands>(
        db, orderService, orders, auth, audit, settings,
        [h = hub.get()](std::string_view type, nlohmann::ordered_json payload) {
          h->BroadcastEvent(Event{std::string(type), std::move(payload)});
        });
    WaiterAPI::Services services{auth, menu, tableService, orderService, payment, commands};
    services.discounts = discounts;
    services.dataVersion = [d = db] { return d->DataVersion(); };
    services.idempotencyKeys = std::make_shared<IdempotencyRepository>(db);
    services.menuCommands = menuCommands;
    api = std::make_unique<WaiterAPI>(services, hub, appDir_ / "dist");
    customize();
    ASSERT_TRUE(api->ListenAndServe(0, "127.0.0.1").has_value());
    port = static_cast<uint16_t>(api->port());
    token = auth->generateTokenPair(waiter)->accessToken;
  }

  // Set print hooks or timings before the server starts.
  virtual void customize() {}

  void TearDown() override {
    api.reset();
    commands.reset();
    menuCommands.reset();
    orderService.reset();
    stock.reset();
    discounts.reset();
    hub->Stop();
    hubLoop_.join();
    std::error_code ec;
    std::filesystem::remove_all(appDir_, ec);
    DatabaseFixture::TearDown();
  }

  static void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }

  HttpReply call(const std::string& method, const std::string& target, const std::string& body = "",
                 HeaderList headers = {}) {
    headers.emplace_back("Authorization", "Bearer " + token);
    return httpRequest(port, method, target, body, headers);
  }
  HttpReply post(const std::string& target, const nlohmann::json& body) {
    return call("POST", target, body.dump(), {{"Content-Type", "application/json"}});
  }
  static nlohmann::json json(const HttpReply& r) { return nlohmann::json::parse(r.body); }

  static bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
  }

  bool logged(std::string_view needle) {
    std::lock_guard lock(logMu_);
    for (const auto& l : logLines_) {
      if (l.find(needle) != std::string::npos) return true;
    }
    return false;
  }

  std::shared_ptr<AuthService> auth;
  std::shared_ptr<MenuService> menu;
  std::shared_ptr<TableService> tableService;
  std::shared_ptr<OrderService> orderService;
  std::shared_ptr<PaymentService> payment;
  std::shared_ptr<AuditLog> audit;
  std::shared_ptr<OrderCommands> commands;
  std::shared_ptr<MenuStock> stock;
  std::shared_ptr<MenuCommands> menuCommands;
  std::shared_ptr<DiscountCommands> discounts;
  // The commands' print jobs, after the commit; set in customize().
  std::function<void(const Order&, const LineIDs&, const Actor&)> onPrintSent;
  std::function<void(const Order&, const LineIDs&, const Actor&)> onPrintVoid;
  std::function<Result<std::string>(const Actor&)> onOpenDay;
  std::shared_ptr<Hub> hub;
  std::unique_ptr<WaiterAPI> api;
  User waiter;
  std::string kebap, ayran, drinksId, masa1, masa2, token;
  uint16_t port = 0;

 private:
  std::filesystem::path appDir_;
  std::thread hubLoop_;
  std::mutex logMu_;
  std::vector<std::string> logLines_;
};

}  // namespace brivex::testing
