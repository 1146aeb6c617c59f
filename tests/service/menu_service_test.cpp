/*
 * These tests check the menu_csv helpers on their own: case folding, lira-to-hundredths rounding,
 * parsing and formatting. They then check MenuService on the database fixture. The service tests
 * cover category print stations, the export/import round trip, refusal of a bad line and rollback
 * of a failed save, tax department text, and demo seeding. Service tests build a MenuService in
 * SetUp before each test. They read stored rows back through the repositories to confirm what each
 * call saved.
 */
#include <gtest/gtest.h>

#include <map>

#include "service/menu_csv.hpp"
#include "service/menu_service.hpp"
#include "support/database_fixture.hpp"

namespace brivex {
namespace {

// Folding is simple and ignores Turkish rules. Dotted İ equals a lowercase i only when both sides
// are İ, and dotless ı never equals I. Final ς and σ both match Σ, the Kelvin sign matches k, and
// ß matches ẞ. A Latin o among Greek letters breaks equality, a prefix is not equal, and two empty
// strings are equal.
TEST(MenuCsv, EqualFoldUsesSimpleFoldingWithoutTurkishI) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"Çay", "ÇAY", true},
      {"çay", "ÇAY", true},
      {"Şalgam", "şALGAM", true},
      {"Türk Kahvesi", "TÜRK KAHVESİ", false},  // İ folds only under Turkish rules
      {"TÜRK KAHVESI", "türk kahvesi", true},
      {"ılık", "ILIK", false},
      {"ılık", "ılık", true},
      {"İskender", "İSKENDER", true},
      {"ΣΟΦΟΣ", "σοφος", true},
      {"ΣΟΦΟΣ", "σοφoς", false},
      {"\u212Aelvin", "kelvin", true},  // Kelvin sign
      {"stra\u00DFe", "STRA\u1E9EE", true},
      {"Çay", "Çaylar", false},
      {"", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(menu_csv::equalFold(c.a, c.b), c.equal) << c.a << " vs " << c.b;
  }
}

TEST(MenuCsv, LiraToKurusRoundsWhatWasWritten) {
  const std::pair<double, int64_t> cases[] = {
      {4.6, 460}, {7.5, 750}, {45.0, 4500}, {0.125, 13}, {1.005, 101},
      {-1.005, -101}, {0.004, 0}, {1.234, 123}, {180, 18000}, {-0.5, -50}};
  for (auto [lira, kurus] : cases) EXPECT_EQ(menu_csv::liraToKurus(lira), kurus) << lira;
}

// Trace: the text has CRLF endings, and the blank line yields no row, so six data lines give five
// rows. The tab line splits on tabs and trims fields. A missing or unreadable fourth column gives
// taxRate -1. "-3xyz" keeps its leading -3, "+35" is accepted and "1e1" reads as 10.
TEST(MenuCsv, ParseReadsSeparatorsDecimalsAndLineEnds) {
  const std::string text =
      "Kategori;Ürün;Fiyat;KDV\r\n"
      "İçecekler;Çay;7,5\r\n"
      "\r\n"
      " Tatlılar\tKünefe\t 80.25 \t8\r\n"
      "x; Ayran ;1.234,50;abc\r\n"
      "x;Kola;+35;-3xyz\n"
      "x;Su;1e1;20\n";
  auto rows = menu_csv::parse(text);
  ASSERT_TRUE(rows.has_value()) << rows.error().message();
  ASSERT_EQ(rows->size(), 5u);
  EXPECT_EQ((*rows)[0].categoryName, "İçecekler");
  EXPECT_EQ((*rows)[0].itemName, "Çay");
  EXPECT_DOUBLE_EQ((*rows)[0].price, 7.5);
  EXPECT_EQ((*rows)[0].taxRate, -1);
  EXPECT_EQ((*rows)[1].categoryName, "Tatlılar");
  EXPECT_EQ((*rows)[1].itemName, "Künefe");
  EXPECT_DOUBLE_EQ((*rows)[1].price, 80.25);
  EXPECT_EQ((*rows)[1].taxRate, 8);
  EXPECT_EQ((*rows)[2].itemName, "Ayran");
  EXPECT_DOUBLE_EQ((*rows)[2].price, 1234.5);  // Turkish thousands point with a decimal comma
  EXPECT_EQ((*rows)[2].taxRate, -1);           // unreadable rate counts as not given
  EXPECT_DOUBLE_EQ((*rows)[3].price, 35);
  EXPECT_EQ((*rows)[3].taxRate, -3);
  EXPECT_DOUBLE_EQ((*rows)[4].price, 10);
}

