/*
 * Each menu change here runs as one body passed through journalled. The body reads the state
 * before through MenuService, makes the change with the service (or with MenuStock for
 * availability), and returns the "menu" audit entry to write. Commands that return a value capture
 * it into a local optional inside the lambda. They hand it back only when the journalled status
 * succeeds, so a failed change or a failed audit write gives the caller the error and never a half
 * result. The helpers in the anonymous namespace shape domain values into ordered JSON details.
 * When a body returns an empty MaybeEntry, the change stands and no row is written.
 */
#include "service/menu_commands.hpp"

#include <unordered_map>

namespace brivex {

namespace {

using json = nlohmann::ordered_json;
using MaybeEntry = std::optional<AuditEntry>;

// Wrapped in an optional so a command body can return it straight as its Result<MaybeEntry>; an
// empty optional is the "record nothing" case.
MaybeEntry menuEntry(std::string subject, std::string action, json details) {
  AuditEntry e;
  e.kind = "menu";
  e.subjectId = std::move(subject);
  e.action = std::move(action);
  e.details = std::move(details);
  return e;
}

// Built as an ordered_json, so the keys reach the audit row in this order: name, color, station,
// sort_order.
json categoryDetails(const std::string& name, const std::string& color, const std::string& station,
                     int64_t sortOrder) {
  return json{{"name", name}, {"color", color}, {"station", station}, {"sort_order", sortOrder}};
}

// Everything an edit can move: a save whose before and after agree changed
// nothing and leaves no row.
json itemState(const MenuItem& m) {
  return json{{"name", m.name},
              {"price", m.price},
              {"tax_rate", m.taxRate},
              {"category_id", m.categoryId},
              {"sort_order", m.sortOrder}};
}

// The id is not compared because the caller already matched both values by id; any difference in
// the four stored fields counts as a change.
bool sameCategory(const Category& a, const Category& b) {
  return a.name == b.name && a.color == b.color && a.printStation == b.printStation && a.sortOrder == b.sortOrder;
}

// The item as it is now, or nothing when it is missing (the change that
// follows then fails with the service's own error).
std::optional<MenuItem> current(MenuService& menu, const std::string& id) {
  // A failed lookup is treated like a missing item: its error is dropped here and only the service
  // call that follows can fail.
  auto m = menu.GetMenuItemByID(id);
  if (!m) return std::nullopt;
  return std::move(*m);
}

// Every item whose price or tax rate differs between the two listings.
json importDetails(const std::vector<MenuItem>& before, const std::vector<MenuItem>& after,
                   const std::vector<UnmatchedImportLine>* unmatched) {
  // The map holds pointers into `before`, which is not touched while they are used; items only in
  // `after` (added by the import) or only in `before` are skipped.
  std::unordered_map<std::string, const MenuItem*> was;
  for (const auto& m : before) was.emplace(m.id, &m);
  json changes = json::array();
  for (const auto& m : after) {
    auto it = was.find(m.id);
    if (it == was.end()) continue;
    const MenuItem& b = *it->second;
    // Keyed by portion name, so a reordered list with the same prices compares equal; two portions
    // with one name keep the later price.
    auto portionPrices = [](const MenuItem& item) {
      json out = json::object();
      for (const auto& p : item.portions) out[p.name] = p.price;
      return out;
    };
    const json portionsBefore = portionPrices(b), portionsAfter = portionPrices(m);
    // For example, price 4500 before and 5000 after with equal portions gives one change holding
    // before {price 4500, tax_rate} and after {price 5000, tax_rate}, with no "portions" key.
    if (b.price == m.price && b.taxRate == m.taxRate && portionsBefore == portionsAfter) continue;
    json before = {{"price", b.price}, {"tax_rate", b.taxRate}};
    json after = {{"price", m.price}, {"tax_rate", m.taxRate}};
    // Portion prices only where the list moved them, so older rows read as before.
    if (portionsBefore != portionsAfter) {
      before["portions"] = portionsBefore;
      after["portions"] = portionsAfter;
    }
    changes.push_back({{"id", m.id}, {"name", m.name}, {"before", std::move(before)}, {"after", std::move(after)}});
  }
  json details;
  // Counts only the rows recorded in `changes`, which can differ from the count the service's
  // import returns.
  details["updated"] = changes.size();
  details["changes"] = std::move(changes);
  // A null pointer (plain import) leaves the "unmatched" key out entirely; an empty list still
  // writes an empty array.
  if (unmatched) {
    json lines = json::array();
    for (const auto& u : *unmatched) lines.push_back({{"line", u.line}, {"name", u.name}});
    details["unmatched"] = std::move(lines);
  }
  return details;
}

json portionsState(const std::vector<MenuItemPortion>& list) {
  json out = json::array();
  for (const auto& p : list) out.push_back({{"id", p.id}, {"name", p.name}, {"price", p.price}});
  return out;
}

json groupState(const OptionGroup& g) {
  json options = json::array();
  for (const auto& o : g.options) options.push_back({{"id", o.id}, {"name", o.name}, {"price_delta", o.priceDelta}});
  return json{{"name", g.name}, {"min", g.minSelect}, {"max", g.maxSelect}, {"options", std::move(options)}};
}

// An empty id is a group not yet saved, so there is no earlier state; a failed listing is also
// read as "no earlier group".
std::optional<OptionGroup> currentGroup(MenuService& menu, const std::string& id) {
  if (id.empty()) return std::nullopt;
  auto all = menu.GetOptionGroups();
  if (!all) return std::nullopt;
  for (auto& g : *all) {
    if (g.id == id) return std::move(g);
  }
  return std::nullopt;
}

json groupIdsOf(const MenuItem& m) {
  json out = json::array();
  for (const auto& g : m.optionGroups) out.push_back(g.id);
  return out;
}

json stockState(bool available, const std::optional<int64_t>& remaining) {
  // A missing remaining count is written as JSON null rather than being left out, so before and
  // after always carry both keys.
  return json{{"available", available}, {"remaining", remaining ? json(*remaining) : json(nullptr)}};
}

}  // namespace

MenuCommands::MenuCommands(DB db, std::shared_ptr<MenuService> menu, std::shared_ptr<AuditLog> audit,
                           std::shared_ptr<MenuStock> stock)
    : db_(std::move(db)), menu_(std::move(menu)), audit_(std::move(audit)), stock_(std::move(stock)) {}

// All commands go through here, so the before-read, the change and the audit row share the
// transaction that journalChange runs.
Status MenuCommands::journalled(const AuditActor& a, const std::function<Result<MaybeEntry>()>& body) {
  return journalChange(*db_, audit_.get(), a, body);
}

Result<Category> MenuCommands::CreateCategory(const AuditActor& a, const std::string& name, const std::string& color,
                                              const std::string& station, int64_t sortOrder) {
  std::optional<Category> out;
  // The lambda captures by reference; `out` is set only after the service call succeeds, and is
  // read below only when `st` is fine.
  auto st = journalled(a, [&]() -> Result<MaybeEntry> {
    auto c = menu_->CreateCategory(name, color, station, sortOrder);
    if (!c) return std::unexpected(c.error());
    out = std::move(*c);
    // For example, station "" records "" even if the service stored a station of its own, while
    // station "bar" records whatever the service stored.
    return menuEntry(out->id, "menu.category_created",
                     categoryDetails(out->name, out->color, station.empty() ? station : out->printStation, sortOrder));
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

Result<Category> MenuCommands::UpdateCategory(const AuditActor& a, const std::string& id, const std::string& name,
                                              const std::string& color, const std::string& station,
                                              int64_t sortOrder) {
  std::optional<Category> out;
  auto st = journalled(a, [&]() -> Result<MaybeEntry> {
    std::optional<Category> was;
    // A failed listing is ignored here: `was` stays empty and the update is then always recorded.
    if (auto all = menu_->GetAllCategories()) {
      for (auto& c : *all) {
        if (c.id == id) was = std::move(c);
      }
    }
    auto c = menu_->UpdateCategory(id, name, color, station, sortOrder);
    if (!c) return std::unexpected(c.error());
    out = std::move(*c);
    // The service update has already run; only the audit row is skipped when all four fields came
    // back unchanged.
    if (was && sameCategory(*was, *out)) return MaybeEntry();
    return menuEntry(out->id, "menu.category_updated",
                     categoryDetails(out->name, out->color, station.empty() ? station : out->printStation, sortOrder));
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

Status MenuCommands::DeleteCategory(const AuditActor& a, const std::string& id) {
  return journalled(a, [&]() -> Result<MaybeEntry> {
    // Unlike the update, a failed listing aborts before anything is deleted.
    auto all = menu_->GetAllCategories();
    if (!all) return std::unexpected(all.error());
    std::optional<Category> was;
    for (auto& c : *all) {
      if (c.id == id) was = std::move(c);
    }
    if (auto s = menu_->DeleteCategory(id); !s) return std::unexpected(s.error());
    // The service's delete ran and succeeded; an id absent from the listing just produces no row.
    if (!was) return MaybeEntry();
    return menuEntry(id, "menu.category_deleted",
                     categoryDetails(was->name, was->color, was->printStation, was->sortOrder));
  });
}

Result<MenuItem> MenuCommands::CreateMenuItem(const AuditActor& a, const std::string& categoryId,
                                              const std::string& name, int64_t price, int64_t taxRate,
                                              int64_t sortOrder) {
  std::optional<MenuItem> out;
  auto st = journalled(a, [&]() -> Result<MaybeEntry> {
    auto m = menu_->CreateMenuItem(categoryId, name, price, taxRate, sortOrder);
    if (!m) return std::unexpected(m.error());
    out = std::move(*m);
    // Only name and the price and tax rate go into the row; category and sort order are not
    // recorded on creation.
    return menuEntry(out->id, "menu.item_created",
                     {{"name", out->name}, {"after", {{"price", out->price}, {"tax_rate", out->taxRate}}}});
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

Result<MenuItem> MenuCommands::UpdateMenuItem(const AuditActor& a, const std::string& id, const std::string& name,
                                              int64_t price, int64_t taxRate, int64_t sortOrder,
                                              const std::string& categoryId) {
  std::optional<MenuItem> out;
  auto st = journalled(a, [&]() -> Result<MaybeEntry> {
    // Read before the update so the row can show the old values; an item that could not be read
    // counts as a price change.
    const auto was = current(*menu_, id);
    auto m = menu_->UpdateMenuItem(id, name, price, taxRate, sortOrder, categoryId);
    if (!m) return std::unexpected(m.error());
    out = std::move(*m);
    // For example, price 4500 to 4500 and tax 10 to 20 is "menu.price_changed", while a rename
    // alone is "menu.item_updated".
    const bool priced = !was || was->price != out->price || was->taxRate != out->taxRate;
    return menuEntry(id, priced ? "menu.price_changed" : "menu.item_updated",
                     {{"name", out->name}, {"before", was ? itemState(*was) : json()}, {"after", itemState(*out)}});
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

Status MenuCommands::DeleteMenuItem(const AuditActor& a, const std::string& id) {
  return journalled(a, [&]() -> Result<MaybeEntry> {
    const auto was = current(*menu_, id);
    if (auto s = menu_->DeleteMenuItem(id); !s) return std::unexpected(s.error());
    if (!was) return MaybeEntry();
    return menuEntry(id, "menu.item_deleted", {{"name", was->name}, {"before", itemState(*was)}});
  });
}

Status MenuCommands::QuickUpdatePrice(const AuditActor& a, const std::string& id, int64_t price) {
  return journalled(a, [&]() -> Result<MaybeEntry> {
    const auto was = current(*menu_, id);
    // A row is written even when the price did not change; if the item could not be read first,
    // the name is empty and the old price is null.
    if (auto s = menu_->BulkUpdatePrice(id, price); !s) return std::unexpected(s.error());
    return menuEntry(id, "menu.price_changed",
                     {{"name", was ? was->name : std::string()},
                      {"before", {{"price", was ? json(was->price) : json()}}},
                      {"after", {{"price", price}}}});
  });
}

Result<int64_t> MenuCommands::ImportMenuCSV(const AuditActor& a, const std::string& csv) {
  std::optional<int64_t> out;
  auto st = journalled(a, [&]() -> Result<MaybeEntry> {
    // Both listings and the import run inside one transaction, so the before/after comparison sees
    // only this import's effect.
    auto before = menu_->GetAllMenuItems();
    if (!before) return std::unexpected(before.error());
    auto n = menu_->ImportMenuCSV(csv);
    if (!n) return std::unexpected(n.error());
    out = *n;
    auto after = menu_->GetAllMenuItems();
    if (!after) return std::unexpected(after.error());
    // The subject is empty because an import touches many items, which are listed in the details
    // instead.
    return menuEntry("", "menu.imported", importDetails(*before, *after, nullptr));
  });
  if (!st) return std::unexpected(st.error());
  return *out;
}

Result<MenuImportReport> MenuCommands::ImportMenuCSVReport(const AuditActor& a, const std::string& csv) {
  std::optional<MenuImportReport> out;
  auto st = journalled(a, [&]() -> Result<MaybeEntry> {
    auto before = menu_->GetAllMenuItems();
    if (!before) return std::unexpected(before.error());
    auto report = menu_->ImportMenuCSVReport(csv);
    if (!report) return std::unexpected(report.error());
    out = std::move(*report);
    auto after = menu_->GetAllMenuItems();
    if (!after) return std::unexpected(after.error());
    // `out` is already set, so the pointer into its unmatched lines stays valid while
    // importDetails runs.
    return menuEntry("", "menu.imported", importDetails(*before, *after, &out->unmatched));
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

Status MenuCommands::SetDefaultTaxRate(const AuditActor& a, int64_t rate) {
  return journalled(a, [&]() -> Result<MaybeEntry> {
    // The service is called even for the same rate; only the audit row is skipped for it.
    const int64_t was = menu_->GetDefaultTaxRate();
    if (auto s = menu_->SetDefaultTaxRate(rate); !s) return std::unexpected(s.error());
    if (was == rate) return MaybeEntry();
    return menuEntry("default_tax_rate", "menu.default_tax_changed", {{"before", was}, {"after", rate}});
  });
}

Status MenuCommands::SetTaxDepartments(const AuditActor& a, const std::string& departments) {
  return journalled(a, [&]() -> Result<MaybeEntry> {
    // Always recorded, even when the text is unchanged; a failed read shows the earlier text as an
    // empty string.
    auto was = menu_->GetTaxDepartments();
    if (auto s = menu_->SetTaxDepartments(departments); !s) return std::unexpected(s.error());
    return menuEntry("tax_departments", "menu.tax_departments_changed",
                     {{"before", was ? *was : std::string()}, {"after", departments}});
  });
}

Result<MenuItem> MenuCommands::SaveMenuItemPortions(const AuditActor& a, const std::string& menuItemId,
                                                    std::vector<MenuItemPortion> portions) {
  std::optional<MenuItem> out;
  auto st = journalled(a, [&]() -> Result<MaybeEntry> {
    const auto was = current(*menu_, menuItemId);
    // The portions are moved into the service, so the list passed in is not used after this call.
    auto m = menu_->SaveMenuItemPortions(menuItemId, std::move(portions));
    if (!m) return std::unexpected(m.error());
    out = std::move(*m);
    return menuEntry(menuItemId, "menu.portions_changed",
                     {{"name", out->name},
                      {"before", was ? portionsState(was->portions) : json()},
                      {"after", portionsState(out->portions)}});
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

Result<OptionGroup> MenuCommands::SaveOptionGroup(const AuditActor& a, OptionGroup group) {
  std::optional<OptionGroup> out;
  auto st = journalled(a, [&]() -> Result<MaybeEntry> {
    // Looked up by scanning every group; the group itself is moved into the save on the next line.
    const auto was = currentGroup(*menu_, group.id);
    auto g = menu_->SaveOptionGroup(std::move(group));
    if (!g) return std::unexpected(g.error());
    out = std::move(*g);
    return menuEntry(out->id, "menu.option_group_saved",
                     {{"name", out->name}, {"before", was ? groupState(*was) : json()}, {"after", groupState(*out)}});
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

Status MenuCommands::DeleteOptionGroup(const AuditActor& a, const std::string& id) {
  return journalled(a, [&]() -> Result<MaybeEntry> {
    const auto was = currentGroup(*menu_, id);
    if (auto s = menu_->DeleteOptionGroup(id); !s) return std::unexpected(s.error());
    // An id that no listing showed still reaches the service's delete first, so its error, if any,
    // is returned.
    if (!was) return MaybeEntry();
    return menuEntry(id, "menu.option_group_deleted", {{"name", was->name}, {"before", groupState(*was)}});
  });
}

Result<MenuItem> MenuCommands::SetMenuItemOptionGroups(const AuditActor& a, const std::string& menuItemId,
                                                       const std::vector<std::string>& groupIds) {
  std::optional<MenuItem> out;
  auto st = journalled(a, [&]() -> Result<MaybeEntry> {
    const auto was = current(*menu_, menuItemId);
    auto m = menu_->SetMenuItemOptionGroups(menuItemId, groupIds);
    if (!m) return std::unexpected(m.error());
    out = std::move(*m);
    return menuEntry(menuItemId, "menu.item_option_groups_changed",
                     {{"name", out->name}, {"before", was ? groupIdsOf(*was) : json()}, {"after", groupIdsOf(*out)}});
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

Result<MenuItem> MenuCommands::SetMenuItemAvailability(const AuditActor& a, const std::string& menuItemId,
                                                       bool available, std::optional<int64_t> remaining) {
  // Checked before any transaction is opened, so a missing stock service neither changes nor
  // records anything.
  if (!stock_) return fail("stok servisi yok");
  std::optional<MenuItem> out;
  auto st = journalled(a, [&]() -> Result<MaybeEntry> {
    const auto was = current(*menu_, menuItemId);
    // The change goes through MenuStock while the earlier state is read through MenuService; both
    // reads see the same item id.
    auto m = stock_->Set(menuItemId, available, remaining);
    if (!m) return std::unexpected(m.error());
    out = std::move(*m);
    // No row when the item existed and both available and remaining are unchanged, including
    // remaining staying absent.
    if (was && was->available == out->available && was->remaining == out->remaining) return MaybeEntry();
    return menuEntry(menuItemId, "menu.availability_changed",
                     {{"name", out->name},
                      {"before", was ? stockState(was->available, was->remaining) : json()},
                      {"after", stockState(out->available, out->remaining)}});
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

}  // namespace brivex
