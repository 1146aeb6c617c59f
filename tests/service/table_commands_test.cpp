// Floor-plan changes and their audit rows: one "settings.tables_changed" row
// per change naming the operation and what was given; none for a refused
// change; a row that cannot be written takes the change back with it.
#include <gtest/gtest.h>

#include <functional>

#include "service/audit_log.hpp"
#include "service/table_commands.hpp"
#include "service/table_service.hpp"
#include "support/database_fixture.hpp"

namespace brivex {
namespace {

using json = nlohmann::ordered_json;

// Each test gets its own fixture database, and SetUp builds a TableService, an AuditLog and the
// TableCommands under test over it. It then seeds the "Salon" and "Bahçe" sections and two tables
// in Salon: Masa 1 with 4 seats and sort order 1, and Masa 2 with 2 seats and sort order 2. The
// edit, delete and section-with-tables cases below rely on these.
class TableCommandsTest : public testing::DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    service = std::make_shared<TableService>(tables, settings);
    audit = std::make_shared<AuditLog>(db);
    cmd = std::make_unique<TableCommands>(db, service, audit);
    // The seed goes straight through the service rather than the commands, so it writes no audit
    // row, and every row count below starts from zero.
    ASSERT_TRUE(service->AddSection("Salon").has_value());
    ASSERT_TRUE(service->AddSection("Bahçe").has_value());
    masa1 = service->CreateTable("Masa 1", "Salon", 4, 1)->id;
    masa2 = service->CreateTable("Masa 2", "Salon", 2, 2)->id;
  }

 public:
  // The case tables below reach the fixture through a reference to it.
  std::vector<AuditRow> rows() {
    // An empty filter lists every audit row. If the listing fails, the test is marked and an empty
    // list comes back, so the count checks fail instead of crashing.
    auto r = audit->List({});
    EXPECT_TRUE(r.has_value()) << r.error().message();
    return r.value_or(std::vector<AuditRow>{});
  }
  // What a rolled-back change must leave exactly as it was.
  std::string snapshot() {
    // Serialises each table's id, name, section, capacity and sort order, plus the section list in
    // its stored order. Two snapshots compare equal only if nothing in the floor plan changed;
    // table status is not included.
    json s;
    auto all = service->GetAllTables();
    auto sections = service->GetSections();
    EXPECT_TRUE(all && sections);
    for (const auto& t : all.value_or(std::vector<DiningTable>{})) {
      s["tables"].push_back({t.id, t.name, t.section, t.capacity, t.sortOrder});
    }
    s["sections"] = sections.value_or(std::vector<std::string>{});
    return s.dump();
  }

  // The actor passed to every command; its display name is what each row's userName must carry.
  AuditActor ayse{"u1", "Ayşe", "admin", "desktop", ""};
  std::shared_ptr<TableService> service;
  std::shared_ptr<AuditLog> audit;
  std::unique_ptr<TableCommands> cmd;
  std::string masa1, masa2;
};

