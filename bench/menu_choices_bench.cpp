// The options report and the menu reads on a year of trade: the report
// over a day, a month and the year, and the menu-item list the handhelds
// read constantly, on a menu with portions and option groups.
//
//   build/bench/menu_choices_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/log.hpp"
#include "db/database.hpp"
#include "repository/category_repo.hpp"
#include "repository/menuitem_repo.hpp"
#include "repository/report_repo.hpp"
#include "service/menu_service.hpp"
#include "year_of_trade.hpp"

namespace {

using namespace brivex;

struct Fixture {
  std::string dir;
  DB db;
  bench::YearOfTrade year;
  std::shared_ptr<MenuService> menu;
  Fixture() {
    setLogSinkForTesting([](std::string_view) {});
    char tmpl[] = "/tmp/brivex-menu-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    auto opened = Database::New(dir + "/year.db");
    if (!opened) std::abort();
    db = *opened;
    auto made = bench::generateYearOfTrade(*db, 1.0);
    if (!made) {
      std::fprintf(stderr, "%s\n", made.error().message().c_str());
      std::abort();
    }
    year = *made;
    // The demo menu's choices on a restaurant-sized menu of its own.
    menu = std::make_shared<MenuService>(std::make_shared<CategoryRepository>(db),
                                         std::make_shared<MenuItemRepository>(db));
    (void)db->Exec("UPDATE categories SET is_active = 0");
    if (!menu->SeedDemoData()) std::abort();
    (void)db->ExecScript("ANALYZE");
  }
  ~Fixture() {
    db.reset();
    std::filesystem::remove_all(dir);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

struct Range {
  const char* from;
  const char* to;
};
const Range kRanges[] = {{"2025-06-15", "2025-06-15"}, {"2025-06-01", "2025-06-30"}, {"2025-01-01", "2025-12-31"}};

void BM_GetOptionSales(benchmark::State& state) {
  Fixture& f = fixture();
  ReportRepository repo(f.db);
  const Range& r = kRanges[state.range(0)];
  // What the reports screen meets after the start-up warm-up: kept day sums.
  (void)repo.GetOptionSales(r.from, r.to);
  size_t rows = 0;
  for (auto _ : state) {
    auto res = repo.GetOptionSales(r.from, r.to);
    if (!res) state.SkipWithError(res.error().message().c_str());
    rows = res ? res->size() : 0;
    benchmark::DoNotOptimize(rows);
  }
  state.SetLabel(std::string(r.from) + ".." + r.to + " rows=" + std::to_string(rows));
  state.counters["lines"] = static_cast<double>(f.year.lines);
  state.counters["options"] = static_cast<double>(f.year.options);
}
BENCHMARK(BM_GetOptionSales)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The first read of a range, before its day sums are kept (the start-up
// warm-up pays this once, month by month, while the desk is idle).
void BM_GetOptionSalesCold(benchmark::State& state) {
  Fixture& f = fixture();
  const Range& r = kRanges[state.range(0)];
  for (auto _ : state) {
    ReportRepository repo(f.db);
    auto res = repo.GetOptionSales(r.from, r.to);
    if (!res) state.SkipWithError(res.error().message().c_str());
    benchmark::DoNotOptimize(res);
  }
  state.SetLabel(std::string(r.from) + ".." + r.to);
}
BENCHMARK(BM_GetOptionSalesCold)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// What GET /api/menu-items builds on a cache miss: items with portions and
// option groups in a fixed number of queries.
void BM_GetAllMenuItemsWithChoices(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto items = f.menu->GetAllMenuItems();
    if (!items) state.SkipWithError(items.error().message().c_str());
    benchmark::DoNotOptimize(items);
  }
}
BENCHMARK(BM_GetAllMenuItemsWithChoices)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
