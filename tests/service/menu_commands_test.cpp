// Menu changes and their audit rows: each change writes exactly one row with
// the right action, subject and details; a refused change writes none; a row
// that cannot be written takes the change back with it.
#include <gtest/gtest.h>

#include <functional>

#include "service/audit_log.hpp"
#include "service/menu_commands.hpp"
#include "service/menu_service.hpp"
#include "support/database_fixture.hpp"

namespace brivex {
namespace {

using json = nlohmann::ordered_json;

// MenuCommands is built over the same MenuService and AuditLog that the tests read back. Each test
// starts with category Izgara holding Adana Kebap (25000, tax rate 10, sort 1) and Ayran (2000,
// tax rate 1, sort 2).
class MenuCommandsTest : public testing::DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    menu = std::make_shared<MenuService>(categories, menuItems, settings);
    audit = std::make_shared<AuditLog>(db);
    cmd = std::make_unique<MenuCommands>(db, menu, audit);
    izgara = menu->CreateCategory("Izgara", "#c0392b", "kitchen", 1)->id;
    kebap = menu->CreateMenuItem(izgara, "Adana Kebap", 25000, 10, 1)->id;
    ayran = menu->CreateMenuItem(izgara, "Ayran", 2000, 1, 2)->id;
  }

 public:
  // The case tables below reach the fixture through a reference to it.

  std::vector<AuditRow> rows() {
    // An empty filter lists every row. The second import test shows the newest row comes first. On
    // error the failure is recorded and an empty list is returned.
    auto r = audit->List({});
    EXPECT_TRUE(r.has_value()) << r.error().message();
    return r.value_or(std::vector<AuditRow>{});
  }
  MenuItem item(const std::string& id) {
    auto m = menu->GetMenuItemByID(id);
    EXPECT_TRUE(m.has_value()) << id;
    return m.value_or(MenuItem{});
  }
  // What a rolled-back change must leave exactly as it was.
  std::string snapshot() {
    // Only the fields put in here (item id, name, price, tax rate and sort order; category id,
    // name, colour and print station; the tax departments text) are compared. ordered_json keeps
    // insertion order, so two dumps of the same state are equal as strings.
    json s;
    auto items = menu->GetAllMenuItems();
    auto cats = menu->GetAllCategories();
    auto departments = menu->GetTaxDepartments();
    EXPECT_TRUE(items && cats && departments);
    for (const auto& m : items.value_or(std::vector<MenuItem>{})) {
      s["items"].push_back({m.id, m.name, m.price, m.taxRate, m.sortOrder});
    }
    for (const auto& c : cats.value_or(std::vector<Category>{})) {
      s["categories"].push_back({c.id, c.name, c.color, c.printStation});
    }
    s["tax_departments"] = departments.value_or("");
    return s.dump();
  }

  // Rows written for this actor must carry user id "u1", name "Ayşe" and terminal "desktop".
  AuditActor ayse{"u1", "Ayşe", "admin", "desktop", ""};
  std::shared_ptr<MenuService> menu;
  std::shared_ptr<AuditLog> audit;
  std::unique_ptr<MenuCommands> cmd;
  std::string izgara, kebap, ayran;
};