// Lets the case tables treat commands that return a value and commands that return a bare Status
// alike: a Result<T> becomes an empty success or keeps its error, and the value is dropped.
Status done(const Status& s) { return s; }
template <class T>
Status done(const Result<T>& r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

TEST_F(TableCommandsTest, EachChangeWritesItsRow) {
  struct Case {
    const char* name;
    // Makes the change; returns the subject the row must carry.
    std::function<Result<std::string>(TableCommandsTest&)> run;
    json details;  // the whole details object, less who made the change
  };
  // Subjects differ by kind: table cases expect the table's id, section cases a section name, and
  // the rename expects the old name rather than the new one.
  const std::vector<Case> cases = {
      {"new table",
       [](auto& t) -> Result<std::string> {
         auto r = t.cmd->CreateTable(t.ayse, "Masa 9", "Bahçe", 6, 9);
         if (!r) return std::unexpected(r.error());
         return r->id;
       },
       {{"operation", "CreateTable"}, {"name", "Masa 9"}, {"section", "Bahçe"}, {"capacity", 6}, {"sort_order", 9}}},
      {"table edit",
       [](auto& t) -> Result<std::string> {
         if (auto r = t.cmd->UpdateTable(t.ayse, t.masa1, "Masa 1", "Bahçe", 8, 3); !r) {
           return std::unexpected(r.error());
         }
         return t.masa1;
       },
       {{"operation", "UpdateTable"}, {"name", "Masa 1"}, {"section", "Bahçe"}, {"capacity", 8}, {"sort_order", 3}}},
      {"deleted table",
       [](auto& t) -> Result<std::string> {
         // Only the id is passed, yet the expected details name "Masa 2" and "Salon". So the row
         // is filled from the table as stored before removal, and capacity and sort order are not
         // part of it.
         if (auto s = t.cmd->DeleteTable(t.ayse, t.masa2); !s) return std::unexpected(s.error());
         return t.masa2;
       },
       {{"operation", "DeleteTable"}, {"name", "Masa 2"}, {"section", "Salon"}}},
      {"new section",
       [](auto& t) -> Result<std::string> {
         if (auto r = t.cmd->AddTableSection(t.ayse, "Teras"); !r) return std::unexpected(r.error());
         return std::string("Teras");
       },
       {{"operation", "AddTableSection"}, {"name", "Teras"}}},
      {"renamed section",
       [](auto& t) -> Result<std::string> {
         if (auto r = t.cmd->RenameTableSection(t.ayse, "Salon", "İç Salon"); !r) return std::unexpected(r.error());
         return std::string("Salon");
       },
       {{"operation", "RenameTableSection"}, {"old_name", "Salon"}, {"new_name", "İç Salon"}}},
      {"deleted section",
       [](auto& t) -> Result<std::string> {
         if (auto r = t.cmd->DeleteTableSection(t.ayse, "Bahçe"); !r) return std::unexpected(r.error());
         return std::string("Bahçe");
       },
       {{"operation", "DeleteTableSection"}, {"name", "Bahçe"}}},
  };
  // Every case tears the fixture down and builds it again, so it runs on a fresh database with the
  // seeded tables and no audit rows. Without this, the exactly-one-row check would also count rows
  // left by earlier cases.
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    auto subject = c.run(*this);
    ASSERT_TRUE(subject.has_value()) << c.name << ": " << subject.error().message();
    auto all = rows();
    ASSERT_EQ(all.size(), 1u) << c.name;
    const AuditRow& r = all.front();
    EXPECT_EQ(r.kind, "settings") << c.name;
    EXPECT_EQ(r.action, "settings.tables_changed") << c.name;
    EXPECT_EQ(r.subjectId, *subject) << c.name;
    EXPECT_EQ(r.userName, "Ayşe") << c.name;
    // Details must match the expected object key for key, so an extra field, a missing field or a
    // wrong type fails the case.
    EXPECT_EQ(r.details, c.details) << c.name;
  }
}

TEST_F(TableCommandsTest, RefusedOrEmptyChangeWritesNoRow) {
  struct Case {
    const char* name;
    std::function<Status(TableCommandsTest&)> run;
    std::string error;  // "" when the call succeeds with nothing to record
  };
  // The refusal texts are the service's own, passed through unchanged; the "2 masa" is the two
  // tables SetUp put in Salon. Deleting an unknown table is the one call here that succeeds, and
  // it must still write nothing.
  const std::vector<Case> cases = {
      {"empty section name", [](auto& t) { return done(t.cmd->AddTableSection(t.ayse, "")); },
       "bölüm adı boş olamaz"},
      {"section twice", [](auto& t) { return done(t.cmd->AddTableSection(t.ayse, "Salon")); }, "bu bölüm zaten var"},
      {"rename of an unknown section", [](auto& t) { return done(t.cmd->RenameTableSection(t.ayse, "Yok", "Var")); },
       "bölüm bulunamadı: Yok"},
      {"delete of a section with tables", [](auto& t) { return done(t.cmd->DeleteTableSection(t.ayse, "Salon")); },
       "bu bölümde 2 masa var, önce masaları silin veya taşıyın"},
      {"edit of an unknown table", [](auto& t) { return done(t.cmd->UpdateTable(t.ayse, "yok", "Masa", "Salon", 4, 1)); },
       "masa bulunamadı: record not found"},
      {"delete of an unknown table", [](auto& t) { return t.cmd->DeleteTable(t.ayse, "yok"); }, ""},
  };
  // These cases share one fixture with no rebuild, so each must leave both the floor plan and the
  // audit log as it found them. The next case's snapshot depends on that.
  for (const auto& c : cases) {
    const std::string before = snapshot();
    auto st = c.run(*this);
    if (c.error.empty()) {
      EXPECT_TRUE(st.has_value()) << c.name << ": " << st.error().message();
    } else {
      ASSERT_FALSE(st.has_value()) << c.name;
      EXPECT_EQ(st.error().message(), c.error) << c.name;
    }
    EXPECT_EQ(snapshot(), before) << c.name;
    EXPECT_EQ(rows().size(), 0u) << c.name;
  }
}

