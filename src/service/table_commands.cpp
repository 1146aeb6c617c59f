/*
 * Each floor-plan change from the desk goes through journalled. Where a new name is supplied, the
 * text is cleaned and checked before journalled is called. A lambda then calls TableService, keeps
 * its result in a local optional, and returns either the audit entry to record or an empty one
 * when there is nothing worth recording. Errors from the service or from journalled are returned
 * unchanged. The kept result is read only after journalled reports success, so a failed change
 * never hands back a half-made table or section list.
 */
#include "service/table_commands.hpp"

#include "core/text_clean.hpp"

namespace brivex {

namespace {

using json = nlohmann::ordered_json;
using MaybeEntry = std::optional<AuditEntry>;

// `operation` keeps the desk's name for the change so the history can tell a
// rename from a delete without reading the other keys.
MaybeEntry tablesEntry(std::string subject, const char* operation, json fields) {
  // Each key of `fields` is copied into the details after "operation", so a field named
  // "operation" would overwrite it; no caller here passes one.
  AuditEntry e;
  e.kind = "settings";
  e.subjectId = std::move(subject);
  e.action = "settings.tables_changed";
  e.details["operation"] = operation;
  for (auto it = fields.begin(); it != fields.end(); ++it) e.details[it.key()] = it.value();
  return e;
}

// These are the values as requested (the cleaned texts and the raw capacity and sort order), not
// the fields of the table the service returned.
json tableFields(const std::string& name, const std::string& section, int64_t capacity, int64_t sortOrder) {
  return json{{"name", name}, {"section", section}, {"capacity", capacity}, {"sort_order", sortOrder}};
}

// A table's texts as stored: the name required, the section optional, both
// cleaned of what could drive a printer or hide text.
struct TableText {
  std::string name, section;
};
// The name is checked first, so when both texts are bad only the name's error comes back.
Result<TableText> tableText(const std::string& name, const std::string& section) {
  auto n = text::field(name, "masa adı", text::kMaxNameLength, true);
  if (!n) return std::unexpected(n.error());
  auto s = text::field(section, "bölüm adı", text::kMaxNameLength, false);
  if (!s) return std::unexpected(s.error());
  return TableText{std::move(*n), std::move(*s)};
}

}  // namespace

TableCommands::TableCommands(DB db, std::shared_ptr<TableService> tables, std::shared_ptr<AuditLog> audit)
    : db_(std::move(db)), tables_(std::move(tables)), audit_(std::move(audit)) {}

// This only forwards the call, with the audit log as a possibly null raw pointer; journalChange
// opens the transaction and writes the row.
Status TableCommands::journalled(const AuditActor& a, const std::function<Result<MaybeEntry>()>& body) {
  return journalChange(*db_, audit_.get(), a, body);
}

Result<DiningTable> TableCommands::CreateTable(const AuditActor& a, const std::string& name,
                                               const std::string& section, int64_t capacity, int64_t sortOrder) {
  // Validation runs before journalled, so bad text never reaches the service or the journal.
  auto text = tableText(name, section);
  if (!text) return std::unexpected(text.error());
  // The lambda fills this in, and it is dereferenced only after journalled has returned success.
  std::optional<DiningTable> out;
  auto st = journalled(a, [&]() -> Result<MaybeEntry> {
    auto t = tables_->CreateTable(text->name, text->section, capacity, sortOrder);
    if (!t) return std::unexpected(t.error());
    out = std::move(*t);
    // The subject is the new table's id, which exists only once the service has created the table.
    return tablesEntry(out->id, "CreateTable", tableFields(text->name, text->section, capacity, sortOrder));
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

Result<DiningTable> TableCommands::UpdateTable(const AuditActor& a, const std::string& id, const std::string& name,
                                               const std::string& section, int64_t capacity, int64_t sortOrder) {
  auto text = tableText(name, section);
  if (!text) return std::unexpected(text.error());
  std::optional<DiningTable> out;
  auto st = journalled(a, [&]() -> Result<MaybeEntry> {
    // This is read before the update so the two can be compared; a failed read is not an error
    // here and only means the change is always recorded.
    auto was = tables_->GetTableByID(id);
    auto t = tables_->UpdateTable(id, text->name, text->section, capacity, sortOrder);
    if (!t) return std::unexpected(t.error());
    out = std::move(*t);
    // A save that changed nothing is not history.
    if (was && was->name == out->name && was->section == out->section && was->capacity == out->capacity &&
        was->sortOrder == out->sortOrder) {
      return MaybeEntry();
    }
    // The requested values are recorded; for example, changing only the capacity from 4 to 6 logs
    // all four fields, with capacity 6.
    return tablesEntry(out->id, "UpdateTable", tableFields(text->name, text->section, capacity, sortOrder));
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

Status TableCommands::DeleteTable(const AuditActor& a, const std::string& id) {
  return journalled(a, [&]() -> Result<MaybeEntry> {
    // This is read before the delete because the name and section are gone afterwards; a failed
    // delete returns its error and records nothing.
    auto was = tables_->GetTableByID(id);
    if (auto s = tables_->DeleteTable(id); !s) return std::unexpected(s.error());
    // A table that was absent, or whose read failed, leaves the delete's success standing but
    // writes no row.
    if (!was) return MaybeEntry();
    return tablesEntry(id, "DeleteTable", json{{"name", was->name}, {"section", was->section}});
  });
}

Result<std::vector<std::string>> TableCommands::AddTableSection(const AuditActor& a, const std::string& rawName) {
  auto name = text::field(rawName, "bölüm adı", text::kMaxNameLength, true);
  if (!name) return std::unexpected(name.error());
  std::optional<std::vector<std::string>> out;
  auto st = journalled(a, [&]() -> Result<MaybeEntry> {
    // A refusal from the service, such as a duplicate name, returns before any entry is built.
    auto list = tables_->AddSection(*name);
    if (!list) return std::unexpected(list.error());
    out = std::move(*list);
    // Sections have no id, so the section name itself is the subject.
    return tablesEntry(*name, "AddTableSection", json{{"name", *name}});
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

Result<std::vector<std::string>> TableCommands::RenameTableSection(const AuditActor& a, const std::string& oldName,
                                                                   const std::string& rawNewName) {
  // The old name is looked up as stored, so it is not cleaned.
  auto newName = text::field(rawNewName, "yeni bölüm adı", text::kMaxNameLength, true);
  if (!newName) return std::unexpected(newName.error());
  std::optional<std::vector<std::string>> out;
  auto st = journalled(a, [&]() -> Result<MaybeEntry> {
    // The old name is passed raw so it matches the stored list exactly; an unknown old name comes
    // back as not found and nothing is recorded.
    auto list = tables_->RenameSection(oldName, *newName);
    if (!list) return std::unexpected(list.error());
    out = std::move(*list);
    // The details keep both names, because the subject alone would lose the new one.
    return tablesEntry(oldName, "RenameTableSection", json{{"old_name", oldName}, {"new_name", *newName}});
  });
  if (!st) return std::unexpected(st.error());
  return std::move(*out);
}

// The name is not cleaned, because it must match the stored one exactly; a section that still
// holds tables is refused by the service and nothing is recorded.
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
