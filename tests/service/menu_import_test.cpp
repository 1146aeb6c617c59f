// The price list as Turkish spreadsheets write it, and the report of lines
// that named no item.
#include <gtest/gtest.h>

#include "service/menu_csv.hpp"
#include "service/menu_service.hpp"
#include "support/database_fixture.hpp"

namespace brivex {
namespace {

// Each text goes into the price column of a one-row file. A comma is the decimal mark and a point
// before a comma groups thousands, so "1.250,00" is 1250. A point with no comma is a decimal mark,
// so "1.250" is 1.25, not 1250. A nullopt case expects the whole parse to fail: two commas, a
// comma before a point, or letters.
TEST(MenuCSV, PricesReadAsATurkishReaderMeansThem) {
  struct Case {
    const char* text;
    std::optional<double> lira;
  };
  const Case cases[] = {
      {"12,5", 12.5},       {"12,50", 12.5},      {"12.50", 12.5},     {"1.250,00", 1250.0},
      {"1250", 1250.0},     {"1.250", 1.25},      {"12.345.678,90", 12345678.9},
      {"1,2,3", std::nullopt}, {"1,250.00", std::nullopt}, {"abc", std::nullopt},
  };
  for (const auto& c : cases) {
    auto rows = menu_csv::parse(std::string("Kategori;Ürün;Fiyat;KDV\nAna;Kebap;") + c.text + ";10\n");
    if (!c.lira) {
      EXPECT_FALSE(rows.has_value()) << c.text;
      continue;
    }
    // ASSERT rather than EXPECT, so the indexing below never runs on a failed parse.
    ASSERT_TRUE(rows.has_value()) << c.text << ": " << rows.error().message();
    EXPECT_DOUBLE_EQ((*rows)[0].price, *c.lira) << c.text;
    EXPECT_EQ((*rows)[0].lineNo, 2) << c.text;
  }
}

// Each test gets its own fixture object, and SetUp creates three priced items in one category.
// Prices are in hundredths of a lira, so 15000 is 150.00.
class MenuImport : public testing::DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    menu = std::make_unique<MenuService>(categories, menuItems, settings);
    auto c = menu->CreateCategory("Tatlı", "", "kitchen", 1);
    kunefe = menu->CreateMenuItem(c->id, "Künefe", 15000, 10, 1)->id;
    baklava = menu->CreateMenuItem(c->id, "Baklava", 12000, 10, 2)->id;
    sutlac = menu->CreateMenuItem(c->id, "Sütlaç", 8000, 10, 3)->id;
  }
  std::unique_ptr<MenuService> menu;
  std::string kunefe, baklava, sutlac;
};

// Trace: "1.250,00" is 1250 lira, stored as 125000. "BAKLAVA" matches Baklava whatever its case,
// and 130,5 becomes 13050. Sütlaç already costs 8000, so it is not counted. The last two lines
// name no item and are listed in file order with their file line numbers, which the message
// repeats.
TEST_F(MenuImport, ThousandsSeparatorsAndUnmatchedLinesAreReported) {
  const std::string csv =
      "Kategori;Ürün;Fiyat;KDV\n"
      "Tatlı;Künefe;1.250,00;10\n"
      "Tatlı;BAKLAVA;130,5;10\n"
      "Tatlı;Sütlaç;80,00;10\n"       // unchanged
      "Tatlı;Künefe Özel;99;10\n"
      "Tatlı;Kazandibi;75;10\n";
  auto r = menu->ImportMenuCSVReport(csv);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->updated, 2);
  ASSERT_EQ(r->unmatched.size(), 2u);
  EXPECT_EQ(r->unmatched[0].line, 5);
  EXPECT_EQ(r->unmatched[0].name, "Künefe Özel");
  EXPECT_EQ(r->message, "2 ürün güncellendi, 2 satır eşleşmedi: satır 5 'Künefe Özel', satır 6 'Kazandibi'");
  EXPECT_EQ(menuItems->GetByID(kunefe)->price, 125000);
  EXPECT_EQ(menuItems->GetByID(baklava)->price, 13050);
  // The count-only operation keeps its contract.
  EXPECT_EQ(*menu->ImportMenuCSV("Kategori;Ürün;Fiyat\nTatlı;Sütlaç;81\n"), 1);
}

// The trigger aborts only the Sütlaç update, and Sütlaç comes after Künefe in the file. Künefe
// keeping 15000 therefore shows that the report import stores its changes in one transaction and
// drops them all on a failed save.
TEST_F(MenuImport, AFailedSaveLeavesEveryPriceAsItWas) {
  ASSERT_TRUE(db->Exec("CREATE TRIGGER no_sutlac BEFORE UPDATE ON menu_items WHEN NEW.name = 'Sütlaç' "
                       "BEGIN SELECT RAISE(ABORT, 'kilitli'); END")
                  .has_value());
  auto r = menu->ImportMenuCSVReport("Kategori;Ürün;Fiyat\nTatlı;Künefe;200\nTatlı;Sütlaç;90\n");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(menuItems->GetByID(kunefe)->price, 15000);
}

}  // namespace
}  // namespace brivex
