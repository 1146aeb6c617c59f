// Portions and option groups on the menu and on order lines: what the menu
// keeps when edited, what a line copies, splitting, the choices' checks,
// the options report and the price list's portion column.
#include <gtest/gtest.h>

#include "service/menu_commands.hpp"
#include "service/menu_service.hpp"
#include "service/order_service.hpp"
#include "service/payment_service.hpp"
#include "service/report_service.hpp"
#include "service/table_service.hpp"
#include "service_fixture.hpp"

namespace brivex {
namespace {

// Each test starts from a fresh database holding one category, an "Adana Kebap" item with two
// portions (index 0 "Porsiyon" at 18000, index 1 "1,5 Porsiyon" at 26000), one option group
// "Ekstralar" attached to that item with three options, one table and an open dine-in order on it.
// Prices are integers in the smallest currency unit, so 18000 is printed as 180.00 in the price
// list test.
class MenuChoices : public testing::DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    menu = std::make_shared<MenuService>(categories, menuItems, settings);
    orderService = std::make_shared<OrderService>(db, orders, tables, menuItems);
    paymentService = std::make_shared<PaymentService>(db, payments, orders, tables);
    tableService = std::make_unique<TableService>(tables, settings);
    auto c = menu->CreateCategory("Izgara", "", "kitchen", 1);
    category = c->id;
    kebap = menu->CreateMenuItem(category, "Adana Kebap", 18000, 10, 1)->id;
    // Portions sent with empty ids get ids from the save. The returned list is kept in `portions`
    // so that tests can pick a portion by its position, 0 or 1.
    auto saved = menu->SaveMenuItemPortions(kebap, {{"", "", "Porsiyon", 18000, 0}, {"", "", "1,5 Porsiyon", 26000, 0}});
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    portions = saved->portions;
    // The two integers after the name are the least and most options a customer may pick: here 0
    // and 2, as the maxSelect check below confirms. Each option's fourth field is its price delta,
    // and it may be negative: "Peynirsiz" lowers the line by 1000.
    OptionGroup extras{"", "Ekstralar", 0, 2, 0, {{"", "", "Ekstra peynir", 2000, 0}, {"", "", "Soğansız", 0, 0},
                                                 {"", "", "Peynirsiz", -1000, 0}}};
    auto g = menu->SaveOptionGroup(extras);
    ASSERT_TRUE(g.has_value()) << g.error().message();
    // The saved copy is kept because it carries the ids the save assigned. optionNamed looks ids
    // up in it, and later tests edit it and save it again.
    group = *g;
    ASSERT_TRUE(menu->SetMenuItemOptionGroups(kebap, {group.id}).has_value());
    table = tableService->CreateTable("Masa 1", "Salon", 4, 1)->id;
    orderId = orderService->CreateOrder(table, "w1", "dine_in")->id;
  }

  // Linear search by name through the saved group. An unknown name yields an empty id, which
  // AddItem then receives as an option id.
  std::string optionNamed(const std::string& name) {
    for (const auto& o : group.options) {
      if (o.name == name) return o.id;
    }
    return "";
  }
  // `portion` is an unchecked index into `portions`, so only 0 or 1 are valid here. A failed
  // AddItem is reported with EXPECT so the test goes on, and a default OrderItem is returned in
  // its place.
  OrderItem addKebap(int64_t qty, int portion, std::vector<std::string> optionNames, const std::string& note = "") {
    AddItemRequest req{orderId, kebap, qty, note, "w1"};
    req.portionId = portions[static_cast<size_t>(portion)].id;
    for (const auto& n : optionNames) req.optionIds.push_back(optionNamed(n));
    auto o = orderService->AddItem(req);
    EXPECT_TRUE(o.has_value()) << o.error().message();
    // The newly added line is taken to be the last item of the returned order.
    return o ? o->items.back() : OrderItem{};
  }

  std::shared_ptr<MenuService> menu;
  std::shared_ptr<OrderService> orderService;
  std::shared_ptr<PaymentService> paymentService;
  std::unique_ptr<TableService> tableService;
  std::vector<MenuItemPortion> portions;
  OptionGroup group;
  std::string category, kebap, table, orderId;
};