// These overloads turn a Status or a Result<T> into a Status, dropping the value but keeping the
// error. That lets commands with different return types share one std::function<Status(...)> in
// the case tables.
Status done(const Status& s) { return s; }
template <class T>
Status done(const Result<T>& r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

// Each case resets the database first, so exactly one audit row is expected. The kind is always
// "menu", and the subject is whatever id the case returns.
TEST_F(MenuCommandsTest, EachChangeWritesItsRow) {
  constexpr const char* kDepartments = R"([{"name":"KDV %10","rate":10}])";
  struct Case {
    const char* name;
    // Makes the change; returns the subject the row must carry.
    std::function<Result<std::string>(MenuCommandsTest&)> run;
    std::string action;
    std::vector<std::pair<std::string, json>> details;  // JSON pointer → value
  };
  const std::vector<Case> cases = {
      {"quick price",
       [](auto& t) -> Result<std::string> {
         if (auto s = t.cmd->QuickUpdatePrice(t.ayse, t.kebap, 27500); !s) return std::unexpected(s.error());
         return t.kebap;
       },
       "menu.price_changed",
       {{"/name", "Adana Kebap"}, {"/before/price", 25000}, {"/after/price", 27500}}},
      {"edit moving the tax rate",
       [](auto& t) -> Result<std::string> {
         // Only the tax rate moves, from 10 to 20, yet the action is still "menu.price_changed".
         // Editing the name alone gives "menu.item_updated" instead.
         if (auto m = t.cmd->UpdateMenuItem(t.ayse, t.kebap, "Adana Kebap", 25000, 20, 1); !m) {
           return std::unexpected(m.error());
         }
         return t.kebap;
       },
       "menu.price_changed",
       {{"/before/tax_rate", 10}, {"/after/tax_rate", 20}, {"/after/price", 25000}}},
      {"edit of the name only",
       [](auto& t) -> Result<std::string> {
         if (auto m = t.cmd->UpdateMenuItem(t.ayse, t.kebap, "Acılı Adana", 25000, 10, 5); !m) {
           return std::unexpected(m.error());
         }
         return t.kebap;
       },
       "menu.item_updated",
       {{"/name", "Acılı Adana"}, {"/before/name", "Adana Kebap"}, {"/after/name", "Acılı Adana"}}},
      {"new item",
       [](auto& t) -> Result<std::string> {
         auto m = t.cmd->CreateMenuItem(t.ayse, t.izgara, "Kola", 3500, 20, 3);
         if (!m) return std::unexpected(m.error());
         return m->id;
       },
       "menu.item_created",
       {{"/name", "Kola"}, {"/after/price", 3500}, {"/after/tax_rate", 20}}},
      {"deleted item",
       [](auto& t) -> Result<std::string> {
         if (auto s = t.cmd->DeleteMenuItem(t.ayse, t.ayran); !s) return std::unexpected(s.error());
         return t.ayran;
       },
       "menu.item_deleted",
       {{"/name", "Ayran"}, {"/before/price", 2000}, {"/before/tax_rate", 1}}},
      {"tax departments",
       [&](auto& t) -> Result<std::string> {
         if (auto s = t.cmd->SetTaxDepartments(t.ayse, kDepartments); !s) return std::unexpected(s.error());
         return std::string("tax_departments");
       },
       "menu.tax_departments_changed",
       {{"/before", std::string(MenuService::kDefaultTaxDepartments)}, {"/after", kDepartments}}},
      {"new category",
       [](auto& t) -> Result<std::string> {
         auto c = t.cmd->CreateCategory(t.ayse, "Tatlılar", "#9b59b6", "", 4);
         if (!c) return std::unexpected(c.error());
         return c->id;
       },
       "menu.category_created",
       {{"/name", "Tatlılar"}, {"/color", "#9b59b6"}, {"/station", ""}, {"/sort_order", 4}}},
      {"category edit",
       [](auto& t) -> Result<std::string> {
         if (auto c = t.cmd->UpdateCategory(t.ayse, t.izgara, "Izgaralar", "#111", "bar", 2); !c) {
           return std::unexpected(c.error());
         }
         return t.izgara;
       },
       "menu.category_updated",
       {{"/name", "Izgaralar"}, {"/color", "#111"}, {"/station", "bar"}, {"/sort_order", 2}}},
      {"deleted category",
       [](auto& t) -> Result<std::string> {
         if (auto s = t.cmd->DeleteCategory(t.ayse, t.izgara); !s) return std::unexpected(s.error());
         return t.izgara;
       },
       "menu.category_deleted",
       {{"/name", "Izgara"}, {"/station", "kitchen"}}},
  };
  for (const auto& c : cases) {
    // TearDown then SetUp gives every case a fresh database, so rows from earlier cases cannot be
    // counted.
    TearDown();
    SetUp();
    auto subject = c.run(*this);
    ASSERT_TRUE(subject.has_value()) << c.name << ": " << subject.error().message();
    auto all = rows();
    ASSERT_EQ(all.size(), 1u) << c.name;
    const AuditRow& r = all.front();
    EXPECT_EQ(r.kind, "menu") << c.name;
    EXPECT_EQ(r.action, c.action) << c.name;
    EXPECT_EQ(r.subjectId, *subject) << c.name;
    EXPECT_EQ(r.userId, "u1") << c.name;
    EXPECT_EQ(r.userName, "Ayşe") << c.name;
    EXPECT_EQ(r.terminal, "desktop") << c.name;
    // Each pointer such as "/before/price" walks into the details object. `contains` is checked
    // first so that a missing key fails with the whole details dump printed.
    for (const auto& [pointer, want] : c.details) {
      const json::json_pointer p(pointer);
      ASSERT_TRUE(r.details.contains(p)) << c.name << " " << pointer << " in " << r.details.dump();
      EXPECT_EQ(r.details[p], want) << c.name << " " << pointer << " in " << r.details.dump();
    }
  }
}

TEST_F(MenuCommandsTest, ImportRecordsWhatMovedAndWhatMatchedNothing) {
  const std::string csv =
      "Kategori;Ürün;Fiyat;KDV\n"
      "Izgara;ADANA KEBAP;260,00;10\n"
      "Izgara;Ayran;20,00;1\n"  // unchanged: not among the changes
      "Izgara;Beyti;300;10\n";
  auto report = cmd->ImportMenuCSVReport(ayse, csv);
  ASSERT_TRUE(report.has_value()) << report.error().message();
  EXPECT_EQ(report->updated, 1);
  EXPECT_EQ(item(kebap).price, 26000);

  auto all = rows();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].action, "menu.imported");
  EXPECT_EQ(all[0].subjectId, "");
  const json& d = all[0].details;
  EXPECT_EQ(d["updated"], 1) << d.dump();
  ASSERT_EQ(d["changes"].size(), 1u) << d.dump();
  EXPECT_EQ(d["changes"][0]["id"], kebap);
  // The change carries the stored item name, not the spelling used in the list.
  EXPECT_EQ(d["changes"][0]["name"], "Adana Kebap");
  EXPECT_EQ(d["changes"][0]["before"], (json{{"price", 25000}, {"tax_rate", 10}}));
  EXPECT_EQ(d["changes"][0]["after"], (json{{"price", 26000}, {"tax_rate", 10}}));
  EXPECT_EQ(d["unmatched"], (json::array({{{"line", 4}, {"name", "Beyti"}}}))) << d.dump();

  // The count-only import has no unmatched lines to tell.
  auto n = cmd->ImportMenuCSV(ayse, "Kategori;Ürün;Fiyat;KDV\nIzgara;Ayran;22,50;1\n");
  ASSERT_TRUE(n.has_value()) << n.error().message();
  EXPECT_EQ(*n, 1);
  all = rows();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].details["changes"][0]["after"]["price"], 2250) << all[0].details.dump();
  EXPECT_FALSE(all[0].details.contains("unmatched")) << all[0].details.dump();
}

