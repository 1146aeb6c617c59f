/*
 * Exercises PaymentService against the database fixture. Each test builds orders through
 * OrderService, pays them whole or by selected lines, and then checks the returned payment,
 * change, remaining balance and closed flag. It also checks the stored payment rows and the
 * table's status. Amounts are integer minor units, so 12500 is a 125.00 order. A refusal or a
 * failed closing must leave the payments table with exactly the rows it had before.
 */
#include <gtest/gtest.h>

#include "core/timestamp.hpp"
#include "service/menu_service.hpp"
#include "service/order_service.hpp"
#include "service/payment_service.hpp"
#include "service/table_service.hpp"
#include "support/database_fixture.hpp"

namespace brivex {
namespace {

class PaymentServiceTest : public testing::DatabaseFixture {
 protected:
  // Both services are built over the fixture's own repositories, which is why tests can also check
  // rows directly through tables, orders and payments.
  void SetUp() override {
    DatabaseFixture::SetUp();
    orderService = std::make_unique<OrderService>(db, orders, tables, menuItems);
    service = std::make_unique<PaymentService>(db, payments, orders, tables);
    MenuService menu(categories, menuItems, settings);
    TableService tableService(tables, settings);
    // Prices are in minor units: kebap 9000, kola 3500, corba 4500 and ayran 3000. Sums used
    // below, such as 12500 and 29000, are built from these.
    auto c = menu.CreateCategory("Ana", "", "", 1);
    kebap = menu.CreateMenuItem(c->id, "Adana Kebap", 9000, 10, 1)->id;
    kola = menu.CreateMenuItem(c->id, "Kola", 3500, 20, 2)->id;
    corba = menu.CreateMenuItem(c->id, "Mercimek Çorbası", 4500, 10, 3)->id;
    ayran = menu.CreateMenuItem(c->id, "Ayran", 3000, 10, 4)->id;
    // Only one table is made here; tests that need another open order at the same time create
    // their own tables.
    masa = tableService.CreateTable("Masa 1", "Salon", 4, 1)->id;
  }

  // An order on the table with the given menu items, one unit each.
  Order orderWith(const std::vector<std::string>& items, const std::string& table = "") {
    // An empty table argument falls back to the fixture's table. The dereference assumes creation
    // succeeds.
    Order o = *orderService->CreateOrder(table.empty() ? masa : table, "w", "");
    // Each AddItem returns the whole updated order, so o is replaced to keep its totals and item
    // ids current.
    for (const auto& m : items) o = *orderService->AddItem({o.id, m, 1, "", "w"});
    return o;
  }
  // Reads the table fresh from the repository, so it reflects what a payment just did to it.
  std::string tableStatus() { return tables->GetByID(masa)->status; }

