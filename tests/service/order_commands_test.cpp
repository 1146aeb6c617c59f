// The order commands both doors call: one open order per table, bounds,
// cancelling whole orders, kitchen progress rules, item payments that add up
// to the grand total, and rollback of a failing step.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "core/duration.hpp"
#include "core/timestamp.hpp"
#include "service/audit_log.hpp"
#include "service/auth_service.hpp"
#include "service/menu_service.hpp"
#include "service/order_commands.hpp"
#include "service/report_service.hpp"
#include "service/table_service.hpp"
#include "service_fixture.hpp"

namespace brivex {
namespace {

// The fixture gives both services the same TaxSetting, so one switch changes tax for orders and
// payments alike. The hooks record published event types, voided line sets and receipt kinds under
// mu, because one test calls commands from eight threads. Auth holds a cashier with PIN 8642 and a
// waiter with PIN 2468. The menu has kebap at 9000 and 10% tax, kola at 3333 and 20%, and corba at
// 4550 and 10%.
class OrderCommandsTest : public testing::DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    orderService = std::make_shared<OrderService>(db, orders, tables, menuItems, systemClock(), tax);
    paymentService = std::make_shared<PaymentService>(db, payments, orders, tables, systemClock(), tax);
    OrderCommandHooks hooks;
    hooks.publish = [this](std::string_view type, nlohmann::ordered_json) {
      std::lock_guard lock(mu);
      published.emplace_back(type);
    };
    // Stored as a set, so comparisons ignore the order of the voided lines.
    hooks.printVoid = [this](const Order&, const LineIDs& lines, const Actor&) {
      std::lock_guard lock(mu);
      voided.push_back(std::set<std::string>(lines.begin(), lines.end()));
    };
    // A payment that closes the order is recorded as "full", any other as "partial".
    hooks.printPayment = [this](const PaymentResult& r, const LineIDs&, const Actor&) {
      std::lock_guard lock(mu);
      receipts.push_back(r.isClosed ? "full" : "partial");
    };
    audit = std::make_shared<AuditLog>(db);
    auth = std::make_shared<AuthService>(users, config::JWTConfig{"order-commands-test-secret-0123456789", 8 * kNanosPerHour,
                                                                  24 * kNanosPerHour});
    auth->attach(db, settings, audit);
    // value_or leaves an empty user on failure, so a failed creation shows up later as a failed
    // expectation instead of stopping SetUp.
    manager = auth->CreateUser("Müdür", "8642", "cashier").value_or(User{});
    waiter = auth->CreateUser("Ayşe", "2468", "waiter").value_or(User{});
    cmd = std::make_unique<OrderCommands>(db, orderService, paymentService, auth, audit, hooks);
    menu = std::make_unique<MenuService>(categories, menuItems, settings);
    tableService = std::make_unique<TableService>(tables, settings);
    auto c = menu->CreateCategory("Ana", "", "kitchen", 1);
    kebap = menu->CreateMenuItem(c->id, "Adana Kebap", 9000, 10, 1)->id;
    kola = menu->CreateMenuItem(c->id, "Kola", 3333, 20, 2)->id;
    corba = menu->CreateMenuItem(c->id, "Mercimek Çorbası", 4550, 10, 3)->id;
    masa1 = tableService->CreateTable("Masa 1", "Salon", 4, 1)->id;
    masa2 = tableService->CreateTable("Masa 2", "Salon", 4, 2)->id;
  }

  // Opens an order for the fixture's cashier actor with waiter id "w1" and returns an empty Order
  // on failure after marking the test failed.
  Order open(const std::string& table) {
    auto o = cmd->CreateOrder(actor, table, "w1", "dine_in");
    EXPECT_TRUE(o.has_value()) << o.error().message();
    return o.value_or(Order{});
  }
  Order add(const std::string& orderId, const std::string& item, int64_t qty = 1, const std::string& note = "") {
    auto o = cmd->AddItem(actor, {orderId, item, qty, note, "w1"});
    EXPECT_TRUE(o.has_value()) << o.error().message();
    return o.value_or(Order{});
  }
  // Returns the first line for that menu item, or an empty string when the order has none.
  std::string lineOf(const Order& o, const std::string& menuItem) {
    for (const auto& i : o.items)
      if (i.menuItemId == menuItem) return i.id;
    return "";
  }
  // Dereferences the sum unchecked, so a failed query ends the test.
  int64_t paidSum(const std::string& orderId) { return *payments->SumByOrderID(orderId); }