TEST_F(MenuCommandsTest, RefusedOrEmptyChangeWritesNoRow) {
  struct Case {
    const char* name;
    std::function<Status(MenuCommandsTest&)> run;
    std::string error;  // "" when the call succeeds with nothing to record
  };
  const std::vector<Case> cases = {
      {"price of an unknown item", [](auto& t) { return t.cmd->QuickUpdatePrice(t.ayse, "yok", 100); },
       "ürün bulunamadı: record not found"},
      {"edit of an unknown item",
       [](auto& t) { return done(t.cmd->UpdateMenuItem(t.ayse, "yok", "Kola", 100, 10, 1)); },
       "ürün bulunamadı: record not found"},
      {"edit of an unknown category",
       [](auto& t) { return done(t.cmd->UpdateCategory(t.ayse, "yok", "Tatlı", "", "", 1)); },
       "kategori bulunamadı: record not found"},
      {"unreadable price list",
       [](auto& t) { return done(t.cmd->ImportMenuCSVReport(t.ayse, "Kategori;Ürün;Fiyat\nIzgara;Ayran;bedava\n")); },
       "satır 2: fiyat okunamadı (bedava)"},
      {"delete of an unknown item", [](auto& t) { return t.cmd->DeleteMenuItem(t.ayse, "yok"); }, ""},
      {"delete of an unknown category", [](auto& t) { return t.cmd->DeleteCategory(t.ayse, "yok"); }, ""},
  };
  // No reset between cases here, since none of them may change anything. Each one is compared
  // against a snapshot taken just before it runs.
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

TEST_F(MenuCommandsTest, ChangeIsUndoneWhenItsRowCannotBeWritten) {
  // A temporary trigger aborts every insert into event_logs, so each command's audit write fails.
  // The trigger's message must reach the returned error.
  ASSERT_TRUE(db->Exec("CREATE TEMP TRIGGER no_audit BEFORE INSERT ON event_logs "
                       "BEGIN SELECT RAISE(ABORT, 'denetim kaydı yazılamadı'); END")
                  .has_value());
  const std::vector<std::pair<const char*, std::function<Status(MenuCommandsTest&)>>> cases = {
      {"quick price", [](auto& t) { return t.cmd->QuickUpdatePrice(t.ayse, t.kebap, 1); }},
      {"item edit", [](auto& t) { return done(t.cmd->UpdateMenuItem(t.ayse, t.kebap, "X", 1, 1, 1)); }},
      {"new item", [](auto& t) { return done(t.cmd->CreateMenuItem(t.ayse, t.izgara, "Kola", 3500, 20, 3)); }},
      {"deleted item", [](auto& t) { return t.cmd->DeleteMenuItem(t.ayse, t.ayran); }},
      // The import's own transaction nests inside the command's.
      {"import",
       [](auto& t) { return done(t.cmd->ImportMenuCSVReport(t.ayse, "Kategori;Ürün;Fiyat\nIzgara;Ayran;99\n")); }},
      {"tax departments", [](auto& t) { return t.cmd->SetTaxDepartments(t.ayse, "[]"); }},
      {"new category", [](auto& t) { return done(t.cmd->CreateCategory(t.ayse, "Tatlı", "", "", 1)); }},
      {"deleted category", [](auto& t) { return t.cmd->DeleteCategory(t.ayse, t.izgara); }},
  };
  // The cases share one database, so each must leave the snapshot unchanged for the next
  // comparison to mean anything.
  for (const auto& [name, run] : cases) {
    const std::string before = snapshot();
    auto st = run(*this);
    ASSERT_FALSE(st.has_value()) << name;
    EXPECT_NE(st.error().message().find("denetim kaydı yazılamadı"), std::string::npos)
        << name << ": " << st.error().message();
    EXPECT_EQ(snapshot(), before) << name;
  }
  // Both the quick price and the item edit tried to set the kebap to 1, and neither stuck.
  EXPECT_EQ(item(kebap).price, 25000);
}

}  // namespace
}  // namespace brivex

