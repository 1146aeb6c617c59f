#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "db/database.hpp"
#include "repository/setting_repo.hpp"

namespace brivex::testing {

// A temporary installation: its own database file, no cloud (unless a test
// points one at a stub) and no waiter server. Environment variables are the
// configuration, so the fixture sets and clears them around each test.
class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/brivex-app-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    dbPath = dir + "/brivex.db";
    ::setenv("BRIVEX_DB_PATH", dbPath.c_str(), 1);
    ::unsetenv("BRIVEX_FIREBASE_PROJECT_ID");
    ::unsetenv("BRIVEX_FIREBASE_API_KEY");
    ::unsetenv("BRIVEX_FIRESTORE_URL");
  }

  void TearDown() override {
    if (app) {
      if (ctx) ctx->end();
      app->waitShutdownReport(std::chrono::seconds(5));
      app->waitBackgroundIdle(std::chrono::seconds(10));
      // The program goes before the test's own members: its hub may still be
      // handing a last event to a callback that writes into them.
      app.reset();
      ctx.reset();
    }
    ::unsetenv("BRIVEX_DB_PATH");
    ::unsetenv("BRIVEX_FIRESTORE_URL");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Writes settings into the database before the application opens it.
  void storeSettings(std::initializer_list<std::pair<const char*, const char*>> values) {
    auto db = Database::New(dbPath);
    ASSERT_TRUE(db.has_value()) << db.error().message();
    SettingRepository repo(*db);
    for (const auto& [k, v] : values) ASSERT_TRUE(repo.Set(k, v, "test").has_value());
  }

  void start(App::Options options = {}, ShellContext::Emitter emitter = {}) {
    options.startWaiterServer = false;
    app = std::make_unique<App>(std::move(options));
    ctx = std::make_shared<ShellContext>(std::move(emitter));
    app->startup(ctx);
    ASSERT_TRUE(app->ready());
    // The desk is logged in as the default admin, so tests of an operation
    // are not about roles; the role tests log in as someone else.
    if (app->auth) {
      ASSERT_TRUE(app->desk->Login(DefaultUserPins::fromEnvironment().admin).has_value());
    }
  }

  std::string dir;
  std::string dbPath;
  std::unique_ptr<App> app;
  std::shared_ptr<ShellContext> ctx;
};

}  // namespace brivex::testing
