/*
 * Dining tables live in the table repository, and the ordered section names are kept as a JSON
 * array in one setting. Table calls pass through to the repository; creating a table adds a new id
 * and the "available" status, and some failures get a Turkish message. Every section call reads
 * the list through GetSections, changes it in memory, and writes the whole array back through
 * saveSections. GetSections falls back to the tables' own sections when the setting is unreadable,
 * empty or malformed. RenameSection also moves the matching tables, and DeleteSection first checks
 * that no table uses the name. SeedDemoTables fills an empty table store and stores its section
 * order.
 */
#include "service/table_service.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/json_body.hpp"
#include "core/uuid.hpp"
#include "domain/enums.hpp"

namespace brivex {
namespace {

// This is the setting key under which the section list is kept as a JSON array of strings.
constexpr const char* kSectionsKey = "table_sections";

}  // namespace

TableService::TableService(std::shared_ptr<TableRepository> tables,
                           std::shared_ptr<SettingRepository> settings)
    : tables_(std::move(tables)), settings_(std::move(settings)) {}

Result<DiningTable> TableService::CreateTable(const std::string& name, const std::string& section,
                                              int64_t capacity, int64_t sortOrder) {
  DiningTable t;
  // The id is made here, not by the repository, so it is known before the insert and can be
  // returned.
  t.id = newUUID();
  t.name = name;
  t.section = section;
  t.capacity = capacity;
  t.sortOrder = sortOrder;
  t.status = std::string(table_status::kAvailable);
  // The prepared table is returned only after the insert succeeds; a failure is wrapped with a
  // message.
  if (auto st = tables_->Create(t); !st) return wrapErr(st.error(), "masa oluşturulamadı");
  return t;
}

Result<std::vector<DiningTable>> TableService::GetAllTables() { return tables_->GetAll(); }

Result<std::vector<DiningTable>> TableService::GetTablesBySection(const std::string& section) {
  return tables_->GetBySection(section);
}

Result<DiningTable> TableService::GetTableByID(const std::string& id) { return tables_->GetByID(id); }

Result<DiningTable> TableService::UpdateTable(const std::string& id, const std::string& name,
                                              const std::string& section, int64_t capacity,
                                              int64_t sortOrder) {
  // A missing id fails here with the repository's error, before anything is written.
  auto t = tables_->GetByID(id);
  if (!t) return std::unexpected(t.error());
  t->name = name;
  t->section = section;
  t->capacity = capacity;
  t->sortOrder = sortOrder;
  if (auto st = tables_->Update(*t); !st) return wrapErr(st.error(), "masa güncellenemedi");
  return t;
}

Status TableService::SetTableStatus(const std::string& id, const std::string& status,
                                    const std::optional<std::string>& activeOrderId) {
  return tables_->UpdateStatus(id, status, activeOrderId);
}

Status TableService::DeleteTable(const std::string& id) {
  // A refusal is recognised by the text of the root error, as when any past order still points at
  // this table; every other error comes back unchanged.
  auto st = tables_->Delete(id);
  // Orders keep their table for the reports; the storage refuses the delete
  // and the cashier gets the reason in plain words.
  if (!st && st.error().root().message().find("FOREIGN KEY constraint failed") != std::string::npos) {
    return refused("Bu masanın geçmiş siparişleri var; silinemez");
  }
  return st;
}

Result<std::vector<std::string>> TableService::GetSections() {
  // A failed read or an empty value falls through to the tables' own sections.
  auto stored = settings_->Get(kSectionsKey);
  if (stored && !stored->empty()) {
    // Parsing does not throw: bad text gives a discarded value, which is not an array, so the
    // fallback is used. An empty array, or one holding a number, is treated the same way.
    auto j = nlohmann::json::parse(*stored, nullptr, false);
    if (j.is_array() && !j.empty() &&
        std::all_of(j.begin(), j.end(), [](const auto& e) { return e.is_string(); })) {
      return j.get<std::vector<std::string>>();
    }
  }
  // The fallback is not written back, so the setting stays unset until some section change saves a
  // list.
  return tables_->GetSections();
}

Status TableService::saveSections(const std::vector<std::string>& sections) {
  // The whole list is overwritten at once; there is no per-name update.
  return settings_->Set(kSectionsKey, encodeJSON(nlohmann::json(sections)), "tables");
}

Result<std::vector<std::string>> TableService::AddSection(const std::string& name) {
  if (name.empty()) return invalid("bölüm adı boş olamaz");
  // When nothing is stored yet, the list comes from the tables' sections, so the first add saves
  // those plus the new name. For example, tables in "Bahçe" and "VIP" plus a new "Teras" saves all
  // three. A failed read counts as an empty list, and only the new name is then saved.
  auto current = GetSections();
  std::vector<std::string> list = current ? std::move(*current) : std::vector<std::string>{};
  if (std::find(list.begin(), list.end(), name) != list.end()) return refused("bu bölüm zaten var");
  list.push_back(name);
  if (auto st = saveSections(list); !st) return std::unexpected(st.error());
  return list;
}

Result<std::vector<std::string>> TableService::RenameSection(const std::string& oldName,
                                                             const std::string& newName) {
  if (newName.empty()) return invalid("yeni bölüm adı boş olamaz");
  auto current = GetSections();
  std::vector<std::string> list = current ? std::move(*current) : std::vector<std::string>{};
  auto it = std::find(list.begin(), list.end(), oldName);
  // Nothing is saved when the old name is not in the list.
  if (it == list.end()) return fail(ErrorKind::kNotFound, fmt::format("bölüm bulunamadı: {}", oldName));
  *it = newName;
  // The list is saved before any table moves, so a failed table update leaves the list renamed and
  // that table still under the old name.
  if (auto st = saveSections(list); !st) return std::unexpected(st.error());
  // If reading the tables fails, the rename still succeeds and no table is moved.
  if (auto tables = tables_->GetAll(); tables) {
    for (auto& t : *tables) {
      if (t.section != oldName) continue;
      t.section = newName;
      (void)tables_->Update(t);  // best effort: the list is already saved
    }
  }
  return list;
}

Result<std::vector<std::string>> TableService::DeleteSection(const std::string& name) {
  // A failed read stops the call before the list is touched. Any table in the section blocks the
  // delete; for example, 3 tables give "bu bölümde 3 masa var…".
  auto tables = tables_->GetAll();
  if (!tables) return std::unexpected(tables.error());
  auto n = std::count_if(tables->begin(), tables->end(),
                         [&](const DiningTable& t) { return t.section == name; });
  if (n > 0) {
    return refused(fmt::format("bu bölümde {} masa var, önce masaları silin veya taşıyın", n));
  }
  auto current = GetSections();
  std::vector<std::string> list = current ? std::move(*current) : std::vector<std::string>{};
  // Erasing a name that is not in the list is not an error; the unchanged list is saved and
  // returned.
  std::erase(list, name);
  if (auto st = saveSections(list); !st) return std::unexpected(st.error());
  return list;
}

Status TableService::SeedDemoTables() {
  // Seeding happens only into an empty store; a single existing table makes this a successful
  // no-op.
  auto count = tables_->Count();
  if (!count) return std::unexpected(count.error());
  if (*count > 0) return {};
  struct Section {
    const char* name;
    int tables;
  };
  // 10+8+6+3 gives 27 tables, and this order of sections also becomes the stored section order.
  static constexpr Section kSections[] = {{"İç Salon", 10}, {"Bahçe", 8}, {"Teras", 6}, {"VIP", 3}};
  int number = 1;
  std::vector<std::string> names;
  for (const auto& s : kSections) {
    names.emplace_back(s.name);
    // `number` keeps counting across sections, so the name number and the sort order match; the
    // first "Bahçe" table is "Masa 11".
    for (int i = 0; i < s.tables; ++i, ++number) {
      DiningTable t;
      t.id = newUUID();
      t.name = fmt::format("Masa {}", number);
      t.section = s.name;
      t.capacity = 4;
      t.sortOrder = number;
      t.status = std::string(table_status::kAvailable);
      // A failed create returns at once: the tables made so far are not removed by this code, and
      // the section list is not saved.
      if (auto st = tables_->Create(t); !st) return wrapErr(st.error(), "masa seed hatası");
    }
  }
  (void)saveSections(names);  // the tables stand; the list can be rebuilt from them
  return {};
}

}  // namespace brivex
