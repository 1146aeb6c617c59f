/*
 * Exercises TableService on its own, with no audit log or commands: demo seeding, the stored
 * section list and its rules, the fallback to sections taken from the tables, and creating,
 * updating and deleting tables, including the refusal while orders refer to a table. Each test
 * starts from a fresh fixture database, and SetUp builds the service over that database's tables
 * store and settings. The sections() helper reads the current list and marks the test if the read
 * fails. Once a list is written to the "table_sections" setting, it alone answers; until then,
 * sections are derived from the tables.
 */
#include <gtest/gtest.h>

#include "service/order_service.hpp"
#include "service/table_service.hpp"
#include "support/database_fixture.hpp"

namespace brivex {
namespace {

using Names = std::vector<std::string>;

class TableServiceTest : public testing::DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    service = std::make_unique<TableService>(tables, settings);
  }
  Names sections() {
    auto s = service->GetSections();
    EXPECT_TRUE(s.has_value());
    return s.value_or(Names{});
  }
  std::unique_ptr<TableService> service;
};

TEST_F(TableServiceTest, DemoTablesAndSections) {
  ASSERT_TRUE(service->SeedDemoTables().has_value());
  auto all = service->GetAllTables();
  ASSERT_TRUE(all.has_value());
  // Demo seeding fills four sections with 27 tables, numbered so that each section holds one
  // contiguous run: 1–10, 11–18, 19–24 and 25–27.
  ASSERT_EQ(all->size(), 27u);
  EXPECT_EQ(sections(), (Names{"İç Salon", "Bahçe", "Teras", "VIP"}));
  const std::vector<std::tuple<std::string, int, int>> expected = {
      {"İç Salon", 1, 10}, {"Bahçe", 11, 18}, {"Teras", 19, 24}, {"VIP", 25, 27}};
  for (const auto& [section, first, last] : expected) {
    auto list = service->GetTablesBySection(section);
    ASSERT_TRUE(list.has_value());
    // Sizes follow from the ranges; for example, Bahçe has 18 − 11 + 1 = 8 tables. Each list comes
    // back in sort order, so index n − first holds "Masa n".
    ASSERT_EQ(list->size(), size_t(last - first + 1)) << section;
    for (int n = first; n <= last; ++n) {
      const auto& t = (*list)[n - first];
      EXPECT_EQ(t.name, "Masa " + std::to_string(n)) << section;
      EXPECT_EQ(t.sortOrder, n);
      EXPECT_EQ(t.capacity, 4);
      EXPECT_EQ(t.status, "available");
    }
  }
  // A second seeding must not add tables; the count stays at 27.
  ASSERT_TRUE(service->SeedDemoTables().has_value());
  EXPECT_EQ(rowCount("tables"), 27);
}

TEST_F(TableServiceTest, AddSectionRules) {
  ASSERT_TRUE(service->SeedDemoTables().has_value());
  const std::pair<std::string, std::string> refused[] = {
      {"", "bölüm adı boş olamaz"}, {"Bahçe", "bu bölüm zaten var"}};
  for (const auto& [name, message] : refused) {
    auto r = service->AddSection(name);
    ASSERT_FALSE(r.has_value()) << name;
    EXPECT_EQ(r.error().message(), message) << name;
  }
  // The duplicate check is case-sensitive: "bahçe" is accepted next to "Bahçe" and appended at the
  // end. The list AddSection returns must equal what GetSections reads back.
  auto added = service->AddSection("bahçe");
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(*added, (Names{"İç Salon", "Bahçe", "Teras", "VIP", "bahçe"}));
  EXPECT_EQ(sections(), *added);
}

TEST_F(TableServiceTest, RenameKeepsPositionAndMovesTables) {
  ASSERT_TRUE(service->SeedDemoTables().has_value());
  auto renamed = service->RenameSection("Teras", "Çatı");
  ASSERT_TRUE(renamed.has_value());
  EXPECT_EQ(*renamed, (Names{"İç Salon", "Bahçe", "Çatı", "VIP"}));
  EXPECT_EQ(sections(), *renamed);
  auto moved = service->GetTablesBySection("Çatı");
  ASSERT_TRUE(moved.has_value());
  ASSERT_EQ(moved->size(), 6u);
  EXPECT_EQ(moved->front().name, "Masa 19");
  EXPECT_EQ(moved->back().name, "Masa 24");
  // The six Teras tables move to the new name in their sort order, and none are left under the old
  // name.
  EXPECT_TRUE(service->GetTablesBySection("Teras")->empty());

  auto missing = service->RenameSection("Teras", "X");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "bölüm bulunamadı: Teras");
  auto empty = service->RenameSection("VIP", "");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().message(), "yeni bölüm adı boş olamaz");
  // Neither refused rename touched the stored list.
  EXPECT_EQ(sections(), *renamed);

  // Renaming onto an existing name is allowed and leaves two equal entries.
  auto dup = service->RenameSection("VIP", "Bahçe");
  ASSERT_TRUE(dup.has_value());
  EXPECT_EQ(*dup, (Names{"İç Salon", "Bahçe", "Çatı", "Bahçe"}));
}

