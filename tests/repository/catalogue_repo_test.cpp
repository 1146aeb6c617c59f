/*
 * Exercises the repositories on a fresh temporary database in each test: settings as key-value
 * rows, categories, menu items, tables and users. Delete on categories, items and users
 * deactivates a row, so GetByID reports not found afterwards while a user Count still includes it.
 * Tables are really removed, and removal is refused while an order points at them. Create writes
 * defaults and timestamps back into the passed object, Update writes every column, and constraint
 * failures reach the caller with the database's own message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.hpp"
#include "repository/category_repo.hpp"
#include "repository/menuitem_repo.hpp"
#include "repository/order_repo.hpp"
#include "repository/setting_repo.hpp"
#include "repository/table_repo.hpp"
#include "support/temp_database.hpp"
#include "repository/user_repo.hpp"

namespace brivex {
namespace {

using testing::TempDB;

// Reduces a list to its names so an ordering can be checked with one vector comparison; T only
// needs a name field.
template <class T>
std::vector<std::string> namesOf(const std::vector<T>& list) {
  std::vector<std::string> out;
  for (const T& v : list) out.push_back(v.name);
  return out;
}

// A missing key must come back as a value, the empty string, not as an error, and must log
// nothing. The sink is installed just around the Get and reset with an empty function, so later
// tests are not captured.
TEST(SettingRepository, AbsentKeyIsEmptyWithoutErrorOrLog) {
  TempDB t;
  SettingRepository repo(t.db());
  std::vector<std::string> logged;
  setLogSinkForTesting([&](std::string_view m) { logged.emplace_back(m); });
  auto v = repo.Get("business_name");
  setLogSinkForTesting({});
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(*v, "");
  EXPECT_TRUE(logged.empty());
}

// Set on an existing key replaces both the value and the group instead of adding a row. An empty
// value is stored as such, and a 150-character key with an 80-character group is accepted.
TEST(SettingRepository, SetWritesOneRowPerKeyAndTheLastWriteWins) {
  TempDB t;
  SettingRepository repo(t.db());
  ASSERT_TRUE(repo.Set("business_name", "Lokanta", "business"));
  ASSERT_TRUE(repo.Set("business_name", "Yeni Lokanta", "isletme"));
  EXPECT_EQ(*repo.Get("business_name"), "Yeni Lokanta");
  int64_t rows = 0;
  std::string group;
  (void)t.db()->Query("SELECT count(*), max(`group`) FROM settings", {}, [&](const Row& r) {
    rows = r.int64(0);
    group = r.text(1);
  });
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(group, "isletme");

  ASSERT_TRUE(repo.Set("business_name", "", "business"));
  EXPECT_EQ(*repo.Get("business_name"), "");

  // Widths are not enforced.
  std::string longKey(150, 'k');
  ASSERT_TRUE(repo.Set(longKey, "v", std::string(80, 'g')));
  EXPECT_EQ(*repo.Get(longKey), "v");
}

// Create writes printStation "kitchen", isActive and the timestamps back into c, and the stored
// row reads back with the same values.
TEST(CategoryRepository, CreateFillsDefaultsAndTimes) {
  TempDB t;
  CategoryRepository repo(t.db());
  Category c{.id = "c1", .name = "Çorbalar"};
  ASSERT_TRUE(repo.Create(c));
  EXPECT_EQ(c.printStation, "kitchen");
  EXPECT_TRUE(c.isActive);
  EXPECT_FALSE(c.createdAt.isZero());
  auto got = repo.GetByID("c1");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->printStation, "kitchen");
  EXPECT_TRUE(got->isActive);
  EXPECT_EQ(got->createdAt, c.createdAt);
  EXPECT_EQ(got->updatedAt, c.updatedAt);
}

// Delete deactivates categories, items and users. Afterwards GetByID fails with a not-found error
// whose message starts with the Turkish entity name. Deleting an id that does not exist still
// succeeds.
TEST(CatalogueRepositories, DeactivatedRowsAreNotFound) {
  TempDB t;
  CategoryRepository cats(t.db());
  MenuItemRepository items(t.db());
  UserRepository users(t.db());
  Category c{.id = "c1", .name = "Tatlılar"};
  MenuItem m{.id = "m1", .categoryId = "c1", .name = "Baklava", .price = 12000};
  User u{.id = "u1", .name = "Ali", .pin = "hash-1", .role = "waiter"};
  ASSERT_TRUE(cats.Create(c));
  ASSERT_TRUE(items.Create(m));
  ASSERT_TRUE(users.Create(u));
  ASSERT_TRUE(cats.Delete("c1"));
  ASSERT_TRUE(items.Delete("m1"));
  ASSERT_TRUE(users.Delete("u1"));
  ASSERT_TRUE(cats.Delete("no-such-id"));  // no row, no error

  auto cat = cats.GetByID("c1");
  auto item = items.GetByID("m1");
  auto user = users.GetByID("u1");
  auto missing = TableRepository(t.db()).GetByID("t-none");
  // Each entry holds a pointer to the error, or null when the lookup unexpectedly succeeded, so
  // the loop fails with that case's message.
  const std::pair<const Error*, const char*> cases[] = {
      {cat ? nullptr : &cat.error(), "kategori bulunamadı: record not found"},
      {item ? nullptr : &item.error(), "ürün bulunamadı: record not found"},
      {user ? nullptr : &user.error(), "kullanıcı bulunamadı: record not found"},
      {missing ? nullptr : &missing.error(), "masa bulunamadı: record not found"},
  };
  for (const auto& [err, message] : cases) {
    ASSERT_NE(err, nullptr) << message;
    EXPECT_EQ(err->message(), message);
    EXPECT_TRUE(err->isNotFound()) << message;
  }

  // A deactivated category keeps its items active.
  Category c2{.id = "c2", .name = "İçecekler"};
  ASSERT_TRUE(cats.Create(c2));
  MenuItem m2{.id = "m2", .categoryId = "c2", .name = "Çay", .price = 1500};
  ASSERT_TRUE(items.Create(m2));
  ASSERT_TRUE(cats.Delete("c2"));
  EXPECT_TRUE(items.GetByID("m2").has_value());
  EXPECT_EQ(*cats.Count(), 0);
  EXPECT_EQ(*users.Count(), 1);  // deactivated users still count
  EXPECT_TRUE(users.GetAll()->empty());
}

// GetAll orders active categories by sortOrder, then by name as raw bytes, and leaves items empty.
// GetWithItems keeps that order and attaches only active items. Kapalı, despite the lowest
// sortOrder, is absent because it was deactivated, and Eski is dropped from Zeytinyağlılar for the
// same reason.
TEST(CategoryRepository, ListsInOrderAndAttachesOnlyActiveItems) {
  TempDB t;
  CategoryRepository cats(t.db());
  MenuItemRepository items(t.db());
  std::vector<Category> list = {{.id = "a", .name = "Zeytinyağlılar", .sortOrder = 1},
                                {.id = "b", .name = "Ana Yemek", .sortOrder = 2},
                                {.id = "c", .name = "Çorbalar", .sortOrder = 1},
                                {.id = "d", .name = "Kapalı", .sortOrder = 0}};
  for (auto& c : list) ASSERT_TRUE(cats.Create(c));
  ASSERT_TRUE(cats.Delete("d"));
  std::vector<MenuItem> menu = {{.id = "m1", .categoryId = "a", .name = "Dolma", .price = 1},
                                {.id = "m2", .categoryId = "b", .name = "Kebap", .price = 2},
                                {.id = "m3", .categoryId = "a", .name = "Fasulye", .price = 3},
                                {.id = "m4", .categoryId = "a", .name = "Eski", .price = 4}};
  for (auto& m : menu) ASSERT_TRUE(items.Create(m));
  ASSERT_TRUE(items.Delete("m4"));

  auto all = cats.GetAll();
  ASSERT_TRUE(all.has_value());
  // Byte order: "Z" sorts before the two-byte "Ç".
  EXPECT_EQ(namesOf(*all), (std::vector<std::string>{"Zeytinyağlılar", "Çorbalar", "Ana Yemek"}));
  EXPECT_TRUE((*all)[0].items.empty());

  auto with = cats.GetWithItems();
  ASSERT_TRUE(with.has_value());
  ASSERT_EQ(with->size(), 3u);
  // Dolma and Fasulye share the default sortOrder, so the names decide, D before F. Çorbalar, in
  // the middle, has no items.
  EXPECT_EQ(namesOf((*with)[0].items), (std::vector<std::string>{"Dolma", "Fasulye"}));
  EXPECT_TRUE((*with)[1].items.empty());
  EXPECT_EQ(namesOf((*with)[2].items), (std::vector<std::string>{"Kebap"}));
  EXPECT_EQ(*cats.Count(), 3);
}

// Items sort by sortOrder, then name: Börek and Menemen at 1 come before Simit at 2, and across
// categories Ayran at 0 leads. An item with no portions reads back with an empty list.
TEST(MenuItemRepository, ListsBySortOrderThenNameWithEmptyPortions) {
  TempDB t;
  CategoryRepository cats(t.db());
  MenuItemRepository items(t.db());
  Category c{.id = "c", .name = "Kahvaltı"};
  Category other{.id = "o", .name = "Diğer"};
  ASSERT_TRUE(cats.Create(c));
  ASSERT_TRUE(cats.Create(other));
  std::vector<MenuItem> menu = {
      {.id = "1", .categoryId = "c", .name = "Simit", .price = 1, .sortOrder = 2},
      {.id = "2", .categoryId = "c", .name = "Menemen", .price = 1, .sortOrder = 1},
      {.id = "3", .categoryId = "c", .name = "Börek", .price = 1, .sortOrder = 1},
      {.id = "4", .categoryId = "o", .name = "Ayran", .price = 1, .sortOrder = 0}};
  for (auto& m : menu) ASSERT_TRUE(items.Create(m));
  auto byCat = items.GetByCategory("c");
  ASSERT_TRUE(byCat.has_value());
  EXPECT_EQ(namesOf(*byCat), (std::vector<std::string>{"Börek", "Menemen", "Simit"}));
  EXPECT_EQ(namesOf(*items.GetAll()),
            (std::vector<std::string>{"Ayran", "Börek", "Menemen", "Simit"}));
  EXPECT_TRUE(items.GetByID("1")->portions.empty());

  // A menu item needs its category.
  MenuItem orphan{.id = "x", .categoryId = "none", .name = "X", .price = 1};
  // No category has the id "none", so Create fails with the database's foreign-key message passed
  // through unchanged.
  auto st = items.Create(orphan);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "FOREIGN KEY constraint failed");
}

// Update overwrites every column with what the object holds, so fields left at zero clear the
// stored taxRate and imageUrl, and updatedAt is set. Update with an unknown id inserts the row.
TEST(MenuItemRepository, UpdateWritesEveryColumnOrInserts) {
  TempDB t;
  CategoryRepository cats(t.db());
  MenuItemRepository items(t.db());
  Category c{.id = "c", .name = "K"};
  ASSERT_TRUE(cats.Create(c));
  MenuItem m{.id = "m", .categoryId = "c", .name = "Çay", .price = 1500, .taxRate = 10,
             .imageUrl = "cay.png"};
  ASSERT_TRUE(items.Create(m));
  Timestamp created = m.createdAt;

  // Zero values are written too.
  MenuItem edited{.id = "m", .categoryId = "c", .name = "Demli Çay", .price = 2000,
                  .isActive = true};
  ASSERT_TRUE(items.Update(edited));
  auto got = items.GetByID("m");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->name, "Demli Çay");
  EXPECT_EQ(got->taxRate, 0);
  EXPECT_EQ(got->imageUrl, "");
  EXPECT_EQ(got->createdAt, created);  // not carried, so kept
  EXPECT_FALSE(got->updatedAt.isZero());

  MenuItem fresh{.id = "new", .categoryId = "c", .name = "Su", .price = 500};
  ASSERT_TRUE(items.Update(fresh));
  EXPECT_TRUE(items.GetByID("new").has_value());
}

// GetBySection puts names that are not "masa" plus a number first, here Bahçe and Teras 3. The
// masa tables follow in any letter case, ordered by their number as a value, so Masa 10 comes
// after masa 4. Masa 0 comes last because its sortOrder is 1. GetAll sorts by section first, and
// Bahçe sorts before Salon.
TEST(TableRepository, OrdersByNumberInTheName) {
  TempDB t;
  TableRepository repo(t.db());
  std::vector<DiningTable> tables = {
      {.id = "1", .name = "Masa 1", .section = "Salon"},
      {.id = "2", .name = "Masa 10", .section = "Salon"},
      {.id = "3", .name = "Masa 2", .section = "Salon"},
      {.id = "4", .name = "Bahçe", .section = "Salon"},
      {.id = "5", .name = "MASA 3", .section = "Salon"},
      {.id = "6", .name = "Teras 3", .section = "Salon"},
      {.id = "7", .name = "masa 4", .section = "Salon"},
      {.id = "8", .name = "Masa 5", .section = "Bahçe"},
      {.id = "9", .name = "Masa 0", .section = "Salon", .sortOrder = 1},
  };
  for (auto& tb : tables) ASSERT_TRUE(repo.Create(tb));

  auto salon = repo.GetBySection("Salon");
  ASSERT_TRUE(salon.has_value());
  EXPECT_EQ(namesOf(*salon), (std::vector<std::string>{"Bahçe", "Teras 3", "Masa 1", "Masa 2",
                                                       "MASA 3", "masa 4", "Masa 10", "Masa 0"}));
  auto all = repo.GetAll();
  ASSERT_TRUE(all.has_value());
  ASSERT_EQ(all->size(), tables.size());
  EXPECT_EQ((*all)[0].name, "Masa 5");  // section "Bahçe" first
  EXPECT_EQ((*all)[1].name, "Bahçe");
}

// Create writes the default capacity 4 and status "available" into a, and keeps an explicit
// capacity of 2. Table b has no section, so GetSections lists the empty section too, first among
// the distinct sorted names.
TEST(TableRepository, CreateDefaultsSectionsAndStatus) {
  TempDB t;
  TableRepository repo(t.db());
  DiningTable a{.id = "a", .name = "Masa 1", .section = "Teras"};
  DiningTable b{.id = "b", .name = "Masa 2"};
  DiningTable c{.id = "c", .name = "Masa 3", .section = "Bahçe", .capacity = 2};
  ASSERT_TRUE(repo.Create(a));
  ASSERT_TRUE(repo.Create(b));
  ASSERT_TRUE(repo.Create(c));
  EXPECT_EQ(a.capacity, 4);
  EXPECT_EQ(a.status, "available");
  EXPECT_EQ(repo.GetByID("c")->capacity, 2);
  EXPECT_EQ(*repo.GetSections(), (std::vector<std::string>{"", "Bahçe", "Teras"}));
  EXPECT_EQ(*repo.Count(), 3);

  // UpdateStatus sets activeOrderId from the optional, and passing nullopt clears it.
  ASSERT_TRUE(repo.UpdateStatus("a", "occupied", std::string("o1")));
  auto got = repo.GetByID("a");
  EXPECT_EQ(got->status, "occupied");
  EXPECT_EQ(got->activeOrderId, std::optional<std::string>("o1"));
  ASSERT_TRUE(repo.UpdateStatus("a", "available", std::nullopt));
  got = repo.GetByID("a");
  EXPECT_EQ(got->status, "available");
  EXPECT_FALSE(got->activeOrderId.has_value());
}

// Table Delete removes the row, so an order still pointing at t1, even a paid one, makes it fail
// with the foreign-key message and the table stays. t2 has no orders and is gone afterwards.
TEST(TableRepository, DeleteIsRefusedWhileAnOrderRefersToTheTable) {
  TempDB t;
  TableRepository tables(t.db());
  OrderRepository orders(t.db());
  DiningTable tb{.id = "t1", .name = "Masa 1"};
  DiningTable free{.id = "t2", .name = "Masa 2"};
  ASSERT_TRUE(tables.Create(tb));
  ASSERT_TRUE(tables.Create(free));
  Order o{.id = "o1", .orderNumber = "ORD-0001", .tableId = "t1", .waiterId = "w",
          .status = "paid"};
  ASSERT_TRUE(orders.Create(o));

  auto st = tables.Delete("t1");
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "FOREIGN KEY constraint failed");
  EXPECT_TRUE(tables.GetByID("t1").has_value());

  ASSERT_TRUE(tables.Delete("t2"));
  EXPECT_TRUE(tables.GetByID("t2").error().isNotFound());
}

// GetAll lists only active users, ordered by name. Count includes the deactivated Mehmet, and
// GetByID returns the stored pin as given.
TEST(UserRepository, ActiveUsersByNameAndUniquePIN) {
  TempDB t;
  UserRepository repo(t.db());
  User a{.id = "1", .name = "Zeynep", .pin = "h1", .role = "cashier"};
  User b{.id = "2", .name = "Ahmet", .pin = "h2", .role = "waiter"};
  User c{.id = "3", .name = "Mehmet", .pin = "h3", .role = "kitchen"};
  ASSERT_TRUE(repo.Create(a));
  ASSERT_TRUE(repo.Create(b));
  ASSERT_TRUE(repo.Create(c));
  EXPECT_TRUE(a.isActive);
  ASSERT_TRUE(repo.Delete("3"));
  EXPECT_EQ(namesOf(*repo.GetAll()), (std::vector<std::string>{"Ahmet", "Zeynep"}));
  EXPECT_EQ(*repo.Count(), 3);
  EXPECT_EQ(repo.GetByID("1")->pin, "h1");

  // A pin already used by another user is refused by the unique constraint on users.pin.
  User dup{.id = "4", .name = "Kopya", .pin = "h1", .role = "waiter"};
  auto st = repo.Create(dup);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "UNIQUE constraint failed: users.pin");

  // A full update can reactivate (every column is written).
  User back{.id = "3", .name = "Mehmet", .pin = "h3", .role = "kitchen", .isActive = true};
  ASSERT_TRUE(repo.Update(back));
  EXPECT_TRUE(repo.GetByID("3").has_value());
}

}  // namespace
}  // namespace brivex
