/*
 * Maps Category values to and from the `categories` table: reads go through the shared kSelect
 * column list and scan, and writes go through the columns map used by insert and Update. Every
 * read filters on is_active true, and Delete only clears that flag, so a deleted category stays
 * stored but no longer appears in GetByID, GetAll, GetWithItems or Count. Create and Update take
 * their times from the injected clock, and Update gives saveRow an insert fallback for ids not yet
 * stored.
 */
#include "repository/category_repo.hpp"

#include <unordered_map>

#include "repository/row_writer.hpp"

namespace brivex {
namespace {

// The trailing space lets callers append their WHERE clause directly, and scan reads columns by
// these positions, so the two must change together.
constexpr const char* kSelect =
    "SELECT `id`,`name`,`sort_order`,`color`,`icon_url`,`print_station`,`is_active`,"
    "`created_at`,`updated_at` FROM `categories` ";

Category scan(const Row& r) {
  Category c;
  c.id = r.text(0);
  c.name = r.text(1);
  c.sortOrder = r.int64(2);
  c.color = r.text(3);
  c.iconUrl = r.text(4);
  c.printStation = r.text(5);
  c.isActive = r.boolean(6);
  c.createdAt = r.time(7);
  c.updatedAt = r.time(8);
  return c;
}

// Every column is named here, so a row written from these values overwrites all stored fields of
// the category.
ColumnValues columns(const Category& c) {
  return {{"id", c.id},
          {"name", c.name},
          {"sort_order", c.sortOrder},
          {"color", c.color},
          {"icon_url", c.iconUrl},
          {"print_station", c.printStation},
          {"is_active", c.isActive},
          {"created_at", c.createdAt},
          {"updated_at", c.updatedAt}};
}

// Sets is_active to true on every insert, whatever the caller passed, and fills each zero time
// with the same `now`.
Status insert(Database& db, Category& c, const Timestamp& now) {
  // Zero fields take the column defaults.
  if (c.printStation.empty()) c.printStation = "kitchen";
  c.isActive = true;
  if (c.createdAt.isZero()) c.createdAt = now;
  if (c.updatedAt.isZero()) c.updatedAt = now;
  return insertRow(db, "categories", columns(c));
}

}  // namespace

// Menu item rows of the active items of these categories, in row order.
Result<std::vector<MenuItem>> activeItemsOf(Database& db, const std::vector<std::string>& ids);

Status CategoryRepository::Create(Category& c) { return insert(*db_, c, clock_->now()); }

Result<Category> CategoryRepository::GetByID(const std::string& id) {
  std::optional<Category> found;
  auto st = db_->Query(std::string(kSelect) +
                           "WHERE id = ? AND is_active = ? ORDER BY `categories`.`id` LIMIT 1",
                       {id, true}, [&](const Row& r) { found = scan(r); });
  // A failed query and a missing or inactive row get the same message; only the wrapped error
  // tells them apart.
  if (!st) return wrapErr(st.error(), "kategori bulunamadı");
  if (!found) return wrapErr(notFound(), "kategori bulunamadı");
  return std::move(*found);
}

Result<std::vector<Category>> CategoryRepository::GetAll() {
  std::vector<Category> list;
  auto st = db_->Query(std::string(kSelect) + "WHERE is_active = ? ORDER BY sort_order ASC, name ASC",
                       {true}, [&](const Row& r) { list.push_back(scan(r)); });
  if (!st) return std::unexpected(st.error());
  return list;
}

Result<std::vector<Category>> CategoryRepository::GetWithItems() {
  auto lock = db_->Lock();  // one consistent view of both queries
  auto list = GetAll();
  // An error or an empty list is returned as it is, so the item query never runs without
  // categories.
  if (!list || list->empty()) return list;
  std::vector<std::string> ids;
  // Maps each category id to its position in `list`, so each item finds its category with one
  // lookup.
  std::unordered_map<std::string, size_t> index;
  for (size_t i = 0; i < list->size(); ++i) {
    ids.push_back((*list)[i].id);
    index.emplace((*list)[i].id, i);
  }
  auto items = activeItemsOf(*db_, ids);
  if (!items) return std::unexpected(items.error());
  // Items keep the row order of activeItemsOf within each category, and an item whose category id
  // is not in the map is dropped.
  for (MenuItem& m : *items) {
    auto it = index.find(m.categoryId);
    if (it != index.end()) (*list)[it->second].items.push_back(std::move(m));
  }
  return list;
}

Status CategoryRepository::Update(Category& c) {
  c.updatedAt = clock_->now();
  ColumnValues cols = columns(c);
  if (c.createdAt.isZero()) {
    // A record that never carried its creation time keeps the stored one.
    std::erase_if(cols, [](const auto& kv) { return kv.first == "created_at"; });
  }
  // If saveRow inserts instead, insert fills a zero created_at with now.
  return saveRow(*db_, "categories", cols, "id", c.id, [&] { return insert(*db_, c, clock_->now()); });
}

Status CategoryRepository::Delete(const std::string& id) {
  // Only is_active and updated_at change, and an unknown id updates no row without returning an
  // error.
  auto r = db_->Exec("UPDATE `categories` SET `is_active`=?,`updated_at`=? WHERE id = ?",
                     {false, clock_->now(), id});
  if (!r) return std::unexpected(r.error());
  return {};
}

Result<int64_t> CategoryRepository::Count() {
  int64_t n = 0;
  auto st = db_->Query("SELECT count(*) FROM `categories` WHERE is_active = ?", {true},
                       [&](const Row& r) { n = r.int64(0); });
  if (!st) return std::unexpected(st.error());
  return n;
}

}  // namespace brivex
