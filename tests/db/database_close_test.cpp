/*
 * Checks how Close behaves. It folds the write-ahead log back into the main file and removes the
 * `-wal` and `-shm` companions, so a plain reopen finds the row. After Close, every statement
 * method reports the closed error, while observer registration and TotalChanges can still be
 * called. Each test gets its own directory from mkdtemp, and TearDown removes it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/database.hpp"

namespace brivex {
namespace {

// Drops Exec's row count so its outcome fits the Status field of the case table: an error is
// passed through unchanged and any success becomes an empty Status.
Status asStatus(const Result<int64_t>& r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

class DatabaseClose : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "brivex-close-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    path = dir + "/brivex.db";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string dir;
  std::string path;
};

TEST_F(DatabaseClose, FoldsTheLogIntoTheFileAndLeavesNoWal) {
  auto db = Database::New(path);
  ASSERT_TRUE(db.has_value()) << db.error().message();
  ASSERT_TRUE((*db)->Exec("INSERT INTO settings (key, value, \"group\") VALUES ('k', 'v', 'test')").has_value());
  // The log must exist before Close, otherwise its absence afterwards would prove nothing.
  ASSERT_TRUE(std::filesystem::exists(path + "-wal"));

  ASSERT_TRUE((*db)->Close().has_value());
  EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(path + "-shm"));

  // The row is in the main file itself, not in a log a reader would replay.
  auto again = Database::OpenRaw(path);
  ASSERT_TRUE(again.has_value());
  std::string value;
  ASSERT_TRUE((*again)->Query("SELECT value FROM settings WHERE key = 'k'", {}, [&](const Row& r) {
    value = r.text(0);
  }).has_value());
  EXPECT_EQ(value, "v");
}

TEST_F(DatabaseClose, EveryCallAfterwardsFailsAsClosed) {
  auto opened = Database::New(path);
  ASSERT_TRUE(opened.has_value());
  Database& db = **opened;
  ASSERT_TRUE(db.Close().has_value());

  // Every call runs while the array is built, in the listed order and after the first Close. The
  // second Close is included to show it reports the closed error rather than succeeding again.
  const struct {
    const char* call;
    Status status;
  } cases[] = {
      {"Exec", asStatus(db.Exec("SELECT 1"))},
      {"Query", db.Query("SELECT 1", {}, [](const Row&) {})},
      {"ExecScript", db.ExecScript("SELECT 1; SELECT 2")},
      {"Transaction", db.Transaction([] { return Status{}; })},
      {"Close", db.Close()},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.status.has_value()) << c.call;
    EXPECT_EQ(c.status.error().message(), "veritabanı kapalı") << c.call;
  }
  // Observers and counters must not touch the closed handle.
  const int id = db.AddRowObserver([](const RowChange&) {});
  db.RemoveRowObserver(id);
  EXPECT_GE(db.TotalChanges(), 0);
}

}  // namespace
}  // namespace brivex
