/*
 * Keeps the payment types of table payment_types. Reads share kSelect and scan, whose column order
 * must match. Single-row writes go through changedOne, which reports an id that touched no row as
 * notFound.
 */
#include "repository/payment_type_repo.hpp"

namespace brivex {
namespace {

constexpr const char* kSelect =
    "SELECT `id`,`name`,`kind`,`sort_order`,`active` FROM `payment_types` ";

PaymentType scan(const Row& r) {
  return PaymentType{r.int64(0), r.text(1), r.text(2), r.int64(3), r.boolean(4)};
}

// A database error passes through; zero affected rows means the id was unknown.
Status changedOne(const Result<int64_t>& r) {
  if (!r) return std::unexpected(r.error());
  if (*r == 0) return std::unexpected(notFound());
  return {};
}

}  // namespace

Result<std::vector<PaymentType>> PaymentTypeRepository::List() {
  std::vector<PaymentType> out;
  auto st = db_->Query(std::string(kSelect) + "WHERE `active` = 1 ORDER BY `sort_order`, `id`", {},
                       [&](const Row& r) { out.push_back(scan(r)); });
  if (!st) return std::unexpected(st.error());
  return out;
}

Result<std::optional<PaymentType>> PaymentTypeRepository::FindByName(const std::string& name) {
  std::optional<PaymentType> out;
  auto st = db_->Query(std::string(kSelect) + "WHERE `active` = 1 AND `name` = ?", {name},
                       [&](const Row& r) { out = scan(r); });
  if (!st) return std::unexpected(st.error());
  return out;
}

Result<PaymentType> PaymentTypeRepository::GetByID(int64_t id) {
  std::optional<PaymentType> out;
  auto st = db_->Query(std::string(kSelect) + "WHERE `id` = ?", {id},
                       [&](const Row& r) { out = scan(r); });
  if (!st) return std::unexpected(st.error());
  if (!out) return std::unexpected(notFound());
  return *out;
}

Status PaymentTypeRepository::Create(PaymentType& t) {
  std::optional<int64_t> id;
  // The sort order is one above the current maximum, computed in the same statement: orders 1, 3
  // and 7 give 8, and an empty table gives 1.
  auto st = db_->Query(
      "INSERT INTO `payment_types` (`name`,`kind`,`sort_order`,`active`) "
      "VALUES (?, ?, (SELECT COALESCE(MAX(`sort_order`), 0) + 1 FROM `payment_types`), 1) "
      "RETURNING `id`,`sort_order`",
      {t.name, t.kind}, [&](const Row& r) {
        id = r.int64(0);
        t.sortOrder = r.int64(1);
      });
  if (!st) return st;
  // Without a returned row no id is known, so this is reported as internal.
  if (!id) return std::unexpected(Error(ErrorKind::kInternal, "ödeme türü eklenemedi"));
  t.id = *id;
  t.active = true;
  return {};
}

Status PaymentTypeRepository::Update(const PaymentType& t) {
  // The active flag and sort order are left as they are.
  return changedOne(
      db_->Exec("UPDATE `payment_types` SET `name` = ?, `kind` = ? WHERE `id` = ?", {t.name, t.kind, t.id}));
}

Status PaymentTypeRepository::Delete(int64_t id) {
  return changedOne(db_->Exec("DELETE FROM `payment_types` WHERE `id` = ?", {id}));
}

Status PaymentTypeRepository::SetSortOrder(int64_t id, int64_t sortOrder) {
  // Other types are not shifted, so two can share an order; List then falls back to id.
  return changedOne(db_->Exec("UPDATE `payment_types` SET `sort_order` = ? WHERE `id` = ?", {sortOrder, id}));
}

}  // namespace brivex
