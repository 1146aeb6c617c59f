// Checks that follow the guests: paket orders and their states, merging
// tables, moving lines or units, refunds netted in the day's figures,
// reopening a paid check, and the closed-check history.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/duration.hpp"
#include "core/money.hpp"
#include "domain/enums.hpp"
#include "domain/events.hpp"
#include "domain/json.hpp"
#include "printing/receipt_service.hpp"
#include "service/audit_log.hpp"
#include "service/auth_service.hpp"
#include "service/check_history.hpp"
#include "service/menu_service.hpp"
#include "service/order_commands.hpp"
#include "service/report_service.hpp"
#include "service/table_service.hpp"
#include "support/database_fixture.hpp"

namespace brivex {
namespace {

// Each test builds OrderCommands over the fixture's database, with hooks that record under mu the
// events published, the number of lines sent to print and every refund slip. Auth holds an admin
// with PIN 9753 and a cashier with PIN 8642. The menu has a 9000 kebap at 10 %, a 3333 beer at 20
// % and a 4550 soup, and there are three tables.
class CheckCommandsTest : public testing::DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    // Both services and the receipt share one TaxSetting, so tax->set(false) in a test changes
    // them all.
    orderService = std::make_shared<OrderService>(db, orders, tables, menuItems, systemClock(), tax);
    paymentService = std::make_shared<PaymentService>(db, payments, orders, tables, systemClock(), tax);
    OrderCommandHooks hooks;
    hooks.publish = [this](std::string_view type, nlohmann::ordered_json payload) {
      std::lock_guard lock(mu);
      published.emplace_back(std::string(type), std::move(payload));
    };
    // Counts lines, not orders: one send of a two-line order adds 2.
    hooks.printSent = [this](const Order&, const LineIDs& lines, const Actor&) {
      std::lock_guard lock(mu);
      ticketsPrinted += lines.size();
    };
    // The slip is rendered with the fixture's ReceiptService, so tests read the text as it would
    // print.
    hooks.printRefund = [this](const Order& o, const Refund& r, const Actor&) {
      std::lock_guard lock(mu);
      slips.push_back(receipt.GenerateRefundSlip(o, r));
    };
    audit = std::make_shared<AuditLog>(db);
    auth = std::make_shared<AuthService>(users, config::JWTConfig{"check-commands-test-secret-0123456789",
                                                                  8 * kNanosPerHour, 24 * kNanosPerHour});
    auth->attach(db, settings, audit);
    // The admin's id is what a PIN-approved refund records as its approver.
    admin = auth->CreateUser("Patron", "9753", "admin").value_or(User{});
    (void)auth->CreateUser("Kasiyer", "8642", "cashier");
    cmd = std::make_unique<OrderCommands>(db, orderService, paymentService, auth, audit, hooks);
    menu = std::make_unique<MenuService>(categories, menuItems, settings);
    tableService = std::make_unique<TableService>(tables, settings);
    auto c = menu->CreateCategory("Ana", "", "kitchen", 1);
    kebap = menu->CreateMenuItem(c->id, "Adana Kebap", 9000, 10, 1)->id;
    bira = menu->CreateMenuItem(c->id, "Bira", 3333, 20, 2)->id;
    corba = menu->CreateMenuItem(c->id, "Mercimek Çorbası", 4550, 1, 3)->id;
    masa1 = tableService->CreateTable("Masa 1", "Salon", 4, 1)->id;
    masa2 = tableService->CreateTable("Masa 2", "Salon", 4, 2)->id;
    bar = tableService->CreateTable("Bar", "Bar", 6, 3)->id;
  }

  // On failure these helpers record it and return an empty Order, so the test carries on to its
  // own checks.
  Order open(const std::string& table) {
    auto o = cmd->CreateOrder(cashier, table, "", "dine_in");
    EXPECT_TRUE(o.has_value()) << o.error().message();
    return o.value_or(Order{});
  }
  Order add(const std::string& orderId, const std::string& item, int64_t qty = 1) {
    auto o = cmd->AddItem(cashier, {orderId, item, qty, "", ""});
    EXPECT_TRUE(o.has_value()) << o.error().message();
    return o.value_or(Order{});
  }
  // Sends the order's new lines, which the printSent hook counts.
  Order send(const std::string& orderId) {
    auto o = cmd->SendToKitchen(cashier, orderId);
    EXPECT_TRUE(o.has_value()) << o.error().message();
    return o.value_or(Order{});
  }
  Order reload(const std::string& orderId) { return orderService->GetOrderByID(orderId).value_or(Order{}); }
  // Returns the first line of that menu item. The pointer lives only as long as the Order passed
  // in.
  const OrderItem* line(const Order& o, const std::string& menuItem) {
    for (const auto& i : o.items)
      if (i.menuItemId == menuItem) return &i;
    return nullptr;
  }
  // Cancelled lines count for nothing.
  int64_t quantityOf(const std::vector<Order>& list, const std::string& menuItem) {
    int64_t n = 0;
    for (const auto& o : list)
      for (const auto& i : o.items)
        if (i.menuItemId == menuItem && i.status != item_status::kCancelled) n += i.quantity;
    return n;
  }
  // The ASSERT here only leaves the helper; the test itself goes on.
  void pay(const std::string& orderId, const std::string& method, int64_t amount) {
    auto r = cmd->ProcessPayment(cashier, PaymentRequest{orderId, method, amount, "", 0});
    ASSERT_TRUE(r.has_value()) << r.error().message();
  }
  std::vector<std::string> eventTypes() {
    std::lock_guard lock(mu);
    std::vector<std::string> out;
    for (const auto& [t, p] : published) out.push_back(t);
    return out;
  }
  // Rows come in insertion order, so back() is the latest order action.
  std::vector<std::string> auditActions() {
    std::vector<std::string> out;
    EXPECT_TRUE(db->Query("SELECT event_type FROM event_logs WHERE aggregate_type = 'order' ORDER BY id", {},
                          [&](const Row& r) { out.push_back(r.text(0)); })
                    .has_value());
    return out;
  }
  // The local date, which is the key the day reports are read by.
  std::string today() { return systemClock()->now().localDate(); }

