/*
 * Maps DiningTable values to rows of `tables` and back. Every read goes through list, which
 * prefixes kSelect, so scan's column indexes must follow that select list. Every write goes
 * through columns(), either as a plain insertRow or through saveRow, which writes only the changed
 * columns and falls back to insert when the id is new. clock_ supplies every created_at and
 * updated_at the repository writes.
 */
#include "repository/table_repo.hpp"

#include "domain/enums.hpp"

#include "repository/row_writer.hpp"

namespace brivex {
namespace {

// The column order here is the order scan reads by index (0–8); a column added or moved must
// change both.
constexpr const char* kSelect =
    "SELECT `id`,`name`,`section`,`capacity`,`status`,`sort_order`,`active_order_id`,"
    "`created_at`,`updated_at` FROM `tables` ";

// "Masa 2" before "Masa 10": the number left after removing the usual
// prefixes, then the full name.
constexpr const char* kNumberOrder =
    "CAST(REPLACE(REPLACE(REPLACE(name,'Masa ',''),'masa ',''),'MASA ','') AS INTEGER) ASC, "
    "name ASC";

// Indexes follow kSelect's column order.
DiningTable scan(const Row& r) {
  DiningTable t;
  t.id = r.text(0);
  t.name = r.text(1);
  t.section = r.text(2);
  t.capacity = r.int64(3);
  t.status = r.text(4);
  t.sortOrder = r.int64(5);
  t.activeOrderId = r.optText(6);
  t.createdAt = r.time(7);
  t.updatedAt = r.time(8);
  return t;
}

// The full column set, used both for inserts and, via saveRow, for updates, so an update writes
// status and active_order_id too.
ColumnValues columns(const DiningTable& t) {
  return {{"id", t.id},
          {"name", t.name},
          {"section", t.section},
          {"capacity", t.capacity},
          {"status", t.status},
          {"sort_order", t.sortOrder},
          {"active_order_id", t.activeOrderId},
          {"created_at", t.createdAt},
          {"updated_at", t.updatedAt}};
}

// Defaults are written into t itself, so the caller sees them after the call. Only a capacity of
// exactly 0 is replaced. Timestamps already set are kept. This path also runs when Update finds no
// row with t.id.
Status insert(Database& db, DiningTable& t, const Timestamp& now) {
  if (t.capacity == 0) t.capacity = 4;
  if (t.status.empty()) t.status = "available";
  if (t.createdAt.isZero()) t.createdAt = now;
  if (t.updatedAt.isZero()) t.updatedAt = now;
  return insertRow(db, "tables", columns(t));
}

// tail must start with WHERE or ORDER BY; kSelect ends in a space for it.
Result<std::vector<DiningTable>> list(Database& db, const std::string& tail,
                                      std::initializer_list<Value> params) {
  std::vector<DiningTable> out;
  auto st = db.Query(std::string(kSelect) + tail, params,
                     [&](const Row& r) { out.push_back(scan(r)); });
  if (!st) return std::unexpected(st.error());
  return out;
}

}  // namespace

Status TableRepository::Create(DiningTable& t) { return insert(*db_, t, clock_->now()); }

Result<DiningTable> TableRepository::GetByID(const std::string& id) {
  auto r = list(*db_, "WHERE id = ? ORDER BY `tables`.`id` LIMIT 1", {id});
  // A query failure and an absent row carry the same message; only an empty result becomes
  // notFound.
  if (!r) return wrapErr(r.error(), "masa bulunamadı");
  if (r->empty()) return wrapErr(notFound(), "masa bulunamadı");
  return std::move(r->front());
}

Result<std::vector<DiningTable>> TableRepository::GetAll() {
  // Example: "Masa 2" casts to 2 and "Masa 10" to 10, so 2 comes first. A name with no leading
  // number, such as "Bar", casts to 0 in SQLite and sorts before the numbered ones, then by name.
  return list(*db_, std::string("ORDER BY section ASC, sort_order ASC, ") + kNumberOrder, {});
}

Result<std::vector<DiningTable>> TableRepository::GetBySection(const std::string& section) {
  return list(*db_, std::string("WHERE section = ? ORDER BY sort_order ASC, ") + kNumberOrder,
              {section});
}

Result<std::vector<std::string>> TableRepository::GetSections() {
  std::vector<std::string> out;
  auto st = db_->Query("SELECT DISTINCT `section` FROM `tables` ORDER BY section ASC", {},
                       [&](const Row& r) { out.push_back(r.text(0)); });
  if (!st) return std::unexpected(st.error());
  return out;
}

Status TableRepository::Update(DiningTable& t) {
  // Stamped before columns() so the stored row and the caller's t agree.
  t.updatedAt = clock_->now();
  ColumnValues cols = columns(t);
  // With no known creation time the stored created_at is left as it is rather than overwritten
  // with a zero time. If the insert fallback runs, insert fills createdAt from the clock instead.
  if (t.createdAt.isZero()) {
    std::erase_if(cols, [](const auto& kv) { return kv.first == "created_at"; });
  }
  return saveRow(*db_, "tables", cols, "id", t.id, [&] { return insert(*db_, t, clock_->now()); });
}

Status TableRepository::UpdateStatus(const std::string& id, const std::string& status,
                                     const std::optional<std::string>& activeOrderId) {
  auto r = db_->Exec(
      "UPDATE `tables` SET `status`=?,`active_order_id`=?,`updated_at`=? WHERE id = ?",
      {status, activeOrderId, clock_->now(), id});
  if (!r) return std::unexpected(r.error());
  return {};
}

Status TableRepository::FreeIfHeldBy(const std::string& id, const std::string& orderId) {
  // The holder check sits in the WHERE clause, so checking and freeing happen in one statement.
  // When a different order holds the table, no row changes and the call still succeeds.
  auto r = db_->Exec(
      "UPDATE `tables` SET `status`=?,`active_order_id`=NULL,`updated_at`=? "
      "WHERE id = ? AND (`active_order_id` IS NULL OR `active_order_id` = ?)",
      {std::string(table_status::kAvailable), clock_->now(), id, orderId});
  if (!r) return std::unexpected(r.error());
  return {};
}

Status TableRepository::Delete(const std::string& id) {
  auto r = db_->Exec("DELETE FROM `tables` WHERE id = ?", {id});
  if (!r) return std::unexpected(r.error());
  return {};
}

Result<int64_t> TableRepository::Count() {
  int64_t n = 0;
  auto st = db_->Query("SELECT count(*) FROM `tables`", {}, [&](const Row& r) { n = r.int64(0); });
  if (!st) return std::unexpected(st.error());
  return n;
}

}  // namespace brivex
