// Service latencies on a real SQLite file: PIN login as the staff list grows
// (bcrypt cost 10 per comparison), and order line changes with a realistic
// number of open orders.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "config/config.hpp"
#include "core/duration.hpp"
#include "core/log.hpp"
#include "db/database.hpp"
#include "repository/category_repo.hpp"
#include "repository/menuitem_repo.hpp"
#include "repository/order_repo.hpp"
#include "repository/table_repo.hpp"
#include "repository/user_repo.hpp"
#include "service/auth_service.hpp"
#include "service/menu_service.hpp"
#include "service/order_service.hpp"
#include "service/password.hpp"

namespace brivex {
namespace {

struct TempDatabase {
  TempDatabase() {
    setLogSinkForTesting([](std::string_view) {});
    char tmpl[] = "/tmp/brivex-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    db = *Database::New(dir + "/brivex.db");
  }
  ~TempDatabase() {
    db.reset();
    std::filesystem::remove_all(dir);
    setLogSinkForTesting({});
  }
  std::string dir;
  DB db;
};

// Staff of n users named so that the user holding PIN "9999" sorts last:
// a successful login then walks the whole list, as a wrong PIN does.
void seedStaff(UserRepository& users, int n) {
  for (int i = 0; i < n; ++i) {
    User u;
    u.id = "user-" + std::to_string(i);
    u.name = (i == n - 1 ? "Zz Son" : "Personel ") + std::to_string(100 + i);
    u.pin = *password::hash(i == n - 1 ? "9999" : std::to_string(1000 + i));
    u.role = "waiter";
    u.isActive = true;
    (void)users.Create(u);
  }
}

void BM_LoginLastOfStaff(benchmark::State& state) {
  TempDatabase t;
  auto users = std::make_shared<UserRepository>(t.db);
  seedStaff(*users, static_cast<int>(state.range(0)));
  AuthService auth(users, {"bench-secret", 8 * kNanosPerHour, 24 * kNanosPerHour});
  for (auto _ : state) {
    auto r = auth.LoginWithPIN("9999");
    if (!r) state.SkipWithError(r.error().message().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_LoginLastOfStaff)->Arg(3)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoginWrongPin(benchmark::State& state) {
  TempDatabase t;
  auto users = std::make_shared<UserRepository>(t.db);
  seedStaff(*users, static_cast<int>(state.range(0)));
  AuthService auth(users, {"bench-secret", 8 * kNanosPerHour, 24 * kNanosPerHour});
  for (auto _ : state) {
    auto r = auth.LoginWithPIN("0000");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_LoginWrongPin)->Arg(3)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(5);

// 50 open orders of 10 lines each, the busy evening the services are sized for.
struct BusyRestaurant {
  BusyRestaurant() {
    orders = std::make_shared<OrderRepository>(t.db);
    auto tables = std::make_shared<TableRepository>(t.db);
    auto items = std::make_shared<MenuItemRepository>(t.db);
    MenuService menu(std::make_shared<CategoryRepository>(t.db), items);
    auto c = menu.CreateCategory("Ana", "", "", 1);
    for (int i = 0; i < 10; ++i) {
      menuItemIds.push_back(menu.CreateMenuItem(c->id, "Ürün " + std::to_string(i),
                                                1000 + 250 * i, i % 2 ? 10 : 20, i)
                                ->id);
    }
    service = std::make_unique<OrderService>(t.db, orders, tables, items);
    for (int o = 0; o < 50; ++o) {
      Order order = *service->CreateOrder("", "w", "");
      for (const auto& m : menuItemIds) order = *service->AddItem({order.id, m, 2, "", "w"});
      orderIds.push_back(order.id);
      lastLine = order.items.front().id;
    }
  }
  TempDatabase t;
  std::shared_ptr<OrderRepository> orders;
  std::unique_ptr<OrderService> service;
  std::vector<std::string> menuItemIds;
  std::vector<std::string> orderIds;
  std::string lastLine;
};

void BM_AddItemWithFiftyOpenOrders(benchmark::State& state) {
  BusyRestaurant r;
  const std::string& orderId = r.orderIds[25];
  for (auto _ : state) {
    auto o = r.service->AddItem({orderId, r.menuItemIds[3], 1, "", "w"});
    if (!o) state.SkipWithError(o.error().message().c_str());
    state.PauseTiming();
    // Keep the order at ten lines so every iteration does the same work.
    (void)r.orders->RemoveItem(o->items.back().id);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AddItemWithFiftyOpenOrders)->Unit(benchmark::kMicrosecond);

void BM_RecalcAndReturnWithFiftyOpenOrders(benchmark::State& state) {
  BusyRestaurant r;
  for (auto _ : state) {
    auto o = r.service->recalcAndReturn(r.orderIds[25]);
    benchmark::DoNotOptimize(o);
  }
}
BENCHMARK(BM_RecalcAndReturnWithFiftyOpenOrders)->Unit(benchmark::kMicrosecond);

// Line operations find their order among all open orders first.
void BM_UpdateItemQuantityWithFiftyOpenOrders(benchmark::State& state) {
  BusyRestaurant r;
  int64_t q = 1;
  for (auto _ : state) {
    auto o = r.service->UpdateItemQuantity(r.lastLine, 1 + (q++ % 5));
    if (!o) state.SkipWithError(o.error().message().c_str());
  }
}
BENCHMARK(BM_UpdateItemQuantityWithFiftyOpenOrders)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brivex

BENCHMARK_MAIN();