  // The audit actions written so far, oldest first.
  std::vector<std::string> audits() {
    std::vector<std::string> out;
    // Only order and payment aggregates are read, so journal rows of any other aggregate are left
    // out. Rows come in insert order.
    EXPECT_TRUE(db->Query("SELECT event_type FROM event_logs WHERE aggregate_type IN ('order','payment') ORDER BY id",
                          {}, [&](const Row& r) { out.push_back(r.text(0)); })
                    .has_value());
    return out;
  }
  // A forced failure of the audit write for one action.
  void failAuditOf(const std::string& action) {
    // A TEMP trigger named fail_audit allows one forced failure at a time. The named action is
    // spliced into the SQL text, so callers pass only literal action names. One test drops
    // temp.fail_audit to make writes work again.
    ASSERT_TRUE(db->Exec("CREATE TEMP TRIGGER fail_audit BEFORE INSERT ON event_logs WHEN NEW.event_type = '" + action +
                         "' BEGIN SELECT RAISE(ABORT, 'denetim kaydı yazılamadı'); END")
                    .has_value());
  }

  Actor actor{"c1", "cashier", "desktop", "", "Kasa"};
  std::shared_ptr<AuditLog> audit;
  std::shared_ptr<AuthService> auth;
  User manager, waiter;
  // One shared object: tax->set in a test reaches both services built in SetUp.
  std::shared_ptr<TaxSetting> tax = std::make_shared<TaxSetting>();
  std::shared_ptr<OrderService> orderService;
  std::shared_ptr<PaymentService> paymentService;
  std::unique_ptr<OrderCommands> cmd;
  std::unique_ptr<MenuService> menu;
  std::unique_ptr<TableService> tableService;
  std::string kebap, kola, corba, masa1, masa2;
  std::mutex mu;
  std::vector<std::string> published, receipts;
  std::vector<std::set<std::string>> voided;
};

// Eight threads race to open Masa 1. A single distinct id, together with one orders row, means
// every thread got the same order back. Only the first opening publishes order.created, and the
// table points at that order.
TEST_F(OrderCommandsTest, ConcurrentOpeningsOfOneTableGiveOneOrderAndOneEvent) {
  constexpr int kThreads = 8;
  std::vector<std::string> ids(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // i is captured by value so each thread writes its own slot, and the joins below finish all
    // writes before the checks.
    threads.emplace_back([&, i] {
      auto o = cmd->CreateOrder(actor, masa1, "w1", "dine_in");
      if (o) ids[i] = o->id;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 1u);
  EXPECT_EQ(rowCount("orders"), 1);
  EXPECT_EQ(std::count(published.begin(), published.end(), "order.created"), 1);
  EXPECT_EQ(tables->GetByID(masa1)->activeOrderId, std::optional<std::string>(ids[0]));
}

// An unknown table is reported as kNotFound, and no order row is written before the table check
// fails.
TEST_F(OrderCommandsTest, OpeningAnUnknownTableIsNotFoundAndStoresNothing) {
  auto r = cmd->CreateOrder(actor, "no-such-table", "w1", "");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), ErrorKind::kNotFound);
  EXPECT_EQ(rowCount("orders"), 0);
}

// Bounds on AddItem: quantity at most 999, a note of at most 500 characters, and a line total that
// fits in 64 bits. Each refusal is kInvalidInput and stores no line.
TEST_F(OrderCommandsTest, QuantitiesNotesAndAmountsAreBounded) {
  Order o = open(masa1);
  // The menu refuses such a price today; a file from before may still hold
  // one, so the line total keeps its own bound.
  std::optional<MenuItem> huge = *menuItems->GetByID(kebap);
  // The copy goes straight to the repository, so no menu check applies to its price.
  huge->id = "huge";
  huge->name = "Altın";
  // Three units at INT64_MAX / 2 exceed INT64_MAX, which is what the "total overflows" case relies
  // on.
  huge->price = INT64_MAX / 2;
  ASSERT_TRUE(menuItems->Create(*huge).has_value());
  struct Case {
    const char* what;
    int64_t qty;
    std::string note;
    std::string item;
    std::string error;
  };
  // Adding "b" makes the note 501 characters.
  const std::string note500(500, 'a');
  const Case cases[] = {
      {"1000 units", 1000, "", kebap, "adet en fazla 999 olabilir"},
      {"10^18 units", 1000000000000000000LL, "", kebap, "adet en fazla 999 olabilir"},
      {"501-character note", 1, note500 + "b", kebap, "not en fazla 500 karakter olabilir"},
      {"total overflows 64 bits", 3, "", huge->id, "tutar çok büyük"},
  };
  for (const auto& c : cases) {
    auto r = cmd->AddItem(actor, {o.id, c.item, c.qty, c.note, "w1"});
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().message(), c.error) << c.what;
    EXPECT_EQ(r.error().kind(), ErrorKind::kInvalidInput) << c.what;
  }
  EXPECT_EQ(rowCount("order_items"), 0);

  // 500 code points of Turkish text are fine; 999 is the largest quantity.
  std::string turkish;
  // 500 "ş" take 1000 bytes, so the bound counts characters, not bytes.
  for (int i = 0; i < 500; ++i) turkish += "ş";
  Order ok = add(o.id, kebap, 999, turkish);
  // 999 × 9000 = 8991000. The default tax setting adds nothing on top here.
  EXPECT_EQ(ok.grandTotal, 999 * 9000);
  const std::string line = ok.items[0].id;
  // A quantity of 2^62 and a quantity of 1000 are both refused on update, and the stored total
  // stays 8991000.
  for (int64_t qty : {int64_t{1} << 62, int64_t{1000}}) {
    auto r = cmd->UpdateItemQuantity(actor, line, qty);
    ASSERT_FALSE(r.has_value()) << qty;
    EXPECT_EQ(r.error().message(), "adet en fazla 999 olabilir") << qty;
  }
  EXPECT_EQ(orders->GetByID(o.id)->grandTotal, 999 * 9000);
}

