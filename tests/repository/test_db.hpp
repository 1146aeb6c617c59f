#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/database.hpp"

namespace brivex::testing {

// A fresh database file in its own temporary directory, removed afterwards.
class TempDB {
 public:
  TempDB() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "brivex-test-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    path_ = dir_ + "/test.db";
    auto db = Database::New(path_);
    if (!db) ADD_FAILURE() << db.error().message();
    db_ = *db;
  }
  ~TempDB() {
    db_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const DB& db() const { return db_; }
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
  DB db_;
};

// Pins the process time zone to a fixed three hours ahead of UTC (no DST),
// so stored local texts are predictable.
inline void useTurkeyTime() {
  setenv("TZ", "<+03>-3", 1);
  tzset();
}

}  // namespace brivex::testing
