/*
 * Validates and stores the menu's categories, items, portions and option groups through the
 * repositories, keeps every item's tax rate tied to the tax departments held in settings, and
 * moves prices in and out as menu_csv text. Prices are whole kuruş everywhere except in
 * MenuExportRow, which carries lira: export divides by 100 and import goes through liraToKurus.
 * Input checks that need no stored data run before any write. Writes of several steps (portions,
 * item groups, the price import, the demo seed) run inside items_->db()->Transaction so that a
 * failing step leaves nothing half-written. options_ is built on that same database handle.
 */
#include "service/menu_service.hpp"

#include <charconv>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <unordered_map>

#include "core/csv_cell.hpp"
#include "core/text_clean.hpp"
#include "core/uuid.hpp"

namespace brivex {
namespace {

// Seed data for a new installation; every price and delta is in kuruş, as MenuItem::price is, so
// 18000 is 180,00 ₺.
struct DemoPortion {
  const char* name;
  int64_t price;
};
struct DemoItem {
  const char* name;
  int64_t price;
  std::vector<DemoPortion> portions = {};
  std::vector<const char*> groups = {};  // names of demoGroups()
};
struct DemoCategory {
  const char* name;
  const char* color;
  const char* station;
  std::vector<DemoItem> items;
};
// delta is the option's price difference in kuruş: "Ekstra peynir" at 2000 is 20,00 ₺.
struct DemoOption {
  const char* name;
  int64_t delta;
};
// min and max become the group's minSelect and maxSelect: "Şeker" at 1..1 is exactly one choice,
// and "Ekstralar" at 0..2 is none up to two.
struct DemoGroup {
  const char* name;
  int64_t min, max;
  std::vector<DemoOption> options;
};

// What a new installation shows of choices: a required single choice, a
// doneness and priced extras.
const std::vector<DemoGroup>& demoGroups() {
  // A function-local static is built once, on first use, and C++ makes that first construction
  // thread-safe; the names here are what DemoItem::groups refers to.
  static const std::vector<DemoGroup> kGroups = {
      {"Şeker", 1, 1, {{"Sade", 0}, {"Orta", 0}, {"Şekerli", 0}}},
      {"Pişirme", 1, 1, {{"Az pişmiş", 0}, {"Orta pişmiş", 0}, {"İyi pişmiş", 0}}},
      {"Ekstralar", 0, 2, {{"Ekstra peynir", 2000}, {"Sucuk", 3000}, {"Yumurta", 1500}}},
  };
  return kGroups;
}

const std::vector<DemoCategory>& demoMenu() {
  // Six categories holding 6+10+4+9+5+5 = 39 items; colours are hex texts and stations are
  // "kitchen" or "bar".
  static const std::vector<DemoCategory> kMenu = {
      {"Başlangıçlar", "#e67e22", "kitchen",
       {{"Mercimek Çorbası", 4500}, {"Ezogelin Çorbası", 4500}, {"Humus", 5500},
        {"Sigara Böreği (4 Adet)", 6000}, {"Patlıcan Salatası", 5000},
        {"Atom (Acılı Sos)", 3500}}},
      {"Ana Yemekler", "#e74c3c", "kitchen",
       {{"Adana Kebap", 18000, {{"Porsiyon", 18000}, {"1,5 Porsiyon", 26000}}},
        {"Urfa Kebap", 18000, {{"Porsiyon", 18000}, {"1,5 Porsiyon", 26000}}},
        {"Karışık Izgara", 22000}, {"Tavuk Şiş", 14000},
        {"Kuzu Pirzola", 28000, {}, {"Pişirme"}},
        {"İskender", 19000, {{"Porsiyon", 19000}, {"1,5 Porsiyon", 27500}}},
        {"Lahmacun", 5000, {{"Tek", 5000}, {"Çift", 9000}}},
        {"Pide (Kıymalı)", 12000, {}, {"Ekstralar"}}, {"Pide (Kaşarlı)", 10000, {}, {"Ekstralar"}},
        {"Dana Antrikot", 45000, {}, {"Pişirme"}}}},
      {"Salatalar", "#27ae60", "kitchen",
       {{"Çoban Salata", 5000}, {"Mevsim Salata", 5500}, {"Sezar Salata", 7000},
        {"Roka Salata", 5500}}},
      {"İçecekler", "#3498db", "bar",
       {{"Ayran", 2000}, {"Kola", 3500}, {"Fanta", 3500}, {"Sprite", 3500},
        {"Su (0.5L)", 1000}, {"Çay", 1500}, {"Türk Kahvesi", 3000, {}, {"Şeker"}}, {"Limonata", 4000},
        {"Şalgam", 2500}}},
      {"Tatlılar", "#9b59b6", "kitchen",
       {{"Künefe", 8000}, {"Baklava (6 Adet)", 9000}, {"Sütlaç", 5000}, {"Kazandibi", 5000},
        {"Dondurma (2 Top)", 4500}}},
      {"Yan Ürünler", "#f39c12", "kitchen",
       {{"Pilav", 4000}, {"Patates Kızartması", 5000}, {"Közlenmiş Biber", 3000},
        {"Lavaş (3 Adet)", 2000}, {"Yoğurt", 3000}}},
  };
  return kMenu;
}

// A category's texts as stored: the name required, colour and station
// (printer ids) cleaned like any typed text.
struct CategoryText {
  std::string name, color, station;
};
// Cleans name, colour and station in that order and returns the first refusal; only the name is
// required, so an empty station comes back empty and each caller decides what that means.
Result<CategoryText> categoryText(const std::string& name, const std::string& color, const std::string& station) {
  auto n = text::field(name, "kategori adı", text::kMaxNameLength, true);
  if (!n) return std::unexpected(n.error());
  auto c = text::field(color, "renk", text::kMaxNameLength, false);
  if (!c) return std::unexpected(c.error());
  auto s = text::field(station, "yazıcı istasyonu", text::kMaxNameLength, false);
  if (!s) return std::unexpected(s.error());
  return CategoryText{std::move(*n), std::move(*c), std::move(*s)};
}

// The tax rates of the stored departments; the built-in ones when the
// stored text cannot be read (the desk then shows those too).
std::vector<int64_t> departmentRates(const std::string& stored) {
  // Keeps only the entries that are objects with an integer "rate"; anything that is not an array
  // yields an empty list.
  auto rates = [](const nlohmann::json& list) {
    std::vector<int64_t> out;
    if (!list.is_array()) return out;
    for (const auto& d : list) {
      if (d.is_object() && d.contains("rate") && d["rate"].is_number_integer()) out.push_back(d["rate"].get<int64_t>());
    }
    return out;
  };
  // Parsing without exceptions turns unreadable text into a discarded value, which is not an
  // array, so rates() returns empty.
  auto parsed = nlohmann::json::parse(stored, nullptr, false);
  auto out = rates(parsed);
  // The built-in set {1, 10, 20} also applies when the stored text parses but holds no usable
  // rate, such as "[]".
  if (out.empty()) out = rates(nlohmann::json::parse(MenuService::kDefaultTaxDepartments));
  return out;
}

}  // namespace

// Both bounds are inclusive: 0 and kMaxPrice itself pass.
Status MenuService::checkPrice(int64_t price) {
  if (price < 0) return invalid("fiyat negatif olamaz");
  if (price > kMaxPrice) return invalid("fiyat en fazla 1.000.000,00 ₺ olabilir");
  return {};
}

Status MenuService::checkTaxRate(int64_t taxRate) {
  // Reads the departments on every call, so a change to them applies to the next check without a
  // restart.
  auto stored = GetTaxDepartments();
  if (!stored) return std::unexpected(stored.error());
  const auto rates = departmentRates(*stored);
  if (std::find(rates.begin(), rates.end(), taxRate) != rates.end()) return {};
  std::string list;
  // Builds the list shown in the refusal: with rates {1, 10, 20} it reads "%1, %10, %20".
  for (int64_t r : rates) list += fmt::format("{}%{}", list.empty() ? "" : ", ", r);
  return invalid(fmt::format("KDV oranı KDV departmanlarından biri olmalı ({})", list));
}

Result<std::string> MenuService::checkItem(const std::string& name, int64_t price, int64_t taxRate,
                                           std::optional<int64_t> keptRate) {
  auto n = text::field(name, "ürün adı", text::kMaxNameLength, true);
  if (!n) return std::unexpected(n.error());
  if (auto st = checkPrice(price); !st) return std::unexpected(st.error());
  // A rate the item already has stays allowed, so renaming an item priced
  // under an older department set does not force a new rate on it.
  if (taxRate != keptRate) {
    if (auto st = checkTaxRate(taxRate); !st) return std::unexpected(st.error());
  }
  return std::move(*n);
}

// items must not be null, because its db() is taken here to build the option repository.
MenuService::MenuService(std::shared_ptr<CategoryRepository> categories,
                         std::shared_ptr<MenuItemRepository> items,
                         std::shared_ptr<SettingRepository> settings)
    : categories_(std::move(categories)),
      items_(std::move(items)),
      settings_(std::move(settings)),
      options_(std::make_shared<MenuOptionRepository>(items_->db())) {}

Result<Category> MenuService::CreateCategory(const std::string& name, const std::string& color,
                                             const std::string& printStation, int64_t sortOrder) {
  auto text = categoryText(name, color, printStation);
  if (!text) return std::unexpected(text.error());
  Category c;
  c.id = newUUID();
  c.name = std::move(text->name);
  c.color = std::move(text->color);
  // An empty station is stored as "kitchen", so a new category always names one.
  c.printStation = text->station.empty() ? "kitchen" : std::move(text->station);
  c.sortOrder = sortOrder;
  c.isActive = true;
  if (auto st = categories_->Create(c); !st) return wrapErr(st.error(), "kategori oluşturulamadı");
  return c;
}

Result<std::vector<Category>> MenuService::GetAllCategories() { return categories_->GetAll(); }

Result<std::vector<Category>> MenuService::GetCategoriesWithItems() {
  return categories_->GetWithItems();
}

Result<Category> MenuService::UpdateCategory(const std::string& id, const std::string& name,
                                             const std::string& color,
                                             const std::string& printStation, int64_t sortOrder) {
  auto text = categoryText(name, color, printStation);
  if (!text) return std::unexpected(text.error());
  // The text is checked before the read, so bad input is refused without a lookup; an unknown id
  // returns the repository's error.
  auto c = categories_->GetByID(id);
  if (!c) return std::unexpected(c.error());
  c->name = std::move(text->name);
  c->color = std::move(text->color);
  c->sortOrder = sortOrder;
  // Unlike creation, an empty station keeps the stored one instead of resetting it to "kitchen".
  if (!text->station.empty()) c->printStation = std::move(text->station);
  if (auto st = categories_->Update(*c); !st) return wrapErr(st.error(), "kategori güncellenemedi");
  return c;
}

Status MenuService::DeleteCategory(const std::string& id) { return categories_->Delete(id); }

Result<MenuItem> MenuService::CreateMenuItem(const std::string& categoryId, const std::string& name,
                                             int64_t price, int64_t taxRate, int64_t sortOrder) {
  auto cleanName = checkItem(name, price, taxRate);
  if (!cleanName) return std::unexpected(cleanName.error());
  MenuItem m;
  m.id = newUUID();
  m.categoryId = categoryId;
  m.name = std::move(*cleanName);
  m.price = price;
  m.taxRate = taxRate;
  m.sortOrder = sortOrder;
  m.isActive = true;
  if (auto st = items_->Create(m); !st) return wrapErr(st.error(), "ürün oluşturulamadı");
  return m;
}

Result<std::vector<MenuItem>> MenuService::GetMenuItemsByCategory(const std::string& categoryId) {
  return items_->GetByCategory(categoryId);
}

Result<std::vector<MenuItem>> MenuService::GetAllMenuItems() { return items_->GetAll(); }

Result<MenuItem> MenuService::GetMenuItemByID(const std::string& id) { return items_->GetByID(id); }

namespace {
// The fallback that every station lookup in this file shares.
std::string stationOr(const std::string& station) { return station.empty() ? "kitchen" : station; }
}  // namespace

std::string MenuService::PrintStationOf(const std::string& menuItemId) {
  auto item = items_->GetByID(menuItemId);
  if (!item) return "kitchen";
  auto category = categories_->GetByID(item->categoryId);
  if (!category) return "kitchen";
  return stationOr(category->printStation);
}

// Reads both tables once and joins them in memory rather than looking up a category for each item.
std::map<std::string, std::string> MenuService::PrintStations() {
  std::map<std::string, std::string> out;
  auto categories = categories_->GetAll();
  auto items = items_->GetAll();
  // When either read fails, the empty map sends every item to the kitchen.
  if (!categories || !items) return out;
  std::map<std::string, std::string> ofCategory;
  for (const auto& c : *categories) ofCategory[c.id] = stationOr(c.printStation);
  for (const auto& m : *items) {
    auto c = ofCategory.find(m.categoryId);
    // An item whose category is not among the categories read also goes to "kitchen".
    out[m.id] = c == ofCategory.end() ? "kitchen" : c->second;
  }
  return out;
}

Result<MenuItem> MenuService::UpdateMenuItem(const std::string& id, const std::string& name,
                                             int64_t price, int64_t taxRate, int64_t sortOrder,
                                             const std::string& categoryId) {
  auto m = items_->GetByID(id);
  if (!m) return std::unexpected(m.error());
  // The stored rate is passed as keptRate, so an unchanged rate passes even after its department
  // has been removed.
  auto cleanName = checkItem(name, price, taxRate, m->taxRate);
  if (!cleanName) return std::unexpected(cleanName.error());
  // An empty id, or the item's own category, skips the lookup.
  if (!categoryId.empty() && categoryId != m->categoryId) {
    // A move must land somewhere: the item would vanish from every menu.
    auto target = categories_->GetByID(categoryId);
    if (!target) return std::unexpected(target.error());
    m->categoryId = categoryId;
  }
  m->name = std::move(*cleanName);
  m->price = price;
  m->taxRate = taxRate;
  m->sortOrder = sortOrder;
  if (auto st = items_->Update(*m); !st) return wrapErr(st.error(), "ürün güncellenemedi");
  return m;
}

Status MenuService::DeleteMenuItem(const std::string& id) { return items_->Delete(id); }

namespace {
// More would not fit the chooser, and is a typing slip.
constexpr size_t kMaxPortions = 12;
constexpr size_t kMaxOptions = 30;
}  // namespace

Result<MenuItem> MenuService::SaveMenuItemPortions(const std::string& menuItemId,
                                                   std::vector<MenuItemPortion> portions) {
  // The count is checked first, before any name is cleaned.
  if (portions.size() > kMaxPortions) return invalid(fmt::format("en fazla {} porsiyon olabilir", kMaxPortions));
  for (auto& p : portions) {
    auto n = text::field(p.name, "porsiyon adı", text::kMaxNameLength, true);
    if (!n) return std::unexpected(n.error());
    p.name = std::move(*n);
    if (auto st = checkPrice(p.price); !st) return std::unexpected(st.error());
  }
  // Pairwise comparison of the cleaned names, which is cheap with at most 12 portions; "Tek" and
  // "TEK" are refused as the same portion.
  for (size_t i = 0; i < portions.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (menu_csv::equalFold(portions[i].name, portions[j].name)) {
        return invalid(fmt::format("aynı porsiyon iki kez: {}", portions[i].name));
      }
    }
  }
  std::optional<MenuItem> out;
  // The item is looked up before the replace so no portions are written for a missing item, and it
  // is read back afterwards so the result shows the list as stored.
  auto st = items_->db()->Transaction([&]() -> Status {
    if (auto m = items_->GetByID(menuItemId); !m) return std::unexpected(m.error());
    if (auto s = options_->ReplacePortions(menuItemId, portions); !s) return s;
    auto m = items_->GetByID(menuItemId);
    if (!m) return std::unexpected(m.error());
    out = std::move(*m);
    return {};
  });
  if (!st) return std::unexpected(st.error());
  // out is always set here, because the lambda returns success only after assigning it.
  return std::move(*out);
}

