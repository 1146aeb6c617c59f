// One cost-10 bcrypt comparison against a PIN login with 30 active staff:
// the login must cost about one comparison, right or wrong PIN.
//   build/bench/login_bench
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <filesystem>
#include <memory>

#include "core/log.hpp"
#include "db/database.hpp"
#include "repository/setting_repo.hpp"
#include "repository/user_repo.hpp"
#include "service/auth_service.hpp"
#include "service/password.hpp"

namespace brivex {
namespace {

// Fixture for the two login benchmarks: a temporary database with 30 waiters created through
// AuthService, each with its own four-digit PIN.
struct Staff {
  std::string dir;
  DB db;
  std::shared_ptr<AuthService> auth;
  std::vector<std::string> pins;

  Staff() {
    // mkdtemp replaces the XXXXXX in place, so the template must be a writable array; dir keeps
    // the path it returns.
    char tmpl[] = "/tmp/brivex-login-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    setLogSinkForTesting([](std::string_view) {});
    db = *Database::New(dir + "/brivex.db");
    auth = std::make_shared<AuthService>(std::make_shared<UserRepository>(db),
                                         config::JWTConfig{"bench-secret-0123456789", 3600000000000LL, 86400000000000LL});
    auth->attach(db, std::make_shared<SettingRepository>(db), nullptr);
    LoginThrottle::Options open;
    // With so high a limit, the wrong-PIN benchmark's thousands of failures never lock anyone out,
    // so every iteration does the full comparison work.
    open.maxFailures = 1 << 30;  // the bench tries wrong PINs on purpose
    auth->setThrottle(open);
    for (int i = 0; i < 30; ++i) {
      // PINs step by 97 from 2000: i=0 gives "2000", i=29 gives 2000+2813 = "4813", so all 30 are
      // distinct, four digits, and none is "9999".
      pins.push_back(fmt::format("{:04d}", 2000 + i * 97));
      (void)auth->CreateUser(fmt::format("Personel {:02d}", i), pins.back(), "waiter");
    }
  }
  ~Staff() {
    db.reset();
    std::filesystem::remove_all(dir);
  }
};

// A function-local static, built on first use and shared by both login benchmarks, so the 30 users
// are created once per run.
Staff& staff() {
  static Staff s;
  return s;
}

void BM_BcryptCompare(benchmark::State& state) {
  // Hashed once outside the loop, so only password::matches is timed; this is the one-comparison
  // baseline the logins are set against.
  const std::string hash = *password::hash("1234");
  for (auto _ : state) benchmark::DoNotOptimize(password::matches(hash, "1234"));
}
BENCHMARK(BM_BcryptCompare)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LoginRightPin30Staff(benchmark::State& state) {
  auto& s = staff();
  size_t i = 0;
  for (auto _ : state) {
    // Cycles through the 30 PINs in turn, so successive iterations log in different users.
    auto r = s.auth->LoginWithPIN(s.pins[i++ % s.pins.size()]);
    if (!r) state.SkipWithError("login failed");
  }
  // Read after the loop, so the counter shows the comparison count of the last login only.
  state.counters["compares"] = s.auth->lastLoginCompares();
}
BENCHMARK(BM_LoginRightPin30Staff)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LoginWrongPin30Staff(benchmark::State& state) {
  auto& s = staff();
  for (auto _ : state) {
    // "9999" is outside the generated 2000 to 4813 range, so every attempt must fail.
    auto r = s.auth->LoginWithPIN("9999");
    if (r) state.SkipWithError("a wrong PIN logged in");
  }
  state.counters["compares"] = s.auth->lastLoginCompares();
}
BENCHMARK(BM_LoginWrongPin30Staff)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace brivex

BENCHMARK_MAIN();