TEST_F(TableServiceTest, DeleteSectionRefusedWhileTablesRemain) {
  ASSERT_TRUE(service->SeedDemoTables().has_value());
  auto refused = service->DeleteSection("VIP");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "bu bölümde 3 masa var, önce masaları silin veya taşıyın");
  EXPECT_EQ(sections().size(), 4u);

  auto vip = service->GetTablesBySection("VIP");
  // VIP's three tables are removed one by one first; the count of 3 in the refusal above is those
  // tables.
  for (const auto& t : *vip) ASSERT_TRUE(service->DeleteTable(t.id).has_value());
  auto left = service->DeleteSection("VIP");
  ASSERT_TRUE(left.has_value());
  EXPECT_EQ(*left, (Names{"İç Salon", "Bahçe", "Teras"}));
  auto again = service->DeleteSection("VIP");  // not listed: no error
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *left);
}

TEST_F(TableServiceTest, SectionsFallBackToTablesWhenListIsEmpty) {
  ASSERT_TRUE(service->CreateTable("Masa 1", "Teras", 4, 1).has_value());
  ASSERT_TRUE(service->CreateTable("Masa 2", "Bahçe", 4, 2).has_value());
  // With no stored list, sections are taken from the tables and sorted by name: Bahçe comes before
  // Teras even though Teras was created first.
  EXPECT_EQ(sections(), (Names{"Bahçe", "Teras"}));

  ASSERT_TRUE(service->AddSection("Salon").has_value());
  // Once stored, the list alone answers; new table sections are not merged.
  EXPECT_EQ(sections(), (Names{"Bahçe", "Teras", "Salon"}));
  ASSERT_TRUE(service->CreateTable("Masa 3", "Balkon", 2, 3).has_value());
  EXPECT_EQ(sections(), (Names{"Bahçe", "Teras", "Salon"}));

  // Any stored value that is not a usable list of names (an empty array, text that is not JSON,
  // numbers, an empty string) counts as no list. The answer is then derived from the tables again,
  // now including Balkon.
  for (const char* stored : {"[]", "not json", "[1,2]", ""}) {
    ASSERT_TRUE(settings->Set("table_sections", stored, "tables").has_value());
    EXPECT_EQ(sections(), (Names{"Bahçe", "Balkon", "Teras"})) << stored;
  }
}

TEST_F(TableServiceTest, CreateUpdateAndDeleteTables) {
  auto t = service->CreateTable("Masa 5", "Bahçe", 0, 5);
  ASSERT_TRUE(t.has_value());
  // A capacity of 0 on create is replaced by 4, and a new table starts as "available".
  EXPECT_EQ(service->GetTableByID(t->id)->capacity, 4);
  EXPECT_EQ(service->GetTableByID(t->id)->status, "available");

  // The status and active order are set first to show that UpdateTable leaves both as they were.
  ASSERT_TRUE(service->SetTableStatus(t->id, "occupied", std::string("o-1")).has_value());
  auto up = service->UpdateTable(t->id, "Masa 5A", "Teras", 0, 9);
  ASSERT_TRUE(up.has_value());
  auto stored = service->GetTableByID(t->id);
  EXPECT_EQ(stored->capacity, 0);  // no storage default on update
  EXPECT_EQ(stored->section, "Teras");
  EXPECT_EQ(stored->status, "occupied");
  EXPECT_EQ(stored->activeOrderId, std::optional<std::string>("o-1"));

  auto missing = service->UpdateTable("nope", "x", "y", 1, 1);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "masa bulunamadı: record not found");

  OrderService ordersSvc(db, orders, tables, menuItems);
  // With an order on the table, the storage refuses the delete, and the table must still exist
  // afterwards.
  ASSERT_TRUE(ordersSvc.CreateOrder(t->id, "w1", "").has_value());
  auto del = service->DeleteTable(t->id);
  ASSERT_FALSE(del.has_value());
  // The storage's constraint text is put in the cashier's words, as a
  // refusal (not a fault) so both doors answer it the same way.
  EXPECT_EQ(del.error().message(), "Bu masanın geçmiş siparişleri var; silinemez");
  EXPECT_EQ(del.error().kind(), ErrorKind::kFailedPrecondition);
  EXPECT_TRUE(service->GetTableByID(t->id).has_value());

  auto spare = service->CreateTable("Masa 6", "Bahçe", 2, 6);
  ASSERT_TRUE(spare.has_value());
  ASSERT_TRUE(service->DeleteTable(spare->id).has_value());
  // A table with no orders deletes, and a later lookup fails as not-found rather than with some
  // other error.
  EXPECT_TRUE(service->GetTableByID(spare->id).error().isNotFound());
}

}  // namespace
}  // namespace brivex
