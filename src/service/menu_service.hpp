#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "domain/category.hpp"
#include "domain/menu_item.hpp"
#include "repository/category_repo.hpp"
#include "repository/menu_option_repo.hpp"
#include "repository/menuitem_repo.hpp"
#include "repository/setting_repo.hpp"
#include "service/menu_csv.hpp"

namespace brivex {

// The menu: categories (colour, printer station) and items (price in kuruş,
// tax rate), the CSV price list, tax departments and the demo menu. Deletes
// are soft. Stateless; thread-safe.
struct UnmatchedImportLine {
  int64_t line = 0;
  std::string name;
};

struct MenuImportReport {
  int64_t updated = 0;
  std::vector<UnmatchedImportLine> unmatched;
  std::string message;
};
nlohmann::ordered_json toJSON(const MenuImportReport& r);

class MenuService {
 public:
  // settings may be null when tax departments are not needed.
  MenuService(std::shared_ptr<CategoryRepository> categories,
              std::shared_ptr<MenuItemRepository> items,
              std::shared_ptr<SettingRepository> settings = nullptr);

  // Names, colours and stations are cleaned (core/text_clean.hpp); an empty
  // or overlong name is invalid input ("kategori adı boş olamaz"). An empty
  // print station becomes "kitchen". "kategori oluşturulamadı: …".
  [[nodiscard]] Result<Category> CreateCategory(const std::string& name, const std::string& color,
                                                const std::string& printStation, int64_t sortOrder);
  [[nodiscard]] Result<std::vector<Category>> GetAllCategories();
  [[nodiscard]] Result<std::vector<Category>> GetCategoriesWithItems();
  // Name, colour and sort order always replaced; the print station only
  // when given. "kategori güncellenemedi: …".
  [[nodiscard]] Result<Category> UpdateCategory(const std::string& id, const std::string& name,
                                                const std::string& color,
                                                const std::string& printStation, int64_t sortOrder);
  [[nodiscard]] Status DeleteCategory(const std::string& id);

  // The name is cleaned and required; the price must lie in 0..kMaxPrice
  // and the tax rate be one of the tax departments' (invalid input
  // otherwise). "ürün oluşturulamadı: …". The category id is not looked up.
  [[nodiscard]] Result<MenuItem> CreateMenuItem(const std::string& categoryId,
                                                const std::string& name, int64_t price,
                                                int64_t taxRate, int64_t sortOrder);
  [[nodiscard]] Result<std::vector<MenuItem>> GetMenuItemsByCategory(const std::string& categoryId);
  [[nodiscard]] Result<std::vector<MenuItem>> GetAllMenuItems();
  [[nodiscard]] Result<MenuItem> GetMenuItemByID(const std::string& id);
  // Checked as at creation, except that the item's own tax rate stays
  // allowed after its department is gone. `categoryId` moves the item to
  // another (existing) category; empty keeps its own. Errors:
  // "kategori bulunamadı: record not found", "ürün güncellenemedi: …".
  [[nodiscard]] Result<MenuItem> UpdateMenuItem(const std::string& id, const std::string& name,
                                                int64_t price, int64_t taxRate, int64_t sortOrder,
                                                const std::string& categoryId = "");
  [[nodiscard]] Status DeleteMenuItem(const std::string& id);

  // The rate a new item starts at in the item form: the "default_tax_rate"
  // setting, 10 when unset or unreadable.
  [[nodiscard]] int64_t GetDefaultTaxRate();
  // Must be one of the tax departments' rates (the same refusal as an item's).
  [[nodiscard]] Status SetDefaultTaxRate(int64_t rate);
  static constexpr int64_t kDefaultTaxRate = 10;
  [[nodiscard]] Status BulkUpdatePrice(const std::string& id, int64_t price);

  // The printer station of the item's category, read afresh (a category's
  // station may change between sends). "kitchen" when the category names
  // none or the item or its category cannot be read: a ticket in the
  // kitchen beats a lost one.
  std::string PrintStationOf(const std::string& menuItemId);
  // The station of every active item, by item id, for a view of many lines
  // at once; items missing from it (or all, when a read fails) are the
  // kitchen's.
  std::map<std::string, std::string> PrintStations();