TEST(MenuCsv, ParseRefusesBadTextWithLineNumbers) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "dosya boş veya başlık satırı eksik"},
      {"Kategori;Ürün;Fiyat;KDV\n", "dosya boş veya başlık satırı eksik"},
      {"  \n\n Kategori;Ürün;Fiyat  \n\n", "dosya boş veya başlık satırı eksik"},
      {"h\nTatlılar;Künefe\n", "satır 2: en az 3 sütun gerekli (Kategori;Ürün;Fiyat)"},
      {"h\nx;Çay;7\n\nx;Kola\n", "satır 4: en az 3 sütun gerekli (Kategori;Ürün;Fiyat)"},
      {"h\nx;Çay;7\nx;Kola; abc\n", "satır 3: fiyat okunamadı ( abc)"},
      {"h\nx;Çay;\n", "satır 2: fiyat okunamadı ()"},
      {"h\nx;Çay;.\n", "satır 2: fiyat okunamadı (.)"},
      {"h\nx;Çay;inf\n", "satır 2: fiyat okunamadı (inf)"},
      {"h\nx;Çay;1e300\n", "satır 2: fiyat okunamadı (1e300)"},
  };
  for (const auto& [text, message] : cases) {
    auto r = menu_csv::parse(text);
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_EQ(r.error().message(), message) << text;
  }
}

TEST(MenuCsv, FormatWritesHeaderAndPointDecimals) {
  // The second row has an empty category, so its output line starts with the separator. 4.6 is
  // written as 4.60.
  std::vector<MenuExportRow> rows = {{"İçecekler", "Çay", 15.0, 10}, {"", "Su;Büyük", 4.6, 0}};
  // Even an empty list gets the header line.
  EXPECT_EQ(menu_csv::format({}), "Kategori;Ürün;Fiyat;KDV\n");
  EXPECT_EQ(menu_csv::format(rows),
            "Kategori;Ürün;Fiyat;KDV\nİçecekler;Çay;15.00;10\n;Su;Büyük;4.60;0\n");
}

class MenuServiceTest : public testing::DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    menu = std::make_unique<MenuService>(categories, menuItems, settings);
  }
  // Returns a default MenuItem when the id is absent. The test is marked failed, but the caller's
  // field reads still run on a valid object.
  MenuItem item(const std::string& id) {
    auto m = menuItems->GetByID(id);
    EXPECT_TRUE(m.has_value()) << id;
    return m.value_or(MenuItem{});
  }
  std::unique_ptr<MenuService> menu;
};

// Trace: an empty station on create becomes "kitchen". On update an empty station keeps "bar",
// while an empty colour overwrites "#3498db". Updating a deleted category fails with a message
// that wraps the repository's not-found text.
TEST_F(MenuServiceTest, CategoryPrintStationDefaultsAndIsKeptWhenEmpty) {
  auto c = menu->CreateCategory("Çorbalar", "#e67e22", "", 1);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->printStation, "kitchen");
  ASSERT_TRUE(menu->UpdateCategory(c->id, "İçecekler", "#3498db", "bar", 2).has_value());
  auto kept = menu->UpdateCategory(c->id, "Sıcak İçecekler", "", "", 0);
  ASSERT_TRUE(kept.has_value());
  auto stored = categories->GetByID(c->id);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->printStation, "bar");
  EXPECT_EQ(stored->color, "");  // the colour is replaced even when empty

  ASSERT_TRUE(menu->DeleteCategory(c->id).has_value());
  auto gone = menu->UpdateCategory(c->id, "x", "x", "x", 1);
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().message(), "kategori bulunamadı: record not found");
}