namespace brivex {
namespace {

// An item moves to another category by its edit; a category that is not
// there refuses the move and leaves the item where it was.
TEST_F(MenuCommandsTest, EditMovesAnItemToAnotherCategory) {
  const std::string icecek = menu->CreateCategory("İçecekler", "#2980b9", "bar", 2)->id;
  // The optional seventh argument is the target category id. The item's print station then follows
  // the new category.
  auto moved = cmd->UpdateMenuItem(ayse, ayran, "Ayran", 2000, 1, 2, icecek);
  ASSERT_TRUE(moved.has_value()) << moved.error().message();
  EXPECT_EQ(item(ayran).categoryId, icecek);
  EXPECT_EQ(menu->PrintStationOf(ayran), "bar") << "the new category's station prints it";

  // Without a category (older pages) the item stays where it is.
  ASSERT_TRUE(cmd->UpdateMenuItem(ayse, ayran, "Ayran", 2500, 1, 2).has_value());
  EXPECT_EQ(item(ayran).categoryId, icecek);

  // The unknown category is refused with a not-found message, and the item stays in İçecekler.
  auto refused = cmd->UpdateMenuItem(ayse, ayran, "Ayran", 2500, 1, 2, "no-such-category");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "kategori bulunamadı: record not found");
  EXPECT_EQ(item(ayran).categoryId, icecek);
}

// The rate new items start at: 10 % until set, only a department's rate,
// and its change is journalled once.
TEST_F(MenuCommandsTest, DefaultTaxRateIsADepartmentsRate) {
  EXPECT_EQ(menu->GetDefaultTaxRate(), 10);
  ASSERT_TRUE(cmd->SetDefaultTaxRate(ayse, 20).has_value());
  EXPECT_EQ(menu->GetDefaultTaxRate(), 20);
  // Saving the same rate again succeeds. The count below shows it adds no second
  // "menu.default_tax_changed" row.
  ASSERT_TRUE(cmd->SetDefaultTaxRate(ayse, 20).has_value()) << "the same rate again";

  auto refused = cmd->SetDefaultTaxRate(ayse, 8);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), ErrorKind::kInvalidInput);
  // Only the rates named in the message are accepted. 8 is refused as invalid input, and the rate
  // stays at 20.
  EXPECT_EQ(refused.error().message(), "KDV oranı KDV departmanlarından biri olmalı (%1, %10, %20)");
  EXPECT_EQ(menu->GetDefaultTaxRate(), 20);

  int changes = 0;
  for (const auto& r : rows()) {
    if (r.action != "menu.default_tax_changed") continue;
    ++changes;
    EXPECT_EQ(r.details.value("before", 0), 10);
    EXPECT_EQ(r.details.value("after", 0), 20);
  }
  EXPECT_EQ(changes, 1);

  // A stored value that is not a rate falls back to 10 %.
  ASSERT_TRUE(settings->Set("default_tax_rate", "on", "menu").has_value());
  EXPECT_EQ(menu->GetDefaultTaxRate(), 10);
}

