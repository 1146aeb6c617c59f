#include "service/table_commands.hpp"

namespace brivex {

namespace {

using json = nlohmann::ordered_json;
using MaybeEntry = std::optional<AuditEntry>;

// `operation` keeps the desk's name for the change so the history can tell a
// rename from a delete without reading the other keys.
MaybeEntry tablesEntry(std::string subject, const char* operation, json fields) {
  AuditEntry e;
  e.kind = "settings";
  e.subjectId = std::move(subject);
  e.action = "settings.tables_changed";
  e.details["operation"] = operation;
  for (auto it = fields.begin(); it != fields.end(); ++it) e.details[it.key()] = it.value();
  return e;
}

json tableFields(const std::string& name, const std::string& section, int64_t capacity, int64_t sortOrder) {
  return json{{"name", name}, {"section", section}, {"capacity", capacity}, {"sort_order", sortOrder}};
}

}  // namespace

TableCommands::TableCommands(DB db, std::shared_ptr<TableService> tables, std::shared_ptr<AuditLog> audit)
    : db_(std::move(db)), tables_(std::move(tables)), audit_(std::move(audit)) {}

Status TableCommands::journalled(const AuditActor& a, const std::function<Result<MaybeEntry>()>& body) {
  return journalChange(*db_, audit_.get(), a, body);
}

Result<DiningTable> TableCommands::CreateTable(const AuditActor& a, const std::string& name,
                                               const std::string& section, int64_t capacity, int64_t sortOrder) {
  std::optional<DiningTable> out;
  auto st = journalled(a, [&]() -> Result<MaybeEntry> {
    auto t = tables_->CreateTable(name, section, capacity, sortOrder);
    if (!t) return std::unexpected(t.error());
    out = std::move(*t);
    return tablesEntry(out->id, "CreateTable", tableFields(name, section, capacity, sortOrder));
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

Result<DiningTable> TableCommands::UpdateTable(const AuditActor& a, const std::string& id, const std::string& name,
                                               const std::string& section, int64_t capacity, int64_t sortOrder) {
  std::optional<DiningTable> out;
  auto st = journalled(a, [&]() -> Result<MaybeEntry> {
    auto t = tables_->UpdateTable(id, name, section, capacity, sortOrder);
    if (!t) return std::unexpected(t.error());
    out = std::move(*t);
    return tablesEntry(out->id, "UpdateTable", tableFields(name, section, capacity, sortOrder));
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

Status TableCommands::DeleteTable(const AuditActor& a, const std::string& id) {
  return journalled(a, [&]() -> Result<MaybeEntry> {
    auto was = tables_->GetTableByID(id);
    if (auto s = tables_->DeleteTable(id); !s) return std::unexpected(s.error());
    if (!was) return MaybeEntry();
    return tablesEntry(id, "DeleteTable", json{{"name", was->name}, {"section", was->section}});
  });
}

Result<std::vector<std::string>> TableCommands::AddTableSection(const AuditActor& a, const std::string& name) {
  std::optional<std::vector<std::string>> out;
  auto st = journalled(a, [&]() -> Result<MaybeEntry> {
    auto list = tables_->AddSection(name);
    if (!list) return std::unexpected(list.error());
    out = std::move(*list);
    return tablesEntry(name, "AddTableSection", json{{"name", name}});
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

Result<std::vector<std::string>> TableCommands::RenameTableSection(const AuditActor& a, const std::string& oldName,
                                                                   const std::string& newName) {
  std::optional<std::vector<std::string>> out;
  auto st = journalled(a, [&]() -> Result<MaybeEntry> {
    auto list = tables_->RenameSection(oldName, newName);
    if (!list) return std::unexpected(list.error());
    out = std::move(*list);
    return tablesEntry(oldName, "RenameTableSection", json{{"old_name", oldName}, {"new_name", newName}});
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

Result<std::vector<std::string>> TableCommands::DeleteTableSection(const AuditActor& a, const std::string& name) {
  std::optional<std::vector<std::string>> out;
  auto st = journalled(a, [&]() -> Result<MaybeEntry> {
    auto list = tables_->DeleteSection(name);
    if (!list) return std::unexpected(list.error());
    out = std::move(*list);
    return tablesEntry(name, "DeleteTableSection", json{{"name", name}});
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

}  // namespace brivex