  std::unique_ptr<OrderService> orderService;
  std::unique_ptr<PaymentService> service;
  std::string kebap, kola, corba, ayran, masa;
};

// One row of the whole-order table: the request's method and tendered amount, then the expected
// recorded amount, change, remaining balance, whether the order closes, and the method kind stored
// on the payment.
struct WholeCase {
  const char* what;
  std::string method;
  int64_t tendered;
  int64_t paid, change, remaining;
  bool closed;
  std::string storedMethod;
};

TEST_F(PaymentServiceTest, WholePaymentCases) {
  // Every case pays a fresh kebap-plus-kola order of 12500. Cash over the balance is recorded at
  // the balance and the excess is returned, so 20000 gives 12500 paid and 7500 change. Card and
  // other kinds are cut to the balance with no change. Amounts under the balance leave the order
  // open, so 100 leaves 12400.
  const WholeCase cases[] = {
      {"cash above total gives change", "cash", 20000, 12500, 7500, 0, true, "cash"},
      {"card is cut to the balance", "card", 20000, 12500, 0, 0, true, "card"},
      {"other is cut too", "other", 13000, 12500, 0, 0, true, "other"},
      {"partial cash", "cash", 5000, 5000, 0, 7500, false, "cash"},
      {"exact card", "card", 12500, 12500, 0, 0, true, "card"},
      {"a meal card is booked as other", "Multinet", 13000, 12500, 0, 0, true, "other"},
      {"the cash type gives change", "Nakit", 15000, 12500, 2500, 0, true, "cash"},
      {"empty method counts as cash", "", 100, 100, 0, 12400, false, "cash"},
      {"zero records a zero payment", "card", 0, 0, 0, 12500, false, "card"},
  };
  for (const auto& c : cases) {
    Order o = orderWith({kebap, kola});
    ASSERT_EQ(o.grandTotal, 12500);
    // The request fields are order id, method name, tendered amount and who processed it.
    auto r = service->ProcessPayment({o.id, c.method, c.tendered, "cashier-1"});
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error().message();
    EXPECT_EQ(r->payment.amount, c.paid) << c.what;
    EXPECT_EQ(r->payment.method, c.storedMethod) << c.what;
    EXPECT_EQ(r->payment.processedBy, "cashier-1") << c.what;
    EXPECT_EQ(r->change, c.change) << c.what;
    EXPECT_EQ(r->remaining, c.remaining) << c.what;
    EXPECT_EQ(r->isClosed, c.closed) << c.what;
    ASSERT_TRUE(r->order.has_value()) << c.what;
    EXPECT_EQ(r->order->status, c.closed ? "paid" : "open") << c.what;
    EXPECT_EQ(r->order->closedAt.has_value(), c.closed) << c.what;
    // Closing frees the table, while a partial payment keeps it occupied.
    EXPECT_EQ(tableStatus(), c.closed ? "available" : "occupied") << c.what;
    if (!c.closed) {
      // The table holds one open order: settle this one before the next case.
      ASSERT_TRUE(service->ProcessPayment({o.id, "card", c.remaining, "c"}).has_value());
    }
  }
}

// Payments name the type the guest paid by; the kind drives change and the
// drawer, the name the reports. An unknown name is refused before anything is
// written.
TEST_F(PaymentServiceTest, PaymentTypesDecideKindAndName) {
  // Each method maps to a stored kind and a type name. Configured names keep their own name, while
  // the bare kinds and the empty method are stored under a default type name.
  struct Case {
    std::string method;
    std::string kind, typeName;
  } cases[] = {
      {"Nakit", "cash", "Nakit"},       {"Kredi Kartı", "card", "Kredi Kartı"},
      {"Multinet", "other", "Multinet"}, {"Havale/EFT", "other", "Havale/EFT"},
      {"cash", "cash", "Nakit"},         {"card", "card", "Kredi Kartı"},
      {"other", "other", "Diğer"},       {"", "cash", "Nakit"},
  };
  for (const auto& c : cases) {
    Order o = orderWith({kola});
    // 3500 pays the single kola exactly, so each case closes its order and the next iteration's
    // new order can use the table.
    auto r = service->ProcessPayment({o.id, c.method, 3500, "c"});
    ASSERT_TRUE(r.has_value()) << c.method << ": " << r.error().message();
    EXPECT_EQ(r->payment.method, c.kind) << c.method;
    EXPECT_EQ(r->payment.paymentType, c.typeName) << c.method;
    // Reads the stored row as well as the returned one, so the type name must be persisted and not
    // only echoed.
    auto stored = service->GetOrderPayments(o.id);
    ASSERT_EQ(stored->size(), 1u) << c.method;
    EXPECT_EQ((*stored)[0].paymentType, c.typeName) << c.method;
    EXPECT_EQ((*stored)[0].method, c.kind) << c.method;
  }

  Order o = orderWith({kola});
  const int64_t before = rowCount("payments");
  // The refused names include one differing only in case from a configured type, and the name the
  // bare other kind is stored under. Matching is therefore exact, and that stored name is not
  // itself accepted as input.
  for (const std::string bad : {"voucher", "multinet", "Diğer"}) {
    auto r = service->ProcessPayment({o.id, bad, 3500, "c"});
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error().kind(), ErrorKind::kInvalidInput) << bad;
    EXPECT_EQ(r.error().message(), "bilinmeyen ödeme türü: " + bad);
    // The line-selection path checks the method the same way and refuses before touching the
    // selected line.
    auto items = service->ProcessPaymentForItems({o.id, {o.items[0].id}, bad, 3500, "c"});
    ASSERT_FALSE(items.has_value()) << bad;
    EXPECT_EQ(items.error().message(), "bilinmeyen ödeme türü: " + bad);
  }
  EXPECT_EQ(rowCount("payments"), before);
  EXPECT_EQ(orders->GetByID(o.items[0].orderId)->items[0].status, "new");
}

// An equal share paid in cash: the amount is the share, the cash handed over
// is `received`, and the order shows what is left after each mix of payments.
TEST_F(PaymentServiceTest, SharesWithReceivedCashLeaveTheRightBalance) {
  Order o = orderWith({kebap, kebap, ayran, kola, corba});  // 290,00
  ASSERT_EQ(o.grandTotal, 29000);
  // The fifth field is the cash received. For a cash kind the change is received minus amount,
  // 10000 - 9667 = 333, and the balance drops to 29000 - 9667 = 19333.
  auto first = service->ProcessPayment({o.id, "Nakit", 9667, "c", 10000});
  ASSERT_TRUE(first.has_value()) << first.error().message();
  EXPECT_EQ(first->payment.amount, 9667);
  EXPECT_EQ(first->payment.received, 10000);
  EXPECT_EQ(first->change, 333);
  EXPECT_EQ(first->order->paidTotal(), 9667);
  EXPECT_EQ(first->order->balance(), 19333);

  // A card share never gives change, whatever "received" says.
  auto second = service->ProcessPayment({o.id, "Kredi Kartı", 9667, "c", 20000});
  ASSERT_TRUE(second.has_value());
  // For a card kind the stored received is reset to the amount, 9667, and the balance goes to
  // 19333 - 9667 = 9666.
  EXPECT_EQ(second->payment.received, 9667);
  EXPECT_EQ(second->change, 0);
  EXPECT_EQ(second->order->balance(), 9666);

  // Cash received below the amount is refused as invalid input rather than recorded as a smaller
  // payment.
  auto tooLittle = service->ProcessPayment({o.id, "Nakit", 9666, "c", 5000});
  ASSERT_FALSE(tooLittle.has_value());
  EXPECT_EQ(tooLittle.error().kind(), ErrorKind::kInvalidInput);
  EXPECT_EQ(tooLittle.error().message(), "alınan para ödenecek tutardan az");

  // The last share takes the remainder; an item payment can finish it too.
  auto last = service->ProcessPayment({o.id, "Multinet", 9666, "c"});
  ASSERT_TRUE(last.has_value());
  EXPECT_TRUE(last->isClosed);
  EXPECT_EQ(last->order->paidTotal(), 29000);
  EXPECT_EQ(last->order->balance(), 0);
  ASSERT_EQ(last->order->payments.size(), 3u);
  EXPECT_EQ(last->order->payments[2].paymentType, "Multinet");
}

TEST_F(PaymentServiceTest, ItemPaymentKeepsCashReceived) {
  Order o = orderWith({corba, ayran});
  // A zero tendered amount on an item payment takes the selected line's total, 4500. Cash received
  // of 5000 then yields 500 change and leaves the 3000 ayran unpaid.
  auto r = service->ProcessPaymentForItems({o.id, {o.items[0].id}, "Nakit", 0, "c", 5000});
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->payment.amount, 4500);
  EXPECT_EQ(r->payment.received, 5000);
  EXPECT_EQ(r->change, 500);
  EXPECT_EQ(r->order->balance(), 3000);
  // Without anything tendered the line is taken as paid exactly.
  auto rest = service->ProcessPaymentForItems({o.id, {o.items[1].id}, "Pluxee", 0, "c"});
  ASSERT_TRUE(rest.has_value());
  // With nothing tendered or received, received is set to the line total of 3000.
  EXPECT_EQ(rest->payment.received, 3000);
  EXPECT_EQ(rest->payment.paymentType, "Pluxee");
  EXPECT_TRUE(rest->isClosed);
}