// Before the send, a note can still be edited. After it, a quantity change, a removal and a note
// edit are all refused with kFailedPrecondition, and the stored line keeps quantity 2 and the
// earlier note.
TEST_F(OrderCommandsTest, SentLinesChangeOnlyByCancelling) {
  Order o = open(masa1);
  o = add(o.id, kebap, 2, "acısız");
  const std::string line = o.items[0].id;
  ASSERT_TRUE(cmd->UpdateItemNote(actor, line, "acısız, az pişmiş").has_value());
  ASSERT_TRUE(cmd->SendToKitchen(actor, o.id).has_value());
  // A braced list is evaluated left to right, so each of the three calls runs once before the
  // loop.
  for (auto r : {cmd->UpdateItemQuantity(actor, line, 3), cmd->RemoveItem(actor, line),
                 cmd->UpdateItemNote(actor, line, "x")}) {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "mutfağa gönderilmiş kalem değiştirilemez; iptal edin");
    EXPECT_EQ(r.error().kind(), ErrorKind::kFailedPrecondition);
  }
  auto stored = orders->GetByID(o.id);
  EXPECT_EQ(stored->items[0].quantity, 2);
  EXPECT_EQ(stored->items[0].note, "acısız, az pişmiş");
}

// Only kitchen progress is accepted on a sent line. Paid, cancelled, new, an unknown word and an
// empty status are refused, and the order stays "preparing". Going back from ready to preparing is
// allowed. The order status follows the line: ready makes it "ready", served keeps "ready", and
// sent brings back "preparing".
TEST_F(OrderCommandsTest, ItemStatusAcceptsOnlyKitchenProgressOnSentLines) {
  Order o = open(masa1);
  o = add(o.id, kebap);
  const std::string line = o.items[0].id;
  // A new line was never sent.
  EXPECT_EQ(cmd->UpdateItemStatus(actor, line, "ready").error().message(), "geçersiz kalem durumu");
  ASSERT_TRUE(cmd->SendToKitchen(actor, o.id).has_value());

  struct Case {
    std::string status;
    bool ok;
    std::string orderStatus;
  };
  const Case cases[] = {{"paid", false, "preparing"},     {"cancelled", false, "preparing"},
                        {"new", false, "preparing"},      {"hazır", false, "preparing"},
                        {"", false, "preparing"},         {"preparing", true, "preparing"},
                        {"ready", true, "ready"},         {"preparing", true, "preparing"},  // geri al
                        {"served", true, "ready"},        {"sent", true, "preparing"}};
  for (const auto& c : cases) {
    auto r = cmd->UpdateItemStatus(actor, line, c.status);
    EXPECT_EQ(r.has_value(), c.ok) << c.status;
    if (!r) {
      EXPECT_EQ(r.error().message(), "geçersiz kalem durumu") << c.status;
    }
    EXPECT_EQ(orders->GetByID(o.id)->status, c.orderStatus) << c.status;
  }
  ASSERT_TRUE(cmd->CancelOrder(actor, o.id, "").has_value());
  // A cancelled order accepts no further status change.
  EXPECT_FALSE(cmd->UpdateItemStatus(actor, line, "ready").has_value());  // closed order
}