TEST_F(MenuChoices, MenuItemCarriesPortionsAndGroupsInOrderAndEditsKeepTheirIds) {
  auto m = menu->GetMenuItemByID(kebap);
  ASSERT_TRUE(m.has_value());
  ASSERT_EQ(m->portions.size(), 2u);
  EXPECT_EQ(m->portions[1].name, "1,5 Porsiyon");
  ASSERT_EQ(m->optionGroups.size(), 1u);
  EXPECT_EQ(m->optionGroups[0].maxSelect, 2);
  ASSERT_EQ(m->optionGroups[0].options.size(), 3u);
  EXPECT_EQ(m->optionGroups[0].options[2].priceDelta, -1000);
  // The categories' listing carries them too (the desk reads that one).
  auto cats = menu->GetCategoriesWithItems();
  ASSERT_TRUE(cats.has_value());
  ASSERT_EQ((*cats)[0].items[0].optionGroups.size(), 1u);

  // Reordered and renamed with its own ids: the rows stay; a foreign id is a new row.
  auto again = menu->SaveMenuItemPortions(
      kebap, {{portions[1].id, "", "Büyük", 27000, 0}, {"someone-elses", "", "Küçük", 15000, 0}});
  ASSERT_TRUE(again.has_value());
  ASSERT_EQ(again->portions.size(), 2u);
  // The kept row comes first because the saved order follows the list's order. Its price moved
  // from 26000 to 27000.
  EXPECT_EQ(again->portions[0].id, portions[1].id);
  EXPECT_EQ(again->portions[0].price, 27000);
  // An id that is not one of this item's rows is not taken over; the row gets a fresh id.
  EXPECT_NE(again->portions[1].id, "someone-elses");
  // Only this item has portions in the fixture, so two rows in total means the old "Porsiyon" row,
  // which was left out of the list, is gone.
  EXPECT_EQ(rowCount("menu_item_portions"), 2);

  // Options left out of a save go inactive; a deleted group leaves every item.
  group.options.erase(group.options.begin() + 1);
  auto saved = menu->SaveOptionGroup(group);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->options.size(), 2u);
  ASSERT_TRUE(menu->DeleteOptionGroup(group.id).has_value());
  EXPECT_TRUE(menu->GetMenuItemByID(kebap)->optionGroups.empty());
  EXPECT_TRUE(menu->GetOptionGroups()->empty());
}

TEST_F(MenuChoices, RefusedChoicesOfTheMenuEditor) {
  struct Case {
    const char* label;
    OptionGroup group;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"no name", {"", "  ", 0, 1, 0, {{"", "", "A", 0, 0}}}, "grup adı boş olamaz"},
      {"min above max", {"", "Şeker", 2, 1, 0, {{"", "", "A", 0, 0}, {"", "", "B", 0, 0}}},
       "en az seçim en fazla seçimden büyük olamaz"},
      {"max 0", {"", "Şeker", 0, 0, 0, {{"", "", "A", 0, 0}}}, "en fazla seçim en az 1 olmalı"},
      {"required without options", {"", "Şeker", 1, 1, 0, {}}, "grupta en az 1 seçenek olmalı: Şeker"},
      {"option without name", {"", "Şeker", 0, 1, 0, {{"", "", "", 0, 0}}}, "seçenek adı boş olamaz"},
      {"delta too large", {"", "Şeker", 0, 1, 0, {{"", "", "A", -100'000'001, 0}}},
       "fiyat farkı en fazla 1.000.000,00 ₺ olabilir"},
  };
  for (const auto& c : cases) {
    auto r = menu->SaveOptionGroup(c.group);
    ASSERT_FALSE(r.has_value()) << c.label;
    EXPECT_EQ(r.error().message(), c.error) << c.label;
    EXPECT_EQ(r.error().kind(), ErrorKind::kInvalidInput) << c.label;
  }
  // "Büyük" and "BÜYÜK" count as the same name, and the message quotes the second one.
  auto twice = menu->SaveMenuItemPortions(kebap, {{"", "", "Büyük", 1, 0}, {"", "", "BÜYÜK", 2, 0}});
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(twice.error().message(), "aynı porsiyon iki kez: BÜYÜK");
  auto negative = menu->SaveMenuItemPortions(kebap, {{"", "", "Porsiyon", -1, 0}});
  ASSERT_FALSE(negative.has_value());
  EXPECT_EQ(negative.error().message(), "fiyat negatif olamaz");
  // An unknown group id is a not-found error, unlike the invalid-input refusals above.
  auto unknown = menu->SetMenuItemOptionGroups(kebap, {"no-such-group"});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_TRUE(unknown.error().isNotFound()) << unknown.error().message();
  EXPECT_EQ(menu->GetMenuItemByID(kebap)->optionGroups.size(), 1u);  // the refusal changed nothing
}

