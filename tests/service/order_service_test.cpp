/*
 * Checks order handling in two layers: first the pure totals function, then an order service built
 * over a database fixture with a settable clock and tax flag. Each fixture test starts from a
 * three-item menu and two tables. It drives orders through opening, adding lines, kitchen states,
 * cancelling, splitting, moving and listing, and compares returned orders with what the
 * repositories hold. Error messages are compared word for word, so the wording of service errors
 * is part of what is tested. The last two tests call the service from several threads at once.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/clock.hpp"
#include "core/timestamp.hpp"
#include "core/uuid.hpp"
#include "domain/json.hpp"
#include "service/menu_service.hpp"
#include "service/order_service.hpp"
#include "service/order_totals.hpp"
#include "service/table_service.hpp"
#include "support/database_fixture.hpp"

namespace brivex {
namespace {

// Only the fields the totals cases vary are set; every other field keeps its default.
OrderItem line(int64_t total, int64_t rate, std::string status = "new") {
  OrderItem i;
  i.totalPrice = total;
  i.taxRate = rate;
  i.status = std::move(status);
  return i;
}

TEST(OrderTotals, PerLineIntegerTaxInBothModes) {
  struct Case {
    const char* what;
    std::vector<OrderItem> items;
    bool includesTax;
    OrderTotals expected;
  };
  // In included mode, each expected tax equals the line total minus its net part rounded down:
  // 9000 at 10 % gives 9000 − 8181 = 819, and 3500 at 20 % gives 3500 − 2916 = 584, so 1403 in all
  // while the grand total stays 12500. In added mode, 900 + 700 = 1600 is put on top for 14100.
  // Three lines of 1 at 10 % each carry 0.1 and end with no tax.
  const Case cases[] = {
      {"worked example, tax included", {line(9000, 10), line(3500, 20)}, true, {12500, 1403, 12500}},
      {"worked example, tax added", {line(9000, 10), line(3500, 20)}, false, {12500, 1600, 14100}},
      {"4500 at 10 %, included", {line(4500, 10)}, true, {4500, 410, 4500}},
      {"4500 at 10 %, added", {line(4500, 10)}, false, {4500, 450, 4950}},
      {"rate 0 carries no tax", {line(4500, 0), line(1000, 0)}, true, {5500, 0, 5500}},
      {"per line, not per rate", {line(1, 10), line(1, 10), line(1, 10)}, false, {3, 0, 3}},
      {"cancelled lines do not count, paid ones do",
       {line(9000, 10, "cancelled"), line(3500, 20, "paid")}, true, {3500, 584, 3500}},
      {"nothing left", {line(9000, 10, "cancelled")}, false, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    // A second argument of 0 keeps the grand total equal to the plain sum in each case.
    OrderTotals t = computeTotals(c.items, 0, c.includesTax);
    EXPECT_EQ(t.subTotal, c.expected.subTotal) << c.what;
    EXPECT_EQ(t.taxTotal, c.expected.taxTotal) << c.what;
    EXPECT_EQ(t.grandTotal, c.expected.grandTotal) << c.what;
  }
  // A second argument of 5000 against a subtotal of 1000 would go below zero; the grand total is
  // expected to stop at 0.
  EXPECT_EQ(computeTotals({line(1000, 0)}, 5000, true).grandTotal, 0);  // never negative
}

// 2025-06-15 12:00 local time.
Timestamp june() { return *Timestamp::parse("2025-06-15 12:00:00"); }
// One second past the month boundary, so orders opened after it belong to a new numbering month.
Timestamp july() { return *Timestamp::parse("2025-07-01 00:00:01"); }

// Gives each test a service, a menu and tables on the fixture's database, plus helpers that record
// a test failure but still return an empty order so the test can go on.
class OrderServiceTest : public testing::DatabaseFixture {
 protected:
  void SetUp() override {
    // The base setup must run first: it supplies db and the repositories passed to the services
    // below.
    DatabaseFixture::SetUp();
    // Order numbers carry the month: a fixed day keeps them predictable.
    service = std::make_unique<OrderService>(db, orders, tables, menuItems, clock, tax);
    // The menu prices, 9000 at 10 %, 3500 at 20 % and 4500 at 10 %, are the figures every worked
    // total below is built from.
    menu = std::make_unique<MenuService>(categories, menuItems, settings);
    tableService = std::make_unique<TableService>(tables, settings);
    auto c = menu->CreateCategory("Ana", "", "", 1);
    kebap = menu->CreateMenuItem(c->id, "Adana Kebap", 9000, 10, 1)->id;
    kola = menu->CreateMenuItem(c->id, "Kola", 3500, 20, 2)->id;
    corba = menu->CreateMenuItem(c->id, "Mercimek Çorbası", 4500, 10, 3)->id;
    masa1 = tableService->CreateTable("Masa 1", "Salon", 4, 1)->id;
    masa2 = tableService->CreateTable("Masa 2", "Salon", 4, 2)->id;
  }

  // An empty table id opens an order with no table; the test below shows it gets no table link.
  Order open(const std::string& table = "") {
    auto o = service->CreateOrder(table, "waiter-1", "");
    EXPECT_TRUE(o.has_value()) << o.error().message();
    return o.value_or(Order{});
  }
  Order add(const std::string& orderId, const std::string& menuItem, int64_t qty = 1,
            const std::string& note = "") {
    auto o = service->AddItem({orderId, menuItem, qty, note, "waiter-1"});
    EXPECT_TRUE(o.has_value()) << o.error().message();
    return o.value_or(Order{});
  }
  // Dereferences without a check, so it must only be given ids of tables that exist.
  DiningTable table(const std::string& id) { return *tables->GetByID(id); }

  // Both are handed to the service in SetUp, so clock->set and tax->set inside a test change what
  // the already built service uses.
  std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(june());
  std::shared_ptr<TaxSetting> tax = std::make_shared<TaxSetting>();
  std::unique_ptr<OrderService> service;
  std::unique_ptr<MenuService> menu;
  std::unique_ptr<TableService> tableService;
  std::string kebap, kola, corba, masa1, masa2;
};

TEST_F(OrderServiceTest, OpeningNumbersPerMonthAndOccupiesTable) {
  Order first = open(masa1);
  EXPECT_EQ(first.orderNumber, "2506-0001");
  EXPECT_EQ(first.status, "open");
  EXPECT_EQ(first.orderType, "dine_in");
  ASSERT_TRUE(first.table.has_value());
  EXPECT_EQ(table(masa1).status, "occupied");
  EXPECT_EQ(table(masa1).activeOrderId, std::optional<std::string>(first.id));

  // Cancelling both frees the table and clears its link to the order, as checked after the next
  // open.
  ASSERT_TRUE(service->CancelOrder(first.id).has_value());
  // The counter keeps counting past the cancelled order, so the number is not reused.
  EXPECT_EQ(open().orderNumber, "2506-0002");  // cancelled orders keep their number
  EXPECT_EQ(table(masa1).status, "available");
  EXPECT_FALSE(table(masa1).activeOrderId.has_value());

  // Moving into the next month restarts the counter at 0001 under the new month prefix.
  clock->set(july());
  EXPECT_EQ(open().orderNumber, "2507-0001");
}

TEST_F(OrderServiceTest, OpeningOnUnknownTableStoresNothing) {
  auto r = service->CreateOrder("no-such-table", "w", "");
  ASSERT_FALSE(r.has_value());
  // Each layer puts its own prefix before the inner message, yet the not-found kind survives the
  // wrapping.
  EXPECT_EQ(r.error().message(), "sipariş oluşturulamadı: masa bulunamadı: record not found");
  EXPECT_TRUE(r.error().isNotFound());
  EXPECT_EQ(rowCount("orders"), 0);
}

TEST_F(OrderServiceTest, NumberingContinuesPastNineThousandNineHundredNinetyNine) {
  Order seed;
  seed.id = newUUID();
  seed.orderNumber = "2506-9999";
  seed.waiterId = "w";
  // Written straight through the repository, so the service only finds this number as an existing
  // row.
  ASSERT_TRUE(orders->Create(seed).has_value());
  EXPECT_EQ(open().orderNumber, "2506-10000");
  // If the highest number were picked by text, "2506-9999" would still sort above "2506-10000" and
  // this open would get 10000 again; 10001 shows the count is taken as a number.
  EXPECT_EQ(open().orderNumber, "2506-10001");
}

TEST_F(OrderServiceTest, AddingLinesCopiesMenuAndRecalculates) {
  Order o = open(masa1);
  add(o.id, kebap, 0);      // quantity 0 becomes 1
  add(o.id, kebap, -3);     // and so does a negative one
  o = add(o.id, kola, 1, "buzsuz");
  ASSERT_EQ(o.items.size(), 3u);  // same item twice: two lines
  EXPECT_EQ(o.items[0].quantity, 1);
  EXPECT_EQ(o.items[1].quantity, 1);
  EXPECT_EQ(o.items[2].note, "buzsuz");
  EXPECT_EQ(o.items[2].name, "Kola");
  EXPECT_EQ(o.items[2].unitPrice, 3500);
  EXPECT_EQ(o.items[2].taxRate, 20);
  EXPECT_EQ(o.items[2].status, "new");
  EXPECT_EQ(o.items[2].createdBy, "waiter-1");
  // 9000 + 9000 + 3500 = 21500; the grand total equals it because the default tax setting counts
  // tax as included.
  EXPECT_EQ(o.subTotal, 21500);
  EXPECT_EQ(o.grandTotal, 21500);

  // A later menu change does not touch the line.
  ASSERT_TRUE(menu->BulkUpdatePrice(kola, 9900).has_value());
  // The line keeps the name, price and rate it had when added, not the menu's later price.
  EXPECT_EQ(service->GetOrderByID(o.id)->items[2].unitPrice, 3500);

  // The answer is the order as stored, byte for byte, also after a line
  // before the new one was removed.
  ASSERT_TRUE(service->RemoveItem(o.items[1].id).has_value());
  // Each add's returned order must match a fresh read exactly, so the response cannot be a locally
  // patched copy that drifts after removals.
  for (const auto& [what, item] : {std::pair{"after a removal", corba}, std::pair{"again", kebap}}) {
    Order answered = add(o.id, item, 2, "az pişmiş");
    auto stored = service->GetOrderByID(o.id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(toJSON(answered).dump(), toJSON(*stored).dump()) << what;
  }

  auto missingItem = service->AddItem({o.id, "no-such-item", 1, "", "w"});
  ASSERT_FALSE(missingItem.has_value());
  // A missing menu item is refused with both layers' messages.
  EXPECT_EQ(missingItem.error().message(), "menü öğesi bulunamadı: ürün bulunamadı: record not found");
}

// With the default included setting, the same two lines as the totals table give 12500, 1403 and
// 12500.
TEST_F(OrderServiceTest, WorkedExampleTotalsFollowTheTaxFlag) {
  Order o = open();
  add(o.id, kebap);
  o = add(o.id, kola);
  EXPECT_EQ(o.subTotal, 12500);
  EXPECT_EQ(o.taxTotal, 1403);
  EXPECT_EQ(o.grandTotal, 12500);

  tax->set(false);
  o = add(o.id, corba);
  // Adding and then removing a line leaves the lines as they were but forces a recalculation under
  // the new added-tax setting.
  o = *service->RemoveItem(o.items.back().id);
  EXPECT_EQ(o.subTotal, 12500);
  EXPECT_EQ(o.taxTotal, 1600);
  EXPECT_EQ(o.grandTotal, 14100);
  auto stored = orders->GetByID(o.id);
  // The repository copy carries the new totals too, so the recalculation was stored and not only
  // returned.
  EXPECT_EQ(stored->grandTotal, 14100);
}

TEST_F(OrderServiceTest, ClosedOrMissingOrderTakesNoLineAndIsNotSent) {
  Order paid = open(masa1);
  add(paid.id, kebap);
  // Marked paid by a direct repository update, bypassing the service.
  paid = *orders->GetByID(paid.id);
  paid.status = "paid";
  ASSERT_TRUE(orders->Update(paid).has_value());
  Order cancelled = open();
  ASSERT_TRUE(service->CancelOrder(cancelled.id).has_value());
  const int64_t linesBefore = rowCount("order_items");

  for (const auto& [id, message] : std::vector<std::pair<std::string, std::string>>{
           {paid.id, "kapalı siparişe ürün eklenemez"},
           {cancelled.id, "kapalı siparişe ürün eklenemez"},
           {"missing", "sipariş bulunamadı: record not found"}}) {
    auto r = service->AddItem({id, kola, 1, "", "w"});
    ASSERT_FALSE(r.has_value()) << id;
    EXPECT_EQ(r.error().message(), message) << id;
  }
  // No refused add left a line behind.
  EXPECT_EQ(rowCount("order_items"), linesBefore);

  for (const auto& id : {paid.id, cancelled.id}) {
    auto r = service->SendToKitchen(id);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "kapalı sipariş mutfağa gönderilemez");
  }
  auto after = orders->GetByID(paid.id);
  EXPECT_EQ(after->status, "paid");
  // The refused send changed neither the order status nor its unsent line.
  EXPECT_EQ(after->items[0].status, "new");
  EXPECT_EQ(orders->GetByID(cancelled.id)->status, "cancelled");
}

TEST_F(OrderServiceTest, KitchenFlowSendReadyAndSendAgain) {
  Order o = open(masa1);
  add(o.id, kebap);
  o = add(o.id, kola);
  o = *service->SendToKitchen(o.id);
  EXPECT_EQ(o.status, "preparing");
  for (const auto& i : o.items) EXPECT_EQ(i.status, "sent");

  o = *service->UpdateItemStatus(o.items[0].id, "ready");
  EXPECT_EQ(o.status, "preparing");  // one line still "sent"
  o = *service->UpdateItemStatus(o.items[1].id, "served");
  // The order turns ready once no line is still "sent"; one ready and one served line are enough.
  EXPECT_EQ(o.status, "ready");

  o = add(o.id, corba);
  // A second send moves only the new line to "sent" and leaves earlier kitchen progress alone.
  o = *service->SendToKitchen(o.id);
  EXPECT_EQ(o.status, "preparing");
  EXPECT_EQ(o.items[0].status, "ready");
  EXPECT_EQ(o.items[1].status, "served");
  EXPECT_EQ(o.items[2].status, "sent");

  // A line the kitchen never received has no kitchen progress.
  Order fresh = open();
  fresh = add(fresh.id, kola);
  auto notSent = service->UpdateItemStatus(fresh.items[0].id, "ready");
  ASSERT_FALSE(notSent.has_value());
  EXPECT_EQ(notSent.error().message(), "geçersiz kalem durumu");
  // The refused status change did not move the order out of open.
  EXPECT_EQ(orders->GetByID(fresh.id)->status, "open");
}

TEST_F(OrderServiceTest, CancelLineRules) {
  Order o = open();
  add(o.id, kebap);
  add(o.id, kola, 1, "limonlu");
  o = add(o.id, corba);
  const std::string plain = o.items[0].id, noted = o.items[1].id, served = o.items[2].id;
  ASSERT_TRUE(service->SendToKitchen(o.id).has_value());
  ASSERT_TRUE(service->UpdateItemStatus(served, "served").has_value());

  // Cancelling prefixes the note even when it was empty, and the cancelled kebab's 9000 drops out:
  // 3500 + 4500 = 8000.
  o = *service->CancelItem(plain);
  EXPECT_EQ(o.items[0].status, "cancelled");
  EXPECT_EQ(o.items[0].note, "[İPTAL] ");
  EXPECT_EQ(o.subTotal, 8000);
  o = *service->CancelItem(noted);
  EXPECT_EQ(o.items[1].note, "[İPTAL] limonlu");
  // Only the soup's 4500 remains.
  EXPECT_EQ(o.grandTotal, 4500);

  const std::pair<std::string, std::string> refused[] = {
      {plain, "bu kalem zaten iptal edilmiş"},
      {served, "servis edilmiş kalem iptal edilemez"},
      {"no-such-line", "sipariş kalemi bulunamadı"}};
  for (const auto& [id, message] : refused) {
    auto r = service->CancelItem(id);
    ASSERT_FALSE(r.has_value()) << id;
    EXPECT_EQ(r.error().message(), message) << id;
  }

  // A paid line stays paid: the money for it was taken.
  Order other = open();
  other = add(other.id, kola);
  // Set through raw SQL because no service call shown here marks a single line paid.
  ASSERT_TRUE(db->Exec("UPDATE order_items SET status = 'paid' WHERE id = ?", {other.items[0].id}).has_value());
  auto cancelledPaid = service->CancelItem(other.items[0].id);
  ASSERT_FALSE(cancelledPaid.has_value());
  EXPECT_EQ(cancelledPaid.error().message(), "ödenmiş kalem iptal edilemez");
}

TEST_F(OrderServiceTest, QuantityChangesAndRemovalRecalculate) {
  Order o = open();
  add(o.id, kebap);
  o = add(o.id, kola);
  // 3 × 3500 = 10500, and 9000 + 10500 = 19500.
  o = *service->UpdateItemQuantity(o.items[1].id, 3);
  EXPECT_EQ(o.items[1].totalPrice, 10500);
  EXPECT_EQ(o.subTotal, 19500);
  // A quantity of 0 removes the line rather than storing a zero-quantity line.
  o = *service->UpdateItemQuantity(o.items[1].id, 0);
  ASSERT_EQ(o.items.size(), 1u);
  EXPECT_EQ(o.subTotal, 9000);
  o = *service->RemoveItem(o.items[0].id);
  EXPECT_TRUE(o.items.empty());
  EXPECT_EQ(o.grandTotal, 0);

  // Lines of closed orders are history.
  Order closed = open();
  closed = add(closed.id, kola);
  ASSERT_TRUE(service->CancelOrder(closed.id).has_value());
  // The braced list runs all three calls, left to right, before the loop checks them; each must be
  // refused, so none changes the line.
  for (auto r : {service->UpdateItemQuantity(closed.items[0].id, 2),
                 service->RemoveItem(closed.items[0].id),
                 service->UpdateItemStatus(closed.items[0].id, "ready")}) {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "kapalı siparişin kalemi değiştirilemez");
  }
}

TEST_F(OrderServiceTest, SplitKeepsTotalsAndCopiesTheLine) {
  Order o = open();
  o = add(o.id, kola, 5, "soğuk");
  ASSERT_TRUE(service->SendToKitchen(o.id).has_value());
  const std::string id = o.items[0].id;

  // The new line takes 2 of the 5 at the same unit price, 2 × 3500 = 7000, and copies status and
  // note under a new id.
  auto part = service->SplitItemForPayment(id, 2);
  ASSERT_TRUE(part.has_value()) << part.error().message();
  EXPECT_EQ(part->quantity, 2);
  EXPECT_EQ(part->totalPrice, 7000);
  EXPECT_EQ(part->status, "sent");
  EXPECT_EQ(part->note, "soğuk");
  EXPECT_NE(part->id, id);
  Order after = *service->GetOrderByID(o.id);
  ASSERT_EQ(after.items.size(), 2u);
  EXPECT_EQ(after.items[0].quantity, 3);
  EXPECT_EQ(after.items[0].totalPrice, 10500);
  EXPECT_EQ(after.items[0].totalPrice + after.items[1].totalPrice, 17500);
  EXPECT_EQ(after.grandTotal, 17500);

  // The original line now holds 3, so asking for 3 is already equal to its quantity and refused.
  const std::pair<int64_t, std::string> refused[] = {
      {3, "adet, toplam miktara eşit veya fazla; bölmeye gerek yok"},
      {9, "adet, toplam miktara eşit veya fazla; bölmeye gerek yok"},
      {0, "geçersiz adet"},
      {-1, "geçersiz adet"}};
  for (const auto& [n, message] : refused) {
    auto r = service->SplitItemForPayment(id, n);
    ASSERT_FALSE(r.has_value()) << n;
    EXPECT_EQ(r.error().message(), message) << n;
  }
  // Only the first split added a row; every refused split inserted nothing.
  EXPECT_EQ(rowCount("order_items"), 2);
}

TEST_F(OrderServiceTest, SplitLeavesTheStoredTotalsEqualToTheLines) {
  // Tax is rounded per line: 3 × 35,00 at 20 % carries 17,50, its parts of
  // 2 and 1 carry 11,67 and 5,84.
  Order o = open();
  o = add(o.id, kola, 3, "");
  ASSERT_TRUE(service->SendToKitchen(o.id).has_value());
  ASSERT_TRUE(service->SplitItemForPayment(o.items[0].id, 1).has_value());
  Order after = *service->GetOrderByID(o.id);
  EXPECT_EQ(after.subTotal, 10500);
  // The parts' tax, 1167 + 584 = 1751, differs by one from the whole line's 1750, so the stored
  // tax must be recomputed from the lines after the split.
  EXPECT_EQ(after.taxTotal, 1167 + 584);
  EXPECT_EQ(after.grandTotal, 10500);
}

TEST_F(OrderServiceTest, SplitFailingHalfWayLeavesTheLineWhole) {
  Order o = open();
  o = add(o.id, kola, 5);
  // Make the insert of the new line fail after the old line was reduced.
  ASSERT_TRUE(db->ExecScript("CREATE TRIGGER no_new_lines BEFORE INSERT ON order_items "
                             "BEGIN SELECT RAISE(ABORT, 'kalem eklenemez'); END")
                  .has_value());
  // The split reduces the old line before inserting the new one; the trigger makes the insert
  // fail.
  auto r = service->SplitItemForPayment(o.items[0].id, 2);
  ASSERT_FALSE(r.has_value());
  auto stored = orders->GetByID(o.id);
  ASSERT_EQ(stored->items.size(), 1u);
  // The reduction was rolled back with the failed insert, so the line is still 5 at 17500.
  EXPECT_EQ(stored->items[0].quantity, 5);
  EXPECT_EQ(stored->items[0].totalPrice, 17500);
}

TEST_F(OrderServiceTest, MoveRules) {
  Order o = open(masa1);
  // Moving onto the order's own table counts as moving onto an occupied table and names it.
  auto self = service->MoveOrderToTable(o.id, masa1);
  ASSERT_FALSE(self.has_value());
  EXPECT_EQ(self.error().message(), "hedef masa dolu: Masa 1");

  auto missing = service->MoveOrderToTable(o.id, "no-table");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "hedef masa bulunamadı: masa bulunamadı: record not found");

  // A successful move frees the old table and occupies the new one in the same call.
  auto moved = service->MoveOrderToTable(o.id, masa2);
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->tableId, std::optional<std::string>(masa2));
  EXPECT_EQ(table(masa1).status, "available");
  EXPECT_FALSE(table(masa1).activeOrderId.has_value());
  EXPECT_EQ(table(masa2).status, "occupied");
  EXPECT_EQ(table(masa2).activeOrderId, std::optional<std::string>(o.id));

  // An order without a table can be put on one.
  Order takeaway = open();
  // masa1 is free again after the move above, so the order without a table can take it.
  ASSERT_TRUE(service->MoveOrderToTable(takeaway.id, masa1).has_value());
  EXPECT_EQ(table(masa1).activeOrderId, std::optional<std::string>(takeaway.id));

  ASSERT_TRUE(service->CancelOrder(takeaway.id).has_value());
  auto closed = service->MoveOrderToTable(takeaway.id, masa1);
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error().message(), "kapalı sipariş taşınamaz");

  auto noOrder = service->MoveOrderToTable("nope", masa1);
  ASSERT_FALSE(noOrder.has_value());
  // The not-found prefix appears twice because the service and the repository each add one.
  EXPECT_EQ(noOrder.error().message(), "sipariş bulunamadı: sipariş bulunamadı: record not found");
}

TEST_F(OrderServiceTest, ListsShowOnlyOpenOrdersNewestFirst) {
  Order a = open(masa1);
  Order b = open(masa2);
  auto c = service->CreateOrder("", "waiter-2", "");
  ASSERT_TRUE(service->CancelOrder(a.id).has_value());
  auto list = service->GetOpenOrders();
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 2u);
  // After a is cancelled, only b and c are open; c, opened last, comes first.
  EXPECT_EQ((*list)[0].id, c->id);
  EXPECT_EQ((*list)[1].id, b.id);
  auto mine = service->GetOrdersByWaiter("waiter-2");
  ASSERT_EQ(mine->size(), 1u);
  EXPECT_EQ(service->GetOrderByTable(masa2)->id, b.id);
  auto none = service->GetOrderByTable(masa1);
  ASSERT_FALSE(none.has_value());
  // The cancelled order no longer counts as the table's order, so the lookup reports not found.
  EXPECT_TRUE(none.error().isNotFound());
}

TEST_F(OrderServiceTest, SimultaneousOpeningsGetDistinctNumbers) {
  // 4 threads × 8 opens = 32 orders, all opened under the same fixed clock month.
  constexpr int kThreads = 4, kEach = 8;
  std::vector<std::thread> threads;
  std::mutex mu;
  std::vector<std::string> numbers;
  std::vector<std::string> errors;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        auto o = service->CreateOrder("", "w", "");
        // The lock guards only the two result vectors; the service calls themselves run
        // concurrently.
        std::lock_guard lock(mu);
        if (o) numbers.push_back(o->orderNumber);
        else errors.push_back(o.error().message());
      }
    });
  }
  for (auto& t : threads) t.join();
  // The streamed message is evaluated only when the check fails, so front() is never called on an
  // empty vector.
  EXPECT_TRUE(errors.empty()) << errors.front();
  std::set<std::string> distinct(numbers.begin(), numbers.end());
  EXPECT_EQ(distinct.size(), size_t(kThreads * kEach));
}

TEST_F(OrderServiceTest, SimultaneousAddsToOneOrderLoseNoLine) {
  Order o = open(masa1);
  constexpr int kThreads = 2, kEach = 15;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Thread 0 adds kebabs and thread 1 adds colas, all to the same order at once.
        if (!service->AddItem({o.id, t == 0 ? kebap : kola, 1, "", "w"})) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  Order after = *service->GetOrderByID(o.id);
  EXPECT_EQ(after.items.size(), size_t(kThreads * kEach));
  EXPECT_EQ(after.subTotal, kEach * (9000 + 3500));
  // 15 lines of each kind give 15 × 12500 = 187500, and in included mode each kebab carries 819
  // and each cola 584, so a line lost or a total recalculated from a stale read would show here.
  EXPECT_EQ(after.taxTotal, kEach * (819 + 584));
}

}  // namespace
}  // namespace brivex