// Kebap ×2 and kola are sent, while corba is still new. The cancel marks all three lines
// cancelled, with the prefix and the reason in their notes. The void print gets only the two sent
// lines, one journal row is written and the table is freed.
TEST_F(OrderCommandsTest, CancellingAnOrderVoidsSentLinesFreesTheTableAndShowsInTheReport) {
  Order o = open(masa1);
  add(o.id, kebap, 2, "acısız");
  o = add(o.id, kola);
  ASSERT_TRUE(cmd->SendToKitchen(actor, o.id).has_value());
  o = add(o.id, corba);  // still new: no void ticket for it
  const std::string kebapLine = lineOf(o, kebap), kolaLine = lineOf(o, kola), corbaLine = lineOf(o, corba);

  auto cancelled = cmd->CancelOrder(actor, o.id, "müşteri vazgeçti");
  ASSERT_TRUE(cancelled.has_value()) << cancelled.error().message();
  EXPECT_EQ(cancelled->status, "cancelled");
  for (const auto& item : cancelled->items) {
    EXPECT_EQ(item.status, "cancelled") << item.name;
    EXPECT_TRUE(item.note.starts_with("[İPTAL] ")) << item.note;
    EXPECT_NE(item.note.find("müşteri vazgeçti"), std::string::npos) << item.note;
  }
  ASSERT_EQ(voided.size(), 1u);
  EXPECT_EQ(voided[0], (std::set<std::string>{kebapLine, kolaLine}));
  EXPECT_EQ(audits(), std::vector<std::string>{"order.cancelled"});
  EXPECT_EQ(tables->GetByID(masa1)->status, "available");

  ReportService report(reports);
  // The report runs from today to today, which covers the cancel just made.
  const std::string today = Timestamp::now().localDate();
  auto r = report.GetCancellationReport(today, today);
  ASSERT_TRUE(r.has_value());
  // Quantities 2 + 1 + 1 give 4, and the loss is 18000 + 3333 + 4550 = 25883, unsent corba
  // included.
  EXPECT_EQ(r->totalQty, 4);
  EXPECT_EQ(r->totalLost, 2 * 9000 + 3333 + 4550);

  // Cancelled or paid orders cannot be cancelled again.
  auto again = cmd->CancelOrder(actor, o.id, "");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(), "kapalı sipariş iptal edilemez");
}

TEST_F(OrderCommandsTest, AnOrderWithAPaymentCannotBeCancelled) {
  Order o = open(masa1);
  o = add(o.id, kebap);
  add(o.id, kola);
  // A 9000 cash payment for the kebap line alone is enough to block cancelling the whole order.
  ASSERT_TRUE(cmd->ProcessPaymentForItems(actor, {o.id, {o.items[0].id}, "cash", 9000, "c1"}).has_value());
  auto r = cmd->CancelOrder(actor, o.id, "");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "ödemesi alınmış sipariş iptal edilemez");
  EXPECT_EQ(orders->GetByID(o.id)->status, "open");
  EXPECT_EQ(tables->GetByID(masa1)->status, "occupied");
}

// ReleaseEmptyOrder returns a nested optional. The outer one carries errors. The inner one is
// empty when the order still has lines, and then the order and table are kept. An order whose only
// line was removed counts as empty: it becomes cancelled and the table loses its active order.
TEST_F(OrderCommandsTest, ReleasingAnEmptyOrderFreesTheTableButKeepsOneWithLines) {
  Order empty = open(masa1);
  Order full = open(masa2);
  add(full.id, kebap);
  EXPECT_FALSE(cmd->ReleaseEmptyOrder(actor, full.id)->has_value());
  EXPECT_EQ(tables->GetByID(masa2)->status, "occupied");

  Order withRemoved = add(empty.id, kola);
  ASSERT_TRUE(cmd->RemoveItem(actor, withRemoved.items[0].id).has_value());
  auto released = cmd->ReleaseEmptyOrder(actor, empty.id);
  ASSERT_TRUE(released.has_value() && released->has_value());
  EXPECT_EQ((*released)->status, "cancelled");
  EXPECT_EQ(tables->GetByID(masa1)->status, "available");
  EXPECT_FALSE(tables->GetByID(masa1)->activeOrderId.has_value());
}