TEST_F(MenuChoices, LineCopiesChoicesSoALaterMenuChangeAltersNoOpenLine) {
  // Unit price is the portion's price plus the deltas: 26000 + 2000 − 1000 = 27000, and with
  // quantity 2 the total is 54000. The line's name gets the portion's name in parentheses.
  OrderItem line = addKebap(2, 1, {"Ekstra peynir", "Peynirsiz"});
  EXPECT_EQ(line.name, "Adana Kebap (1,5 Porsiyon)");
  EXPECT_EQ(line.unitPrice, 26000 + 2000 - 1000);
  EXPECT_EQ(line.totalPrice, 2 * 27000);
  ASSERT_EQ(line.options.size(), 2u);
  EXPECT_EQ(line.options[0].groupName, "Ekstralar");
  EXPECT_EQ(line.options[0].groupMax, 2);

  // After the order is taken, the option is renamed and repriced and every portion is removed from
  // the item. The stored line still shows the old values, so it holds copies of them, not links to
  // the menu.
  group.options[0].priceDelta = 5000;
  group.options[0].name = "Çift peynir";
  ASSERT_TRUE(menu->SaveOptionGroup(group).has_value());
  ASSERT_TRUE(menu->SaveMenuItemPortions(kebap, {}).has_value());
  auto stored = orderService->GetOrderByID(orderId);
  ASSERT_TRUE(stored.has_value());
  const OrderItem& kept = stored->items[0];
  EXPECT_EQ(kept.unitPrice, 27000);
  EXPECT_EQ(kept.options[0].name, "Ekstra peynir");
  EXPECT_EQ(kept.options[0].priceDelta, 2000);
  EXPECT_EQ(stored->grandTotal, 54000);
}

TEST_F(MenuChoices, SplittingAPortionLineKeepsItsPortionAndOptionsAndRemovingDropsThem) {
  OrderItem line = addKebap(3, 1, {"Soğansız"});
  // Splits 1 of the 3 units off into a new line.
  auto part = orderService->SplitItemForPayment(line.id, 1);
  ASSERT_TRUE(part.has_value()) << part.error().message();
  auto stored = orderService->GetOrderByID(orderId);
  ASSERT_TRUE(stored.has_value());
  ASSERT_EQ(stored->items.size(), 2u);
  for (const auto& i : stored->items) {
    EXPECT_EQ(i.portionId, portions[1].id) << i.id;
    EXPECT_EQ(i.name, "Adana Kebap (1,5 Porsiyon)") << i.id;
    ASSERT_EQ(i.options.size(), 1u) << i.id;
    EXPECT_EQ(i.options[0].name, "Soğansız") << i.id;
  }
  EXPECT_EQ(stored->items[0].quantity + stored->items[1].quantity, 3);
  // Each of the two lines has its own option row after the split.
  EXPECT_EQ(rowCount("order_item_options"), 2);
  // Removing the split-off line deletes its option row and leaves the other line's row alone.
  ASSERT_TRUE(orderService->RemoveItem(part->id).has_value());
  EXPECT_EQ(rowCount("order_item_options"), 1);
}