// PrintStationOf returns the category's station as stored, "none" included. It falls back to
// "kitchen" for an item whose category was deleted, for a deleted item and for an unknown id. The
// orphaned item is still active, so PrintStations lists it under "kitchen".
TEST_F(MenuServiceTest, ItemsPrintAtTheirCategoryStationAndOtherwiseInTheKitchen) {
  auto bar = menu->CreateCategory("İçecekler", "", "bar", 1);
  auto none = menu->CreateCategory("Hazır", "", "none", 2);
  auto gone = menu->CreateCategory("Eski", "", "bar", 3);
  ASSERT_TRUE(bar && none && gone);
  const std::string ayran = menu->CreateMenuItem(bar->id, "Ayran", 3000, 10, 1)->id;
  const std::string su = menu->CreateMenuItem(none->id, "Su", 1000, 10, 1)->id;
  const std::string orphan = menu->CreateMenuItem(gone->id, "Boza", 4000, 10, 1)->id;
  const std::string deleted = menu->CreateMenuItem(bar->id, "Şıra", 4000, 10, 2)->id;
  ASSERT_TRUE(menu->DeleteCategory(gone->id).has_value());
  ASSERT_TRUE(menu->DeleteMenuItem(deleted).has_value());

  const std::map<std::string, std::string> stations = menu->PrintStations();
  struct Case {
    const char* what;
    std::string item;
    const char* station;
    bool listed;  // in PrintStations(), which covers active items only
  } cases[] = {
      {"category's own station", ayran, "bar", true},
      {"a station that prints nothing", su, "none", true},
      {"category deleted", orphan, "kitchen", true},
      {"item deleted", deleted, "kitchen", false},
      {"unknown item", "no-such-item", "kitchen", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(menu->PrintStationOf(c.item), c.station) << c.what;
    auto it = stations.find(c.item);
    ASSERT_EQ(it != stations.end(), c.listed) << c.what;
    if (c.listed) {
      EXPECT_EQ(it->second, c.station) << c.what;
    }
  }
}

TEST_F(MenuServiceTest, ExportImportRoundTripAndCaseInsensitiveNames) {
  auto drinks = menu->CreateCategory("İçecekler", "#3498db", "bar", 1);
  auto sweets = menu->CreateCategory("Tatlılar", "#9b59b6", "", 2);
  ASSERT_TRUE(drinks && sweets);
  auto tea = menu->CreateMenuItem(drinks->id, "Çay", 1500, 10, 1);
  auto water = menu->CreateMenuItem(drinks->id, "Su", 460, 1, 2);
  auto kunefe = menu->CreateMenuItem(sweets->id, "Künefe", 8000, 10, 1);
  ASSERT_TRUE(tea && water && kunefe);

  // Prices export as lira with two decimals and a point, so 460 becomes 4.60.
  auto csv = menu->ExportMenuCSV();
  ASSERT_TRUE(csv.has_value());
  EXPECT_EQ(*csv,
            "Kategori;Ürün;Fiyat;KDV\n"
            "Tatlılar;Künefe;80.00;10\n"  // names sort by bytes: K before Ç
            "İçecekler;Çay;15.00;10\n"
            "İçecekler;Su;4.60;1\n");

  // Re-importing the export changes nothing, so the count is 0. Su's 4.60 must come back as
  // exactly 460.
  auto unchanged = menu->ImportMenuCSV(*csv);
  ASSERT_TRUE(unchanged.has_value()) << unchanged.error().message();
  EXPECT_EQ(*unchanged, 0);
  EXPECT_EQ(item(water->id).price, 460);

  // The category column plays no part in matching, since "Çay" names no category, and the item
  // name matches whatever its case. The comma price 7,5 becomes 750. With no tax column the stored
  // rate of 10 stays.
  auto count = menu->ImportMenuCSV("Kategori;Ürün;Fiyat;KDV\nÇay;ÇAY;7,5\n");
  ASSERT_TRUE(count.has_value());
  EXPECT_EQ(*count, 1);
  EXPECT_EQ(item(tea->id).price, 750);
  EXPECT_EQ(item(tea->id).taxRate, 10);

  // Only the tax rate changes here (10 to 8), and that alone counts as an update.
  count = menu->ImportMenuCSV("h\nx;Çay;7.50;8\n");
  ASSERT_TRUE(count.has_value());
  EXPECT_EQ(*count, 1);
  EXPECT_EQ(item(tea->id).price, 750);
  EXPECT_EQ(item(tea->id).taxRate, 8);

  // Without a tax rate a row always saves and counts; unknown names are skipped.
  count = menu->ImportMenuCSV("h\r\nx\tçay\t7,50\r\nx;Yok Böyle;5\r\n;  ;9\r\n");
  ASSERT_TRUE(count.has_value());
  // Of the three rows only "çay" matched. "Yok Böyle" names no item and a blank name is skipped.
  EXPECT_EQ(*count, 1);

  // A later row for the same item compares against what the earlier one set.
  count = menu->ImportMenuCSV("h\nx;Su;5;1\nx;SU;5;1\n");
  ASSERT_TRUE(count.has_value());
  EXPECT_EQ(*count, 1);
  // The first row set 500, so the second row, compared against 500, changes nothing and the count
  // stays 1.
  EXPECT_EQ(item(water->id).price, 500);
}

TEST_F(MenuServiceTest, BadLineChangesNoPrice) {
  auto c = menu->CreateCategory("Tatlılar", "", "", 1);
  auto kunefe = menu->CreateMenuItem(c->id, "Künefe", 8000, 10, 1);
  auto sutlac = menu->CreateMenuItem(c->id, "Sütlaç", 5000, 10, 2);
  ASSERT_TRUE(kunefe && sutlac);
  auto r = menu->ImportMenuCSV("Kategori;Ürün;Fiyat\nTatlılar;Sütlaç;99\nTatlılar;Künefe\n");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "satır 3: en az 3 sütun gerekli (Kategori;Ürün;Fiyat)");
  EXPECT_EQ(item(sutlac->id).price, 5000);
  EXPECT_EQ(item(kunefe->id).price, 8000);
}