TEST_F(TableCommandsTest, ChangeIsUndoneWhenItsRowCannotBeWritten) {
  // The temporary trigger aborts every insert into event_logs with its own message, so writing the
  // audit row fails inside each command. It belongs to this connection and this test only.
  ASSERT_TRUE(db->Exec("CREATE TEMP TRIGGER no_audit BEFORE INSERT ON event_logs "
                       "BEGIN SELECT RAISE(ABORT, 'denetim kaydı yazılamadı'); END")
                  .has_value());
  // No rebuild between cases: each rollback restores the state the next case starts from, and a
  // change that survived would also show up in that case's snapshot.
  const std::vector<std::pair<const char*, std::function<Status(TableCommandsTest&)>>> cases = {
      {"new table", [](auto& t) { return done(t.cmd->CreateTable(t.ayse, "Masa 9", "Bahçe", 6, 9)); }},
      {"table edit", [](auto& t) { return done(t.cmd->UpdateTable(t.ayse, t.masa1, "Masa 1", "Bahçe", 8, 3)); }},
      {"deleted table", [](auto& t) { return t.cmd->DeleteTable(t.ayse, t.masa2); }},
      {"new section", [](auto& t) { return done(t.cmd->AddTableSection(t.ayse, "Teras")); }},
      // The list and the tables it moved both stay.
      {"renamed section", [](auto& t) { return done(t.cmd->RenameTableSection(t.ayse, "Salon", "İç Salon")); }},
      {"deleted section", [](auto& t) { return done(t.cmd->DeleteTableSection(t.ayse, "Bahçe")); }},
  };
  for (const auto& [name, run] : cases) {
    const std::string before = snapshot();
    auto st = run(*this);
    ASSERT_FALSE(st.has_value()) << name;
    // The trigger's text must reach the caller inside the error, which shows the refusal came from
    // the failed audit write and not from some earlier check.
    EXPECT_NE(st.error().message().find("denetim kaydı yazılamadı"), std::string::npos)
        << name << ": " << st.error().message();
    // The floor-plan change must not outlive its failed audit write; the state must match the
    // snapshot taken before the call.
    EXPECT_EQ(snapshot(), before) << name;
  }
}

// Saving a table's form unchanged is not history; any one field changed is.
TEST_F(TableCommandsTest, SavingATableUnchangedWritesNoRow) {
  struct Case {
    const char* name;
    std::string tableName, section;
    int64_t capacity, sortOrder;
    bool written;
  };
  const std::vector<Case> cases = {
      {"as it is", "Masa 1", "Salon", 4, 1, false},
      {"renamed", "Masa 10", "Salon", 4, 1, true},
      {"more seats", "Masa 1", "Salon", 6, 1, true},
      {"moved in the order", "Masa 1", "Salon", 4, 5, true},
  };
  // A fresh fixture per case restarts Masa 1 at "Masa 1", "Salon", 4 seats and sort order 1. The
  // first case resubmits exactly those values and expects no row, and each other case changes one
  // field and expects one.
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    auto r = cmd->UpdateTable(ayse, masa1, c.tableName, c.section, c.capacity, c.sortOrder);
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message();
    EXPECT_EQ(rows().size(), c.written ? 1u : 0u) << c.name;
  }
}

}  // namespace
}  // namespace brivex