// With tax added on top, the per-line tax in the comments gives a grand total of 16883 + 2021 =
// 18904. The first payment covers kebap and kola, 9900 + 3999 = 13899. It gives 6101 change from
// 20000 and leaves 5005.
TEST_F(OrderCommandsTest, ItemPaymentsWithTaxExcludedAddUpToTheGrandTotal) {
  tax->set(false);  // one switch reaches both services
  Order o = open(masa1);
  add(o.id, kebap);                 // 9000 + 900 tax
  add(o.id, kola);                  // 3333 + 666 tax
  o = add(o.id, corba);             // 4550 + 455 tax
  ASSERT_EQ(o.grandTotal, 9000 + 3333 + 4550 + 900 + 666 + 455);

  auto first = cmd->ProcessPaymentForItems(actor, {o.id, {lineOf(o, kebap), lineOf(o, kola)}, "cash", 20000, "c1"});
  ASSERT_TRUE(first.has_value()) << first.error().message();
  // The payment amount is the lines' total with tax, not the cash handed over.
  EXPECT_EQ(first->payment.amount, 9900 + 3999);
  EXPECT_EQ(first->change, 20000 - 13899);
  EXPECT_EQ(first->remaining, o.grandTotal - 13899);
  EXPECT_FALSE(first->isClosed);
  EXPECT_EQ(paymentService->GetOrderBalance(o.id)->remaining, first->remaining);

  // Tendering 0 by card still charges the remaining line total, 4550 + 455 = 5005, and the payment
  // closes the order.
  auto last = cmd->ProcessPaymentForItems(actor, {o.id, {lineOf(o, corba)}, "card", 0, "c1"});
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->payment.amount, 5005);
  EXPECT_EQ(last->remaining, 0);
  EXPECT_TRUE(last->isClosed);
  EXPECT_EQ(paidSum(o.id), o.grandTotal);
  // Closing the order frees the table, and the receipts hook sees partial, then full.
  EXPECT_EQ(receipts, (std::vector<std::string>{"partial", "full"}));
  EXPECT_EQ(tables->GetByID(masa1)->status, "available");
}

// The 5000 paid on account is deducted first. Settling both lines then charges only grandTotal -
// 5000, not their full sum, and change is figured from that amount.
TEST_F(OrderCommandsTest, TheSettlingPaymentTakesWhatIsLeftAfterAPaymentOnAccount) {
  Order o = open(masa1);
  add(o.id, kebap);
  o = add(o.id, kola);
  auto onAccount = cmd->ProcessPayment(actor, {o.id, "cash", 5000, "c1"});
  ASSERT_TRUE(onAccount.has_value());
  EXPECT_EQ(onAccount->remaining, o.grandTotal - 5000);
  auto settle = cmd->ProcessPaymentForItems(actor, {o.id, {lineOf(o, kebap), lineOf(o, kola)}, "cash", 10000, "c1"});
  ASSERT_TRUE(settle.has_value());
  EXPECT_EQ(settle->payment.amount, o.grandTotal - 5000);
  EXPECT_EQ(settle->change, 10000 - (o.grandTotal - 5000));
  EXPECT_TRUE(settle->isClosed);
  EXPECT_EQ(paidSum(o.id), o.grandTotal);
}

TEST_F(OrderCommandsTest, AFailingStepRollsTheWholePaymentBack) {
  Order o = open(masa1);
  o = add(o.id, kebap);
  // The line update fails after the payment row was written.
  ASSERT_TRUE(db->Exec("CREATE TRIGGER no_paid BEFORE UPDATE ON order_items WHEN NEW.status = 'paid' "
                       "BEGIN SELECT RAISE(ABORT, 'disk dolu'); END")
                  .has_value());
  // The trigger aborts the line's switch to "paid". No payments row is left afterwards, the order
  // stays open and the table stays occupied.
  auto r = cmd->ProcessPaymentForItems(actor, {o.id, {o.items[0].id}, "cash", 9000, "c1"});
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().message().find("disk dolu"), std::string::npos);
  EXPECT_EQ(rowCount("payments"), 0);
  EXPECT_EQ(orders->GetByID(o.id)->status, "open");
  EXPECT_EQ(tables->GetByID(masa1)->status, "occupied");

  // And an audit row that cannot be written undoes the cancel it describes.
  ASSERT_TRUE(cmd->SendToKitchen(actor, o.id).has_value());
  // With the journal write failing, the cancel rolls back. The order stays "preparing", its line
  // stays "sent" and no void ticket is printed.
  failAuditOf("order.cancelled");
  auto c = cmd->CancelOrder(actor, o.id, "");
  ASSERT_FALSE(c.has_value());
  EXPECT_EQ(orders->GetByID(o.id)->status, "preparing");
  EXPECT_EQ(orders->GetByID(o.id)->items[0].status, "sent");
  EXPECT_TRUE(voided.empty());
}

