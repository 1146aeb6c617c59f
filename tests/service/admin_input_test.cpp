// What the desk's settings accept: typed names are cleaned before they are
// stored, bad prices, tax rates, roles and empty names are refused as invalid
// input with a Turkish message (and nothing is stored or journalled), and the
// CSV exports cannot carry a formula or a split row into a spreadsheet.
#include <gtest/gtest.h>

#include <functional>

#include "core/duration.hpp"
#include "service/audit_log.hpp"
#include "service/auth_service.hpp"
#include "service/menu_commands.hpp"
#include "service/menu_service.hpp"
#include "service/report_service.hpp"
#include "service/table_commands.hpp"
#include "service/table_service.hpp"
#include "support/database_fixture.hpp"

namespace brivex {
namespace {

// Fixture that builds the audited command layers for menu, tables and users over the test
// database, then seeds one category, one item, one table and one waiter for the cases below to
// edit or point at.
class AdminInputTest : public testing::DatabaseFixture {
 protected:
  // AuditLog is built first because both command objects and attach() take it. The seed calls go
  // through the services directly, not the command layer, so they take no acting admin. The item's
  // price 25000 shows as 250.00 in the menu export, so prices are in hundredths.
  void SetUp() override {
    DatabaseFixture::SetUp();
    audit = std::make_shared<AuditLog>(db);
    menu = std::make_shared<MenuService>(categories, menuItems, settings);
    menuCmd = std::make_unique<MenuCommands>(db, menu, audit);
    tableService = std::make_shared<TableService>(tables, settings);
    tableCmd = std::make_unique<TableCommands>(db, tableService, audit);
    // The config gets a secret string and two durations, 8 and 24 hours, built from kNanosPerHour.
    auth = std::make_unique<AuthService>(users, config::JWTConfig{"admin-input-test-secret-0123456789", 8 * kNanosPerHour,
                                                                  24 * kNanosPerHour});
    auth->attach(db, settings, audit);
    // These ids are what the table-driven cases reach as t.category, t.kebap, t.masa and t.garson.
    category = menu->CreateCategory("Izgara", "", "kitchen", 1)->id;
    kebap = menu->CreateMenuItem(category, "Adana Kebap", 25000, 10, 1)->id;
    masa = tableService->CreateTable("Masa 1", "", 4, 1)->id;
    garson = auth->CreateUser("Garson", "2468", "waiter")->id;
  }

