#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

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

namespace brivex::testing {

// A fresh SQLite file in its own temporary directory, with every repository
// over it; removed when the test ends.
class DatabaseFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/brivex-service-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // Schema creation logs a line per table; keep test output readable.
    setLogSinkForTesting([](std::string_view) {});
    auto opened = Database::New(dir_ + "/brivex.db");
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    db = *opened;
    users = std::make_shared<UserRepository>(db);
    categories = std::make_shared<CategoryRepository>(db);
    menuItems = std::make_shared<MenuItemRepository>(db);
    tables = std::make_shared<TableRepository>(db);
    orders = std::make_shared<OrderRepository>(db);
    payments = std::make_shared<PaymentRepository>(db);
    settings = std::make_shared<SettingRepository>(db);
    reports = std::make_shared<ReportRepository>(db);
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
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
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
  std::string dir_;
};

}  // namespace brivex::testing
