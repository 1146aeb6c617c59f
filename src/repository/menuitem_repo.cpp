/*
 * Reads and writes menu items and fills in their choices. Reads go through list or activeItemsOf,
 * which select rows with kSelect plus a WHERE tail and map them with scan. attachChoices then adds
 * portions and option groups with a fixed number of queries, passing ids as a JSON array to
 * json_each. Writes build ColumnValues with columns. insert adds the available and remaining stock
 * columns, which Update's saveRow list leaves out, so stock is written only on insert and by
 * SetStock.
 */
#include "repository/menuitem_repo.hpp"

#include <algorithm>
#include <unordered_map>

#include "repository/row_writer.hpp"

namespace brivex {
namespace {

// The trailing space lets a WHERE tail be appended. The column order must match the indexes used
// in scan.
constexpr const char* kSelect =
    "SELECT `id`,`category_id`,`name`,`price`,`tax_rate`,`image_url`,`sort_order`,`is_active`,"
    "`created_at`,`updated_at`,`available`,`remaining` FROM `menu_items` ";

MenuItem scan(const Row& r) {
  MenuItem m;
  m.id = r.text(0);
  m.categoryId = r.text(1);
  m.name = r.text(2);
  m.price = r.int64(3);
  m.taxRate = r.int64(4);
  m.imageUrl = r.text(5);
  m.sortOrder = r.int64(6);
  m.isActive = r.boolean(7);
  m.createdAt = r.time(8);
  m.updatedAt = r.time(9);
  m.available = r.boolean(10);
  // A NULL count leaves remaining empty, meaning the item is not counted.
  if (!r.isNull(11)) m.remaining = r.int64(11);
  return m;
}

ColumnValues columns(const MenuItem& m) {
  return {{"id", m.id},
          {"category_id", m.categoryId},
          {"name", m.name},
          {"price", m.price},
          {"tax_rate", m.taxRate},
          {"image_url", m.imageUrl},
          {"sort_order", m.sortOrder},
          {"is_active", m.isActive},
          {"created_at", m.createdAt},
          {"updated_at", m.updatedAt}};
}

Status insert(Database& db, MenuItem& m, const Timestamp& now) {
  // Every inserted item starts active, whatever the caller passed.
  m.isActive = true;
  // Zero timestamps take now, and times the caller set are kept.
  if (m.createdAt.isZero()) m.createdAt = now;
  if (m.updatedAt.isZero()) m.updatedAt = now;
  ColumnValues cols = columns(m);
  cols.emplace_back("available", m.available);
  // nullopt is stored as SQL NULL.
  cols.emplace_back("remaining", m.remaining ? Value(*m.remaining) : Value(nullptr));
  return insertRow(db, "menu_items", cols);
}

// One query for the portions of all the items.
Status attachPortions(Database& db, std::vector<MenuItem>& items, const std::string& idList,
                      const std::unordered_map<std::string, size_t>& index) {
  return db.Query(
      "SELECT `id`,`menu_item_id`,`name`,`price`,`sort_order` FROM `menu_item_portions` "
      "WHERE `menu_item_id` IN (SELECT value FROM json_each(?)) ORDER BY `sort_order`, rowid",
      {idList}, [&](const Row& r) {
        MenuItemPortion p{r.text(0), r.text(1), r.text(2), r.int64(3), r.int64(4)};
        auto it = index.find(p.menuItemId);
        // Portions of ids not in the index are skipped. Each item's portions keep the query's
        // sort_order, rowid order.
        if (it != index.end()) items[it->second].portions.push_back(std::move(p));
      });
}

// Two queries for the option groups of all the items: the links with their
// groups, then the options of those groups. A menu of a hundred items reads
// in four statements however many groups it has.
Status attachOptionGroups(Database& db, std::vector<MenuItem>& items, const std::string& idList,
                          const std::unordered_map<std::string, size_t>& index) {
  std::vector<std::pair<size_t, OptionGroup>> links;
  std::vector<std::string> groupIds;
  auto st = db.Query(
      "SELECT l.`menu_item_id`, g.`id`, g.`name`, g.`min_select`, g.`max_select`, g.`sort_order` "
      "FROM `menu_item_option_groups` l CROSS JOIN `option_groups` g ON g.`id` = l.`group_id` "
      "WHERE l.`menu_item_id` IN (SELECT value FROM json_each(?)) AND g.`is_active` = 1 "
      "ORDER BY l.`sort_order`, l.rowid",
      {idList}, [&](const Row& r) {
        auto it = index.find(r.text(0));
        if (it == index.end()) return;
        OptionGroup g{r.text(1), r.text(2), r.int64(3), r.int64(4), r.int64(5), {}};
        // groupIds holds each distinct group once, so the options query below asks for a group
        // shared by many items only once.
        if (std::find(groupIds.begin(), groupIds.end(), g.id) == groupIds.end()) groupIds.push_back(g.id);
        links.emplace_back(it->second, std::move(g));
      });
  if (!st) return st;
  // When no item links an active group, the options query is skipped.
  if (links.empty()) return {};
  std::unordered_map<std::string, std::vector<MenuOption>> options;
  st = db.Query(
      "SELECT `id`,`group_id`,`name`,`price_delta`,`sort_order` FROM `menu_options` "
      "WHERE `group_id` IN (SELECT value FROM json_each(?)) AND `is_active` = 1 ORDER BY `sort_order`, rowid",
      {jsonIdList(groupIds)},
      [&](const Row& r) { options[r.text(1)].push_back(MenuOption{r.text(0), r.text(1), r.text(2), r.int64(3), r.int64(4)}); });
  if (!st) return st;
  for (auto& [i, g] : links) {
    // Each link gets its own copy of the group's options, and a group with no active options keeps
    // an empty list.
    if (auto o = options.find(g.id); o != options.end()) g.options = o->second;
    items[i].optionGroups.push_back(std::move(g));
  }
  return {};
}

}  // namespace

Status attachChoices(Database& db, std::vector<MenuItem>& items) {
  // An empty list issues no queries.
  if (items.empty()) return {};
  std::vector<std::string> ids;
  std::unordered_map<std::string, size_t> index;
  for (size_t i = 0; i < items.size(); ++i) {
    ids.push_back(items[i].id);
    // emplace keeps the first slot of an id, so if an id appears twice only its first item
    // receives portions and groups.
    index.emplace(items[i].id, i);
  }
  const std::string idList = jsonIdList(ids);
  if (auto st = attachPortions(db, items, idList, index); !st) return st;
  return attachOptionGroups(db, items, idList, index);
}

namespace {

Result<std::vector<MenuItem>> list(Database& db, const std::string& where,
                                   std::initializer_list<Value> params) {
  // The lock is held across the item query and the attach queries, so all of them run under it.
  auto lock = db.Lock();
  std::vector<MenuItem> out;
  auto st = db.Query(std::string(kSelect) + where, params,
                     [&](const Row& r) { out.push_back(scan(r)); });
  if (!st) return std::unexpected(st.error());
  if (auto a = attachChoices(db, out); !a) return std::unexpected(a.error());
  return out;
}

}  // namespace

Result<std::vector<MenuItem>> activeItemsOf(Database& db, const std::vector<std::string>& ids) {
  std::vector<MenuItem> out;
  // activeItemsOf takes no lock of its own and has no ORDER BY, unlike list.
  auto st = db.Query(std::string(kSelect) +
                         "WHERE `category_id` IN (SELECT value FROM json_each(?)) AND is_active = ?",
                     {jsonIdList(ids), true}, [&](const Row& r) { out.push_back(scan(r)); });
  if (!st) return std::unexpected(st.error());
  if (auto a = attachChoices(db, out); !a) return std::unexpected(a.error());
  return out;
}

Status MenuItemRepository::Create(MenuItem& m) { return insert(*db_, m, clock_->now()); }

Result<MenuItem> MenuItemRepository::GetByID(const std::string& id) {
  // LIMIT 1 yields at most one row. An empty result becomes the wrapped not-found error.
  auto r = list(*db_, "WHERE id = ? AND is_active = ? ORDER BY `menu_items`.`id` LIMIT 1",
                {id, true});
  if (!r) return wrapErr(r.error(), "ürün bulunamadı");
  if (r->empty()) return wrapErr(notFound(), "ürün bulunamadı");
  return std::move(r->front());
}

Result<std::vector<MenuItem>> MenuItemRepository::GetByCategory(const std::string& categoryId) {
  return list(*db_, "WHERE category_id = ? AND is_active = ? ORDER BY sort_order ASC, name ASC",
              {categoryId, true});
}

Result<std::vector<MenuItem>> MenuItemRepository::GetAll() {
  return list(*db_, "WHERE is_active = ? ORDER BY sort_order ASC, name ASC", {true});
}

// A zero createdAt is dropped from the update list so the stored created_at is kept. The lambda
// passed to saveRow inserts the item, stamping it through insert.
Status MenuItemRepository::Update(MenuItem& m) {
  m.updatedAt = clock_->now();
  ColumnValues cols = columns(m);
  if (m.createdAt.isZero()) {
    std::erase_if(cols, [](const auto& kv) { return kv.first == "created_at"; });
  }
  return saveRow(*db_, "menu_items", cols, "id", m.id, [&] { return insert(*db_, m, clock_->now()); });
}

Status MenuItemRepository::Delete(const std::string& id) {
  // The number of affected rows is not checked, so deleting twice succeeds.
  auto r = db_->Exec("UPDATE `menu_items` SET `is_active`=?,`updated_at`=? WHERE id = ?",
                     {false, clock_->now(), id});
  if (!r) return std::unexpected(r.error());
  return {};
}

Status MenuItemRepository::SetStock(const std::string& id, bool available, std::optional<int64_t> remaining) {
  // The is_active filter makes a deactivated item count as missing. Zero affected rows become the
  // wrapped not-found error.
  auto r = db_->Exec("UPDATE `menu_items` SET `available`=?,`remaining`=?,`updated_at`=? WHERE id = ? AND is_active = ?",
                     {available, remaining ? Value(*remaining) : Value(nullptr), clock_->now(), id, true});
  if (!r) return std::unexpected(r.error());
  if (*r == 0) return wrapErr(notFound(), "ürün bulunamadı");
  return {};
}

}  // namespace brivex