TEST_F(PaymentServiceTest, PartialThenCloseAndBalance) {
  Order o = orderWith({kebap, kola});
  // Pays 5000 of 12500, so the balance query reports 7500 left and the table stays occupied.
  ASSERT_TRUE(service->ProcessPayment({o.id, "cash", 5000, "c"}).has_value());
  auto balance = service->GetOrderBalance(o.id);
  ASSERT_TRUE(balance.has_value());
  EXPECT_EQ(balance->grandTotal, 12500);
  EXPECT_EQ(balance->paid, 5000);
  EXPECT_EQ(balance->remaining, 7500);
  EXPECT_EQ(tableStatus(), "occupied");

  auto second = service->ProcessPayment({o.id, "card", 7500, "c"});
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(second->isClosed);
  EXPECT_EQ(tableStatus(), "available");
  // Closing clears the table's active order link as well as setting its status.
  EXPECT_FALSE(tables->GetByID(masa)->activeOrderId.has_value());
  // Lines keep their statuses when the whole order is paid.
  for (const auto& i : second->order->items) EXPECT_EQ(i.status, "new");

  // Payments are listed in the order they were made.
  auto list = service->GetOrderPayments(o.id);
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].amount, 5000);
  EXPECT_EQ((*list)[1].amount, 7500);

  // A closed order refuses any further payment, and the row count shows nothing was added.
  auto again = service->ProcessPayment({o.id, "cash", 100, "c"});
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(), "sipariş zaten kapatılmış");
  EXPECT_EQ(rowCount("payments"), 2);
}