  // Most commands act as this cashier; the refund userId check expects its id c1.
  Actor cashier{"c1", "cashier", "desktop", "", "Kasa"};
  // An admin with no id; refunds and reopens by it need no PIN.
  Actor boss{"", "admin", "desktop", "", "Patron"};
  std::shared_ptr<AuditLog> audit;
  std::shared_ptr<AuthService> auth;
  User admin;
  // Left as constructed; one test switches it to prices before tax.
  std::shared_ptr<TaxSetting> tax = std::make_shared<TaxSetting>();
  std::shared_ptr<OrderService> orderService;
  std::shared_ptr<PaymentService> paymentService;
  std::unique_ptr<OrderCommands> cmd;
  std::unique_ptr<MenuService> menu;
  std::unique_ptr<TableService> tableService;
  ReceiptService receipt{tax};
  std::string kebap, bira, corba, masa1, masa2, bar;
  std::mutex mu;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> published;
  std::vector<ReceiptData> slips;
  size_t ticketsPrinted = 0;
};

// ---- paket orders ----

TEST_F(CheckCommandsTest, PaketOrdersAreRefusedWithoutWhatTheirKindNeeds) {
  // Each request lacks what its kind needs, or names dine_in, which is not a paket kind. The
  // customer fields run name, phone, address, note.
  struct Case {
    PaketOrderRequest req;
    std::string text;
  } cases[] = {
      {{"dine_in", {"Ayşe", "", "", ""}}, "geçersiz paket türü"},
      {{"takeaway", {"", "0532", "", ""}}, "müşteri adı gerekli"},
      {{"delivery", {"Ayşe", "", "Çiçek Sk. 5", ""}}, "adrese teslim için telefon gerekli"},
      {{"delivery", {"Ayşe", "0532 111 22 33", "", ""}}, "adrese teslim için adres gerekli"},
  };
  for (const auto& c : cases) {
    auto r = cmd->CreatePaketOrder(cashier, c.req);
    ASSERT_FALSE(r.has_value()) << c.req.orderType << " " << c.req.customer.name;
    EXPECT_EQ(r.error().kind(), ErrorKind::kInvalidInput) << c.text;
    EXPECT_EQ(r.error().message(), c.text);
  }
  // Refused requests write neither an order nor a customer.
  EXPECT_EQ(rowCount("orders"), 0);
  EXPECT_EQ(rowCount("customers"), 0);
}

// A delivery stores its customer by normalized phone and merges repeat customers. Its state moves
// hazır, yolda, teslim edildi one step at a time.
TEST_F(CheckCommandsTest, ADeliveryRemembersItsCustomerByPhoneAndWalksItsStatesInOrder) {
  // A delivery has no table and starts at the first state.
  auto o = cmd->CreatePaketOrder(cashier, {"delivery", {"Ayşe", "0532 111 22 33", "Çiçek Sk. 5", "zile basmayın"}});
  ASSERT_TRUE(o.has_value()) << o.error().message();
  EXPECT_FALSE(o->tableId.has_value());
  EXPECT_EQ(o->paketState.value_or(""), "hazırlanıyor");
  auto j = toJSON(*o);
  EXPECT_EQ(j["customer"]["name"], "Ayşe");
  // The phone is stored with its spaces dropped, which is how a later order finds the same
  // customer.
  EXPECT_EQ(j["customer"]["phone"], "05321112233");
  EXPECT_EQ(j["customer"]["address"], "Çiçek Sk. 5");
  EXPECT_EQ(j["paket_state"], "hazırlanıyor");

  // The same number again with a new address: one customer, both addresses.
  ASSERT_TRUE(cmd->CreatePaketOrder(cashier, {"delivery", {"Ayşe Yılmaz", "05321112233", "Gül Sk. 9", ""}}));
  ASSERT_TRUE(cmd->CreatePaketOrder(cashier, {"takeaway", {"Mehmet", "0533 999 00 00", "", ""}}));
  // The search text "0532 11" still matches the stored digits.
  auto found = cmd->FindCustomers("0532 11");
  ASSERT_TRUE(found.has_value());
  ASSERT_EQ(found->size(), 1u);
  // The newer name replaces the old one, and the newest address comes first.
  EXPECT_EQ((*found)[0].name, "Ayşe Yılmaz");
  EXPECT_EQ((*found)[0].addresses, (std::vector<std::string>{"Gül Sk. 9", "Çiçek Sk. 5"}));
  // Both phones start with 053, so the takeaway's customer is found too.
  EXPECT_EQ(cmd->FindCustomers("053")->size(), 2u);
  EXPECT_TRUE(cmd->FindCustomers("0544")->empty());

  // Steps: never skipped, never back, "yolda" only for a delivery.
  auto skip = cmd->SetPaketState(cashier, o->id, "yolda");
  ASSERT_FALSE(skip.has_value());
  EXPECT_EQ(skip.error().message(), "paket durumu yalnızca sırayla ilerler");
  EXPECT_EQ(skip.error().kind(), ErrorKind::kFailedPrecondition);
  EXPECT_EQ(cmd->SetPaketState(cashier, o->id, "bitti").error().message(), "geçersiz paket durumu");
  // The three steps are accepted in order.
  for (const char* state : {"hazır", "yolda", "teslim edildi"}) {
    auto r = cmd->SetPaketState(cashier, o->id, state);
    ASSERT_TRUE(r.has_value()) << state << ": " << r.error().message();
    EXPECT_EQ(r->paketState.value_or(""), state);
  }
  // Going back after the last step is refused.
  EXPECT_FALSE(cmd->SetPaketState(cashier, o->id, "hazır").has_value());
  std::lock_guard lock(mu);
  size_t stateEvents = 0;
  for (const auto& [type, payload] : published) {
    if (type == events::kOrderPaketState) {
      ++stateEvents;
      EXPECT_EQ(payload["id"], o->id);
    }
  }
  // One event per accepted step; refused steps publish nothing.
  EXPECT_EQ(stateEvents, 3u);
}

