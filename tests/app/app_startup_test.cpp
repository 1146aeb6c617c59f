/*
 * These tests check how the app starts: how a leading integer is read from text, which stored
 * settings win over the defaults, and what a fresh database is seeded with. They also check that a
 * database that cannot be opened is fatal, and that cloud presence is reported at start and at
 * shutdown. Read-announcement marks are checked as they are stored and during concurrent calls. A
 * last test shows that bridge calls made before startup wait for it. Most tests store settings
 * through the fixture first and only then call start(), so the values are read at start-up.
 */
#include <gtest/gtest.h>

#include "app/bridge_dispatcher.hpp"
#include "app_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/stub_http_server.hpp"

namespace brivex {
namespace {

using testing::AppFixture;
using testing::LogCapture;
using testing::StubHttpServer;

TEST(ScanLeadingInt, ReadsLikeAScanOfOneDecimalInteger) {
  struct Case {
    const char* text;
    std::optional<int64_t> want;
  };
  // Leading spaces and a sign are accepted, and any text after the digits is ignored. A sign
  // without digits, or text without a leading digit, gives no value, and "06" is read as decimal
  // 6.
  for (const Case& c : {Case{"5", 5}, Case{"3px", 3}, Case{"  4", 4}, Case{"+2", 2}, Case{"-1", -1},
                        Case{"x", std::nullopt}, Case{"", std::nullopt}, Case{"-", std::nullopt},
                        Case{"px3", std::nullopt}, Case{"06", 6}}) {
    EXPECT_EQ(scanLeadingInt(c.text), c.want) << "'" << c.text << "'";
  }
}

using AppStartup = AppFixture;

// "3px" is read as 3. "true" does not turn bold on, and "false" does not turn the tax flag off.
// The empty phone setting is kept empty rather than replaced by a default.
TEST_F(AppStartup, StoredSettingsOverrideDefaultsOnlyWhereTheRulesSay) {
  const char* stations =
      R"([{"station":"receipt","type":"file","address":"/tmp/r.bin","enabled":true,"auto_print":false}])";
  storeSettings({{"gdi_font_scale", "3px"},
                 {"gdi_font_bold", "true"},
                 {"price_includes_tax", "false"},
                 {"printer_stations", stations},
                 {"printer_charmode", "win1254"},
                 {"business_name", "Lezzet Durağı"},
                 {"business_phone", ""}});
  LogCapture logs;
  start();

  EXPECT_EQ(app->receipt->GetGdiFontScale(), 3);
  EXPECT_FALSE(app->receipt->GetGdiBold());  // only "1" turns bold on
  EXPECT_TRUE(app->receipt->GetPriceIncludesTax());  // only "0" turns it off
  EXPECT_TRUE(app->order->PriceIncludesTax());
  EXPECT_EQ(app->receipt->GetCharMode(), "win1254");
  EXPECT_EQ(app->receipt->GetBusinessName(), "Lezzet Durağı");
  EXPECT_EQ(app->receipt->GetBusinessPhone(), "");
  auto receipt = app->printer->GetStationConfig("receipt");
  EXPECT_EQ(receipt.type, "file");
  EXPECT_TRUE(receipt.enabled);
  EXPECT_FALSE(receipt.autoPrint);

  // Log lines come in start-up order, the stored stations quoted in full.
  const int stationsLine = logs.indexOf(std::string("Yazıcı ayarları DB'den yüklendi: ") + stations);
  const int modeLine = logs.indexOf("Yazıcı karakter modu: win1254");
  const int doneLine = logs.indexOf("Brivex başlatıldı");
  ASSERT_GE(stationsLine, 0) << logs.joined();
  EXPECT_GT(modeLine, stationsLine) << logs.joined();
  EXPECT_GT(doneLine, modeLine) << logs.joined();
}

TEST_F(AppStartup, OutOfRangeScaleAndZeroFlagsApply) {
  // A scale of 6 is out of range and falls back to 2, while "1" and "0" do change the two flags.
  storeSettings({{"gdi_font_scale", "6"}, {"gdi_font_bold", "1"}, {"price_includes_tax", "0"}});
  LogCapture logs;
  start();
  EXPECT_EQ(app->receipt->GetGdiFontScale(), 2);
  EXPECT_TRUE(app->receipt->GetGdiBold());
  EXPECT_FALSE(app->receipt->GetPriceIncludesTax());
  EXPECT_FALSE(app->order->PriceIncludesTax());
  // No stations and no character mode are stored, so the default-stations line is logged and the
  // mode line is not.
  EXPECT_TRUE(logs.contains("Yazıcı ayarları DB'de bulunamadı, varsayılan kullanılıyor"));
  EXPECT_FALSE(logs.contains("Yazıcı karakter modu"));
}

// With nothing stored, the defaults apply: scale 2, bold, gdi mode, no business name, 3 users, and
// some categories and tables.
TEST_F(AppStartup, FreshDatabaseIsSeededWithDefaults) {
  start();
  EXPECT_EQ(app->receipt->GetGdiFontScale(), 2);
  EXPECT_TRUE(app->receipt->GetGdiBold());
  EXPECT_EQ(app->receipt->GetCharMode(), "gdi");
  EXPECT_EQ(app->receipt->GetBusinessName(), "");
  auto users = app->auth->GetAllUsers();
  ASSERT_TRUE(users.has_value());
  EXPECT_EQ(users->size(), 3u);
  auto categories = app->menu->GetAllCategories();
  ASSERT_TRUE(categories.has_value());
  EXPECT_FALSE(categories->empty());
  auto tables = app->table->GetAllTables();
  ASSERT_TRUE(tables.has_value());
  EXPECT_FALSE(tables->empty());
  std::vector<std::string> names;
  for (const auto& s : app->printer->GetAllStationConfigs()) {
    names.push_back(s.station);
    EXPECT_EQ(s.type, "none");
    EXPECT_FALSE(s.enabled);
    EXPECT_TRUE(s.autoPrint);
  }
  // The stations come in this fixed order, each of type none, disabled, with automatic printing
  // on.
  EXPECT_EQ(names, (std::vector<std::string>{"receipt", "kitchen", "bar"}));
}

TEST_F(AppStartup, UnopenableDatabaseIsFatal) {
  // The parent directories do not exist, so the database cannot be created at this path.
  const std::string bad = dir + "/no/such/dir/brivex.db";
  ::setenv("BRIVEX_DB_PATH", bad.c_str(), 1);
  int status = -1;
  LogCapture logs;
  App::Options options;
  // The fatal handler gets the exit status instead of ending the process, so the test can check
  // it.
  options.onFatal = [&](int s) { status = s; };
  options.startWaiterServer = false;
  App fatal(options);
  fatal.startup(std::make_shared<ShellContext>());
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(logs.contains("Veritabanı başlatılamadı: ")) << logs.joined();
  EXPECT_FALSE(fatal.ready());
}

TEST_F(AppStartup, PresenceGoesOnlineAtStartAndOfflineAtShutdown) {
  // The stub answers every request with 200 and an empty object and records what it received.
  StubHttpServer cloud([](const auto&) { return StubHttpServer::Reply{200, "{}"}; });
  ::setenv("BRIVEX_FIRESTORE_URL", cloud.baseURL().c_str(), 1);
  const std::string key = "AIzaSyStartupKey-000000000000000000000";
  storeSettings({{"firebase_project_id", "proj-x"}, {"firebase_api_key", key.c_str()}});
  LogCapture logs;
  start();

  // The "online" report is part of start-up, so it has arrived by now.
  auto reqs = cloud.requests();
  ASSERT_GE(reqs.size(), 1u);
  // The online report updates only the last_seen and status fields, and the key goes in the query
  // string.
  EXPECT_NE(reqs[0].target.find("updateMask.fieldPaths=last_seen&updateMask.fieldPaths=status&key=" + key),
            std::string::npos);
  EXPECT_NE(reqs[0].body.find(R"("status":{"stringValue":"online"})"), std::string::npos);
  EXPECT_LT(logs.indexOf("[FIREBASE] Status: online"), logs.indexOf("Brivex başlatıldı"));

  // A second request, the one-shot last-seen update, must arrive before shutdown, so the third
  // request can only be the offline report.
  ASSERT_TRUE(cloud.waitForRequests(2, std::chrono::seconds(5)));  // the one-shot last-seen update
  ctx->end();
  app->waitShutdownReport(std::chrono::seconds(5));
  reqs = cloud.requests();
  ASSERT_EQ(reqs.size(), 3u);
  // The offline report updates the status field only, and its body is exactly the one expected.
  EXPECT_NE(reqs[2].target.find("?updateMask.fieldPaths=status&key="), std::string::npos);
  EXPECT_EQ(reqs[2].body, R"({"fields":{"status":{"stringValue":"offline"}}})");
  // The key appears in requests but must never appear in any log line.
  for (const auto& line : logs.lines()) EXPECT_EQ(line.find(key), std::string::npos) << line;
}

TEST_F(AppStartup, ReplacedCloudServiceIsTheOneThatReportsOffline) {
  StubHttpServer cloud([](const auto&) { return StubHttpServer::Reply{200, "{}"}; });
  ::setenv("BRIVEX_FIRESTORE_URL", cloud.baseURL().c_str(), 1);
  // Without a project and key stored, nothing is sent at start.
  start();  // unconfigured: nothing is sent
  app->waitBackgroundIdle(std::chrono::seconds(5));
  EXPECT_TRUE(cloud.requests().empty());

  BridgeDispatcher bridge;
  app->registerBridge(bridge);
  auto r = bridge.call("SetFirebaseConfig", R"(["proj-new", "key-new"])");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_TRUE(cloud.requests().empty());  // no report on configuration

  auto cfg = bridge.call("GetFirebaseConfig", "[]");
  ASSERT_TRUE(cfg.has_value());
  // The config comes back as JSON with its keys in sorted order.
  EXPECT_EQ(*cfg, R"({"api_key":"key-new","project_id":"proj-new"})");

  ctx->end();
  app->waitShutdownReport(std::chrono::seconds(5));
  auto reqs = cloud.requests();
  ASSERT_EQ(reqs.size(), 1u);
  // The offline report at shutdown goes to the project and key set during the run, not to the ones
  // used at start-up.
  EXPECT_NE(reqs[0].target.find("/projects/proj-new/"), std::string::npos);
  EXPECT_NE(reqs[0].target.find("key=key-new"), std::string::npos);
}

TEST_F(AppStartup, ReadAnnouncementsAreKeptOnceInMarkOrder) {
  // Stored text that is not valid JSON is read as an empty list.
  storeSettings({{"read_announcements", "{broken"}});
  start();
  BridgeDispatcher bridge;
  app->registerBridge(bridge);
  EXPECT_EQ(*bridge.call("GetReadAnnouncementIDs", "[]"), "[]");
  ASSERT_TRUE(bridge.call("MarkAnnouncementRead", R"(["b7"])").has_value());
  ASSERT_TRUE(bridge.call("MarkAnnouncementRead", R"(["a1"])").has_value());
  ASSERT_TRUE(bridge.call("MarkAnnouncementRead", R"(["b7"])").has_value());
  // A repeated mark is ignored, and the ids keep the order in which they were first marked.
  EXPECT_EQ(*bridge.call("GetReadAnnouncementIDs", "[]"), R"(["b7","a1"])");
  EXPECT_EQ(app->setting("read_announcements"), R"(["b7","a1"])");

  // Marks arriving together must all survive.
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // Eight concurrent marks of distinct ids. Added to the two already stored, this should give 10
    // if no write is lost.
    threads.emplace_back([&, i] { (void)bridge.call("MarkAnnouncementRead", "[\"c" + std::to_string(i) + "\"]"); });
  }
  for (auto& t : threads) t.join();
  auto ids = nlohmann::json::parse(*bridge.call("GetReadAnnouncementIDs", "[]"));
  EXPECT_EQ(ids.size(), 10u) << ids.dump();
}

TEST_F(AppStartup, EarlyBridgeCallsWaitForStartUp) {
  // This app is built but not started, so no services exist when the call arrives.
  App waiting(App::Options{.onFatal = {}, .spooler = {}, .startWaiterServer = false});
  BridgeDispatcher bridge;
  waiting.registerBridge(bridge);
  std::atomic<bool> answered{false};
  std::string answer;
  std::thread caller([&] {
    // An operation the login screen may call, so no login is needed.
    auto r = bridge.call("GetSessionSettings", "[]");
    answer = r ? *r : r.error().message();
    answered = true;
  });
  // The 200 ms wait gives the caller time to block before startup runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(answered.load());  // no service exists yet: the call must hold
  auto ctx2 = std::make_shared<ShellContext>();
  waiting.startup(ctx2);
  caller.join();
  // The answer is the default session settings, read once startup has finished.
  EXPECT_EQ(answer, R"({"idle_minutes":5,"logout_after_payment":false,"waiters_take_payments":true})");
  // The shell context is ended and the shutdown report awaited, so this second app does not
  // outlive the test.
  ctx2->end();
  waiting.waitShutdownReport(std::chrono::seconds(2));
}

}  // namespace
}  // namespace brivex
