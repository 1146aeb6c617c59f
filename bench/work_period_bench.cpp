// The business day on a year of trade: the X the "Gün" panel asks for on
// every refresh, and the hash-chain check of a year of Z records that runs
// at start and on every Z read or reprint.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/log.hpp"
#include "db/database.hpp"
#include "repository/setting_repo.hpp"
#include "service/work_period_service.hpp"

namespace brivex {
namespace {

constexpr int kDays = 365;
constexpr int kChecksPerDay = 120;

// A year of closed days (each with its Z) and an open one, checks written
// straight into the tables as the order commands leave them.
struct Year {
  Year() {
    setLogSinkForTesting([](std::string_view) {});
    char tmpl[] = "/tmp/brivex-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    db = *Database::New(dir + "/brivex.db");
    days = std::make_shared<WorkPeriodService>(db, std::make_shared<SettingRepository>(db), nullptr, systemClock(),
                                               nullptr);
    const Actor a{"u1", "admin", "desktop", "", "Yönetici"};
    for (int d = 0; d <= kDays; ++d) {
      auto p = days->OpenWorkPeriod(a, 50000, "");
      (void)db->Transaction([&]() -> Status {
        for (int c = 0; c < kChecksPerDay; ++c) {
          const std::string id = "o" + std::to_string(d) + "-" + std::to_string(c);
          (void)db->Exec("INSERT INTO orders (id, order_number, waiter_id, status, sub_total, tax_total, grand_total, "
                         "created_at, closed_at, work_period_id) VALUES (?, ?, 'u1', 'paid', 24000, 2181, 24000, "
                         "'2025-06-15 20:00:00+03:00', '2025-06-15 21:00:00+03:00', ?)",
                         {id, id, p->id});
          for (int i = 0; i < 2; ++i) {
            (void)db->Exec("INSERT INTO order_items (id, order_id, menu_item_id, name, quantity, unit_price, "
                           "total_price, tax_rate, status, created_by) VALUES (?, ?, 'm1', 'Adana Kebap', 1, 12000, "
                           "12000, 10, 'served', 'u1')",
                           {id + "-" + std::to_string(i), id});
          }
          (void)db->Exec("INSERT INTO payments (id, order_id, method, amount, processed_by, created_at, work_period_id) "
                         "VALUES (?, ?, ?, 24000, 'u1', '2025-06-15 21:00:00+03:00', ?)",
                         {"p" + id, id, c % 2 ? "cash" : "card", p->id});
        }
        return {};
      });
      if (d < kDays) (void)days->CloseWorkPeriod(a, CloseRequest{0, 0, "sayılmadı", false});
    }
  }
  ~Year() {
    days.reset();
    db.reset();
    std::filesystem::remove_all(dir);
    setLogSinkForTesting({});
  }
  std::string dir;
  DB db;
  std::shared_ptr<WorkPeriodService> days;
};

Year& year() {
  static Year y;
  return y;
}

void BM_XReportAfterAYear(benchmark::State& state) {
  Year& y = year();
  for (auto _ : state) benchmark::DoNotOptimize(y.days->GetXReport());
}
BENCHMARK(BM_XReportAfterAYear)->Unit(benchmark::kMillisecond);

void BM_VerifyZChainOfAYear(benchmark::State& state) {
  Year& y = year();
  for (auto _ : state) benchmark::DoNotOptimize(y.days->VerifyZChain());
}
BENCHMARK(BM_VerifyZChainOfAYear)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brivex

BENCHMARK_MAIN();