// A takeaway with no phone stores no customer and has no yolda step; a table order refuses any
// paket state.
TEST_F(CheckCommandsTest, TakeawayHasNoRoadAndTableOrdersHaveNoPaketState) {
  auto t = cmd->CreatePaketOrder(cashier, {"takeaway", {"Mehmet", "", "", ""}});
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(rowCount("customers"), 0);  // no phone, nobody to find again
  ASSERT_TRUE(cmd->SetPaketState(cashier, t->id, "hazır"));
  // A takeaway goes straight from hazır to teslim edildi.
  EXPECT_EQ(cmd->SetPaketState(cashier, t->id, "yolda").error().message(), "paket durumu yalnızca sırayla ilerler");
  ASSERT_TRUE(cmd->SetPaketState(cashier, t->id, "teslim edildi"));
  Order table = open(masa1);
  EXPECT_EQ(cmd->SetPaketState(cashier, table.id, "hazır").error().message(), "paket siparişi değil");
}

// The paket list keeps unpaid paket orders and paid ones not yet handed over. A paid and delivered
// one, and any table order, stay out.
TEST_F(CheckCommandsTest, PaketListHoldsOpenOnesAndPaidOnesStillToHandOver) {
  auto waiting = cmd->CreatePaketOrder(cashier, {"takeaway", {"Bekleyen", "", "", ""}});
  auto paidEarly = cmd->CreatePaketOrder(cashier, {"takeaway", {"Önden Ödeyen", "", "", ""}});
  auto handed = cmd->CreatePaketOrder(cashier, {"takeaway", {"Teslim", "", "", ""}});
  ASSERT_TRUE(waiting && paidEarly && handed);
  add(paidEarly->id, kebap);
  pay(paidEarly->id, "cash", 9000);
  add(handed->id, bira);
  pay(handed->id, "card", 3333);
  ASSERT_TRUE(cmd->SetPaketState(cashier, handed->id, "hazır"));
  ASSERT_TRUE(cmd->SetPaketState(cashier, handed->id, "teslim edildi"));
  open(masa1);
  auto list = cmd->GetPaketOrders();
  ASSERT_TRUE(list.has_value());
  std::vector<std::string> names;
  for (const auto& o : *list) names.push_back(o.customerName.value_or(""));
  // Listed in creation order.
  EXPECT_EQ(names, (std::vector<std::string>{"Bekleyen", "Önden Ödeyen"}));
  auto j = paketListJSON(*list, systemClock()->now());
  // Made just now, so zero minutes old.
  EXPECT_EQ(j[0]["age_minutes"], 0);
  // Paid early, it stays listed until delivered, with its full 9000 total.
  EXPECT_EQ(j[1]["status"], "paid");
  EXPECT_EQ(j[1]["grand_total"], 9000);
}

// ---- merge ----

TEST_F(CheckCommandsTest, MergeBringsLinesAndPaymentsAndClosesTheEmptiedOrder) {
  Order a = open(masa1);
  add(a.id, kebap, 2);
  send(a.id);
  pay(a.id, "cash", 5000);
  Order b = open(masa2);
  add(b.id, bira, 3);
  // A merge keeps the sum of both grand totals.
  const int64_t total = reload(a.id).grandTotal + reload(b.id).grandTotal;

  auto merged = cmd->MergeOrders(cashier, a.id, b.id);
  ASSERT_TRUE(merged.has_value()) << merged.error().message();
  // The merge lands in the target order.
  EXPECT_EQ(merged->id, b.id);
  EXPECT_EQ(merged->grandTotal, total);
  EXPECT_EQ(merged->paidTotal(), 5000);
  EXPECT_EQ(merged->balance(), total - 5000);
  ASSERT_NE(line(*merged, kebap), nullptr);
  EXPECT_EQ(line(*merged, kebap)->status, "sent");  // the kitchen is not asked again
  // Holding a sent line makes the target preparing.
  EXPECT_EQ(merged->status, "preparing");
  Order source = reload(a.id);
  EXPECT_EQ(source.status, "merged");
  EXPECT_TRUE(source.closedAt.has_value());
  EXPECT_TRUE(source.items.empty());
  EXPECT_EQ(source.grandTotal, 0);
  // The source table is free and has no open order.
  EXPECT_EQ(tableService->GetTableByID(masa1)->status, "available");
  EXPECT_TRUE(orderService->GetOrderByTable(masa1).error().isNotFound());
  EXPECT_EQ(ticketsPrinted, 1u);  // the kebap line's one send, nothing on the merge
  EXPECT_EQ(auditActions().back(), "order.merged");
  EXPECT_EQ(eventTypes().back(), "order.merged");

  // Paid, the joined check is one sale; the merged order counts nowhere.
  pay(b.id, "card", total - 5000);
  ReportService report(reports);
  auto sales = report.GetSalesReport(today(), today());
  ASSERT_TRUE(sales.has_value());
  EXPECT_EQ(sales->overview.orderCount, 1);
  EXPECT_EQ(sales->overview.totalRevenue, total);
  EXPECT_EQ(sales->overview.cancelCount, 0);
}

// Merging into itself, into a paid order or from a paid order is a failed precondition, and
// neither order changes.
TEST_F(CheckCommandsTest, MergeIntoItselfOrIntoAClosedOrderIsRefused) {
  Order a = open(masa1);
  add(a.id, kebap);
  Order b = open(masa2);
  add(b.id, bira);
  pay(b.id, "cash", 3333);
  struct Case {
    std::string source, target, text;
  } cases[] = {
      {a.id, a.id, "sipariş kendisiyle birleştirilemez"},
      {a.id, b.id, "kapalı siparişe birleştirilemez"},
      {b.id, a.id, "kapalı sipariş birleştirilemez"},
  };
  for (const auto& c : cases) {
    auto r = cmd->MergeOrders(cashier, c.source, c.target);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().kind(), ErrorKind::kFailedPrecondition) << c.text;
    EXPECT_EQ(r.error().message(), c.text);
  }
  EXPECT_EQ(reload(a.id).items.size(), 1u);
  EXPECT_EQ(reload(b.id).status, "paid");
}

// ---- move lines ----