// A form saved as it was leaves no row; a change to any field it holds
// (the order in the menu included) does.
TEST_F(MenuCommandsTest, SavingUnchangedWritesNoRow) {
  struct Case {
    const char* name;
    std::function<Status(MenuCommandsTest&)> run;
    bool written;
  };
  const std::vector<Case> cases = {
      {"item as it is", [](auto& t) { return done(t.cmd->UpdateMenuItem(t.ayse, t.kebap, "Adana Kebap", 25000, 10, 1)); },
       false},
      {"item moved in the menu",
       [](auto& t) { return done(t.cmd->UpdateMenuItem(t.ayse, t.kebap, "Adana Kebap", 25000, 10, 4)); }, true},
      {"category as it is",
       [](auto& t) { return done(t.cmd->UpdateCategory(t.ayse, t.izgara, "Izgara", "#c0392b", "kitchen", 1)); }, false},
      {"category recoloured",
       [](auto& t) { return done(t.cmd->UpdateCategory(t.ayse, t.izgara, "Izgara", "#000000", "kitchen", 1)); }, true},
  };
  // Each case resets the database. Changing only the sort order, from 1 to 4, counts as a change
  // and writes a row.
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    auto st = c.run(*this);
    ASSERT_TRUE(st.has_value()) << c.name << ": " << st.error().message();
    EXPECT_EQ(rows().size(), c.written ? 1u : 0u) << c.name;
  }
}

}  // namespace
}  // namespace brivex
