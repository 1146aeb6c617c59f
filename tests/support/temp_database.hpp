#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "db/database.hpp"
#include "support/temp_dir.hpp"

namespace brivex::testing {

// A fresh database file in its own temporary directory, removed afterwards.
class TempDB {
 public:
  TempDB() : path_(dir_.file("test.db")) {
    auto db = Database::New(path_);
    if (!db) ADD_FAILURE() << db.error().message();
    db_ = db.value_or(nullptr);
  }
  ~TempDB() { db_.reset(); }  // closed before its directory goes

  const DB& db() const { return db_; }
  const std::string& path() const { return path_; }

 private:
  TempDir dir_;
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