TEST_F(CheckCommandsTest, MovingUnitsSplitsTheLineToTheTablesOrderKeepingTotalsAndStatus) {
  Order a = open(masa1);
  add(a.id, bira, 3);
  add(a.id, kebap);
  a = send(a.id);
  const std::string beer = line(a, bira)->id;
  // A discount and an option on the line: the units moved take their share
  // and a copy of the option.
  ASSERT_TRUE(db->Exec("INSERT INTO order_discounts (id, order_id, scope, item_id, kind, value, amount, user_id) "
                       "VALUES ('d-1', ?, 'item', ?, 'amount', 301, 301, 'u')",
                       {a.id, beer}));
  ASSERT_TRUE(db->Exec("INSERT INTO order_item_options (id, order_item_id, option_id, group_id, group_name, name, "
                       "price_delta) VALUES ('opt-1', ?, 'o', 'g', 'Boy', 'Büyük', 0)",
                       {beer}));
  auto discounted = cmd->orders().recalcAndReturn(a.id);
  ASSERT_TRUE(discounted.has_value());
  ASSERT_EQ(line(*discounted, bira)->discount, 301);
  const int64_t before = discounted->grandTotal;

  // Two of the three units go; one stays on masa1.
  auto moved = cmd->MoveOrderItems(cashier, a.id, {{beer, 2}}, bar);
  ASSERT_TRUE(moved.has_value()) << moved.error().message();
  EXPECT_EQ(moved->target.tableId.value_or(""), bar);
  ASSERT_NE(line(moved->target, bira), nullptr);
  EXPECT_EQ(line(moved->target, bira)->quantity, 2);
  EXPECT_EQ(line(moved->target, bira)->status, "sent");
  EXPECT_EQ(line(moved->source, bira)->quantity, 1);
  // 301 over 1 and 2 units by largest remainder: 100,33 → 100 stays,
  // 200,67 → 201 moves; together exactly the 301 the line had.
  EXPECT_EQ(line(moved->target, bira)->discount, 201);
  EXPECT_EQ(line(moved->source, bira)->discount, 100);
  int64_t options = 0;
  ASSERT_TRUE(db->Query("SELECT COUNT(*) FROM order_item_options WHERE order_item_id = ? AND name = 'Büyük'",
                        {line(moved->target, bira)->id}, [&](const Row& r) { options = r.int64(0); }));
  EXPECT_EQ(options, 1);
  // Prices, discount and option together add back up to the total before the move.
  EXPECT_EQ(moved->source.grandTotal + moved->target.grandTotal, before);
  EXPECT_EQ(moved->target.status, "preparing");
  // The bar gets an order, so its table becomes occupied.
  EXPECT_EQ(tableService->GetTableByID(bar)->status, "occupied");
  EXPECT_EQ(ticketsPrinted, 2u);  // only the one send
  auto types = eventTypes();
  EXPECT_NE(std::find(types.begin(), types.end(), "order.items_moved"), types.end());
  EXPECT_EQ(auditActions().back(), "order.items_moved");

  // The bar now has an order: the next move joins it, never a second one.
  auto again = cmd->MoveOrderItems(cashier, a.id, {{line(moved->source, kebap)->id, 1}}, bar);
  ASSERT_TRUE(again.has_value()) << again.error().message();
  EXPECT_EQ(again->target.id, moved->target.id);
  EXPECT_EQ(again->target.items.size(), 2u);
}

// Moving every unit of the only line moves that line as it is. The emptied source is cancelled and
// its table freed, and a nullopt target opens a takeaway order with no table.
TEST_F(CheckCommandsTest, MovingEverythingReleasesTheSourceAndANullTableMakesAPaketOrder) {
  Order a = open(masa1);
  add(a.id, corba, 2);
  a = reload(a.id);
  auto moved = cmd->MoveOrderItems(cashier, a.id, {{a.items[0].id, 2}}, std::nullopt);
  ASSERT_TRUE(moved.has_value()) << moved.error().message();
  EXPECT_EQ(moved->target.orderType, "takeaway");
  EXPECT_FALSE(moved->target.tableId.has_value());
  EXPECT_EQ(moved->target.items.size(), 1u);
  EXPECT_EQ(moved->target.items[0].id, a.items[0].id);  // the whole line moves as it is
  EXPECT_EQ(moved->source.status, "cancelled");
  EXPECT_EQ(tableService->GetTableByID(masa1)->status, "available");
}

// A line paid by item payment, a quantity above the line's or at zero, a line picked twice, an
// empty pick and an unknown id are each refused with their own message. Nothing is moved or
// opened.
TEST_F(CheckCommandsTest, MovingPaidCancelledOrUnknownLinesIsRefused) {
  Order a = open(masa1);
  add(a.id, kebap);
  add(a.id, bira, 2);
  a = reload(a.id);
  const std::string kebapLine = line(a, kebap)->id, beerLine = line(a, bira)->id;
  // Paying the kebap line alone marks it paid while the beers stay open.
  ASSERT_TRUE(cmd->ProcessPaymentForItems(cashier, ItemPaymentRequest{a.id, {kebapLine}, "cash", 9000, "", 0}));
  struct Case {
    std::vector<LineUnits> lines;
    std::string text;
  } cases[] = {
      {{{kebapLine, 1}}, "ödenmiş kalem taşınamaz"},
      {{{beerLine, 3}}, "geçersiz adet"},
      {{{beerLine, 0}}, "geçersiz adet"},
      {{{beerLine, 1}, {beerLine, 1}}, "aynı kalem iki kez seçildi"},
      {{}, "taşınacak kalem seçilmedi"},
      {{{"yok", 1}}, "sipariş kalemi bulunamadı"},
  };
  for (const auto& c : cases) {
    auto r = cmd->MoveOrderItems(cashier, a.id, c.lines, masa2);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().message(), c.text);
  }
  // A paid line is a failed precondition, not invalid input.
  EXPECT_EQ(cmd->MoveOrderItems(cashier, a.id, {{kebapLine, 1}}, masa2).error().kind(),
            ErrorKind::kFailedPrecondition);
  // masa1 is the source's own table, so the target would be the source itself.
  EXPECT_EQ(cmd->MoveOrderItems(cashier, a.id, {{beerLine, 1}}, masa1).error().message(),
            "kalemler aynı siparişe taşınamaz");
  // Nothing moved, no order opened on the target.
  EXPECT_TRUE(orderService->GetOrderByTable(masa2).error().isNotFound());
  // The beer line keeps both units.
  EXPECT_EQ(line(reload(a.id), bira)->quantity, 2);
}