Result<std::vector<OptionGroup>> MenuService::GetOptionGroups() { return options_->GetGroups(); }

Result<OptionGroup> MenuService::SaveOptionGroup(OptionGroup group) {
  auto n = text::field(group.name, "grup adı", text::kMaxNameLength, true);
  if (!n) return std::unexpected(n.error());
  group.name = std::move(*n);
  if (group.minSelect < 0) return invalid("en az seçim negatif olamaz");
  if (group.maxSelect < 1) return invalid("en fazla seçim en az 1 olmalı");
  if (group.minSelect > group.maxSelect) return invalid("en az seçim en fazla seçimden büyük olamaz");
  if (group.options.size() > kMaxOptions) return invalid(fmt::format("bir grupta en fazla {} seçenek olabilir", kMaxOptions));
  // Rejects a group whose minimum cannot be met, such as min 2 with only one option.
  if (static_cast<int64_t>(group.options.size()) < group.minSelect) {
    return invalid(fmt::format("grupta en az {} seçenek olmalı: {}", group.minSelect, group.name));
  }
  for (auto& o : group.options) {
    auto on = text::field(o.name, "seçenek adı", text::kMaxNameLength, true);
    if (!on) return std::unexpected(on.error());
    o.name = std::move(*on);
    // The bound is symmetric, so a negative difference down to −kMaxPrice is accepted.
    if (o.priceDelta > kMaxPrice || o.priceDelta < -kMaxPrice) {
      return invalid("fiyat farkı en fazla 1.000.000,00 ₺ olabilir");
    }
  }
  if (auto st = options_->SaveGroup(group); !st) return wrapErr(st.error(), "seçenek grubu kaydedilemedi");
  // Reads the group back by group.id; the seed likewise relies on SaveGroup filling in the id of a
  // new group.
  return options_->GetGroup(group.id);
}

