/*
 * Maps User values to rows of `users` and back. Reads by id and the list filter on is_active being
 * true; Delete only clears that flag and Count ignores it. Update goes through saveRow, which
 * writes only the changed columns and falls back to insert when the id is new, and clock_ stamps
 * the times.
 */
#include "repository/user_repo.hpp"

#include "repository/row_writer.hpp"

namespace brivex {
namespace {

constexpr const char* kSelect =
    "SELECT `id`,`name`,`pin`,`role`,`is_active`,`created_at`,`updated_at` FROM `users` ";

// Indexes follow kSelect's column order.
User scan(const Row& r) {
  User u;
  u.id = r.text(0);
  u.name = r.text(1);
  u.pin = r.text(2);
  u.role = r.text(3);
  u.isActive = r.boolean(4);
  u.createdAt = r.time(5);
  u.updatedAt = r.time(6);
  return u;
}

ColumnValues columns(const User& u) {
  return {{"id", u.id},         {"name", u.name},
          {"pin", u.pin},       {"role", u.role},
          {"is_active", u.isActive}, {"created_at", u.createdAt},
          {"updated_at", u.updatedAt}};
}

// Forced to true whatever the caller set, also when Update's fallback inserts, so a new row is
// always active. Timestamps already set are kept.
Status insert(Database& db, User& u, const Timestamp& now) {
  u.isActive = true;
  if (u.createdAt.isZero()) u.createdAt = now;
  if (u.updatedAt.isZero()) u.updatedAt = now;
  return insertRow(db, "users", columns(u));
}

}  // namespace

Status UserRepository::Create(User& u) { return insert(*db_, u, clock_->now()); }

Result<User> UserRepository::GetByID(const std::string& id) {
  std::optional<User> found;
  // is_active is bound as true, so a deactivated id fails as not found.
  auto st = db_->Query(std::string(kSelect) +
                           "WHERE id = ? AND is_active = ? ORDER BY `users`.`id` LIMIT 1",
                       {id, true}, [&](const Row& r) { found = scan(r); });
  if (!st) return wrapErr(st.error(), "kullanıcı bulunamadı");
  if (!found) return wrapErr(notFound(), "kullanıcı bulunamadı");
  return std::move(*found);
}

Result<std::vector<User>> UserRepository::GetAll() {
  std::vector<User> out;
  auto st = db_->Query(std::string(kSelect) + "WHERE is_active = ? ORDER BY name ASC", {true},
                       [&](const Row& r) { out.push_back(scan(r)); });
  if (!st) return std::unexpected(st.error());
  return out;
}

Status UserRepository::Update(User& u) {
  u.updatedAt = clock_->now();
  // is_active comes from u, so Update can also deactivate or reactivate a user.
  ColumnValues cols = columns(u);
  // A zero createdAt leaves the stored value untouched instead of writing a zero time.
  if (u.createdAt.isZero()) {
    std::erase_if(cols, [](const auto& kv) { return kv.first == "created_at"; });
  }
  return saveRow(*db_, "users", cols, "id", u.id, [&] { return insert(*db_, u, clock_->now()); });
}

Status UserRepository::Delete(const std::string& id) {
  // The row stays in the table, so Count still includes it.
  auto r = db_->Exec("UPDATE `users` SET `is_active`=?,`updated_at`=? WHERE id = ?",
                     {false, clock_->now(), id});
  if (!r) return std::unexpected(r.error());
  return {};
}

Result<int64_t> UserRepository::Count() {
  int64_t n = 0;
  auto st = db_->Query("SELECT count(*) FROM `users`", {}, [&](const Row& r) { n = r.int64(0); });
  if (!st) return std::unexpected(st.error());
  return n;
}

}  // namespace brivex