  // Active items in listing order with their active category's name.
  [[nodiscard]] Result<std::vector<MenuExportRow>> ExportMenuItems();
  // Updates the first active item whose trimmed name equals each row's name
  // under simple case folding; returns the number of items saved. Stops at
  // the first failed save: "güncelleme hatası (<name>): …".
  [[nodiscard]] Result<int64_t> ImportPrices(const std::vector<MenuExportRow>& rows);
  // Same import, all saves in one transaction, telling which lines named no
  // active item.
  [[nodiscard]] Result<MenuImportReport> ImportPricesReport(const std::vector<MenuExportRow>& rows);
  // The price list as CSV text, and its import (nothing changes when any
  // line is bad).
  [[nodiscard]] Result<std::string> ExportMenuCSV();
  [[nodiscard]] Result<int64_t> ImportMenuCSV(const std::string& csv);
  // The import with what the page shows: the count, the unmatched lines and
  // "3 ürün güncellendi, 2 satır eşleşmedi: satır 4 'Künefe Özel', …".
  [[nodiscard]] Result<MenuImportReport> ImportMenuCSVReport(const std::string& csv);
  // Calls BulkUpdatePrice.
  [[nodiscard]] Status QuickUpdatePrice(const std::string& id, int64_t price);

  // The stored JSON text, or the built-in three departments.
  [[nodiscard]] Result<std::string> GetTaxDepartments();
  // Stored as given, not parsed.
  [[nodiscard]] Status SetTaxDepartments(const std::string& json);

  // Portions, option groups and their links (menu_option_repo): names
  // cleaned and required, prices as an item's, option differences within
  // ±kMaxPrice; every refusal is invalid input with a Turkish text.
  //
  // Makes `portions` the item's list ([] removes every portion); ids of the
  // item's own portions keep their rows. Returns the item as stored.
  [[nodiscard]] Result<MenuItem> SaveMenuItemPortions(const std::string& menuItemId,
                                                      std::vector<MenuItemPortion> portions);
  [[nodiscard]] Result<std::vector<OptionGroup>> GetOptionGroups();
  // 0 ≤ min ≤ max, max ≥ 1, at least `min` options; returns the group as stored.
  [[nodiscard]] Result<OptionGroup> SaveOptionGroup(OptionGroup group);
  [[nodiscard]] Status DeleteOptionGroup(const std::string& id);
  // The item asks for these groups in this order (a repeated id counts once);
  // an unknown group is "seçenek grubu bulunamadı: record not found".
  [[nodiscard]] Result<MenuItem> SetMenuItemOptionGroups(const std::string& menuItemId,
                                                         const std::vector<std::string>& groupIds);

  // Six categories and 39 items when no active category exists, with
  // portions on the kebabs and Lahmacun and option groups on coffee, steaks
  // and pide.
  [[nodiscard]] Status SeedDemoData();

  // Highest price a menu item may have, in kuruş (1.000.000,00 ₺): more is a
  // typing slip, and keeps every order total far from overflow.
  static constexpr int64_t kMaxPrice = 100'000'000;

  static constexpr std::string_view kDefaultTaxDepartments =
      R"([{"name":"KDV %1","rate":1},{"name":"KDV %10","rate":10},{"name":"KDV %20","rate":20}])";

 private:
  // Invalid input with a Turkish message for a price below 0 or above
  // kMaxPrice, a tax rate no department has (unless it is `keptRate`, the
  // item's own), an empty or overlong name; checkItem returns the cleaned
  // name.
  Status checkPrice(int64_t price);
  Status checkTaxRate(int64_t taxRate);
  Result<std::string> checkItem(const std::string& name, int64_t price, int64_t taxRate,
                                std::optional<int64_t> keptRate = std::nullopt);

  std::shared_ptr<CategoryRepository> categories_;
  std::shared_ptr<MenuItemRepository> items_;
  std::shared_ptr<SettingRepository> settings_;
  std::shared_ptr<MenuOptionRepository> options_;
};

}  // namespace brivex
