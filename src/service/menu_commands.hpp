#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "db/database.hpp"
#include "domain/category.hpp"
#include "domain/menu_item.hpp"
#include "service/audit_log.hpp"
#include "service/menu_service.hpp"
#include "service/menu_stock.hpp"

namespace brivex {

// The menu changes the desk makes, each in one place: inside one transaction
// the state before (read through the service), the change and its "menu"
// audit row. Results and errors are the service's own; a change that fails,
// or whose audit row cannot be written, leaves the menu as it was.
// Thread-safe as the service is.
class MenuCommands {
 public:
  // `audit` may be null: the changes are then made without a journal.
  // `stock` is what SetMenuItemAvailability changes (null: it fails).
  MenuCommands(DB db, std::shared_ptr<MenuService> menu, std::shared_ptr<AuditLog> audit,
               std::shared_ptr<MenuStock> stock = nullptr);

  // "menu.category_created|updated|deleted"; details are the values stored,
  // the station empty when none was given (for a delete, the category as it
  // was).
  [[nodiscard]] Result<Category> CreateCategory(const AuditActor& a, const std::string& name, const std::string& color,
                                                const std::string& station, int64_t sortOrder);
  [[nodiscard]] Result<Category> UpdateCategory(const AuditActor& a, const std::string& id, const std::string& name,
                                                const std::string& color, const std::string& station,
                                                int64_t sortOrder);
  // Deleting a category that is not there (or already deleted) succeeds
  // and records nothing.
  [[nodiscard]] Status DeleteCategory(const AuditActor& a, const std::string& id);

  // "menu.item_created" with the price and tax rate.
  [[nodiscard]] Result<MenuItem> CreateMenuItem(const AuditActor& a, const std::string& categoryId,
                                                const std::string& name, int64_t price, int64_t taxRate,
                                                int64_t sortOrder);
  // "menu.price_changed" when the price or tax rate moved, else
  // "menu.item_updated"; details hold name, price and tax rate before/after.
  // `categoryId` (empty: unchanged) moves the item to another category.
  [[nodiscard]] Result<MenuItem> UpdateMenuItem(const AuditActor& a, const std::string& id, const std::string& name,
                                                int64_t price, int64_t taxRate, int64_t sortOrder,
                                                const std::string& categoryId = "");
  // "menu.item_deleted"; an item that is not there succeeds and records
  // nothing.
  [[nodiscard]] Status DeleteMenuItem(const AuditActor& a, const std::string& id);
  // "menu.price_changed" with the price before and after.
  [[nodiscard]] Status QuickUpdatePrice(const AuditActor& a, const std::string& id, int64_t price);

  // "menu.imported": every item whose price or tax rate the import moved,
  // and (for the report) the lines that named no item.
  [[nodiscard]] Result<int64_t> ImportMenuCSV(const AuditActor& a, const std::string& csv);
  [[nodiscard]] Result<MenuImportReport> ImportMenuCSVReport(const AuditActor& a, const std::string& csv);

  // "menu.tax_departments_changed" with the stored text before and after.
  [[nodiscard]] Status SetTaxDepartments(const AuditActor& a, const std::string& departments);
  // "menu.default_tax_changed" with the rate before and after; the same rate
  // again records nothing.
  [[nodiscard]] Status SetDefaultTaxRate(const AuditActor& a, int64_t rate);

  // Choices and availability, each with its "menu" row:
  // "menu.portions_changed" (portions before/after), "menu.option_group_saved"
  // (the group after, and before when it existed), "menu.option_group_deleted"
  // (the group as it was; an unknown id records nothing),
  // "menu.item_option_groups_changed" (group ids before/after),
  // "menu.availability_changed" (available and remaining before/after; the
  // same values again record nothing). The availability change announces
  // `menu.updated` after the commit (MenuStock).
  [[nodiscard]] Result<MenuItem> SaveMenuItemPortions(const AuditActor& a, const std::string& menuItemId,
                                                      std::vector<MenuItemPortion> portions);
  [[nodiscard]] Result<OptionGroup> SaveOptionGroup(const AuditActor& a, OptionGroup group);
  [[nodiscard]] Status DeleteOptionGroup(const AuditActor& a, const std::string& id);
  [[nodiscard]] Result<MenuItem> SetMenuItemOptionGroups(const AuditActor& a, const std::string& menuItemId,
                                                         const std::vector<std::string>& groupIds);
  [[nodiscard]] Result<MenuItem> SetMenuItemAvailability(const AuditActor& a, const std::string& menuItemId,
                                                         bool available, std::optional<int64_t> remaining);

 private:
  // Runs `body` in one transaction; the row it returns (nullopt: nothing
  // worth recording) is written in the same transaction, as `a`.
  Status journalled(const AuditActor& a, const std::function<Result<std::optional<AuditEntry>>()>& body);

  DB db_;
  std::shared_ptr<MenuService> menu_;
  std::shared_ptr<AuditLog> audit_;
  std::shared_ptr<MenuStock> stock_;
};

}  // namespace brivex