Status MenuService::DeleteOptionGroup(const std::string& id) { return options_->DeleteGroup(id); }

Result<MenuItem> MenuService::SetMenuItemOptionGroups(const std::string& menuItemId,
                                                      const std::vector<std::string>& groupIds) {
  // Removes repeats while keeping first-seen order: ["a","b","a"] becomes ["a","b"].
  std::vector<std::string> ids;
  for (const auto& g : groupIds) {
    if (std::find(ids.begin(), ids.end(), g) == ids.end()) ids.push_back(g);
  }
  std::optional<MenuItem> out;
  auto st = items_->db()->Transaction([&]() -> Status {
    if (auto m = items_->GetByID(menuItemId); !m) return std::unexpected(m.error());
    // Every group must exist before the links are replaced; one unknown id rolls back the whole
    // call.
    for (const auto& g : ids) {
      if (auto group = options_->GetGroup(g); !group) return std::unexpected(group.error());
    }
    if (auto s = options_->SetItemGroups(menuItemId, ids); !s) return s;
    auto m = items_->GetByID(menuItemId);
    if (!m) return std::unexpected(m.error());
    out = std::move(*m);
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

// With no settings repository the built-in rate is used; this value is not checked against the
// departments.
int64_t MenuService::GetDefaultTaxRate() {
  if (!settings_) return kDefaultTaxRate;
  auto v = settings_->Get("default_tax_rate");
  if (!v || v->empty()) return kDefaultTaxRate;
  int64_t rate = 0;
  // from_chars must use the whole text and accepts no spaces or plus sign, so "10%" and " 10" both
  // fall back to 10, as do values outside 0..100.
  auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), rate);
  if (ec != std::errc() || end != v->data() + v->size() || rate < 0 || rate > 100) return kDefaultTaxRate;
  return rate;
}

Status MenuService::SetDefaultTaxRate(int64_t rate) {
  if (!settings_) return fail("ayar deposu yok");
  // The same department check an item's rate gets.
  if (auto st = checkTaxRate(rate); !st) return st;
  return settings_->Set("default_tax_rate", std::to_string(rate), "menu");
}

// Changes only the price and keeps name, rate and category; it is a single update, with no
// transaction.
Status MenuService::BulkUpdatePrice(const std::string& id, int64_t price) {
  if (auto st = checkPrice(price); !st) return st;
  auto m = items_->GetByID(id);
  if (!m) return std::unexpected(m.error());
  m->price = price;
  return items_->Update(*m);
}

Status MenuService::QuickUpdatePrice(const std::string& id, int64_t price) {
  return BulkUpdatePrice(id, price);
}

// Category names are mapped by id first; an item whose category is not in that list is exported
// with an empty category name.
Result<std::vector<MenuExportRow>> MenuService::ExportMenuItems() {
  auto cats = categories_->GetAll();
  if (!cats) return std::unexpected(cats.error());
  std::unordered_map<std::string, std::string> names;
  for (const auto& c : *cats) names.emplace(c.id, c.name);
  auto items = items_->GetAll();
  if (!items) return std::unexpected(items.error());
  std::vector<MenuExportRow> rows;
  rows.reserve(items->size());
  for (const auto& m : *items) {
    MenuExportRow r;
    if (auto it = names.find(m.categoryId); it != names.end()) r.categoryName = it->second;
    r.itemName = m.name;
    // Kuruş to lira: 4550 becomes 45.5, which format() writes as "45.50".
    r.price = static_cast<double>(m.price) / 100.0;
    r.taxRate = m.taxRate;
    for (const auto& p : m.portions) r.portions.emplace_back(p.name, static_cast<double>(p.price) / 100.0);
    rows.push_back(std::move(r));
  }
  return rows;
}

// ordered_json keeps the keys in the order "updated", "unmatched", "message".
nlohmann::ordered_json toJSON(const MenuImportReport& r) {
  nlohmann::ordered_json j;
  j["updated"] = r.updated;
  nlohmann::ordered_json lines = nlohmann::ordered_json::array();
  for (const auto& u : r.unmatched) lines.push_back({{"line", u.line}, {"name", u.name}});
  j["unmatched"] = std::move(lines);
  j["message"] = r.message;
  return j;
}

// Runs the full report and keeps only the count of updated items.
Result<int64_t> MenuService::ImportPrices(const std::vector<MenuExportRow>& rows) {
  auto report = ImportPricesReport(rows);
  if (!report) return std::unexpected(report.error());
  return report->updated;
}

Result<MenuImportReport> MenuService::ImportPricesReport(const std::vector<MenuExportRow>& rows) {
  MenuImportReport report;
  // One transaction: a failed save leaves every price as it was, not half
  // the list applied.
  auto st = items_->db()->Transaction([&]() -> Status {
    auto items = items_->GetAll();
    if (!items) return std::unexpected(items.error());
    for (const auto& row : rows) {
      // Rows with a blank name are skipped silently and do not appear among the unmatched lines.
      std::string_view name = menu_csv::trimSpace(row.itemName);
      if (name.empty()) continue;
      const int64_t price = menu_csv::liraToKurus(row.price);
      // Price checks run before matching, so an out-of-range price refuses the whole import even
      // on a row that names no item.
      if (auto bad = checkPrice(price); !bad) {
        return invalid(fmt::format("satır {}: {}", row.lineNo, bad.error().message()));
      }
      // A list may carry rates from an older set of departments; a rate no
      // department could ever have is refused.
      if (row.taxRate > 100) return invalid(fmt::format("satır {}: KDV oranı en fazla %100 olabilir", row.lineNo));
      MenuItem* match = nullptr;
      // The first item whose trimmed name matches under case folding wins, and later items with
      // the same name are never touched.
      for (auto& m : *items) {
        if (menu_csv::equalFold(menu_csv::trimSpace(m.name), name)) {
          match = &m;
          break;
        }
      }
      if (match == nullptr) {
        report.unmatched.push_back({row.lineNo, std::string(name)});
        continue;
      }
      // Portions named on the line take their prices; a new name is a new
      // portion, and portions the line leaves out stay as they are.
      bool portionsMoved = false;
      // Works on a copy so the stored portions are replaced only when something actually changed.
      std::vector<MenuItemPortion> portions = match->portions;
      for (const auto& [portionName, lira] : row.portions) {
        const int64_t kurus = menu_csv::liraToKurus(lira);
        if (auto bad = checkPrice(kurus); !bad) {
          return invalid(fmt::format("satır {}: {}", row.lineNo, bad.error().message()));
        }
        // The stored name is trimmed before comparing; the name from the row is compared as it was
        // parsed.
        auto same = std::find_if(portions.begin(), portions.end(), [&](const MenuItemPortion& p) {
          return menu_csv::equalFold(menu_csv::trimSpace(p.name), portionName);
        });
        if (same == portions.end()) {
          auto cleaned = text::field(portionName, "porsiyon adı", text::kMaxNameLength, true);
          if (!cleaned) return invalid(fmt::format("satır {}: {}", row.lineNo, cleaned.error().message()));
          // A portion the item did not have is added with an empty id and the cleaned name.
          portions.push_back(MenuItemPortion{"", match->id, std::move(*cleaned), kurus, 0});
          portionsMoved = true;
        } else if (same->price != kurus) {
          same->price = kurus;
          portionsMoved = true;
        }
      }
      if (portionsMoved) {
        if (auto s = options_->ReplacePortions(match->id, portions); !s) {
          return wrapErr(s.error(), fmt::format("güncelleme hatası ({})", row.itemName));
        }
        // Keeps the in-memory item in step, so a later row naming the same item compares against
        // the portions just saved.
        match->portions = portions;
      }
      // A row whose price and rate are unchanged skips the item save, and counts as an update only
      // when its portions were replaced.
      if (price == match->price && row.taxRate == match->taxRate) {
        if (portionsMoved) ++report.updated;
        continue;
      }
      match->price = price;
      // A row with no rate (-1) keeps the item's stored rate.
      if (row.taxRate >= 0) match->taxRate = row.taxRate;
      if (auto s = items_->Update(*match); !s) {
        return wrapErr(s.error(), fmt::format("güncelleme hatası ({})", row.itemName));
      }
      ++report.updated;
    }
    return {};
  });
  if (!st) return std::unexpected(st.error());
  // The message is built only after the transaction commits; a failure returns the error with no
  // report.
  report.message = fmt::format("{} ürün güncellendi", report.updated);
  if (!report.unmatched.empty()) {
    report.message += fmt::format(", {} satır eşleşmedi: ", report.unmatched.size());
    for (size_t i = 0; i < report.unmatched.size(); ++i) {
      if (i > 0) report.message += ", ";
      // Each unmatched line reads like "satır 4 'Künefe Özel'", with lines joined by ", ".
      report.message += fmt::format("satır {} '{}'", report.unmatched[i].line, report.unmatched[i].name);
    }
  }
  return report;
}

Result<std::string> MenuService::ExportMenuCSV() {
  auto rows = ExportMenuItems();
  if (!rows) return std::unexpected(rows.error());
  return menu_csv::format(*rows);
}

Result<int64_t> MenuService::ImportMenuCSV(const std::string& csv) {
  // A parse error is returned as parse() reported it, and nothing is saved.
  auto rows = menu_csv::parse(csv);
  if (!rows) return std::unexpected(rows.error());
  return ImportPrices(*rows);
}

Result<MenuImportReport> MenuService::ImportMenuCSVReport(const std::string& csv) {
  auto rows = menu_csv::parse(csv);
  // Here the parse error is wrapped again as invalid input with the same message.
  if (!rows) return std::unexpected(Error(ErrorKind::kInvalidInput, rows.error().message()));
  return ImportPricesReport(*rows);
}

// Never fails: an unset or empty setting, or no settings repository, gives the built-in
// departments.
Result<std::string> MenuService::GetTaxDepartments() {
  if (settings_) {
    auto v = settings_->Get("tax_departments");
    if (v && !v->empty()) return *v;
  }
  return std::string(kDefaultTaxDepartments);
}

Status MenuService::SetTaxDepartments(const std::string& json) {
  if (!settings_) return fail("ayar deposu yok");
  // An unreadable text stored here later makes departmentRates fall back to the built-in rates.
  return settings_->Set("tax_departments", json, "menu");
}

// The count is read outside the transaction; any category at all means nothing is seeded.
Status MenuService::SeedDemoData() {
  auto count = categories_->Count();
  if (!count) return std::unexpected(count.error());
  if (*count > 0) return {};
  // One transaction: a half-seeded menu would never be completed (the next
  // start sees categories and seeds nothing).
  return items_->db()->Transaction([&]() -> Status {
    std::map<std::string, std::string> groupIds;
    // Groups kept from an earlier seed (its categories were deleted) are
    // the ones the new items ask for; no second "Şeker".
    auto kept = options_->GetGroups();
    if (!kept) return std::unexpected(kept.error());
    // emplace keeps the first id when two stored groups share a name.
    for (const auto& g : *kept) groupIds.emplace(g.name, g.id);
    // Only newly created groups take sort numbers starting at 1; groups that already exist keep
    // their own.
    int64_t groupSort = 1;
    for (const auto& dg : demoGroups()) {
      if (groupIds.contains(dg.name)) continue;
      OptionGroup g;
      g.name = dg.name;
      g.minSelect = dg.min;
      g.maxSelect = dg.max;
      g.sortOrder = groupSort++;
      for (const auto& o : dg.options) g.options.push_back(MenuOption{"", "", o.name, o.delta, 0});
      if (auto st = options_->SaveGroup(g); !st) return wrapErr(st.error(), fmt::format("seçenek seed hatası ({})", dg.name));
      // SaveGroup has filled in g.id, which the items below link to by group name.
      groupIds[dg.name] = g.id;
    }
    int64_t sort = 1;
    for (const auto& dc : demoMenu()) {
      Category c;
      c.id = newUUID();
      c.name = dc.name;
      c.color = dc.color;
      c.printStation = dc.station;
      c.sortOrder = sort++;
      c.isActive = true;
      if (auto st = categories_->Create(c); !st) {
        return wrapErr(st.error(), fmt::format("kategori seed hatası ({})", dc.name));
      }
      int64_t itemSort = 1;
      for (const auto& di : dc.items) {
        MenuItem m;
        m.id = newUUID();
        m.categoryId = c.id;
        m.name = di.name;
        m.price = di.price;
        // Every demo item gets rate 10, a built-in department, whatever the default_tax_rate
        // setting says.
        m.taxRate = 10;
        m.sortOrder = itemSort++;
        m.isActive = true;
        if (auto st = items_->Create(m); !st) {
          return wrapErr(st.error(), fmt::format("ürün seed hatası ({})", di.name));
        }
        if (!di.portions.empty()) {
          std::vector<MenuItemPortion> portions;
          for (const auto& p : di.portions) portions.push_back(MenuItemPortion{"", m.id, p.name, p.price, 0});
          if (auto st = options_->ReplacePortions(m.id, portions); !st) {
            return wrapErr(st.error(), fmt::format("ürün seed hatası ({})", di.name));
          }
        }
        if (!di.groups.empty()) {
          std::vector<std::string> ids;
          // Each name in DemoItem::groups is one of demoGroups(), so the map holds its id, either
          // kept or just created.
          for (const char* g : di.groups) ids.push_back(groupIds[g]);
          if (auto st = options_->SetItemGroups(m.id, ids); !st) {
            return wrapErr(st.error(), fmt::format("ürün seed hatası ({})", di.name));
          }
        }
      }
    }
    return {};
  });
}

}  // namespace brivex