// A move onto an occupied table is refused, and the error names the target table. Once that
// table's order is cancelled, the move frees Masa 1 and gives Masa 2 the moved order. The move is
// journalled as order.moved.
TEST_F(OrderCommandsTest, MovingKeepsOneOrderPerTable) {
  Order a = open(masa1);
  add(a.id, kebap);
  Order b = open(masa2);
  add(b.id, kola);
  auto refused = cmd->MoveOrder(actor, a.id, masa2);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "hedef masa dolu: Masa 2");
  ASSERT_TRUE(cmd->CancelOrder(actor, b.id, "").has_value());
  auto moved = cmd->MoveOrder(actor, a.id, masa2);
  ASSERT_TRUE(moved.has_value()) << moved.error().message();
  EXPECT_EQ(tables->GetByID(masa1)->status, "available");
  EXPECT_EQ(tables->GetByID(masa2)->activeOrderId, std::optional<std::string>(a.id));
  EXPECT_EQ(audits().back(), "order.moved");
}

// The move's row names both tables as they were called at the move, so the
// history reads "Masa 1 → Bahçe 2" even after a table is renamed.
TEST_F(OrderCommandsTest, MoveIsAuditedFromAndToByTableName) {
  const std::string bahce = tableService->CreateTable("Bahçe 2", "Salon", 4, 3)->id;
  Order a = open(masa1);
  add(a.id, kebap);
  ASSERT_TRUE(cmd->MoveOrder(actor, a.id, bahce).has_value());
  ASSERT_TRUE(tableService->UpdateTable(bahce, "Teras 1", "Salon", 4, 3).has_value());
  // Rows come newest first, so the front row is the move.
  auto rows = audit->List(AuditQuery{"", "", "", "order"});
  ASSERT_TRUE(rows.has_value());
  ASSERT_FALSE(rows->empty());
  const AuditRow& r = rows->front();
  ASSERT_EQ(r.action, "order.moved");
  EXPECT_EQ(r.details["from_table_id"], masa1);
  EXPECT_EQ(r.details["to_table_id"], bahce);
  EXPECT_EQ(r.details["from_table_name"], "Masa 1");
  EXPECT_EQ(r.details["to_table_name"], "Bahçe 2");
  // The summary is built from the names stored at the move, so renaming Bahçe 2 to Teras 1 does
  // not change it.
  EXPECT_EQ(auditSummary(r.action, r.details), "Masa 1 → Bahçe 2");
}

// The cancel of a sent line whose audit row cannot be written leaves no
// trace anywhere: not in the database, not on the hub, not on a printer.
TEST_F(OrderCommandsTest, ACancelThatRollsBackNeitherBroadcastsNorPrints) {
  Order o = open(masa1);
  o = add(o.id, kebap, 2);
  ASSERT_TRUE(cmd->SendToKitchen(actor, o.id).has_value());
  const std::string line = lineOf(o, kebap);
  // Cleared so only what the cancel itself publishes is checked.
  published.clear();
  failAuditOf("order.item_cancelled");

  auto c = cmd->CancelItem(actor, line, "yanlış sipariş");
  ASSERT_FALSE(c.has_value());
  EXPECT_NE(c.error().message().find("denetim kaydı yazılamadı"), std::string::npos) << c.error().message();
  EXPECT_TRUE(published.empty()) << published.front();
  EXPECT_TRUE(voided.empty());
  auto stored = orders->GetByID(o.id);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->items[0].status, "sent");
  EXPECT_EQ(stored->grandTotal, o.grandTotal);
  // No order or payment journal row is left. Opening, adding and sending write none of these, as
  // the cancel test above also shows.
  EXPECT_EQ(audits(), std::vector<std::string>{});

  // The same cancel once the journal works: one event, one ticket, one row.
  ASSERT_TRUE(db->Exec("DROP TRIGGER temp.fail_audit").has_value());
  ASSERT_TRUE(cmd->CancelItem(actor, line, "yanlış sipariş").has_value());
  EXPECT_EQ(published, std::vector<std::string>{"order.item_cancelled"});
  ASSERT_EQ(voided.size(), 1u);
  EXPECT_EQ(audits(), std::vector<std::string>{"order.item_cancelled"});
}

// A nested change that fails inside a larger one takes its queued effects
// with it; the outer change's own effects still leave after the commit.
TEST_F(OrderCommandsTest, EffectsLeaveOnlyAfterTheOutermostCommit) {
  // Inside one outer transaction, the first AddItem succeeds and the second fails on an unknown
  // item. Nothing is published before the commit. Afterwards only the successful add's event
  // appears, so the failed inner change takes its queued event with it.
  Order o = open(masa1);
  published.clear();
  std::vector<std::string> seenInside;
  auto st = db->Transaction([&]() -> Status {
    EXPECT_TRUE(cmd->AddItem(actor, {o.id, kebap, 1, "", "c1"}).has_value());
    EXPECT_FALSE(cmd->AddItem(actor, {o.id, "yok-boyle-urun", 1, "", "c1"}).has_value());
    seenInside = published;
    return {};
  });
  ASSERT_TRUE(st.has_value());
  EXPECT_TRUE(seenInside.empty()) << "an event left before the commit";
  EXPECT_EQ(published, std::vector<std::string>{"order.item_added"});

  published.clear();
  (void)db->Transaction([&]() -> Status {
    EXPECT_TRUE(cmd->AddItem(actor, {o.id, kola, 1, "", "c1"}).has_value());
    return fail("vazgeçildi");
  });
  EXPECT_TRUE(published.empty());
}