TEST_F(MenuChoices, OptionsReportCountsUnitsAndPriceDifferencesOfPaidLines) {
  // Paid lines: 2 units of "Porsiyon" with "Ekstra peynir" (+2000 each), and 1 unit of "1,5
  // Porsiyon" with "Ekstra peynir" and "Peynirsiz". The 5 cancelled units are expected to be left
  // out, which gives "Ekstra peynir" 3 units and 6000, and "Peynirsiz" 1 unit and −1000.
  addKebap(2, 0, {"Ekstra peynir"});
  addKebap(1, 1, {"Ekstra peynir", "Peynirsiz"});
  OrderItem cancelled = addKebap(5, 0, {"Soğansız"});
  ASSERT_TRUE(orderService->CancelItem(cancelled.id, "").has_value());
  auto o = orderService->GetOrderByID(orderId);
  // The order is paid in full in cash, using the grand total read after the cancellation.
  ASSERT_TRUE(paymentService->ProcessPayment(PaymentRequest{orderId, "cash", o->grandTotal, "w1", 0}).has_value());
  // Another, unpaid order's options are not sold yet.
  const std::string table2 = tableService->CreateTable("Masa 2", "Salon", 4, 2)->id;
  // orderId is reassigned so that addKebap below fills the second, unpaid order. Its 4 units must
  // not appear in the report.
  orderId = orderService->CreateOrder(table2, "w1", "dine_in")->id;
  addKebap(4, 0, {"Ekstra peynir"});

  ReportService reports(this->reports);
  // The report range is the order's own local day, so the paid lines fall inside it. A range in
  // 2000 finds nothing.
  const std::string day = o->createdAt.localDate();
  auto rows = reports.GetOptionsReport(day, day);
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].name, "Ekstra peynir");
  EXPECT_EQ((*rows)[0].optionId, optionNamed("Ekstra peynir"));
  EXPECT_EQ((*rows)[0].quantity, 3);
  EXPECT_EQ((*rows)[0].revenue, 6000);
  EXPECT_EQ((*rows)[1].name, "Peynirsiz");
  EXPECT_EQ((*rows)[1].groupName, "Ekstralar");
  EXPECT_EQ((*rows)[1].revenue, -1000);
  EXPECT_TRUE(reports.GetOptionsReport("2000-01-01", "2000-01-02")->empty());

  // Portions are rows of their own in the product report.
  auto products = reports.GetProductReport(day, day);
  ASSERT_TRUE(products.has_value());
  // Quantities are summed per line name, so the checks hold whether a name comes back in one row
  // or in several.
  std::map<std::string, int64_t> sold;
  for (const auto& p : products->products) sold[p.name] += p.quantity;
  EXPECT_EQ(sold["Adana Kebap (Porsiyon)"], 2);
  EXPECT_EQ(sold["Adana Kebap (1,5 Porsiyon)"], 1);
}

TEST_F(MenuChoices, PriceListCarriesPortionsAndAnOlderListStillImports) {
  auto csv = menu->ExportMenuCSV();
  ASSERT_TRUE(csv.has_value());
  EXPECT_NE(csv->find("Kategori;Ürün;Fiyat;KDV;Porsiyonlar\n"), std::string::npos) << *csv;
  // Prices are written with a dot and two decimals (18000 → 180.00), and portions as name=price
  // joined by '|'.
  EXPECT_NE(csv->find("Izgara;Adana Kebap;180.00;10;Porsiyon=180.00|1,5 Porsiyon=260.00\n"), std::string::npos) << *csv;

  // A list written before portions: the item's price moves, its portions stay.
  auto old = menu->ImportMenuCSVReport("Kategori;Ürün;Fiyat;KDV\nIzgara;Adana Kebap;190,00;10\n");
  ASSERT_TRUE(old.has_value()) << old.error().message();
  EXPECT_EQ(old->updated, 1);
  auto m = menu->GetMenuItemByID(kebap);
  EXPECT_EQ(m->price, 19000);
  ASSERT_EQ(m->portions.size(), 2u);
  EXPECT_EQ(m->portions[1].price, 26000);

  // The column moves the portions it names (and adds a new one), keeping ids.
  auto withPortions = menu->ImportMenuCSVReport(
      "Kategori;Ürün;Fiyat;KDV;Porsiyonlar\nIzgara;Adana Kebap;190,00;10;1,5 Porsiyon=275,50|Dürüm=150\n");
  ASSERT_TRUE(withPortions.has_value()) << withPortions.error().message();
  EXPECT_EQ(withPortions->updated, 1);
  m = menu->GetMenuItemByID(kebap);
  ASSERT_EQ(m->portions.size(), 3u);
  EXPECT_EQ(m->portions[1].id, portions[1].id);
  EXPECT_EQ(m->portions[1].price, 27550);
  EXPECT_EQ(m->portions[2].name, "Dürüm");
  EXPECT_EQ(m->portions[2].price, 15000);

  auto bad = menu->ImportMenuCSVReport("Kategori;Ürün;Fiyat;KDV;Porsiyonlar\nIzgara;Adana Kebap;190;10;Büyük\n");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "satır 2: porsiyon okunamadı (Büyük)");
}

}  // namespace
}  // namespace brivex