// Two devices move units from their tables to the same free table at once:
// every unit ends up exactly once and the table has one open order.
TEST_F(CheckCommandsTest, RacingMovesNeverLoseOrDoubleAUnitAndKeepOneOrderPerTable) {
  Order a = open(masa1);
  add(a.id, bira, 20);
  Order b = open(masa2);
  add(b.id, bira, 20);
  const std::string lineA = reload(a.id).items[0].id, lineB = reload(b.id).items[0].id;
  std::atomic<int> failures{0};
  auto mover = [&](std::string orderId, std::string lineId) {
    for (int i = 0; i < 10; ++i) {
      // Each refused move is counted, since any refusal would leave the counts short.
      if (!cmd->MoveOrderItems(cashier, orderId, {{lineId, 1}}, bar)) ++failures;
    }
  };
  std::thread t1(mover, a.id, lineA), t2(mover, b.id, lineB);
  t1.join();
  t2.join();
  EXPECT_EQ(failures.load(), 0);
  auto openOrders = orderService->GetOpenOrders();
  ASSERT_TRUE(openOrders.has_value());
  int barOrders = 0;
  for (const auto& o : *openOrders) barOrders += o.tableId == bar ? 1 : 0;
  EXPECT_EQ(barOrders, 1);
  // No unit is gained or lost across all open orders.
  EXPECT_EQ(quantityOf(*openOrders, bira), 40);
  auto barOrder = orderService->GetOrderByTable(bar);
  ASSERT_TRUE(barOrder.has_value());
  EXPECT_EQ(quantityOf({*barOrder}, bira), 20);
  int64_t grand = 0;
  for (const auto& o : *openOrders) grand += o.grandTotal;
  // With no discount, 40 × 3333 = 133320 however the units are split.
  EXPECT_EQ(grand, 40 * 3333);
}

// ---- refunds ----

// A check of 2 kebaps (10 %) and 3 beers (20 %), paid half cash, half card,
// then refunded four ways. Every figure of the day is net of the refund to
// the kuruş, and the slip says what the refund stored.
TEST_F(CheckCommandsTest, RefundsLeaveTheDaysFiguresNetAndEqualToTheSlip) {
  // Each case refunds by a different route: every unit, the beer line whole, one beer, or a plain
  // amount.
  struct Case {
    std::string name;
    std::string method;
    bool all = false;        // every line, every unit
    bool beerLine = false;   // the beer line whole
    int64_t beerUnits = 0;   // some beers
    int64_t amount = 0;      // an amount
    std::string status;
  } cases[] = {
      {"all", "cash", true, false, 0, 0, "refunded"},
      {"line", "card", false, true, 0, 0, "partially_refunded"},
      {"units", "cash", false, false, 1, 0, "partially_refunded"},
      {"amount", "card", false, false, 0, 5000, "partially_refunded"},
  };
  // The day's figures keep earlier cases' orders, so each case compares against a baseline read
  // first.
  ReportService report(reports);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto baseline = report.GetSalesReport(today(), today());
    auto baseMethods = report.GetPaymentMethodReport(today(), today());
    ASSERT_TRUE(baseline && baseMethods);
    Order o = open(masa1);
    add(o.id, kebap, 2);
    add(o.id, bira, 3);
    o = reload(o.id);
    const int64_t grand = o.grandTotal;
    // 2 × 9000 + 3 × 3333 = 27999. The cash half rounds down to 13999, and the card pays the other
    // 14000.
    pay(o.id, "cash", grand / 2);
    pay(o.id, "card", grand - grand / 2);
    ASSERT_EQ(reload(o.id).status, "paid");

    // An empty item list with an amount refunds money only. Otherwise the amount is 0 and the
    // items decide.
    RefundRequest req{{}, c.amount, c.method, "müşteri iade etti"};
    int64_t expectTax = 0, expectAmount = 0;
    const OrderItem* k = line(o, kebap);
    const OrderItem* b = line(o, bira);
    if (c.all) {
      req.items = {{k->id, 2}, {b->id, 3}};
      expectAmount = grand;
      expectTax = o.taxTotal;
    } else if (c.beerLine) {
      req.items = {{b->id, 3}};
      expectAmount = b->totalPrice;
      // lineTax takes the line value, the rate, and whether prices include tax.
      expectTax = lineTax(b->totalPrice, 20, true);
    } else if (c.beerUnits > 0) {
      req.items = {{b->id, c.beerUnits}};
      expectAmount = 3333;
      expectTax = lineTax(3333, 20, true);
    } else {
      expectAmount = c.amount;
    }
    size_t slipsBefore = slips.size();
    auto refunded = cmd->RefundOrder(boss, o.id, req);
    ASSERT_TRUE(refunded.has_value()) << refunded.error().message();
    EXPECT_EQ(refunded->status, c.status);
    ASSERT_EQ(refunded->refunds.size(), 1u);
    const Refund& f = refunded->refunds[0];
    EXPECT_EQ(f.amount, expectAmount);
    // An amount refund's tax is not predicted here; it is only checked against its items and the
    // reports below.
    if (!c.amount) {
      EXPECT_EQ(f.taxTotal, expectTax);
    }
    // Even an amount refund stores per-line items that add up to its amount and tax.
    int64_t itemTax = 0, itemAmount = 0;
    for (const auto& i : f.items) {
      itemTax += i.taxTotal;
      itemAmount += i.amount;
    }
    EXPECT_EQ(itemTax, f.taxTotal);
    EXPECT_EQ(itemAmount, f.amount);  // prices include tax: the line value is the money
    EXPECT_EQ(toJSON(*refunded)["refunds"][0]["amount"], f.amount);

    auto after = report.GetSalesReport(today(), today());
    auto methods = report.GetPaymentMethodReport(today(), today());
    ASSERT_TRUE(after && methods);
    // The refund comes off revenue, while the order still counts as a sale.
    EXPECT_EQ(after->overview.totalRevenue, baseline->overview.totalRevenue + grand - f.amount);
    EXPECT_EQ(after->overview.taxTotal, baseline->overview.taxTotal + o.taxTotal - f.taxTotal);
    EXPECT_EQ(after->overview.refundTotal, baseline->overview.refundTotal + f.amount);
    EXPECT_EQ(after->overview.orderCount, baseline->overview.orderCount + 1);  // still a sale
    int64_t rateTax = 0, baseRateTax = 0;
    for (const auto& t : *after->taxBreakdown) rateTax += t.taxTotal;
    for (const auto& t : *baseline->taxBreakdown) baseRateTax += t.taxTotal;
    EXPECT_EQ(rateTax, after->overview.taxTotal);
    EXPECT_EQ(rateTax - baseRateTax, o.taxTotal - f.taxTotal);
    auto methodTotal = [](const PaymentMethodReport& r, const std::string& m) {
      for (const auto& row : r.methods)
        if (row.method == m) return row.total;
      return int64_t{0};
    };
    // A refund comes off the method it goes back by, not the one paid with. The card refund of the
    // 9999 beer line takes card from 14000 to 4001.
    const int64_t cashIn = grand / 2, cardIn = grand - grand / 2;
    EXPECT_EQ(methodTotal(*methods, "cash"),
              methodTotal(*baseMethods, "cash") + cashIn - (c.method == "cash" ? f.amount : 0));
    EXPECT_EQ(methodTotal(*methods, "card"),
              methodTotal(*baseMethods, "card") + cardIn - (c.method == "card" ? f.amount : 0));
    EXPECT_EQ(after->overview.cashTotal, methodTotal(*methods, "cash"));

    // The slip: "İADE", the total and the KDV as stored.
    ASSERT_EQ(slips.size(), slipsBefore + 1);
    std::string text;
    for (const auto& l : slips.back().lines) text += l + "\n";
    EXPECT_NE(text.find("İADE"), std::string::npos) << text;
    // leftRight builds the label-and-amount line as printed, so the slip must hold exactly the
    // stored figures.
    EXPECT_NE(text.find(ReceiptService::leftRight("İADE TOPLAMI", formatLira(f.amount) + " TL")), std::string::npos)
        << text;
    EXPECT_NE(text.find(ReceiptService::leftRight("KDV Toplam", formatLira(f.taxTotal) + " TL")), std::string::npos)
        << text;
    EXPECT_EQ(auditActions().back(), "order.refunded");
  }
  // One refund per case, on four orders.
  auto refundReport = CheckHistory(db, orders, audit).GetRefundReport(today(), today());
  ASSERT_TRUE(refundReport.has_value());
  EXPECT_EQ((*refundReport)["count"], 4);
}