// The trigger matches the stored name through OLD.name, and Künefe is updated before Sütlaç.
// Künefe still reading 8000 shows that the import rolls back every change. The error names the
// item as the file wrote it, lowercase.
TEST_F(MenuServiceTest, FailedSaveStopsImportAndChangesNothing) {
  auto c = menu->CreateCategory("Tatlılar", "", "", 1);
  auto kunefe = menu->CreateMenuItem(c->id, "Künefe", 8000, 10, 1);
  auto sutlac = menu->CreateMenuItem(c->id, "Sütlaç", 5000, 10, 2);
  auto baklava = menu->CreateMenuItem(c->id, "Baklava", 9000, 10, 3);
  ASSERT_TRUE(kunefe && sutlac && baklava);
  ASSERT_TRUE(db->ExecScript("CREATE TRIGGER frozen BEFORE UPDATE ON menu_items "
                             "WHEN OLD.name = 'Sütlaç' BEGIN SELECT RAISE(ABORT, 'kilitli'); END")
                  .has_value());
  auto r = menu->ImportMenuCSV("h\nx;Künefe;85\nx;sütlaç;55\nx;Baklava;95\n");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "güncelleme hatası (sütlaç): kilitli");
  EXPECT_EQ(item(kunefe->id).price, 8000);  // not half a price list
  EXPECT_EQ(item(sutlac->id).price, 5000);
  EXPECT_EQ(item(baklava->id).price, 9000);
}

// An empty menu exports only the header. An item whose category was deleted still exports, with an
// empty category column.
TEST_F(MenuServiceTest, ExportOfEmptyMenuAndOfItemsWithoutLiveCategory) {
  auto empty = menu->ExportMenuCSV();
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, "Kategori;Ürün;Fiyat;KDV\n");

  auto c = menu->CreateCategory("Eski", "", "", 1);
  ASSERT_TRUE(menu->CreateMenuItem(c->id, "Pilav", 4000, 10, 1).has_value());
  ASSERT_TRUE(menu->DeleteCategory(c->id).has_value());
  auto csv = menu->ExportMenuCSV();
  ASSERT_TRUE(csv.has_value());
  EXPECT_EQ(*csv, "Kategori;Ürün;Fiyat;KDV\n;Pilav;40.00;10\n");
}

// UpdateMenuItem takes no category, so the item stays in its own category. BulkUpdatePrice changes
// only the price and keeps the new name. Once an item is deleted, BulkUpdatePrice reports not
// found and GetMenuItemsByCategory leaves the item out.
TEST_F(MenuServiceTest, ItemOperationsKeepCategoryAndRefuseDeletedItems) {
  auto c = menu->CreateCategory("Ana", "", "", 1);
  auto other = menu->CreateCategory("Yan", "", "", 2);
  auto m = menu->CreateMenuItem(c->id, "Adana Kebap", 18000, 10, 1);
  ASSERT_TRUE(m.has_value());
  auto up = menu->UpdateMenuItem(m->id, "Adana", 19000, 20, 3);
  ASSERT_TRUE(up.has_value());
  EXPECT_EQ(item(m->id).categoryId, c->id);
  EXPECT_EQ(item(m->id).taxRate, 20);
  ASSERT_TRUE(menu->BulkUpdatePrice(m->id, 17500).has_value());
  EXPECT_EQ(item(m->id).price, 17500);
  EXPECT_EQ(item(m->id).name, "Adana");

  ASSERT_TRUE(menu->DeleteMenuItem(m->id).has_value());
  auto r = menu->BulkUpdatePrice(m->id, 1);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "ürün bulunamadı: record not found");
  auto list = menu->GetMenuItemsByCategory(c->id);
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->empty());
  (void)other;
}

