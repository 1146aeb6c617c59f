// Report queries and the open-orders board over a year of trade:
// ~150k paid orders, ~600k lines, ~160k payments, plus 50 open orders.
// The data is generated once per run into a temporary file.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <map>
#include <vector>
#include <string>

#include <fmt/format.h>

#include "core/duration.hpp"
#include "core/log.hpp"
#include "core/timestamp.hpp"
#include "db/database.hpp"
#include "repository/order_repo.hpp"
#include "repository/payment_repo.hpp"
#include "repository/report_repo.hpp"

namespace brivex {
namespace {

// 365 days × 411 orders gives 150015 paid orders.
constexpr int kDays = 365;
constexpr int kOrdersPerDay = 411;  // ≈150k a year
constexpr int kMenuItems = 60;
constexpr int kTables = 30;
constexpr int kOpenOrders = 50;
// 2025-01-01 00:00 UTC.
constexpr int64_t kYearStart = 1735689600;

struct Fixture {
  std::string dir;
  DB db;
  int64_t orders = 0, lines = 0, payments = 0;

  Fixture() {
    // A fixed UTC+3 zone without daylight saving, set before any data is made, so local dates, the
    // "2506" prefixes and the date-ranged reports agree on every host; tzset makes it take effect.
    setenv("TZ", "<+03>-3", 1);
    tzset();
    setLogSinkForTesting([](std::string_view) {});
    std::string tmpl = (std::filesystem::temp_directory_path() / "brivex-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    db = *Database::New(dir + "/bench.db");
    fill();
  }
  ~Fixture() {
    db.reset();
    std::filesystem::remove_all(dir);
  }

  // Aborts the whole run on any failed statement, so a benchmark never measures a half-filled
  // database.
  void must(const Result<int64_t>& r) {
    if (!r) {
      fprintf(stderr, "%s\n", r.error().message().c_str());
      std::abort();
    }
  }

  void fill() {
    // A fixed seed makes every run generate identical data, so timings are comparable between
    // runs.
    std::mt19937_64 rng(42);
    // pick(n) returns a value in [0, n).
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
    const int taxRates[] = {1, 10, 20};
    // All inserts run in one transaction, so the file is committed once instead of once per row.
    auto st = db->Transaction([&]() -> Status {
      must(db->Exec("INSERT INTO users (id, name, pin, role) VALUES ('w0','Ayşe','h0','waiter'),"
                    "('w1','Ali','h1','waiter'),('w2','Can','h2','cashier')"));
      for (int c = 0; c < 6; ++c) {
        must(db->Exec("INSERT INTO categories (id, name) VALUES (?, ?)",
                      {"c" + std::to_string(c), "Kategori " + std::to_string(c)}));
      }
      for (int m = 0; m < kMenuItems; ++m) {
        must(db->Exec(
            "INSERT INTO menu_items (id, category_id, name, price, tax_rate) VALUES (?,?,?,?,?)",
            {"m" + std::to_string(m), "c" + std::to_string(m % 6), "Ürün " + std::to_string(m),
             int64_t{1000 + m * 250}, int64_t{taxRates[m % 3]}}));
      }
      for (int t = 0; t < kTables; ++t) {
        must(db->Exec("INSERT INTO tables (id, name, section) VALUES (?, ?, 'Salon')",
                      {"t" + std::to_string(t), "Masa " + std::to_string(t + 1)}));
      }
      int64_t seq = 0;
      std::map<std::string, int64_t> monthSeq;
      auto addOrder = [&](int64_t at, bool paid) {
        std::string id = "o" + std::to_string(++seq);
        Timestamp created = Timestamp::fromUnix(at);
        // 1 + pick(7) is 1 to 7 lines, 4 on average.
        int lineCount = 1 + pick(7);  // ≈4 a order
        int64_t total = 0, tax = 0;
        struct Line {
          int m;
          int64_t qty, unit, sum;
          int rate;
          bool cancelled;
        };
        std::vector<Line> drawn;
        for (int l = 0; l < lineCount; ++l) {
          int m = pick(kMenuItems);
          int64_t qty = 1 + pick(2), unit = 1000 + m * 250;
          // About one line in 25 is cancelled; cancelled lines are stored but count toward neither
          // total nor tax.
          Line line{m, qty, unit, qty * unit, taxRates[m % 3], pick(25) == 0};
          if (!line.cancelled) {
            total += line.sum;
            // Prices include tax, so tax is taken out of the gross: a 2000 line at rate 10 gives
            // 2000*100/110 = 1818 net, 182 tax.
            tax += line.sum - line.sum * 100 / (100 + line.rate);
          }
          drawn.push_back(line);
        }
        // "2506-0001": two-digit year and month, sequence per month.
        std::string date = created.localDate();
        // From "2025-06-15" this takes "25" and "06", giving prefix "2506" and numbers
        // "2506-0001", "2506-0002" and so on.
        std::string prefix = date.substr(2, 2) + date.substr(5, 2);
        std::string number = fmt::format("{}-{:04d}", prefix, ++monthSeq[prefix]);
        // Paid orders close one hour after creation; open orders keep a null closed_at.
        Value closed = paid ? Value(created.addNanos(3600 * kNanosPerSecond)) : Value();
        must(db->Exec(
            "INSERT INTO orders (id, order_number, table_id, waiter_id, status, sub_total, "
            "tax_total, grand_total, created_at, updated_at, closed_at) VALUES (?,?,?,?,?,?,?,?,?,?,?)",
            {id, number, "t" + std::to_string(pick(kTables)), "w" + std::to_string(pick(3)),
             paid ? "paid" : "preparing", total - tax, tax, total, created, created, closed}));
        for (size_t l = 0; l < drawn.size(); ++l) {
          const Line& d = drawn[l];
          must(db->Exec(
              "INSERT INTO order_items (id, order_id, menu_item_id, name, quantity, unit_price, "
              "total_price, tax_rate, status, created_at, created_by) VALUES (?,?,?,?,?,?,?,?,?,?,?)",
              {id + "-" + std::to_string(l), id, "m" + std::to_string(d.m),
               "Ürün " + std::to_string(d.m), d.qty, d.unit, d.sum, int64_t{d.rate},
               d.cancelled ? "cancelled" : (paid ? "paid" : "sent"), created, "w0"}));
          ++lines;
        }
        ++orders;
        // Unpaid orders stop here with no payment rows.
        if (!paid) return;
        // Most bills are paid at once; some are split between cash and card.
        Timestamp payAt = created.addNanos((20 + pick(90)) * 60 * kNanosPerSecond);
        // One bill in 15 is split; the second part is total - first, so an odd total such as 1001
        // splits into 500 and 501 with nothing lost.
        bool split = pick(15) == 0;
        int64_t first = split ? total / 2 : total;
        must(db->Exec("INSERT INTO payments (id, order_id, method, amount, processed_by, "
                      "created_at) VALUES (?,?,?,?,?,?)",
                      {id + "-p1", id, pick(2) ? "cash" : "card", first, "w2", payAt}));
        ++payments;
        if (split) {
          must(db->Exec("INSERT INTO payments (id, order_id, method, amount, processed_by, "
                        "created_at) VALUES (?,?,?,?,?,?)",
                        {id + "-p2", id, "card", total - first, "w2", payAt}));
          ++payments;
        }
      };
      for (int d = 0; d < kDays; ++d) {
        for (int o = 0; o < kOrdersPerDay; ++o) {
          // Local 10:00 to 23:59.
          int64_t at = kYearStart + d * 86400LL + 7 * 3600 + pick(14 * 3600);
          // Times are 07:00 to 20:59 UTC, which is local 10:00 to 23:59 in the +03 zone set above.
          addOrder(at, true);
        }
      }
      for (int o = 0; o < kOpenOrders; ++o) {
        // The open orders fall on the last day, from 08:00 UTC (11:00 local), one minute apart.
        addOrder(kYearStart + (kDays - 1) * 86400LL + 8 * 3600 + o * 60, false);
      }
      // An empty Status lets the transaction commit.
      return {};
    });
    if (!st) {
      fprintf(stderr, "%s\n", st.error().message().c_str());
      std::abort();
    }
    (void)db->ExecScript("ANALYZE");
    // Connection settings can be tried without a rebuild:
    // BENCH_PRAGMA="PRAGMA cache_size=-32768" build/bench/storage_bench
    if (const char* extra = std::getenv("BENCH_PRAGMA")) (void)db->ExecScript(extra);
  }
};

// Built on the first benchmark call and shared by all of them, so the year is generated once per
// run.
Fixture& fixture() {
  static Fixture f;
  return f;
}

struct Range {
  const char* from;
  const char* to;
};
// Day, month and year; indexed by state.range(0), which DenseRange(0, 2) sets to 0, 1 and 2.
const Range kRanges[] = {{"2025-06-15", "2025-06-15"},
                         {"2025-06-01", "2025-06-30"},
                         {"2025-01-01", "2025-12-31"}};

// The repository is built once outside the loop; rows holds the size of the last result only, and
// the counters show the size of the data queried.
template <class F>
void reportBench(benchmark::State& state, F query) {
  Fixture& f = fixture();
  ReportRepository repo(f.db);
  const Range& r = kRanges[state.range(0)];
  size_t rows = 0;
  for (auto _ : state) {
    auto res = query(repo, r.from, r.to);
    if (!res) state.SkipWithError(res.error().message().c_str());
    rows = res ? res->size() : 0;
    benchmark::DoNotOptimize(rows);
  }
  state.SetLabel(std::string(r.from) + ".." + r.to + " rows=" + std::to_string(rows));
  state.counters["orders"] = static_cast<double>(f.orders);
  state.counters["lines"] = static_cast<double>(f.lines);
  state.counters["payments"] = static_cast<double>(f.payments);
}

// Defines BM_<Name>, which calls repo.<Name>(from, to) through reportBench, and registers it for
// each of the three ranges.
#define REPORT_BENCH(Name)                                                                  \
  void BM_##Name(benchmark::State& state) {                                                 \
    reportBench(state, [](ReportRepository& repo, const std::string& from, const std::string& to) { \
      return repo.Name(from, to);                                                           \
    });                                                                                     \
  }                                                                                         \
  BENCHMARK(BM_##Name)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)

REPORT_BENCH(GetDailySales);
REPORT_BENCH(GetProductSales);
REPORT_BENCH(GetCategorySales);
REPORT_BENCH(GetWaiterSales);
REPORT_BENCH(GetHourlySales);
REPORT_BENCH(GetPaymentMethods);
REPORT_BENCH(GetCancellations);
REPORT_BENCH(GetTaxBreakdown);

void BM_GetOpenOrders(benchmark::State& state) {
  Fixture& f = fixture();
  OrderRepository repo(f.db);
  size_t n = 0, items = 0;
  for (auto _ : state) {
    auto res = repo.GetOpenOrders();
    if (!res) state.SkipWithError(res.error().message().c_str());
    n = res->size();
    items = 0;
    for (const auto& o : *res) items += o.items.size();
  }
  state.SetLabel("orders=" + std::to_string(n) + " items=" + std::to_string(items));
}
BENCHMARK(BM_GetOpenOrders)->Unit(benchmark::kMicrosecond);

void BM_GetMaxSequence(benchmark::State& state) {
  Fixture& f = fixture();
  OrderRepository repo(f.db);
  // "2506" matches the June 2025 order numbers made by fill.
  for (auto _ : state) benchmark::DoNotOptimize(repo.GetMaxSequence("2506"));
}
BENCHMARK(BM_GetMaxSequence)->Unit(benchmark::kMicrosecond);

void BM_GetTodayTotals(benchmark::State& state) {
  Fixture& f = fixture();
  PaymentRepository repo(f.db);
  for (auto _ : state) benchmark::DoNotOptimize(repo.GetTodayTotals());
}
BENCHMARK(BM_GetTodayTotals)->Unit(benchmark::kMillisecond);

void BM_GetByID(benchmark::State& state) {
  Fixture& f = fixture();
  OrderRepository repo(f.db);
  int i = 0;
  for (auto _ : state) {
    // A stride of 7919 spreads lookups across the table: o1, o7920, o15839 and so on, always
    // within o1 to o150000, which all exist.
    auto r = repo.GetByID("o" + std::to_string(1 + (i++ * 7919) % 150000));
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_GetByID)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brivex

// Expands to main, which runs every benchmark registered above.
BENCHMARK_MAIN();
