#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "db/database.hpp"
#include "domain/table.hpp"
#include "service/audit_log.hpp"
#include "service/table_service.hpp"

namespace brivex {

// The floor-plan changes the desk makes (tables and sections), each in one
// transaction with its "settings.tables_changed" audit row; details name the
// operation and the values stored. Table and section names are cleaned
// (core/text_clean.hpp) and refused as invalid input when empty or longer
// than text::kMaxNameLength ("masa adı boş olamaz"). Otherwise results and
// errors are the service's own;
// a change whose row cannot be written is rolled back. Thread-safe as the
// service is.
class TableCommands {
 public:
  // `audit` may be null: the changes are then made without a journal.
  TableCommands(DB db, std::shared_ptr<TableService> tables, std::shared_ptr<AuditLog> audit);

  [[nodiscard]] Result<DiningTable> CreateTable(const AuditActor& a, const std::string& name,
                                                const std::string& section, int64_t capacity, int64_t sortOrder);
  [[nodiscard]] Result<DiningTable> UpdateTable(const AuditActor& a, const std::string& id, const std::string& name,
                                                const std::string& section, int64_t capacity, int64_t sortOrder);
  // A table that is not there succeeds and records nothing.
  [[nodiscard]] Status DeleteTable(const AuditActor& a, const std::string& id);

  // Each returns the section list after the change; the row's subject is
  // the section named first.
  [[nodiscard]] Result<std::vector<std::string>> AddTableSection(const AuditActor& a, const std::string& name);
  [[nodiscard]] Result<std::vector<std::string>> RenameTableSection(const AuditActor& a, const std::string& oldName,
                                                                    const std::string& newName);
  [[nodiscard]] Result<std::vector<std::string>> DeleteTableSection(const AuditActor& a, const std::string& name);

 private:
  // Runs `body` in one transaction; the row it returns (nullopt: nothing
  // worth recording) is written in the same transaction, as `a`.
  Status journalled(const AuditActor& a, const std::function<Result<std::optional<AuditEntry>>()>& body);

  DB db_;
  std::shared_ptr<TableService> tables_;
  std::shared_ptr<AuditLog> audit_;
};

}  // namespace brivex