TEST_F(PaymentServiceTest, RefusalsRecordNothing) {
  // Payments already reach the total although the order is still open.
  Order covered = orderWith({kola});
  // Written straight through the repository, so the order's payments equal its 3500 total while
  // its status stays open.
  Payment p;
  p.id = "p-1";
  p.orderId = covered.id;
  p.method = "cash";
  p.amount = 3500;
  p.processedBy = "c";
  ASSERT_TRUE(payments->Create(p).has_value());
  // An open order whose lines are all cancelled has nothing to pay.
  TableService tableService(tables, settings);
  // These get separate tables because the fixture table is already held by the covered order.
  Order allCancelled = orderWith({corba}, tableService.CreateTable("Masa 2", "Salon", 4, 2)->id);
  ASSERT_TRUE(orderService->CancelItem(allCancelled.items[0].id).has_value());
  Order cancelled = orderWith({kola}, tableService.CreateTable("Masa 3", "Salon", 4, 3)->id);
  ASSERT_TRUE(orderService->CancelOrder(cancelled.id).has_value());
  const int64_t before = rowCount("payments");

  // Each refused id is paired with its expected message. For the missing id the message nests the
  // lookup error, so the repository's text follows a doubled prefix.
  const std::pair<std::string, std::string> cases[] = {
      {covered.id, "sipariş zaten ödenmiş"},
      {allCancelled.id, "sipariş zaten ödenmiş"},
      {cancelled.id, "sipariş zaten kapatılmış"},
      {"missing", "sipariş bulunamadı: sipariş bulunamadı: record not found"}};
  for (const auto& [id, message] : cases) {
    auto r = service->ProcessPayment({id, "cash", 1000, "c"});
    ASSERT_FALSE(r.has_value()) << id;
    EXPECT_EQ(r.error().message(), message) << id;
    // The item path must refuse these orders too, even with an empty selection.
    auto items = service->ProcessPaymentForItems({id, {}, "cash", 1000, "c"});
    ASSERT_FALSE(items.has_value()) << id;
  }
  EXPECT_EQ(rowCount("payments"), before);
  // The balance includes the directly stored payment, so it reads zero for the still-open order.
  auto balance = service->GetOrderBalance(covered.id);
  EXPECT_EQ(balance->remaining, 0);
}

TEST_F(PaymentServiceTest, FailedClosingRecordsNoPayment) {
  Order o = orderWith({kebap, kola});
  // The trigger aborts any update that sets an order to paid, forcing the closing step to fail
  // while the payment itself is valid.
  ASSERT_TRUE(db->ExecScript("CREATE TRIGGER no_close BEFORE UPDATE ON orders "
                             "WHEN NEW.status = 'paid' BEGIN SELECT RAISE(ABORT, 'kapanmaz'); END")
                  .has_value());
  auto r = service->ProcessPayment({o.id, "cash", 20000, "c"});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "sipariş kapatılamadı: kapanmaz");
  // One transaction: no payment without the closing it belongs to.
  EXPECT_EQ(rowCount("payments"), 0);
  // The order, its balance and the table all stay as they were before the attempt.
  EXPECT_EQ(orders->GetByID(o.id)->status, "open");
  EXPECT_EQ(service->GetOrderBalance(o.id)->remaining, 12500);
  EXPECT_EQ(tableStatus(), "occupied");
}

