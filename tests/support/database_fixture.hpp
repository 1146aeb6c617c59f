#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/log.hpp"
#include "db/database.hpp"
#include "repository/category_repo.hpp"
#include "repository/menuitem_repo.hpp"
#include "repository/order_repo.hpp"
#include "repository/payment_repo.hpp"
#include "repository/report_repo.hpp"
#include "repository/setting_repo.hpp"
#include "repository/table_repo.hpp"
#include "repository/user_repo.hpp"
#include "support/temp_dir.hpp"

namespace brivex::testing {

// A fresh SQLite file in its own temporary directory, with every repository
// over it; removed when the test ends. The repositories read the real clock
// unless a test hands them another with useClock.
class DatabaseFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.emplace("brivex-service");
    // Schema creation logs a line per table; keep test output readable.
    setLogSinkForTesting([](std::string_view) {});
    auto opened = Database::New(dir_->file("brivex.db"));
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    db = *opened;
    useClock(systemClock());
  }

  void TearDown() override {
    db.reset();
    users.reset();
    categories.reset();
    menuItems.reset();
    tables.reset();
    orders.reset();
    payments.reset();
    settings.reset();
    reports.reset();
    setLogSinkForTesting({});
    dir_.reset();
  }

  // Rebuilds the repositories over the same database with this clock; call
  // before building the services that hold them.
  void useClock(std::shared_ptr<const Clock> clock) {
    users = std::make_shared<UserRepository>(db, clock);
    categories = std::make_shared<CategoryRepository>(db, clock);
    menuItems = std::make_shared<MenuItemRepository>(db, clock);
    tables = std::make_shared<TableRepository>(db, clock);
    orders = std::make_shared<OrderRepository>(db, clock);
    payments = std::make_shared<PaymentRepository>(db, clock);
    settings = std::make_shared<SettingRepository>(db);
    reports = std::make_shared<ReportRepository>(db);
  }

  // Number of rows of a table, read straight from the database.
  int64_t rowCount(const std::string& table) {
    int64_t n = -1;
    auto st = db->Query("SELECT COUNT(*) FROM " + table, {}, [&](const Row& r) { n = r.int64(0); });
    EXPECT_TRUE(st.has_value());
    return n;
  }

  DB db;
  std::shared_ptr<UserRepository> users;
  std::shared_ptr<CategoryRepository> categories;
  std::shared_ptr<MenuItemRepository> menuItems;
  std::shared_ptr<TableRepository> tables;
  std::shared_ptr<OrderRepository> orders;
  std::shared_ptr<PaymentRepository> payments;
  std::shared_ptr<SettingRepository> settings;
  std::shared_ptr<ReportRepository> reports;

 private:
  std::optional<TempDir> dir_;
};

}  // namespace brivex::testing
