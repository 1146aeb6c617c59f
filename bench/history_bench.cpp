// The closed-check history and the refund-netted reports over the generated
// year of trade (~150k orders): a search must answer in well under 100 ms
// for a day, a month and the whole year, with and without filters.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "../bench/year_of_trade.hpp"
#include "core/log.hpp"
#include "db/database.hpp"
#include "repository/closed_order_repo.hpp"
#include "repository/report_repo.hpp"

namespace brivex {
namespace {

struct Fixture {
  std::string dir;
  DB db;
  Fixture() {
    setLogSinkForTesting([](std::string_view) {});
    std::string tmpl = (std::filesystem::temp_directory_path() / "brivex-history-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    db = *Database::New(dir + "/bench.db");
    if (!bench::generateYearOfTrade(*db, 1.0)) std::abort();
    // The generator leaves closing times out: a check closes with its last
    // payment (a cancelled one when it was opened).
    must(db->Exec(
        "UPDATE orders SET closed_at = COALESCE((SELECT MAX(p.created_at) FROM payments p WHERE p.order_id = orders.id), "
        "created_at) WHERE status IN ('paid', 'cancelled')"));
    // A refund every 200th check, on the day after, so the reports net some.
    must(db->Exec(
        "INSERT INTO refunds (id, order_id, method, amount, tax_total, reason, user_id, created_at) "
        "SELECT 'r-' || id, id, 'cash', grand_total / 4, tax_total / 4, 'bench', waiter_id, closed_at FROM orders "
        "WHERE status = 'paid' AND rowid % 200 = 0"));
    must(db->Exec("UPDATE orders SET status = 'partially_refunded' WHERE id IN (SELECT order_id FROM refunds)"));
    must(db->Exec("ANALYZE"));
  }
  ~Fixture() {
    db.reset();
    std::filesystem::remove_all(dir);
  }
  static void must(const Result<int64_t>& r) {
    if (!r) {
      fprintf(stderr, "%s\n", r.error().message().c_str());
      std::abort();
    }
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void search(benchmark::State& state, ClosedOrderQuery q) {
  ClosedOrderRepository repo(fixture().db);
  int64_t total = 0;
  for (auto _ : state) {
    auto r = repo.Search(q);
    if (!r) state.SkipWithError(r.error().message().c_str());
    total = r ? r->total : 0;
    benchmark::DoNotOptimize(r);
  }
  state.counters["matches"] = static_cast<double>(total);
}

void BM_SearchDay(benchmark::State& s) { search(s, {"2025-06-15", "2025-06-15"}); }
void BM_SearchMonth(benchmark::State& s) { search(s, {"2025-03-01", "2025-03-31"}); }
void BM_SearchYear(benchmark::State& s) { search(s, {"2025-01-01", "2025-12-31"}); }
void BM_SearchYearLastPage(benchmark::State& s) {
  ClosedOrderQuery q{"2025-01-01", "2025-12-31"};
  q.page = 2900;
  search(s, q);
}
void BM_SearchYearByCard(benchmark::State& s) {
  ClosedOrderQuery q{"2025-01-01", "2025-12-31"};
  q.method = "card";
  search(s, q);
}
void BM_SearchMonthByCard(benchmark::State& s) {
  ClosedOrderQuery q{"2025-03-01", "2025-03-31"};
  q.method = "card";
  search(s, q);
}
void BM_SearchMonthByTableAndAmount(benchmark::State& s) {
  ClosedOrderQuery q{"2025-03-01", "2025-03-31"};
  q.tableId = "table-7";
  q.minTotal = 10000;
  search(s, q);
}
void BM_SearchYearByNumber(benchmark::State& s) {
  ClosedOrderQuery q{"2025-01-01", "2025-12-31"};
  q.orderNumber = "Y0075000";
  search(s, q);
}
BENCHMARK(BM_SearchDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchYearLastPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchYearByCard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchMonthByCard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchMonthByTableAndAmount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchYearByNumber)->Unit(benchmark::kMillisecond);

// A year's sales report with refunds netted, from kept day sums (warm).
void BM_SalesYearWithRefunds(benchmark::State& state) {
  ReportRepository repo(fixture().db);
  (void)repo.GetDailySales("2025-01-01", "2025-12-31");
  (void)repo.GetTaxBreakdown("2025-01-01", "2025-12-31");
  for (auto _ : state) {
    auto d = repo.GetDailySales("2025-01-01", "2025-12-31");
    auto t = repo.GetTaxBreakdown("2025-01-01", "2025-12-31");
    benchmark::DoNotOptimize(d);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_SalesYearWithRefunds)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brivex

BENCHMARK_MAIN();