 public:
  std::shared_ptr<AuditLog> audit;
  std::shared_ptr<MenuService> menu;
  std::unique_ptr<MenuCommands> menuCmd;
  std::shared_ptr<TableService> tableService;
  std::unique_ptr<TableCommands> tableCmd;
  std::unique_ptr<AuthService> auth;
  // The acting user every command call records, with fields in the order the audit tests read them
  // back: user id, name, a role, terminal, then an address left empty here.
  AuditActor admin{"u1", "Ayşe", "admin", "desktop", ""};
  std::string category, kebap, masa, garson;
};

// Collapses any command outcome to a Status so the case table can hold one function type. A plain
// Status passes through unchanged.
Status done(const Status& s) { return s; }
template <class T>
Status done(const Result<T>& r) {
  // A Result<T>'s error is forwarded and a success value is dropped, since the cases only check
  // refusals.
  if (!r) return std::unexpected(r.error());
  return {};
}

// Each case must fail with kInvalidInput and its exact Turkish message. Row counts taken before
// the loop show that no refusal inserts a row or writes a journal entry.
TEST_F(AdminInputTest, BadInputIsRefusedAndNothingIsStored) {
  // 101 characters, one over the 100-character limit that the item-name message states.
  const std::string longName(101, 'a');
  struct Case {
    const char* what;
    std::function<Status(AdminInputTest&)> run;
    std::string error;
  };
  // Blank names are made only of whitespace, control and invisible Unicode characters, so these
  // cases show that cleaning runs before the emptiness check. The tax cases show the default
  // departments are 1, 10 and 20 percent. Only the overlong case captures longName by reference,
  // hence its [&].
  const std::vector<Case> cases = {
      {"negative price", [](auto& t) { return done(t.menuCmd->CreateMenuItem(t.admin, t.category, "Su", -500, 10, 2)); },
       "fiyat negatif olamaz"},
      {"price above 1.000.000,00 ₺",
       [](auto& t) { return done(t.menuCmd->CreateMenuItem(t.admin, t.category, "Su", 100'000'001, 10, 2)); },
       "fiyat en fazla 1.000.000,00 ₺ olabilir"},
      {"negative price on edit",
       [](auto& t) { return done(t.menuCmd->UpdateMenuItem(t.admin, t.kebap, "Adana Kebap", -1, 10, 1)); },
       "fiyat negatif olamaz"},
      {"negative quick price", [](auto& t) { return done(t.menuCmd->QuickUpdatePrice(t.admin, t.kebap, -500)); },
       "fiyat negatif olamaz"},
      {"tax 250 %", [](auto& t) { return done(t.menuCmd->CreateMenuItem(t.admin, t.category, "Su", 1000, 250, 2)); },
       "KDV oranı KDV departmanlarından biri olmalı (%1, %10, %20)"},
      {"tax of no department",
       [](auto& t) { return done(t.menuCmd->UpdateMenuItem(t.admin, t.kebap, "Adana Kebap", 25000, 8, 1)); },
       "KDV oranı KDV departmanlarından biri olmalı (%1, %10, %20)"},
      {"blank item name", [](auto& t) { return done(t.menuCmd->CreateMenuItem(t.admin, t.category, " \t\u200B", 1000, 10, 2)); },
       "ürün adı boş olamaz"},
      {"overlong item name",
       [&](auto& t) { return done(t.menuCmd->UpdateMenuItem(t.admin, t.kebap, longName, 25000, 10, 1)); },
       "ürün adı en fazla 100 karakter olabilir"},
      {"blank category name", [](auto& t) { return done(t.menuCmd->CreateCategory(t.admin, "  ", "", "", 2)); },
       "kategori adı boş olamaz"},
      {"blank category rename", [](auto& t) { return done(t.menuCmd->UpdateCategory(t.admin, t.category, "\r\n", "", "", 1)); },
       "kategori adı boş olamaz"},
      {"blank table name", [](auto& t) { return done(t.tableCmd->CreateTable(t.admin, " ", "", 4, 2)); },
       "masa adı boş olamaz"},
      {"blank table rename", [](auto& t) { return done(t.tableCmd->UpdateTable(t.admin, t.masa, "\x1B", "", 4, 1)); },
       "masa adı boş olamaz"},
      {"blank section", [](auto& t) { return done(t.tableCmd->AddTableSection(t.admin, "\u202E ")); },
       "bölüm adı boş olamaz"},
      {"role superuser", [](auto& t) { return done(t.auth->CreateUser("Ali", "4321", "superuser", t.admin)); },
       "rol yönetici, kasiyer, garson veya mutfak olmalı"},
      {"role changed to superuser", [](auto& t) { return done(t.auth->UpdateUser(t.garson, "", "", "root", t.admin)); },
       "rol yönetici, kasiyer, garson veya mutfak olmalı"},
      {"blank user name", [](auto& t) { return done(t.auth->CreateUser(" \u200D ", "4321", "waiter", t.admin)); },
       "kullanıcı adı boş olamaz"},
      {"user renamed to blank", [](auto& t) { return done(t.auth->UpdateUser(t.garson, "\t", "", "", t.admin)); },
       "kullanıcı adı boş olamaz"},
  };
  // Counted after the case table is built but before any case runs. All cases share one fixture,
  // so a case that wrongly stored a row would show up in these totals.
  const int64_t items = rowCount("menu_items"), cats = rowCount("categories"), tbls = rowCount("tables"),
                staff = rowCount("users"), journal = rowCount("event_logs");
  for (const auto& c : cases) {
    auto st = c.run(*this);
    // ASSERT ends the whole test at the first case that succeeds, so the cases after it are not
    // checked.
    ASSERT_FALSE(st.has_value()) << c.what;
    EXPECT_EQ(st.error().message(), c.error) << c.what;
    EXPECT_EQ(st.error().kind(), ErrorKind::kInvalidInput) << c.what;
  }
  EXPECT_EQ(rowCount("menu_items"), items);
  EXPECT_EQ(rowCount("categories"), cats);
  EXPECT_EQ(rowCount("tables"), tbls);
  EXPECT_EQ(rowCount("users"), staff);
  EXPECT_EQ(rowCount("event_logs"), journal) << "a refused change writes no audit row";
  // The seeded item and waiter were the targets of the edit cases and must keep their original
  // values.
  auto k = menu->GetMenuItemByID(kebap);
  EXPECT_EQ(k->price, 25000);
  EXPECT_EQ(k->taxRate, 10);
  EXPECT_EQ(k->name, "Adana Kebap");
  EXPECT_EQ(users->GetByID(garson)->role, "waiter");
}

TEST_F(AdminInputTest, LimitsAndOwnDepartmentsAreAccepted) {
  // The edges themselves are valid: a free item, the cap, and the rate of a
  // department the restaurant defined.
  EXPECT_TRUE(menuCmd->CreateMenuItem(admin, category, "İkram Çay", 0, 1, 2).has_value());
  // 100'000'000 hundredths is the 1.000.000,00 ₺ cap itself, so it is accepted, while 100'000'001
  // in the refusal table is not. Price 0 is the lower bound.
  EXPECT_TRUE(menuCmd->CreateMenuItem(admin, category, "Şölen", 100'000'000, 20, 3).has_value());
  // A custom department list replaces the defaults. Afterwards rate 10 is refused, and the message
  // lists only %8.
  ASSERT_TRUE(menuCmd->SetTaxDepartments(admin, R"([{"name":"KDV %8","rate":8}])").has_value());
  EXPECT_TRUE(menuCmd->UpdateMenuItem(admin, kebap, "Adana Kebap", 25000, 8, 1).has_value());
  auto old = menuCmd->CreateMenuItem(admin, category, "Su", 500, 10, 4);
  ASSERT_FALSE(old.has_value());
  EXPECT_EQ(old.error().message(), "KDV oranı KDV departmanlarından biri olmalı (%8)");
  // Once %8 is no longer a department, an item that has it can still be
  // renamed and repriced, but not moved to another rate outside the list.
  ASSERT_TRUE(menuCmd->SetTaxDepartments(admin, "").has_value());
  // Rate 8 is accepted here only because it is the item's current rate. Moving to 18 on the next
  // line is refused.
  EXPECT_TRUE(menuCmd->UpdateMenuItem(admin, kebap, "Adana Dürüm", 26000, 8, 1).has_value());
  auto moved = menuCmd->UpdateMenuItem(admin, kebap, "Adana Dürüm", 26000, 18, 1);
  ASSERT_FALSE(moved.has_value());
  EXPECT_EQ(moved.error().message(), "KDV oranı KDV departmanlarından biri olmalı (%1, %10, %20)");
  // The four roles that the refusal message names, by their stored names.
  for (auto [role, pin] : {std::pair{"admin", "5551"}, {"cashier", "5552"}, {"waiter", "5553"}, {"kitchen", "5554"}}) {
    auto u = auth->CreateUser(std::string("Kişi ") + role, pin, role, admin);
    // gtest evaluates the streamed message only when the expectation fails, so u.error() is called
    // only when u holds no value.
    EXPECT_TRUE(u.has_value()) << role << ": " << u.error().message();
  }
}

TEST_F(AdminInputTest, NamesAreStoredAndJournalledClean) {
  // The literal is split after the hex escape so that the escape ends there. Cleaning trims the
  // ends, drops control and invisible characters, and turns the line break into one space: the
  // result is "Köftep Pilav".
  auto m = menuCmd->CreateMenuItem(admin, category, "  \u202EKöfte\x1B" "p\u200B\r\nPilav ", 15000, 10, 2);
  ASSERT_TRUE(m.has_value()) << m.error().message();
  EXPECT_EQ(m->name, "Köftep Pilav");
  EXPECT_EQ(menu->GetMenuItemByID(m->id)->name, "Köftep Pilav");
  // Colour and print station are cleaned as well, not only names.
  auto c = menuCmd->CreateCategory(admin, "\tTatlı\x07", "#fff\x1B", "bar\u200B", 2);
  ASSERT_TRUE(c.has_value()) << c.error().message();
  EXPECT_EQ(c->name, "Tatlı");
  EXPECT_EQ(c->color, "#fff");
  EXPECT_EQ(c->printStation, "bar");
  // The control bytes vanish without leaving a gap, while the ordinary space before 4 is kept,
  // giving "BahçeV 4".
  auto t = tableCmd->UpdateTable(admin, masa, "Bahçe\x1D" "V\x01 4", " Teras\u2066 ", 4, 1);
  ASSERT_TRUE(t.has_value()) << t.error().message();
  EXPECT_EQ(t->name, "BahçeV 4");
  EXPECT_EQ(t->section, "Teras");
  // The call returns the section list with the new section last.
  auto s = tableCmd->AddTableSection(admin, "\uFEFFSalon\x7F");
  ASSERT_TRUE(s.has_value()) << s.error().message();
  EXPECT_EQ(s->back(), "Salon");
  auto u = auth->CreateUser(" Ali\x1B@\u200F ", "7531", "cashier", admin);
  ASSERT_TRUE(u.has_value()) << u.error().message();
  EXPECT_EQ(u->name, "Ali@");
  auto renamed = auth->UpdateUser(u->id, "Ali\nCan", "", "", admin);
  ASSERT_TRUE(renamed.has_value()) << renamed.error().message();
  EXPECT_EQ(users->GetByID(u->id)->name, "Ali Can");

  // The journal holds what was stored, not what was sent.
  std::string payloads;
  // Collects every payload row. The search looks for both JSON-escaped forms and raw characters,
  // since the journal could hold either.
  ASSERT_TRUE(db->Query("SELECT payload FROM event_logs", {}, [&](const Row& r) { payloads += r.text(0); }).has_value());
  for (const char* raw : {"\\u001b", "\\u200b", "\\u202e", "\\r", "\\u0007", "\u202E", "\u200B"}) {
    EXPECT_EQ(payloads.find(raw), std::string::npos) << raw << " in " << payloads;
  }
}

// Names beginning with =, - or an apostrophe get one leading apostrophe in the export. Because a
// name already starting with an apostrophe is prefixed too, stripping exactly one on import gives
// back the stored name.
TEST_F(AdminInputTest, MenuListExportNeutralisesFormulasAndReadsBack) {
  auto link = menuCmd->CreateMenuItem(admin, category, "=HYPERLINK(\"http://x\")", 1000, 10, 2);
  auto minus = menuCmd->CreateMenuItem(admin, category, "-Sade-", 2000, 10, 3);
  auto quote = menuCmd->CreateMenuItem(admin, category, "'@x", 3000, 10, 4);
  ASSERT_TRUE(link && minus && quote);
  auto csv = menu->ExportMenuCSV();
  ASSERT_TRUE(csv.has_value());
  EXPECT_EQ(*csv,
            "Kategori;Ürün;Fiyat;KDV\n"
            "Izgara;Adana Kebap;250.00;10\n"
            "Izgara;'=HYPERLINK(\"http://x\");10.00;10\n"
            "Izgara;'-Sade-;20.00;10\n"
            "Izgara;''@x;30.00;10\n");
  // The list the desk wrote is the list it reads: every name matches again.
  std::string edited = *csv;
  // Each replace hits the first occurrence. "10.00" first appears as the =HYPERLINK row's price
  // (the tax column reads 10), and "250.00" does not contain it. Likewise "20.00" and "30.00" hit
  // the minus and quote rows, and 5 is each pattern's length.
  for (auto [from, to] : {std::pair{"10.00", "11.00"}, {"20.00", "21.00"}, {"30.00", "31.00"}}) {
    edited.replace(edited.find(from), 5, to);
  }
  // Names match after the guard apostrophe is removed, so all three rows are found. updated is 3,
  // not 4, because the kebap row still reads 250.00. 11.00 becomes 1100 hundredths.
  auto report = menuCmd->ImportMenuCSVReport(admin, edited);
  ASSERT_TRUE(report.has_value()) << report.error().message();
  EXPECT_TRUE(report->unmatched.empty()) << report->message;
  EXPECT_EQ(report->updated, 3);
  EXPECT_EQ(menu->GetMenuItemByID(link->id)->price, 1100);
  EXPECT_EQ(menu->GetMenuItemByID(minus->id)->price, 2100);
  EXPECT_EQ(menu->GetMenuItemByID(quote->id)->price, 3100);

  // An imported price follows the same bounds as a typed one.
  for (const char* line : {"x;Adana Kebap;-5", "x;Adana Kebap;1.000.000,01", "x;Adana Kebap;250;250"}) {
    auto bad = menuCmd->ImportMenuCSVReport(admin, std::string("h\n") + line + "\n");
    ASSERT_FALSE(bad.has_value()) << line;
    EXPECT_EQ(bad.error().kind(), ErrorKind::kInvalidInput) << line;
    EXPECT_TRUE(bad.error().message().starts_with("satır 2: ")) << line << ": " << bad.error().message();
  }
  // No rejected import leaves a partial price change.
  EXPECT_EQ(menu->GetMenuItemByID(kebap)->price, 25000);
}

// productCSV is a static function fed rows that map onto Ürün;Adet;Ciro;İptal Adet. Revenue 3000
// becomes 30.00. Names starting with =, + or @ get an apostrophe. A CR or LF inside a name becomes
// a space, so each product stays on one line, and "@Çay\n=1" becomes "'@Çay =1".
TEST(ReportCsv, ProductNamesAreNeutralisedAndFiguresKept) {
  const std::string csv = ReportService::productCSV({{"m1", "=HYPERLINK(\"http://x\",\"y\")", 2, 3000, 0},
                                                     {"m2", "Ali\rVeli", 1, -1250, 0},
                                                     {"m3", "+90", 1, 100, 0},
                                                     {"m4", "@Çay\n=1", 1, 100, 0}});
  EXPECT_EQ(csv,
            "Ürün;Adet;Ciro;İptal Adet\n"
            "'=HYPERLINK(\"http://x\",\"y\");2;30.00;0\n"
            "Ali Veli;1;-12.50;0\n"  // the program's own negative figure stays a number
            "'+90;1;1.00;0\n"
            "'@Çay =1;1;1.00;0\n");
}

// In the audit export, the actor name and the subject id "-1" are typed cells, so both get the
// apostrophe. The approver name's CR LF is kept, but inside a double-quoted cell, so the row is
// not split. Its "=2+2" is not at the start of the cell and stays unguarded.
TEST_F(AdminInputTest, AuditCsvNeutralisesTypedCellsAndKeepsRowsWhole) {
  AuditEntry e;
  e.kind = "menu";
  e.subjectId = "-1";
  e.action = "menu.price_changed";
  e.details["name"] = "x";
  e.actor = AuditActor{"u7", "=cmd|' /C calc'!A0", "admin", "desktop", ""};
  e.approver = Approver{"u8", "Ayşe\r\n=2+2"};
  ASSERT_TRUE(audit->Record(e).has_value());
  auto csv = audit->ExportCSV({});
  ASSERT_TRUE(csv.has_value());
  EXPECT_NE(csv->find(";'=cmd|' /C calc'!A0;Kasa;Menü;Fiyat değişikliği;'-1;\"Ayşe\r\n=2+2\";"),
            std::string::npos)
      << *csv;
}

}  // namespace
}  // namespace brivex