TEST_F(PaymentServiceTest, ItemPaymentMarksLinesAndClosesWhenAllSettled) {
  Order o = orderWith({corba, ayran, kebap});
  const std::string soup = o.items[0].id, drink = o.items[1].id, main = o.items[2].id;
  // The unknown line id in the selection is skipped. The amount is soup plus drink, 4500 + 3000 =
  // 7500, and 10000 in cash returns 2500.
  auto r = service->ProcessPaymentForItems({o.id, {soup, drink, "unknown-id"}, "cash", 10000, "c"});
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->payment.amount, 7500);
  EXPECT_EQ(r->change, 2500);
  EXPECT_EQ(r->remaining, 9000);  // the true balance
  EXPECT_FALSE(r->isClosed);
  EXPECT_EQ(r->order->items[0].status, "paid");
  EXPECT_EQ(r->order->items[1].status, "paid");
  EXPECT_EQ(r->order->items[2].status, "new");
  EXPECT_EQ(tableStatus(), "occupied");

  // Already paid lines no longer count.
  auto none = service->ProcessPaymentForItems({o.id, {soup, drink}, "card", 0, "c"});
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), "seçili ürünlerin toplamı 0");
  EXPECT_EQ(rowCount("payments"), 1);

  // Card: the selected total is recorded whatever was tendered, no change.
  auto last = service->ProcessPaymentForItems({o.id, {main, soup}, "card", 50000, "c"});
  ASSERT_TRUE(last.has_value());
  // The already paid soup adds nothing, so the amount is the main course's 9000 alone.
  EXPECT_EQ(last->payment.amount, 9000);
  EXPECT_EQ(last->change, 0);
  EXPECT_TRUE(last->isClosed);
  EXPECT_EQ(last->order->status, "paid");
  EXPECT_EQ(tableStatus(), "available");
}

TEST_F(PaymentServiceTest, ItemPaymentOfSplitPartAndCancelledLines) {
  Order o = orderWith({kola, corba});
  // Raises the kola line to three units, 10500, before one unit is split off as its own line for
  // separate payment.
  o = *orderService->UpdateItemQuantity(o.items[0].id, 3);
  auto part = orderService->SplitItemForPayment(o.items[0].id, 1);
  ASSERT_TRUE(part.has_value());
  // The split line costs one unit, 3500, paid exactly in cash.
  auto r = service->ProcessPaymentForItems({o.id, {part->id}, "cash", 3500, "c"});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->payment.amount, 3500);
  EXPECT_EQ(r->change, 0);

  // Cancelled lines are settled too: paying the rest closes the order.
  ASSERT_TRUE(orderService->CancelItem(o.items[1].id).has_value());
  // A cancelled line has no value to pay, so selecting it alone totals zero and is refused.
  auto onlyCancelled = service->ProcessPaymentForItems({o.id, {o.items[1].id}, "cash", 0, "c"});
  ASSERT_FALSE(onlyCancelled.has_value());
  EXPECT_EQ(onlyCancelled.error().message(), "seçili ürünlerin toplamı 0");
  // The original kola line now holds the two remaining units, 7000. Once it is paid only a
  // cancelled line is left, and the order closes.
  auto rest = service->ProcessPaymentForItems({o.id, {o.items[0].id}, "other", 0, "c"});
  ASSERT_TRUE(rest.has_value());
  EXPECT_EQ(rest->payment.amount, 7000);
  EXPECT_EQ(rest->payment.method, "other");
  EXPECT_TRUE(rest->isClosed);
}

TEST_F(PaymentServiceTest, DailySummaryCountsTodayCashAndCardOnly) {
  // Each payment is stored straight through the repository on its own order with no table.
  for (auto [method, amount] : std::vector<std::pair<std::string, int64_t>>{
           {"cash", 6000}, {"cash", 4000}, {"card", 5000}, {"other", 2000}}) {
    Payment p;
    p.id = method + std::to_string(amount);
    Order o = *orderService->CreateOrder("", "w", "");
    p.orderId = o.id;
    p.method = method;
    p.amount = amount;
    p.processedBy = "c";
    ASSERT_TRUE(payments->Create(p).has_value());
  }
  // Cash is 6000 + 4000 = 10000 and card is 5000. The grand total is cash plus card, 15000,
  // leaving out the 2000 other payment.
  auto s = service->GetDailySummary();
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->cashTotal, 10000);
  EXPECT_EQ(s->cardTotal, 5000);
  EXPECT_EQ(s->grandTotal, 15000);
  // The JSON uses snake_case keys in this fixed order.
  EXPECT_EQ(toJSON(*s).dump(), R"({"cash_total":10000,"card_total":5000,"grand_total":15000})");
}

}  // namespace
}  // namespace brivex