// Three one-beer refunds of a 3-beer, 9999 check must together equal its grand total and its tax
// exactly, so no rounding kuruş is left behind.
TEST_F(CheckCommandsTest, UnitsRefundedInPartsNetTheLineExactly) {
  Order o = open(masa1);
  add(o.id, bira, 3);
  o = reload(o.id);
  pay(o.id, "cash", o.grandTotal);
  const std::string beer = o.items[0].id;
  ASSERT_TRUE(cmd->RefundOrder(boss, o.id, {{{beer, 1}}, 0, "cash", "bozuk"}));
  ASSERT_TRUE(cmd->RefundOrder(boss, o.id, {{{beer, 1}}, 0, "cash", "bozuk"}));
  auto last = cmd->RefundOrder(boss, o.id, {{{beer, 1}}, 0, "cash", "bozuk"});
  ASSERT_TRUE(last.has_value()) << last.error().message();
  EXPECT_EQ(last->status, "refunded");
  EXPECT_EQ(last->refundedTotal(), o.grandTotal);
  int64_t tax = 0;
  for (const auto& f : last->refunds) tax += f.taxTotal;
  EXPECT_EQ(tax, o.taxTotal);
  // Nothing left to give back.
  auto more = cmd->RefundOrder(boss, o.id, {{{beer, 1}}, 0, "cash", "bozuk"});
  ASSERT_FALSE(more.has_value());
  EXPECT_EQ(more.error().message(), "iade adedi kalan adetten fazla");
  ReportService report(reports);
  auto sales = report.GetSalesReport(today(), today());
  // Only this check was sold today and it was fully given back, so revenue, drawer cash and tax
  // are all 0.
  EXPECT_EQ(sales->overview.totalRevenue, 0);
  EXPECT_EQ(paymentService->GetDailySummary()->cashTotal, 0);  // the drawer gave it all back
  EXPECT_EQ(sales->overview.taxTotal, 0);
}

// Prices before tax: a refunded unit gives back its value and its KDV, and
// the KDV report's base drops by the value alone.
TEST_F(CheckCommandsTest, RefundsWithPricesBeforeTaxGiveBackValueAndKdv) {
  // Prices are now before tax for every service sharing the setting.
  tax->set(false);
  Order o = open(masa1);
  add(o.id, bira, 3);  // 3 × 33,33 + 20 % KDV
  o = reload(o.id);
  pay(o.id, "card", o.grandTotal);
  // Given the setting, the report treats line values as before tax.
  ReportService report(reports, tax);
  auto before = report.GetSalesReport(today(), today());
  auto r = cmd->RefundOrder(boss, o.id, {{{o.items[0].id, 1}}, 0, "card", "bozuk"});
  ASSERT_TRUE(r.has_value()) << r.error().message();
  const Refund& f = r->refunds[0];
  EXPECT_EQ(f.items[0].amount, 3333);
  EXPECT_EQ(f.items[0].taxTotal, lineTax(3333, 20, false));
  // The customer gets back the unit's value and its KDV.
  EXPECT_EQ(f.amount, 3333 + lineTax(3333, 20, false));
  auto after = report.GetSalesReport(today(), today());
  ASSERT_TRUE(before && after);
  EXPECT_EQ(after->overview.totalRevenue, before->overview.totalRevenue - f.amount);
  EXPECT_EQ(after->overview.cardTotal, before->overview.cardTotal - f.amount);
  // The base drops by the value only; the tax drops by the refunded KDV.
  EXPECT_EQ((*after->taxBreakdown)[0].baseTotal, (*before->taxBreakdown)[0].baseTotal - 3333);
  EXPECT_EQ((*after->taxBreakdown)[0].taxTotal, (*before->taxBreakdown)[0].taxTotal - f.taxTotal);
  // The rest of the money: exactly what is left, nothing more.
  const int64_t left = o.grandTotal - f.amount;
  // One kuruş above what is left is refused.
  EXPECT_EQ(cmd->RefundOrder(boss, o.id, {{}, left + 1, "card", "x"}).error().message(),
            "iade tutarı ödenen tutarı aşıyor");
  auto rest = cmd->RefundOrder(boss, o.id, {{}, left, "card", "x"});
  ASSERT_TRUE(rest.has_value()) << rest.error().message();
  EXPECT_EQ(rest->status, "refunded");
  auto end = report.GetSalesReport(today(), today());
  // Both refunds together give back the full grand total.
  EXPECT_EQ(end->overview.totalRevenue, before->overview.totalRevenue - o.grandTotal);
}