// Who may void what, decided inside the cancel: a waiter alone voids only
// its own unsent lines; sent work needs a manager's PIN, and the row names
// the manager.
TEST_F(OrderCommandsTest, WaiterVoidsOfSentWorkNeedAManagersPin) {
  // Ayşe cancels her own unsent kola line with no PIN. On the sent kebap line, an empty PIN and
  // her own waiter PIN both give "approval needed", and a wrong PIN gives "invalid PIN", all
  // kPermissionDenied. Only the manager's 8642 succeeds.
  const Actor ayse{waiter.id, "waiter", "waiter", "10.0.0.5", "Ayşe"};
  auto o = cmd->CreateOrder(ayse, masa1, waiter.id, "dine_in");
  ASSERT_TRUE(o.has_value());
  Order withLines = *cmd->AddItem(ayse, {o->id, kebap, 1, "", waiter.id});
  withLines = *cmd->AddItem(ayse, {o->id, kola, 1, "", waiter.id});
  const std::string own = lineOf(withLines, kola);
  ASSERT_TRUE(cmd->CancelItem(ayse, own).has_value()) << "an own unsent line needs nobody";
  ASSERT_TRUE(cmd->SendToKitchen(ayse, o->id).has_value());
  const std::string sent = lineOf(withLines, kebap);

  struct Case {
    const char* pin;
    ErrorKind kind;
    const char* text;
  } cases[] = {
      {"", ErrorKind::kPermissionDenied, "Yönetici onayı gerekli"},
      {"2468", ErrorKind::kPermissionDenied, "Yönetici onayı gerekli"},  // a waiter's own PIN
      {"0000", ErrorKind::kPermissionDenied, "Geçersiz yönetici PIN'i"},
  };
  for (const auto& c : cases) {
    auto r = cmd->CancelItem(ayse, sent, "", c.pin);
    ASSERT_FALSE(r.has_value()) << "pin " << c.pin;
    EXPECT_EQ(r.error().kind(), c.kind) << "pin " << c.pin;
    EXPECT_EQ(r.error().message(), c.text) << "pin " << c.pin;
  }
  // Both lines are still on the order: the cancelled kola line is kept, not removed.
  EXPECT_EQ(orders->GetByID(o->id)->items.size(), 2u);
  ASSERT_TRUE(cmd->CancelItem(ayse, sent, "soğudu", "8642").has_value());

  auto rows = audit->List(AuditQuery{"", "", "", "order"});  // newest first
  ASSERT_TRUE(rows.has_value());
  std::vector<AuditRow> voids;
  for (const auto& r : *rows) {
    if (r.action == "order.item_cancelled") voids.push_back(r);
  }
  ASSERT_EQ(voids.size(), 2u);
  // The newest void is the approved one. It names the manager as approver and Ayşe as the user,
  // and keeps her reason without the PIN.
  EXPECT_EQ(voids[0].approverName, "Müdür");
  EXPECT_EQ(voids[0].userName, "Ayşe");
  EXPECT_EQ(voids[0].details.value("reason", ""), "soğudu") << voids[0].details.dump();
  EXPECT_EQ(voids[0].details.dump().find("8642"), std::string::npos) << "the PIN reached the journal";
  EXPECT_EQ(voids[1].approverName, "") << "the own unsent line needed nobody";
}

