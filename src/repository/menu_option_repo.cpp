/*
 * Stores menu choices: an item's portions, shared option groups with their options, and the links
 * saying which groups an item asks for. ReplacePortions and SaveGroup sync the same way. They load
 * the owner's stored ids with idSet, then walk the caller's list and number it 0, 1, 2…. A stored
 * id is updated on its first use, and every other entry gets a fresh UUID. Rows left out are then
 * deleted or deactivated. Every write runs inside db_->Transaction and returns the first failing
 * Status. Both reads hold db_->Lock() across their two queries and attach options to groups in
 * memory by id.
 */
#include "repository/menu_option_repo.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/uuid.hpp"
#include "repository/row_writer.hpp"

namespace brivex {
namespace {

// The ids of rows `sql` lists (one text column).
Result<std::unordered_set<std::string>> idSet(Database& db, std::string_view sql, const std::string& owner) {
  std::unordered_set<std::string> out;
  // Only column 0 is read, and repeated ids collapse in the set. A failed query returns its error,
  // never a partial set.
  auto st = db.Query(sql, {owner}, [&](const Row& r) { out.insert(r.text(0)); });
  if (!st) return std::unexpected(st.error());
  return out;
}

}  // namespace

Status MenuOptionRepository::ReplacePortions(const std::string& menuItemId, std::vector<MenuItemPortion>& portions) {
  return db_->Transaction([&]() -> Status {
    auto existing = idSet(*db_, "SELECT `id` FROM `menu_item_portions` WHERE `menu_item_id` = ?", menuItemId);
    if (!existing) return std::unexpected(existing.error());
    std::unordered_set<std::string> kept;
    // The position in the caller's list becomes sort_order. For a list [Large, Small] the stored
    // values are 0 and 1, whatever they were before.
    int64_t sort = 0;
    for (auto& p : portions) {
      p.menuItemId = menuItemId;
      p.sortOrder = sort++;
      // The row is updated only when the id is stored for this item and not already used earlier
      // in this call. An empty id, another item's portion id or a repeated id takes the insert
      // branch with a new UUID, so no row is written twice.
      if (!p.id.empty() && existing->contains(p.id) && !kept.contains(p.id)) {
        auto r = db_->Exec("UPDATE `menu_item_portions` SET `name`=?,`price`=?,`sort_order`=? WHERE `id` = ?",
                           {p.name, p.price, p.sortOrder, p.id});
        if (!r) return std::unexpected(r.error());
      } else {
        // The fresh id is written back into the caller's portion, which is why the list is taken
        // by non-const reference.
        p.id = newUUID();
        auto st = insertRow(*db_, "menu_item_portions",
                            {{"id", p.id}, {"menu_item_id", menuItemId}, {"name", p.name}, {"price", p.price},
                             {"sort_order", p.sortOrder}});
        if (!st) return st;
      }
      // After the loop, kept holds every id the item should have, fresh ones included. The loop
      // below only looks at stored ids missing from it.
      kept.insert(p.id);
    }
    // Example: stored {a, b, c} with list [b, x] updates b to sort 0, inserts x under a new id at
    // sort 1, and deletes a and c.
    for (const auto& id : *existing) {
      if (kept.contains(id)) continue;
      if (auto r = db_->Exec("DELETE FROM `menu_item_portions` WHERE `id` = ?", {id}); !r) {
        return std::unexpected(r.error());
      }
    }
    return {};
  });
}

Result<std::vector<OptionGroup>> MenuOptionRepository::GetGroups() {
  auto lock = db_->Lock();
  std::vector<OptionGroup> out;
  // Maps a group id to its slot in out, so each option row finds its group with one lookup.
  std::unordered_map<std::string, size_t> index;
  auto st = db_->Query(
      "SELECT `id`,`name`,`min_select`,`max_select`,`sort_order` FROM `option_groups` WHERE `is_active` = 1 "
      "ORDER BY `sort_order`, `name`",
      {}, [&](const Row& r) {
        index.emplace(r.text(0), out.size());
        out.push_back(OptionGroup{r.text(0), r.text(1), r.int64(2), r.int64(3), r.int64(4), {}});
      });
  if (!st) return std::unexpected(st.error());
  st = db_->Query(
      "SELECT `id`,`group_id`,`name`,`price_delta`,`sort_order` FROM `menu_options` WHERE `is_active` = 1 "
      "ORDER BY `sort_order`, rowid",
      {}, [&](const Row& r) {
        auto it = index.find(r.text(1));
        // Options whose group is inactive or unknown have no slot and are dropped. Within a group
        // they keep the query's sort_order, rowid order.
        if (it == index.end()) return;
        out[it->second].options.push_back(MenuOption{r.text(0), r.text(1), r.text(2), r.int64(3), r.int64(4)});
      });
  if (!st) return std::unexpected(st.error());
  return out;
}

Result<OptionGroup> MenuOptionRepository::GetGroup(const std::string& id) {
  auto lock = db_->Lock();
  std::optional<OptionGroup> g;
  auto st = db_->Query(
      "SELECT `id`,`name`,`min_select`,`max_select`,`sort_order` FROM `option_groups` WHERE `id` = ? AND `is_active` = 1",
      {id}, [&](const Row& r) { g = OptionGroup{r.text(0), r.text(1), r.int64(2), r.int64(3), r.int64(4), {}}; });
  // A failed query and a missing group carry the same wrapped message, and only the inner error
  // tells them apart.
  if (!st) return wrapErr(st.error(), "seçenek grubu bulunamadı");
  // g stays empty when no row matched, and a deactivated group counts as missing.
  if (!g) return wrapErr(notFound(), "seçenek grubu bulunamadı");
  st = db_->Query(
      "SELECT `id`,`group_id`,`name`,`price_delta`,`sort_order` FROM `menu_options` WHERE `group_id` = ? AND "
      "`is_active` = 1 ORDER BY `sort_order`, rowid",
      {id}, [&](const Row& r) { g->options.push_back(MenuOption{r.text(0), r.text(1), r.text(2), r.int64(3), r.int64(4)}); });
  if (!st) return wrapErr(st.error(), "seçenek grubu bulunamadı");
  return std::move(*g);
}

Status MenuOptionRepository::SaveGroup(OptionGroup& g) {
  return db_->Transaction([&]() -> Status {
    const Timestamp now = clock_->now();
    // known is true only if the UPDATE touched a row. A given id that is not stored falls through
    // to the insert and keeps that id.
    bool known = false;
    if (!g.id.empty()) {
      auto r = db_->Exec(
          "UPDATE `option_groups` SET `name`=?,`min_select`=?,`max_select`=?,`sort_order`=?,`is_active`=1,"
          "`updated_at`=? WHERE `id` = ?",
          {g.name, g.minSelect, g.maxSelect, g.sortOrder, now, g.id});
      if (!r) return std::unexpected(r.error());
      // *r is the number of rows the UPDATE affected.
      known = *r > 0;
    }
    if (!known) {
      if (g.id.empty()) g.id = newUUID();
      auto st = insertRow(*db_, "option_groups",
                          {{"id", g.id},
                           {"name", g.name},
                           {"min_select", g.minSelect},
                           {"max_select", g.maxSelect},
                           {"sort_order", g.sortOrder},
                           {"is_active", true},
                           {"created_at", now},
                           {"updated_at", now}});
      if (!st) return st;
    }
    // The stored ids include inactive options, so an option sent again under its old id is updated
    // with is_active=1 and comes back.
    auto existing = idSet(*db_, "SELECT `id` FROM `menu_options` WHERE `group_id` = ?", g.id);
    if (!existing) return std::unexpected(existing.error());
    std::unordered_set<std::string> kept;
    int64_t sort = 0;
    for (auto& o : g.options) {
      o.groupId = g.id;
      o.sortOrder = sort++;
      // This is the same first-use rule as ReplacePortions, so a repeated or foreign id is
      // inserted under a new UUID.
      if (!o.id.empty() && existing->contains(o.id) && !kept.contains(o.id)) {
        auto r = db_->Exec(
            "UPDATE `menu_options` SET `name`=?,`price_delta`=?,`sort_order`=?,`is_active`=1 WHERE `id` = ?",
            {o.name, o.priceDelta, o.sortOrder, o.id});
        if (!r) return std::unexpected(r.error());
      } else {
        o.id = newUUID();
        auto st = insertRow(*db_, "menu_options",
                            {{"id", o.id},
                             {"group_id", g.id},
                             {"name", o.name},
                             {"price_delta", o.priceDelta},
                             {"sort_order", o.sortOrder},
                             {"is_active", true}});
        if (!st) return st;
      }
      kept.insert(o.id);
    }
    for (const auto& id : *existing) {
      if (kept.contains(id)) continue;
      // Options left out are only deactivated, so rows that point at them keep resolving.
      if (auto r = db_->Exec("UPDATE `menu_options` SET `is_active` = 0 WHERE `id` = ?", {id}); !r) {
        return std::unexpected(r.error());
      }
    }
    return {};
  });
}

Status MenuOptionRepository::DeleteGroup(const std::string& id) {
  // The group's options keep their own flags, but both read methods hide them because they skip
  // inactive groups. An unknown id updates nothing and still succeeds.
  return db_->Transaction([&]() -> Status {
    if (auto r = db_->Exec("UPDATE `option_groups` SET `is_active` = 0, `updated_at` = ? WHERE `id` = ?",
                           {clock_->now(), id});
        !r) {
      return std::unexpected(r.error());
    }
    if (auto r = db_->Exec("DELETE FROM `menu_item_option_groups` WHERE `group_id` = ?", {id}); !r) {
      return std::unexpected(r.error());
    }
    return {};
  });
}

Status MenuOptionRepository::SetItemGroups(const std::string& menuItemId, const std::vector<std::string>& groupIds) {
  // Every link is deleted and re-inserted with new UUIDs in groupIds order. An empty list leaves
  // the item asking for no groups.
  return db_->Transaction([&]() -> Status {
    if (auto r = db_->Exec("DELETE FROM `menu_item_option_groups` WHERE `menu_item_id` = ?", {menuItemId}); !r) {
      return std::unexpected(r.error());
    }
    int64_t sort = 0;
    for (const auto& g : groupIds) {
      auto st = insertRow(*db_, "menu_item_option_groups",
                          {{"id", newUUID()}, {"menu_item_id", menuItemId}, {"group_id", g}, {"sort_order", sort++}});
      if (!st) return st;
    }
    return {};
  });
}

}  // namespace brivex