// A cashier needs an admin's PIN to refund. Checks then refuse an amount over the paid total,
// zero, an empty reason and an unknown method before anything is written, and later refunds are
// limited to what is left.
TEST_F(CheckCommandsTest, RefundsNeedAnAdminAndNeverExceedWhatWasPaid) {
  Order o = open(masa1);
  add(o.id, kebap);
  pay(o.id, "cash", 9000);
  // A cashier alone: the approval pad; a cashier's PIN approves nothing.
  auto alone = cmd->RefundOrder(cashier, o.id, {{}, 1000, "cash", "soğuk"});
  ASSERT_FALSE(alone.has_value());
  EXPECT_EQ(alone.error().code(), kManagerApprovalCode);
  // The cashier's own PIN is valid but not an admin's, which gets a different message from an
  // unknown PIN.
  EXPECT_EQ(cmd->RefundOrder(cashier, o.id, {{}, 1000, "cash", "soğuk"}, "8642").error().message(),
            "Yönetici onayı gerekli");
  EXPECT_EQ(cmd->RefundOrder(cashier, o.id, {{}, 1000, "cash", "soğuk"}, "0000").error().message(),
            "Geçersiz yönetici PIN'i");
  struct Case {
    RefundRequest req;
    ErrorKind kind;
    std::string text;
  } cases[] = {
      {{{}, 9001, "cash", "soğuk"}, ErrorKind::kInvalidInput, "iade tutarı ödenen tutarı aşıyor"},
      {{{}, 0, "cash", "soğuk"}, ErrorKind::kInvalidInput, "iade tutarı sıfır"},
      {{{}, 100, "cash", ""}, ErrorKind::kInvalidInput, "iade nedeni gerekli"},
      {{{}, 100, "çek", "soğuk"}, ErrorKind::kInvalidInput, "geçersiz iade yöntemi"},
  };
  for (const auto& c : cases) {
    // Every case is approved by the admin's PIN, so each refusal comes from the request itself.
    auto r = cmd->RefundOrder(cashier, o.id, c.req, "9753");
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().kind(), c.kind) << c.text;
    EXPECT_EQ(r.error().message(), c.text);
  }
  // None of the refused refunds was stored.
  EXPECT_EQ(rowCount("refunds"), 0);
  // With the admin's PIN: stored with the approver.
  auto ok = cmd->RefundOrder(cashier, o.id, {{}, 4000, "cash", "soğuk"}, "9753");
  ASSERT_TRUE(ok.has_value()) << ok.error().message();
  // The approver is the admin behind the PIN, while the recorded user stays the cashier.
  EXPECT_EQ(ok->refunds[0].approvedBy.value_or(""), admin.id);
  EXPECT_EQ(ok->refunds[0].userId, "c1");
  // Only what is left of the paid money can still go back.
  EXPECT_EQ(cmd->RefundOrder(boss, o.id, {{}, 5001, "cash", "soğuk"}).error().message(),
            "iade tutarı ödenen tutarı aşıyor");
  // 9000 − 4000 leaves 5000, which may go back by card although the check was paid in cash.
  EXPECT_TRUE(cmd->RefundOrder(boss, o.id, {{}, 5000, "card", "soğuk"}).has_value());
  EXPECT_EQ(reload(o.id).status, "refunded");
  // An open check has nothing to refund.
  Order openOne = open(masa2);
  add(openOne.id, bira);
  EXPECT_EQ(cmd->RefundOrder(boss, openOne.id, {{}, 100, "cash", "x"}).error().message(),
            "yalnızca ödenmiş sipariş iade edilebilir");
}

// ---- reopen ----

TEST_F(CheckCommandsTest, ReopenKeepsPaymentsAndIsRefusedWhileTheTableIsTaken) {
  Order o = open(masa1);
  add(o.id, kebap);
  pay(o.id, "cash", 9000);
  Order other = open(masa1);  // the table is free again: a new guest sits down
  EXPECT_NE(other.id, o.id);
  auto refused = cmd->ReopenOrder(boss, o.id, "yanlış kapandı");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), ErrorKind::kFailedPrecondition);
  // Reopening would put two open orders on masa1, so it waits until the other is cancelled.
  EXPECT_EQ(refused.error().message(), "masada açık sipariş var");
  ASSERT_TRUE(cmd->CancelOrder(cashier, other.id));

  EXPECT_EQ(cmd->ReopenOrder(boss, o.id, "").error().message(), "neden gerekli");
  EXPECT_EQ(cmd->ReopenOrder(cashier, o.id, "yanlış kapandı").error().code(), kManagerApprovalCode);
  // With the admin's PIN, the cashier may reopen.
  auto reopened = cmd->ReopenOrder(cashier, o.id, "yanlış kapandı", "9753");
  ASSERT_TRUE(reopened.has_value()) << reopened.error().message();
  EXPECT_EQ(reopened->status, "open");
  EXPECT_FALSE(reopened->closedAt.has_value());
  EXPECT_EQ(reopened->paidTotal(), 9000);
  // The 9000 payment stays, so nothing is owed.
  EXPECT_EQ(reopened->balance(), 0);
  EXPECT_EQ(tableService->GetTableByID(masa1)->status, "occupied");
  EXPECT_EQ(orderService->GetOrderByTable(masa1)->id, o.id);
  EXPECT_EQ(auditActions().back(), "order.reopened");
  // Left as it was, it closes again without a new payment; not while money is owed.
  auto closed = cmd->CloseSettledOrder(cashier, o.id);
  ASSERT_TRUE(closed.has_value()) << closed.error().message();
  EXPECT_EQ(closed->status, "paid");
  EXPECT_EQ(tableService->GetTableByID(masa1)->status, "available");
  EXPECT_EQ(cmd->CloseSettledOrder(cashier, o.id).error().message(), "sipariş zaten kapatılmış");
  ASSERT_TRUE(cmd->ReopenOrder(boss, o.id, "bir çay eksik"));
  // Closing again: the usual rules, the balance of what was added.
  add(o.id, bira);
  // The added beer is still owed.
  EXPECT_EQ(cmd->CloseSettledOrder(cashier, o.id).error().message(), "ödenmemiş tutar var");
  pay(o.id, "card", 3333);
  // Paying the 3333 closes the check by itself.
  EXPECT_EQ(reload(o.id).status, "paid");
  EXPECT_EQ(reload(o.id).paidTotal(), 9000 + 3333);
  // other was cancelled, not paid.
  EXPECT_EQ(cmd->ReopenOrder(boss, other.id, "x").error().message(), "yalnızca ödenmiş sipariş yeniden açılabilir");
}