// With nothing stored, the default JSON of three rates is returned. A stored text comes back as
// given, and storing an empty string brings the default back.
TEST_F(MenuServiceTest, TaxDepartmentsDefaultAndStoredText) {
  auto d = menu->GetTaxDepartments();
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(*d, R"([{"name":"KDV %1","rate":1},{"name":"KDV %10","rate":10},{"name":"KDV %20","rate":20}])");
  ASSERT_TRUE(menu->SetTaxDepartments("[]").has_value());
  EXPECT_EQ(*menu->GetTaxDepartments(), "[]");
  ASSERT_TRUE(menu->SetTaxDepartments("").has_value());
  EXPECT_EQ(*menu->GetTaxDepartments(), std::string(MenuService::kDefaultTaxDepartments));
}

// The first seed gives six categories in sort order, each with its colour, station and item count.
// It also gives 39 items, all at tax rate 10, whose prices add up to 316000.
TEST_F(MenuServiceTest, DemoMenuSeededOnlyWithoutActiveCategory) {
  ASSERT_TRUE(menu->SeedDemoData().has_value());
  auto cats = menu->GetCategoriesWithItems();
  ASSERT_TRUE(cats.has_value());
  ASSERT_EQ(cats->size(), 6u);
  const std::vector<std::tuple<std::string, std::string, std::string, size_t>> expected = {
      {"Başlangıçlar", "#e67e22", "kitchen", 6}, {"Ana Yemekler", "#e74c3c", "kitchen", 10},
      {"Salatalar", "#27ae60", "kitchen", 4},    {"İçecekler", "#3498db", "bar", 9},
      {"Tatlılar", "#9b59b6", "kitchen", 5},     {"Yan Ürünler", "#f39c12", "kitchen", 5}};
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& [name, color, station, count] = expected[i];
    EXPECT_EQ((*cats)[i].name, name);
    EXPECT_EQ((*cats)[i].color, color) << name;
    EXPECT_EQ((*cats)[i].printStation, station) << name;
    EXPECT_EQ((*cats)[i].sortOrder, int64_t(i + 1)) << name;
    EXPECT_EQ((*cats)[i].items.size(), count) << name;
  }
  auto all = menu->GetAllMenuItems();
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->size(), 39u);  // with "Dana Antrikot", the steak the doneness group needs
  std::map<std::string, int64_t> prices;
  int64_t sum = 0;
  for (const auto& m : *all) {
    prices[m.name] = m.price;
    sum += m.price;
    EXPECT_EQ(m.taxRate, 10) << m.name;
  }
  EXPECT_EQ(prices["Kuzu Pirzola"], 28000);
  EXPECT_EQ(prices["Su (0.5L)"], 1000);
  EXPECT_EQ(prices["Atom (Acılı Sos)"], 3500);
  EXPECT_EQ(prices["Dondurma (2 Top)"], 4500);
  EXPECT_EQ(sum, 316000);  // every listed price once

  // A second seed while active categories exist adds nothing.
  ASSERT_TRUE(menu->SeedDemoData().has_value());
  EXPECT_EQ(rowCount("categories"), 6);

  // All categories deleted: the next start seeds the demo menu again.
  for (const auto& c : *cats) ASSERT_TRUE(menu->DeleteCategory(c.id).has_value());
  ASSERT_TRUE(menu->SeedDemoData().has_value());
  // rowCount still sees the six deleted categories, so 12 means exactly one new set.
  EXPECT_EQ(rowCount("categories"), 12);
  EXPECT_EQ(rowCount("option_groups"), 3);  // the second seed reuses the first one's groups
}

}  // namespace
}  // namespace brivex
