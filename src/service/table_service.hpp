#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "domain/table.hpp"
#include "repository/setting_repo.hpp"
#include "repository/table_repo.hpp"

namespace brivex {

// Dining tables and the ordered list of section names kept in the setting
// "table_sections". Stateless; section changes come from the desktop only,
// each reading, changing and writing the whole list.
class TableService {
 public:
  TableService(std::shared_ptr<TableRepository> tables, std::shared_ptr<SettingRepository> settings);

  // Status "available"; capacity 0 is stored as 4. "masa oluşturulamadı: …".
  [[nodiscard]] Result<DiningTable> CreateTable(const std::string& name, const std::string& section,
                                                int64_t capacity, int64_t sortOrder);
  [[nodiscard]] Result<std::vector<DiningTable>> GetAllTables();
  [[nodiscard]] Result<std::vector<DiningTable>> GetTablesBySection(const std::string& section);
  [[nodiscard]] Result<DiningTable> GetTableByID(const std::string& id);
  // Status and order link stay. "masa güncellenemedi: …".
  [[nodiscard]] Result<DiningTable> UpdateTable(const std::string& id, const std::string& name,
                                                const std::string& section, int64_t capacity,
                                                int64_t sortOrder);
  [[nodiscard]] Status SetTableStatus(const std::string& id, const std::string& status,
                                      const std::optional<std::string>& activeOrderId);
  // Refused with "Bu masanın geçmiş siparişleri var; silinemez" while an
  // order refers to the table.
  [[nodiscard]] Status DeleteTable(const std::string& id);

  // The stored list when it holds at least one name, else the tables'
  // distinct sections in ascending order.
  [[nodiscard]] Result<std::vector<std::string>> GetSections();
  // "bölüm adı boş olamaz", "bu bölüm zaten var" (case-sensitive).
  [[nodiscard]] Result<std::vector<std::string>> AddSection(const std::string& name);
  // Keeps the position and moves the tables of the old name.
  // "yeni bölüm adı boş olamaz", "bölüm bulunamadı: <old>".
  [[nodiscard]] Result<std::vector<std::string>> RenameSection(const std::string& oldName,
                                                               const std::string& newName);
  // "bu bölümde <n> masa var, önce masaları silin veya taşıyın".
  [[nodiscard]] Result<std::vector<std::string>> DeleteSection(const std::string& name);

  // 27 tables in four sections when there is no table at all.
  [[nodiscard]] Status SeedDemoTables();

  [[nodiscard]] Status saveSections(const std::vector<std::string>& sections);

 private:
  std::shared_ptr<TableRepository> tables_;
  std::shared_ptr<SettingRepository> settings_;
};

}  // namespace brivex
