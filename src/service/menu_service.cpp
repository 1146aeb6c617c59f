#include "service/menu_service.hpp"

#include <fmt/format.h>

#include <unordered_map>

#include "core/uuid.hpp"

namespace brivex {
namespace {

struct DemoItem {
  const char* name;
  int64_t price;
};
struct DemoCategory {
  const char* name;
  const char* color;
  const char* station;
  std::vector<DemoItem> items;
};

const std::vector<DemoCategory>& demoMenu() {
  static const std::vector<DemoCategory> kMenu = {
      {"Başlangıçlar", "#e67e22", "kitchen",
       {{"Mercimek Çorbası", 4500}, {"Ezogelin Çorbası", 4500}, {"Humus", 5500},
        {"Sigara Böreği (4 Adet)", 6000}, {"Patlıcan Salatası", 5000},
        {"Atom (Acılı Sos)", 3500}}},
      {"Ana Yemekler", "#e74c3c", "kitchen",
       {{"Adana Kebap", 18000}, {"Urfa Kebap", 18000}, {"Karışık Izgara", 22000},
        {"Tavuk Şiş", 14000}, {"Kuzu Pirzola", 28000}, {"İskender", 19000},
        {"Lahmacun", 5000}, {"Pide (Kıymalı)", 12000}, {"Pide (Kaşarlı)", 10000}}},
      {"Salatalar", "#27ae60", "kitchen",
       {{"Çoban Salata", 5000}, {"Mevsim Salata", 5500}, {"Sezar Salata", 7000},
        {"Roka Salata", 5500}}},
      {"İçecekler", "#3498db", "bar",
       {{"Ayran", 2000}, {"Kola", 3500}, {"Fanta", 3500}, {"Sprite", 3500},
        {"Su (0.5L)", 1000}, {"Çay", 1500}, {"Türk Kahvesi", 3000}, {"Limonata", 4000},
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

}  // namespace

MenuService::MenuService(std::shared_ptr<CategoryRepository> categories,
                         std::shared_ptr<MenuItemRepository> items,
                         std::shared_ptr<SettingRepository> settings)
    : categories_(std::move(categories)), items_(std::move(items)), settings_(std::move(settings)) {}

Result<Category> MenuService::CreateCategory(const std::string& name, const std::string& color,
                                             const std::string& printStation, int64_t sortOrder) {
  Category c;
  c.id = newUUID();
  c.name = name;
  c.color = color;
  c.printStation = printStation.empty() ? "kitchen" : printStation;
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
  auto c = categories_->GetByID(id);
  if (!c) return std::unexpected(c.error());
  c->name = name;
  c->color = color;
  c->sortOrder = sortOrder;
  if (!printStation.empty()) c->printStation = printStation;
  if (auto st = categories_->Update(*c); !st) return wrapErr(st.error(), "kategori güncellenemedi");
  return c;
}

Status MenuService::DeleteCategory(const std::string& id) { return categories_->Delete(id); }

Result<MenuItem> MenuService::CreateMenuItem(const std::string& categoryId, const std::string& name,
                                             int64_t price, int64_t taxRate, int64_t sortOrder) {
  MenuItem m;
  m.id = newUUID();
  m.categoryId = categoryId;
  m.name = name;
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
std::string stationOr(const std::string& station) { return station.empty() ? "kitchen" : station; }
}  // namespace

std::string MenuService::PrintStationOf(const std::string& menuItemId) {
  auto item = items_->GetByID(menuItemId);
  if (!item) return "kitchen";
  auto category = categories_->GetByID(item->categoryId);
  if (!category) return "kitchen";
  return stationOr(category->printStation);
}

std::map<std::string, std::string> MenuService::PrintStations() {
  std::map<std::string, std::string> out;
  auto categories = categories_->GetAll();
  auto items = items_->GetAll();
  if (!categories || !items) return out;
  std::map<std::string, std::string> ofCategory;
  for (const auto& c : *categories) ofCategory[c.id] = stationOr(c.printStation);
  for (const auto& m : *items) {
    auto c = ofCategory.find(m.categoryId);
    out[m.id] = c == ofCategory.end() ? "kitchen" : c->second;
  }
  return out;
}

Result<MenuItem> MenuService::UpdateMenuItem(const std::string& id, const std::string& name,
                                             int64_t price, int64_t taxRate, int64_t sortOrder) {
  auto m = items_->GetByID(id);
  if (!m) return std::unexpected(m.error());
  m->name = name;
  m->price = price;
  m->taxRate = taxRate;
  m->sortOrder = sortOrder;
  if (auto st = items_->Update(*m); !st) return wrapErr(st.error(), "ürün güncellenemedi");
  return m;
}

Status MenuService::DeleteMenuItem(const std::string& id) { return items_->Delete(id); }

Status MenuService::BulkUpdatePrice(const std::string& id, int64_t price) {
  auto m = items_->GetByID(id);
  if (!m) return std::unexpected(m.error());
  m->price = price;
  return items_->Update(*m);
}

Status MenuService::QuickUpdatePrice(const std::string& id, int64_t price) {
  return BulkUpdatePrice(id, price);
}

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
    r.price = static_cast<double>(m.price) / 100.0;
    r.taxRate = m.taxRate;
    rows.push_back(std::move(r));
  }
  return rows;
}

nlohmann::ordered_json toJSON(const MenuImportReport& r) {
  nlohmann::ordered_json j;
  j["updated"] = r.updated;
  nlohmann::ordered_json lines = nlohmann::ordered_json::array();
  for (const auto& u : r.unmatched) lines.push_back({{"line", u.line}, {"name", u.name}});
  j["unmatched"] = std::move(lines);
  j["message"] = r.message;
  return j;
}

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
      std::string_view name = menu_csv::trimSpace(row.itemName);
      if (name.empty()) continue;
      MenuItem* match = nullptr;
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
      const int64_t price = menu_csv::liraToKurus(row.price);
      if (price == match->price && row.taxRate == match->taxRate) continue;
      match->price = price;
      if (row.taxRate >= 0) match->taxRate = row.taxRate;
      if (auto s = items_->Update(*match); !s) {
        return wrapErr(s.error(), fmt::format("güncelleme hatası ({})", row.itemName));
      }
      ++report.updated;
    }
    return {};
  });
  if (!st) return std::unexpected(st.error());
  report.message = fmt::format("{} ürün güncellendi", report.updated);
  if (!report.unmatched.empty()) {
    report.message += fmt::format(", {} satır eşleşmedi: ", report.unmatched.size());
    for (size_t i = 0; i < report.unmatched.size(); ++i) {
      if (i > 0) report.message += ", ";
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
  auto rows = menu_csv::parse(csv);
  if (!rows) return std::unexpected(rows.error());
  return ImportPrices(*rows);
}

Result<MenuImportReport> MenuService::ImportMenuCSVReport(const std::string& csv) {
  auto rows = menu_csv::parse(csv);
  if (!rows) return std::unexpected(Error(ErrorKind::kInvalidInput, rows.error().message()));
  return ImportPricesReport(*rows);
}

Result<std::string> MenuService::GetTaxDepartments() {
  if (settings_) {
    auto v = settings_->Get("tax_departments");
    if (v && !v->empty()) return *v;
  }
  return std::string(kDefaultTaxDepartments);
}

Status MenuService::SetTaxDepartments(const std::string& json) {
  if (!settings_) return fail("ayar deposu yok");
  return settings_->Set("tax_departments", json, "menu");
}

Status MenuService::SeedDemoData() {
  auto count = categories_->Count();
  if (!count) return std::unexpected(count.error());
  if (*count > 0) return {};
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
      m.taxRate = 10;
      m.sortOrder = itemSort++;
      m.isActive = true;
      if (auto st = items_->Create(m); !st) {
        return wrapErr(st.error(), fmt::format("ürün seed hatası ({})", di.name));
      }
    }
  }
  return {};
}

}  // namespace brivex
