#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "db/database.hpp"
#include "domain/user.hpp"

namespace brivex {

// Staff users. Deactivated users are invisible to every read except Count.
// Thread-safe.
class UserRepository {
 public:
  explicit UserRepository(DB db, std::shared_ptr<const Clock> clock = systemClock())
      : db_(std::move(db)), clock_(std::move(clock)) {}

  // is_active becomes true. A PIN hash already stored fails with SQLite's
  // unique-constraint error.
  [[nodiscard]] Status Create(User& u);
  // An active user; "kullanıcı bulunamadı: …".
  [[nodiscard]] Result<User> GetByID(const std::string& id);
  // Active users by name.
  [[nodiscard]] Result<std::vector<User>> GetAll();
  // Full update (insert when the id is new); sets u.updatedAt.
  [[nodiscard]] Status Update(User& u);
  // Soft delete; an unknown id is no error.
  [[nodiscard]] Status Delete(const std::string& id);
  // All users, active and deactivated.
  [[nodiscard]] Result<int64_t> Count();

 private:
  DB db_;
  // Stamps created_at / updated_at.
  std::shared_ptr<const Clock> clock_;
};

}  // namespace brivex