// A refused void leaves a trace although its change rolled back: who tried,
// which line, the reason they gave and why it was refused.
TEST_F(OrderCommandsTest, RefusedVoidsAreJournalledOutsideTheRolledBackChange) {
  // Five refusals are made: three item cancels with bad PINs, a waiter's cancel of an order with a
  // sent line, and a kitchen actor's cancel. Each must leave an order.void_refused row, even
  // though the change itself rolled back.
  const Actor ayse{waiter.id, "waiter", "waiter", "10.0.0.5", "Ayşe"};
  auto o = cmd->CreateOrder(ayse, masa1, waiter.id, "dine_in");
  ASSERT_TRUE(o.has_value());
  Order withLine = *cmd->AddItem(ayse, {o->id, kebap, 2, "", waiter.id});
  ASSERT_TRUE(cmd->SendToKitchen(ayse, o->id).has_value());
  const std::string sent = lineOf(withLine, kebap);

  struct Case {
    std::string pin, refusal;
  } cases[] = {
      {"", "Yönetici onayı gerekli"},
      {"0000", "Geçersiz yönetici PIN'i"},
      {"2468", "Yönetici onayı gerekli"},  // a waiter's PIN approves nothing
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(cmd->CancelItem(ayse, sent, "soğudu", c.pin).has_value()) << c.pin;
  }
  ASSERT_FALSE(cmd->CancelOrder(ayse, o->id, "vazgeçti").has_value());
  const Actor cook{"k1", "kitchen", "desktop", "", "Mutfak"};
  ASSERT_FALSE(cmd->CancelItem(cook, sent, "").has_value());

  auto rows = audit->List(AuditQuery{"", "", "", "order"});  // newest first
  ASSERT_TRUE(rows.has_value());
  std::vector<AuditRow> refused;
  for (const auto& r : *rows) {
    // Inserting at the front turns the newest-first list into oldest-first, so refused[i] lines up
    // with cases[i].
    if (r.action == "order.void_refused") refused.insert(refused.begin(), r);
  }
  ASSERT_EQ(refused.size(), 5u);
  for (size_t i = 0; i < 3; ++i) {
    const auto& d = refused[i].details;
    EXPECT_EQ(refused[i].userName, "Ayşe") << i;
    EXPECT_EQ(refused[i].subjectId, o->id) << i;
    EXPECT_EQ(d.value("item_id", ""), sent) << i;
    EXPECT_EQ(d.value("name", ""), "Adana Kebap") << i;
    EXPECT_EQ(d.value("quantity", 0), 2) << i;
    EXPECT_EQ(d.value("reason", ""), "soğudu") << i;
    EXPECT_EQ(d.value("refusal", ""), cases[i].refusal) << "pin " << cases[i].pin;
    if (!cases[i].pin.empty()) {
      EXPECT_EQ(d.dump().find(cases[i].pin), std::string::npos) << "a PIN reached the journal";
    }
  }
  EXPECT_EQ(refused[3].details.value("refusal", ""), "Yönetici onayı gerekli");
  EXPECT_EQ(refused[3].details.value("reason", ""), "vazgeçti");
  // The order cancel's refusal lists the order's lines, here the single kebap line.
  EXPECT_EQ(refused[3].details["lines"].size(), 1u);
  EXPECT_EQ(refused[4].details.value("refusal", ""), "bu işlem için yetkiniz yok");
  EXPECT_EQ(refused[4].userName, "Mutfak");

  // Nothing else changed: the line is still sent, no void row, no ticket.
  auto now = orders->GetByID(o->id);
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(now->items.front().status, "sent");
  // No void was journalled and no ticket was printed.
  for (const auto& r : *rows) EXPECT_NE(r.action, "order.item_cancelled");
  EXPECT_TRUE(voided.empty());
}

// The send tells the sender when its lines print nowhere; the hook is asked
// only for the lines this send moved.
TEST_F(OrderCommandsTest, SendingPassesOnThePrintWarningForTheLinesItSent) {
  // These hooks set only sendWarning, so this instance records nothing into the fixture's vectors.
  // The warning comes back through the out pointer.
  std::vector<size_t> asked;
  OrderCommandHooks hooks;
  hooks.sendWarning = [&](const Order&, const LineIDs& lines) {
    asked.push_back(lines.size());
    return std::string("Yazıcı kurulmadı — mutfak fişi basılmadı");
  };
  // Shares the fixture's database and services, so it works on the same tables and menu.
  OrderCommands withWarning(db, orderService, paymentService, auth, audit, hooks);
  auto o = withWarning.CreateOrder(actor, masa1, "w1", "dine_in");
  ASSERT_TRUE(o.has_value());
  ASSERT_TRUE(withWarning.AddItem(actor, {o->id, kebap, 1, "", "w1"}).has_value());
  ASSERT_TRUE(withWarning.AddItem(actor, {o->id, kola, 1, "", "w1"}).has_value());
  std::string warning;
  ASSERT_TRUE(withWarning.SendToKitchen(actor, o->id, &warning).has_value());
  EXPECT_EQ(warning, "Yazıcı kurulmadı — mutfak fişi basılmadı");
  // Nothing new to send: nothing to warn about.
  warning.clear();
  // The second send has no new lines, so the hook is not asked and the warning stays empty. The
  // hook was therefore called once, for the two lines.
  ASSERT_TRUE(withWarning.SendToKitchen(actor, o->id, &warning).has_value());
  EXPECT_EQ(warning, "");
  EXPECT_EQ(asked, std::vector<size_t>{2});
}

}  // namespace
}  // namespace brivex