// ---- history ----

TEST_F(CheckCommandsTest, HistorySearchFindsClosedChecksByEachFilterNewestFirst) {
  CheckHistory history(db, orders, audit);
  // Three checks closed on three days, at three tables, two waiters.
  Order a = open(masa1);
  add(a.id, kebap);
  pay(a.id, "cash", 9000);
  Order b = open(masa2);
  add(b.id, bira);
  pay(b.id, "Multinet", 3333);
  Order c = cmd->CreatePaketOrder(cashier, {"takeaway", {"Ayşe", "", "", ""}}).value();
  add(c.id, corba, 2);
  pay(c.id, "card", 9100);
  Order stillOpen = open(bar);
  add(stillOpen.id, kebap);
  // Closed times are set by hand; b and c sit two minutes either side of midnight, so day filters
  // must split them by local day.
  ASSERT_TRUE(db->Exec("UPDATE orders SET closed_at = '2025-03-01 12:00:00+03:00', waiter_id = 'w2' WHERE id = ?",
                       {a.id}));
  ASSERT_TRUE(db->Exec("UPDATE orders SET closed_at = '2025-03-02 23:59:00+03:00' WHERE id = ?", {b.id}));
  ASSERT_TRUE(db->Exec("UPDATE orders SET closed_at = '2025-03-03 00:01:00+03:00' WHERE id = ?", {c.id}));
  auto numbers = [&](ClosedOrderQuery q) {
    auto r = history.SearchClosedOrders(q);
    EXPECT_TRUE(r.has_value()) << r.error().message();
    std::vector<std::string> out;
    if (!r) return out;
    for (const auto& row : r->orders) out.push_back(row.id);
    // total is the match count, equal here to the rows returned since all fit on one page.
    EXPECT_EQ(r->total, static_cast<int64_t>(out.size()));
    return out;
  };
  ClosedOrderQuery all{"2025-03-01", "2025-03-03"};
  // Newest closed first; the still-open bar order never appears.
  EXPECT_EQ(numbers(all), (std::vector<std::string>{c.id, b.id, a.id}));
  ClosedOrderQuery q = all;
  q.from = q.to = "2025-03-02";
  EXPECT_EQ(numbers(q), std::vector<std::string>{b.id});
  q = all;
  q.orderNumber = a.orderNumber;
  EXPECT_EQ(numbers(q), std::vector<std::string>{a.id});
  q = all;
  q.tableId = masa2;
  EXPECT_EQ(numbers(q), std::vector<std::string>{b.id});
  q = all;
  q.waiterId = "w2";
  EXPECT_EQ(numbers(q), std::vector<std::string>{a.id});
  q = all;
  q.minTotal = 3334;
  q.maxTotal = 9000;
  // 3333 and 9100 fall outside the range, and 9000 sits on the inclusive upper bound.
  EXPECT_EQ(numbers(q), std::vector<std::string>{a.id});
  q = all;
  q.method = "card";
  // Any method name stored on a payment can be searched, Multinet as well as card.
  EXPECT_EQ(numbers(q), std::vector<std::string>{c.id});
  q = all;
  q.method = "Multinet";
  EXPECT_EQ(numbers(q), std::vector<std::string>{b.id});
  // A date without its day is refused.
  EXPECT_EQ(history.SearchClosedOrders({"2025-03", "2025-03-03"}).error().message(), "geçersiz tarih");

  auto detail = history.GetClosedOrderDetail(a.id);
  ASSERT_TRUE(detail.has_value()) << detail.error().message();
  EXPECT_EQ((*detail)["order"]["id"], a.id);
  EXPECT_EQ((*detail)["order"]["payments"].size(), 1u);
  EXPECT_TRUE((*detail)["audit"].is_array());
  // Only closed orders have a history detail.
  EXPECT_EQ(history.GetClosedOrderDetail(stillOpen.id).error().message(), "sipariş henüz kapanmadı");
}

// 51 checks are closed today. Page 1 holds 50 and page 2 the last one, total counts all 51, no id
// repeats across pages, and page 1 runs newest first.
TEST_F(CheckCommandsTest, HistoryPagesHoldFiftyChecks) {
  CheckHistory history(db, orders, audit);
  for (int i = 0; i < 51; ++i) {
    Order o = open(masa1);
    add(o.id, corba);
    pay(o.id, "cash", 4550);
  }
  ClosedOrderQuery q{today(), today()};
  auto first = history.SearchClosedOrders(q);
  q.page = 2;
  auto second = history.SearchClosedOrders(q);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->total, 51);
  EXPECT_EQ(first->orders.size(), 50u);
  EXPECT_EQ(second->orders.size(), 1u);
  std::set<std::string> ids;
  for (const auto& r : first->orders) ids.insert(r.id);
  ids.insert(second->orders[0].id);
  EXPECT_EQ(ids.size(), 51u);
  EXPECT_GE(first->orders.front().closedAt, first->orders.back().closedAt);
}

}  // namespace
}  // namespace brivex
