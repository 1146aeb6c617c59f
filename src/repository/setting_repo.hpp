#pragma once

#include <string>

#include "core/error.hpp"
#include "db/database.hpp"

namespace brivex {

// Key–value settings in the `settings` table. Stateless; thread-safe.
class SettingRepository {
 public:
  explicit SettingRepository(DB db) : db_(std::move(db)) {}

  // The stored value; an absent key gives "" and no error (and no log line).
  // Any other failure gives "" and the database error.
  [[nodiscard]] Result<std::string> Get(const std::string& key);
  // Stores value and group under key (insert or update). An empty value is
  // stored as empty text. Database errors are returned unchanged.
  [[nodiscard]] Status Set(const std::string& key, const std::string& value,
                           const std::string& group);

 private:
  DB db_;
};

}  // namespace brivex
