// The business day: a full day's Z to the kuruş (with the discount, ikram,
// refund and tip rows the other features write), numbering across restarts,
// the hash chain, carrying open orders, the day of an order after midnight,
// and the refusals.
#include <gtest/gtest.h>

#include <mutex>

#include "core/duration.hpp"
#include "core/timestamp.hpp"
#include "service/audit_log.hpp"
#include "service/menu_service.hpp"
#include "service/order_commands.hpp"
#include "service/table_service.hpp"
#include "service/work_period_service.hpp"
#include "service_fixture.hpp"

namespace brivex {
namespace {

using json = nlohmann::ordered_json;

// 2026-03-10 18:00 local (+03:00).
constexpr int64_t kEvening = 1773154800;

// Each test runs on a FixedClock set to kEvening at +03:00 and installed with useClock before the
// services are built, so every stored time stays fixed until at() moves it. SetUp creates three
// items whose prices (in kuruş) and KDV rates feed every figure below: kebap 9000 at 10, kola 3333
// at 20 and çorba 4550 at 10. It also creates two tables in Salon.
class WorkPeriodTest : public testing::DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    clock = std::make_shared<FixedClock>(Timestamp::fromUnixWithOffset(kEvening, 0, 3 * 3600));
    useClock(clock);
    build();
    menu = std::make_unique<MenuService>(categories, menuItems, settings);
    tableService = std::make_unique<TableService>(tables, settings);
    auto c = menu->CreateCategory("Ana", "", "kitchen", 1);
    kebap = menu->CreateMenuItem(c->id, "Adana Kebap", 9000, 10, 1)->id;
    kola = menu->CreateMenuItem(c->id, "Kola", 3333, 20, 2)->id;
    corba = menu->CreateMenuItem(c->id, "Mercimek Çorbası", 4550, 10, 3)->id;
    masa1 = tableService->CreateTable("Masa 1", "Salon", 4, 1)->id;
    masa2 = tableService->CreateTable("Masa 2", "Salon", 4, 2)->id;
  }

  // The services over the current database handle (again after a reopen).
  void build() {
    // Everything built here holds the current database handle, so it is built again after a
    // restart; the clock and the tax setting carry over.
    audit = std::make_shared<AuditLog>(db);
    orderService = std::make_shared<OrderService>(db, orders, tables, menuItems, clock, tax);
    paymentService = std::make_shared<PaymentService>(db, payments, orders, tables, clock, tax);
    WorkPeriodHooks dh;
    // Both hooks append under mu; the tests read events and printedZ directly once the calls have
    // returned.
    dh.publish = [this](std::string_view type, json payload) {
      std::lock_guard lock(mu);
      events.emplace_back(std::string(type), std::move(payload));
    };
    dh.printZ = [this](const ZReport& z, const Actor&) {
      std::lock_guard lock(mu);
      printedZ.push_back(z.number);
    };
    days = std::make_shared<WorkPeriodService>(db, settings, audit, clock, tax, dh);
    OrderCommandHooks hooks;
    // OrderCommands calls this when a sale needs a day and none is open. It captures the
    // WorkPeriodService pointer by value, so the hook keeps that service alive even after days is
    // replaced.
    hooks.openDay = [d = days](const Actor& a) { return d->EnsureOpenForSale(a); };
    cmd = std::make_unique<OrderCommands>(db, orderService, paymentService, nullptr, audit, hooks);
  }

  // Closes the database and opens the same file again, as a restart does.
  void restart() {
    const std::string path = db->path();
    // Every object built over the old handle is dropped before Close. The reopened file then gets
    // the same clock and new services, so only what the file stored survives the restart.
    cmd.reset();
    days.reset();
    orderService.reset();
    paymentService.reset();
    audit.reset();
    ASSERT_TRUE(db->Close().has_value());
    auto reopened = Database::New(path);
    ASSERT_TRUE(reopened.has_value()) << reopened.error().message();
    db = *reopened;
    useClock(clock);
    build();
  }

  // Moves the shared clock; every service sees the new time, still at +03:00, on its next read.
  void at(int64_t unixSeconds) { clock->set(Timestamp::fromUnixWithOffset(unixSeconds, 0, 3 * 3600)); }

  Order open(const std::string& table, std::string* notice = nullptr) {
    // An empty table id makes a takeaway order and any other id a dine-in one. When notice is
    // given, it receives the message produced if the sale had to open the day.
    auto o = cmd->CreateOrder(cashier, table, "", table.empty() ? "takeaway" : "dine_in", notice);
    EXPECT_TRUE(o.has_value()) << o.error().message();
    return o.value_or(Order{});
  }
  Order add(const std::string& orderId, const std::string& item, int64_t qty = 1) {
    auto o = cmd->AddItem(cashier, {orderId, item, qty, "", ""});
    EXPECT_TRUE(o.has_value()) << o.error().message();
    return o.value_or(Order{});
  }
  void pay(const std::string& orderId, const std::string& method) {
    auto o = orderService->GetOrderByID(orderId);
    ASSERT_TRUE(o.has_value());
    // Pays the grand total as read now, not as returned by open or add, so direct SQL changes to
    // the total are honoured. The payment must close the order.
    auto r = cmd->ProcessPayment(cashier, PaymentRequest{orderId, method, o->grandTotal, "", 0});
    ASSERT_TRUE(r.has_value()) << r.error().message();
    ASSERT_TRUE(r->isClosed);
  }
  void exec(const std::string& sql, std::initializer_list<Value> params = {}) {
    auto r = db->Exec(sql, params);
    ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().message();
  }
  std::string text(const std::string& sql, std::initializer_list<Value> params = {}) {
    std::string out;
    EXPECT_TRUE(db->Query(sql, params, [&](const Row& r) { out = r.text(0); }).has_value()) << sql;
    return out;
  }
  WorkPeriod openDay(int64_t float_ = 0) {
    auto p = days->OpenWorkPeriod(cashier, float_, "");
    EXPECT_TRUE(p.has_value()) << p.error().message();
    return p.value_or(WorkPeriod{});
  }
  ZReport close(int64_t countedCash, int64_t countedCard = 0, bool carry = false, const std::string& note = "") {
    auto z = days->CloseWorkPeriod(cashier, CloseRequest{countedCash, countedCard, note, carry});
    EXPECT_TRUE(z.has_value()) << z.error().message();
    return z.value_or(ZReport{});
  }
  std::string lineOf(const Order& o, const std::string& menuItem) {
    // Cancelled lines are skipped so a voided line's id is never returned; the result is "" if the
    // item has no live line.
    for (const auto& i : o.items)
      if (i.menuItemId == menuItem && i.status != "cancelled") return i.id;
    return "";
  }

  Actor cashier{"c1", "cashier", "desktop", "", "Kasa"};
  std::shared_ptr<FixedClock> clock;
  std::shared_ptr<TaxSetting> tax = std::make_shared<TaxSetting>();
  std::shared_ptr<AuditLog> audit;
  std::shared_ptr<OrderService> orderService;
  std::shared_ptr<PaymentService> paymentService;
  std::shared_ptr<WorkPeriodService> days;
  std::unique_ptr<OrderCommands> cmd;
  std::unique_ptr<MenuService> menu;
  std::unique_ptr<TableService> tableService;
  std::string kebap, kola, corba, masa1, masa2;
  std::mutex mu;
  std::vector<std::pair<std::string, json>> events;
  std::vector<int64_t> printedZ;
};

// A whole evening: float 500 ₺, cash and card checks, a discount and an
// ikram as issue-25 rows, a voided line, a cash refund and a cash tip as the
// refund and tip features write them, money in and out, and a drawer 200 ₺
// short. Every figure is the literal amount worked out by hand.
TEST_F(WorkPeriodTest, FullDayZShowsEveryFigureAndTheShortfall) {
  // A 50000 kuruş float, the 500 ₺ in the drawer at opening.
  const WorkPeriod day = openDay(50000);

  // Masa 1: 2 × Adana (18000, KDV 10) + Kola (3333, KDV 20) = 21333 cash,
  // plus an ikram Kola and a voided çorba.
  Order a = open(masa1);
  add(a.id, kebap, 2);
  a = add(a.id, kola);
  a = add(a.id, corba);
  // The voided çorba is the day's only cancellation: cancel_count 1 and cancel_total 4550.
  ASSERT_TRUE(cmd->CancelItem(cashier, lineOf(a, corba), "yanlış").has_value());
  // The ikram line costs the guest nothing (unit and total price 0) but keeps a list price of
  // 3333. That list price counts in gross sales and complimentary_total, while the line adds
  // nothing to payments.
  exec("INSERT INTO order_items (id, order_id, menu_item_id, name, quantity, unit_price, total_price, tax_rate, status, "
       "created_by, complimentary, complimentary_reason, list_price) VALUES ('ikram1', ?, ?, 'Kola', 1, 0, 0, 20, 'sent', "
       "'c1', 1, 'müdavim', 3333)",
       {a.id, kola});
  pay(a.id, "cash");

  // Masa 2: 2 × çorba 9100 with 10 % off (910) → 8190 by card, and a 20 ₺
  // tip on the card: the terminal's batch holds 101,90 and the waiter is
  // paid the 20 ₺ in cash out of the drawer.
  Order b = open(masa2);
  b = add(b.id, corba, 2);
  // The 10 % discount is written by hand: 910 is 10 % of 2 × 4550 = 9100, leaving 8190 to pay.
  exec("UPDATE order_items SET discount = 910 WHERE id = ?", {lineOf(b, corba)});
  exec("UPDATE orders SET discount_total = 910, grand_total = 8190 WHERE id = ?", {b.id});
  exec("INSERT INTO order_discounts (id, order_id, scope, kind, value, amount, reason, user_id, created_at) "
       "VALUES ('d1', ?, 'order', 'percent', 100, 910, 'Müdavim', 'c1', '2026-03-10 19:00:00+03:00')",
       {b.id});
  pay(b.id, "card");
  // The card tip of 2000 tied to the open day: it raises expected card to 8190 + 2000 = 10190 and,
  // paid out in cash, lowers expected cash by 20 ₺.
  exec("INSERT INTO tips (id, order_id, method, amount, waiter_id, created_by, work_period_id, created_at) VALUES "
       "('t1', ?, 'card', 2000, 'w1', 'c1', (SELECT id FROM work_periods WHERE closed_at IS NULL ORDER BY started_at "
       "DESC LIMIT 1), '2026-03-10 20:00:00+03:00')",
       {b.id});
  // Masa 1 left 10 ₺ in cash over its bill, straight to the waiter: the
  // drawer never held it.
  exec("INSERT INTO tips (id, order_id, method, amount, waiter_id, created_by, work_period_id, created_at) VALUES "
       "('t2', ?, 'cash', 1000, 'w1', 'c1', (SELECT id FROM work_periods WHERE closed_at IS NULL ORDER BY started_at "
       "DESC LIMIT 1), '2026-03-10 20:05:00+03:00')",
       {a.id});

  // A paket Kola, cash.
  Order c = open("");
  add(c.id, kola);
  pay(c.id, "cash");

  // Masa 1's Kola comes back: 33,33 ₺ cash, 5,56 of it KDV.
  exec("INSERT INTO refunds (id, order_id, method, amount, tax_total, reason, user_id, work_period_id, created_at) VALUES "
       "('r1', ?, 'cash', 3333, 556, 'soğuk', 'c1', (SELECT id FROM work_periods WHERE closed_at IS NULL ORDER BY "
       "started_at DESC LIMIT 1), '2026-03-10 21:00:00+03:00')",
       {a.id});
  // The refunded line carries 556 of tax at 20 %, which comes off the KDV 20 row of the Z.
  exec("INSERT INTO refund_items (id, refund_id, order_item_id, name, quantity, amount, tax_rate, tax_total) VALUES "
       "('ri1', 'r1', ?, 'Kola', 1, 3333, 20, 556)",
       {lineOf(a, kola)});
  // Marked by hand, as the refund feature would leave the order.
  exec("UPDATE orders SET status = 'partially_refunded' WHERE id = ?", {a.id});

  // Both movements enter expected cash (+20000, −5000), and each publishes a cash.movement event.
  ASSERT_TRUE(days->AddCashMovement(cashier, "in", 20000, "Bozuk para").has_value());
  ASSERT_TRUE(days->AddCashMovement(cashier, "out", 5000, "Manav").has_value());

  // 500 + 213,33 + 33,33 − 33,33 + 200 − 50 − 20 = 843,33 expected; 643,33 counted.
  auto x = days->GetXReport();
  ASSERT_TRUE(x.has_value()) << x.error().message();
  // The X report already shows the expected cash; the difference stays null because nothing has
  // been counted yet.
  EXPECT_EQ((*x)["expected_cash"], 84333);
  EXPECT_TRUE((*x)["cash_difference"].is_null());

  // Counting 64333 against 84333 expected is 20000 short. Without a note, the close is refused as
  // invalid input, and the message names the shortfall in lira.
  auto refused = days->CloseWorkPeriod(cashier, CloseRequest{64333, 10190, "", false});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), ErrorKind::kInvalidInput);
  EXPECT_NE(refused.error().message().find("açıklama gerekli"), std::string::npos) << refused.error().message();
  EXPECT_NE(refused.error().message().find("−200,00 ₺"), std::string::npos) << refused.error().message();

  // Closing after midnight, so closed_at carries the next morning's time while the day keeps its
  // evening opening.
  at(kEvening + 9 * 3600);  // 03:00 the next morning
  const ZReport z = close(64333, 10190, false, "sayımda eksik");
  const json& f = z.figures;
  EXPECT_EQ(f["number"], "Z-0001");
  EXPECT_EQ(f["work_period_id"], day.id);
  EXPECT_EQ(f["opened_at"], "2026-03-10T18:00:00+03:00");
  EXPECT_EQ(f["closed_at"], "2026-03-11T03:00:00+03:00");
  EXPECT_EQ(f["opening_cash"], 50000);
  // (21333 + 0) + (8190 + 910) + 3333 + ikram 3333
  EXPECT_EQ(f["gross_sales"], 37099);
  EXPECT_EQ(f["discount_total"], 910);
  EXPECT_EQ(f["complimentary_total"], 3333);
  EXPECT_EQ(f["refund_total"], 3333);
  // The discount and the refund are out and the ikram was never in: 21333 + 8190 + 3333 − 3333 =
  // 29523, which the CSV prints as 295.23.
  EXPECT_EQ(f["net_sales"], 21333 + 8190 + 3333 - 3333);
  // KDV 10: 18000 → 1637, 8190 → 745; KDV 20: 2 × 3333 → 556 each, less the refunded one.
  EXPECT_EQ(f["tax_by_rate"], json::parse(R"([{"rate":10,"base":23808,"tax":2382},{"rate":20,"base":2777,"tax":556}])"));
  // Cash is Masa 1's 21333 plus the takeaway's 3333, which is 24666; neither tip counts as a
  // payment.
  EXPECT_EQ(f["payments_by_method"], json::parse(R"({"cash":24666,"card":8190,"other":0})"));
  // Tips total 1000 cash plus 2000 card. Only the card tip leaves the drawer, since the cash tip
  // went straight to the waiter.
  EXPECT_EQ(f["tip_total"], 3000);
  EXPECT_EQ(f["tips_paid_out"], 2000);
  EXPECT_EQ(f["cash_in"], 20000);
  EXPECT_EQ(f["cash_out"], 5000);
  EXPECT_EQ(f["expected_cash"], 84333);
  EXPECT_EQ(f["counted_cash"], 64333);
  EXPECT_EQ(f["cash_difference"], -20000);
  // The terminal batch holds the card payment plus the card tip: 8190 + 2000.
  EXPECT_EQ(f["expected_card"], 10190);
  EXPECT_EQ(f["counted_card"], 10190);
  EXPECT_EQ(f["card_difference"], 0);
  // Three checks: both tables and the takeaway.
  EXPECT_EQ(f["check_count"], 3);
  EXPECT_EQ(f["cancel_count"], 1);
  EXPECT_EQ(f["cancel_total"], 4550);
  // Kola: two sold and one ikram (no revenue); then Adana ahead of the çorba on revenue.
  EXPECT_EQ(f["top_products"][0], json::parse(R"({"name":"Kola","quantity":3,"revenue":6666})"));
  EXPECT_EQ(f["top_products"][1], json::parse(R"({"name":"Adana Kebap","quantity":2,"revenue":18000})"));
  // The first check is stamped at the opening instant because the clock had not moved yet.
  EXPECT_EQ(f["first_check_at"], "2026-03-10T18:00:00+03:00");
  EXPECT_EQ(f["close_note"], "sayımda eksik");
  // turkishLira writes kuruş with a comma decimal, a thousands-free amount and a true minus sign.
  EXPECT_EQ(turkishLira(f["cash_difference"].get<int64_t>()), "−200,00 ₺");

  // Stored as closed, announced, printed once, and the same when read back.
  auto period = days->GetWorkPeriod(day.id);
  ASSERT_TRUE(period.has_value());
  EXPECT_TRUE(period->closedAt.has_value());
  EXPECT_EQ(period->countedCash, 64333);
  EXPECT_EQ(period->cashDifference, -20000);
  auto stored = days->GetZReport(day.id);
  ASSERT_TRUE(stored.has_value()) << stored.error().message();
  EXPECT_EQ(stored->figures, f);
  // Printed exactly once, with number 1.
  EXPECT_EQ(printedZ, std::vector<int64_t>{1});
  std::vector<std::string> names;
  for (const auto& [n, _] : events) names.push_back(n);
  // Only the day's own events reach this publish hook: the opening, the two movements and the
  // close.
  EXPECT_EQ(names, (std::vector<std::string>{"workperiod.opened", "cash.movement", "cash.movement", "workperiod.closed"}));

  // The slip and the exports carry the same figures.
  auto textZ = days->ExportZReportText(day.id);
  ASSERT_TRUE(textZ.has_value());
  EXPECT_NE(textZ->find("Z RAPORU Z-0001"), std::string::npos);
  // The text slip and the CSV write amounts with a dot decimal and a plain hyphen, unlike
  // turkishLira.
  EXPECT_NE(textZ->find("-200.00 TL"), std::string::npos) << *textZ;
  auto csvZ = days->ExportZReportCSV(day.id);
  ASSERT_TRUE(csvZ.has_value());
  EXPECT_NE(csvZ->find("Kasa Farkı;-200.00\n"), std::string::npos) << *csvZ;
  EXPECT_NE(csvZ->find("Net Satış;295.23\n"), std::string::npos) << *csvZ;
  // The true flag asks for a reprint, which adds the copy marker as a line indented by 14 spaces.
  auto lines = days->ZReportLines(day.id, true);
  ASSERT_TRUE(lines.has_value());
  EXPECT_NE(std::find(lines->begin(), lines->end(), std::string(14, ' ') + "*** KOPYA ***"), lines->end());
}

TEST_F(WorkPeriodTest, ZNumbersRunOnAcrossRestartsAndAreNeverReused) {
  // Two days are closed, each followed by a restart, so the next number must come from the file
  // and not from memory.
  for (int i = 0; i < 2; ++i) {
    openDay(10000);
    close(10000);
    restart();
  }
  openDay();
  EXPECT_EQ(close(0).number, 3);
  restart();
  std::vector<int64_t> numbers;
  ASSERT_TRUE(db->Query("SELECT number FROM z_reports ORDER BY number", {}, [&](const Row& r) {
                  numbers.push_back(r.int64(0));
                }).has_value());
  EXPECT_EQ(numbers, (std::vector<int64_t>{1, 2, 3}));

  // The database itself refuses to change or remove a Z.
  for (const char* sql : {"UPDATE z_reports SET figures = '{}' WHERE number = 3", "DELETE FROM z_reports WHERE number = 3"}) {
    auto r = db->Exec(sql);
    ASSERT_FALSE(r.has_value()) << sql;
    EXPECT_NE(r.error().message().find("Z raporu değiştirilemez"), std::string::npos) << r.error().message();
  }
  // Removed behind the triggers' back, the last number stays taken and the
  // loss is reported.
  exec("DROP TRIGGER z_reports_no_delete");
  exec("DELETE FROM z_reports WHERE number = 3");
  auto chain = days->VerifyZChain();
  ASSERT_FALSE(chain.has_value());
  EXPECT_EQ(chain.error().message(), "Z kaydı silinmiş: Z-0003");
  openDay();
  EXPECT_EQ(close(0).number, 4);
}

TEST_F(WorkPeriodTest, HashChainCatchesAnEditedZ) {
  // A 10000 float plus one cash kebap of 9000 gives 19000 expected, counted exactly, so the first
  // Z stores net_sales 9000.
  const WorkPeriod first = openDay(10000);
  Order o = open(masa1);
  add(o.id, kebap);
  pay(o.id, "cash");
  close(19000);
  const WorkPeriod second = openDay();
  close(0);
  ASSERT_TRUE(days->VerifyZChain().has_value());

  // Someone lowers the first day's net sales straight in the file.
  exec("DROP TRIGGER z_reports_no_update");
  // Edits the stored JSON text in place; the check that follows confirms the replace matched, so a
  // later failure is down to the chain.
  exec("UPDATE z_reports SET figures = replace(figures, '\"net_sales\":9000', '\"net_sales\":1000') WHERE number = 1");
  ASSERT_EQ(text("SELECT figures FROM z_reports WHERE number = 1").find("\"net_sales\":1000") != std::string::npos, true);

  auto chain = days->VerifyZChain();
  ASSERT_FALSE(chain.has_value());
  EXPECT_EQ(chain.error().message(), "Z kaydı değiştirilmiş: Z-0001");
  EXPECT_EQ(chain.error().kind(), ErrorKind::kFailedPrecondition);
  EXPECT_EQ(chain.error().code(), kZTamperedCode);
  // Reading or reprinting any Z says so rather than showing altered figures.
  for (const std::string& id : {first.id, second.id}) {
    auto z = days->GetZReport(id);
    ASSERT_FALSE(z.has_value());
    EXPECT_EQ(z.error().message(), "Z kaydı değiştirilmiş: Z-0001");
    auto copy = days->ZReportLines(id, true);
    ASSERT_FALSE(copy.has_value());
  }
  // Rewriting the hash as well does not help: the next record chains to the old one.
  exec("UPDATE z_reports SET hash = 'x' WHERE number = 1");
  EXPECT_FALSE(days->VerifyZChain().has_value());
}

TEST_F(WorkPeriodTest, OrderAfterMidnightBelongsToTheOpenDay) {
  const WorkPeriod day = openDay(0);
  // kEvening plus 7 h 30 min is 01:30 the next morning, while the day opened at 18:00 is still
  // open.
  at(kEvening + 7 * 3600 + 30 * 60);  // 01:30 on the 11th
  Order late = open(masa1);
  add(late.id, kola);
  pay(late.id, "cash");
  // The order and its payment are filed under the open day even though created_at falls on the
  // next calendar date.
  EXPECT_EQ(text("SELECT work_period_id FROM orders WHERE id = ?", {late.id}), day.id);
  EXPECT_EQ(text("SELECT work_period_id FROM payments WHERE order_id = ?", {late.id}), day.id);
  EXPECT_EQ(text("SELECT substr(created_at, 1, 10) FROM orders WHERE id = ?", {late.id}), "2026-03-11");
  auto x = days->GetXReport();
  ASSERT_TRUE(x.has_value());
  EXPECT_EQ((*x)["check_count"], 1);
  EXPECT_EQ((*x)["net_sales"], 3333);
  // The calendar-date report still files it under the 11th.
  auto byDate = reports->GetDailySales("2026-03-11", "2026-03-11");
  ASSERT_TRUE(byDate.has_value());
  ASSERT_EQ(byDate->size(), 1u);
  EXPECT_EQ((*byDate)[0].grandTotal, 3333);
}

TEST_F(WorkPeriodTest, ClosingWithOpenOrdersIsRefusedThenCarried) {
  // Masa 1's kebap (9000) and the takeaway Kola (3333) stay open; Masa 2's çorba (4550) is paid in
  // cash.
  const WorkPeriod first = openDay(0);
  Order t1 = open(masa1);
  add(t1.id, kebap);
  Order paket = open("");
  add(paket.id, kola);
  Order t2 = open(masa2);
  add(t2.id, corba);
  pay(t2.id, "cash");

  // The counted 4550 matches the cash taken, so the only reason left to refuse is the two open
  // orders.
  auto refused = days->CloseWorkPeriod(cashier, CloseRequest{4550, 0, "", false});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), ErrorKind::kFailedPrecondition);
  EXPECT_EQ(refused.error().code(), kOpenOrdersCode);
  // The takeaway is labelled by the sequence after the first '-' of its order number, read as an
  // integer, so a part like "0007" would show as "#7".
  const std::string seq = paket.orderNumber.substr(paket.orderNumber.find('-') + 1);
  EXPECT_EQ(refused.error().message(), "2 açık sipariş var: Masa 1, Paket #" + std::to_string(std::stoi(seq)));
  auto still = days->GetCurrentWorkPeriod();
  ASSERT_TRUE(still.has_value() && still->has_value());
  EXPECT_EQ((*still)->id, first.id);

  // Carrying closes the day and lists each open order with its label and total, but counts neither
  // as a check nor as sales.
  const ZReport z = close(4550, 0, true);
  ASSERT_EQ(z.figures["carried_orders"].size(), 2u);
  EXPECT_EQ(z.figures["carried_orders"][0]["label"], "Masa 1");
  EXPECT_EQ(z.figures["carried_orders"][0]["grand_total"], 9000);
  EXPECT_EQ(z.figures["check_count"], 1);
  EXPECT_EQ(z.figures["net_sales"], 4550);

  // The next day takes them; paid then, they are its sales.
  const WorkPeriod second = openDay(0);
  EXPECT_EQ(text("SELECT work_period_id FROM orders WHERE id = ?", {t1.id}), second.id);
  EXPECT_EQ(text("SELECT work_period_id FROM orders WHERE id = ?", {paket.id}), second.id);
  EXPECT_EQ(text("SELECT work_period_id FROM orders WHERE id = ?", {t2.id}), first.id);
  pay(t1.id, "card");
  pay(paket.id, "cash");
  // Counted 3333 cash and 9000 card match the carried orders' payments exactly.
  const ZReport z2 = close(3333, 9000);
  EXPECT_EQ(z2.figures["check_count"], 2);
  EXPECT_EQ(z2.figures["payments_by_method"], json::parse(R"({"cash":3333,"card":9000,"other":0})"));
  EXPECT_EQ(z2.figures["cash_difference"], 0);
}

TEST_F(WorkPeriodTest, FirstSaleOpensTheDayUnlessTheSettingForbidsIt) {
  std::string notice;
  // No day is open, so CreateOrder opens one through the openDay hook, with zero opening cash, and
  // reports it in notice.
  Order o = open(masa1, &notice);
  EXPECT_EQ(notice, kAutoOpenedNotice);
  auto day = days->GetCurrentWorkPeriod();
  ASSERT_TRUE(day.has_value() && day->has_value());
  EXPECT_TRUE((*day)->autoOpened);
  EXPECT_EQ((*day)->openingCash, 0);
  EXPECT_EQ(text("SELECT work_period_id FROM orders WHERE id = ?", {o.id}), (*day)->id);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].first, "workperiod.opened");
  EXPECT_EQ(events[0].second["notice"], kAutoOpenedNotice);
  // A second sale says nothing more.
  std::string again;
  open(masa2, &again);
  EXPECT_EQ(again, "");
  add(o.id, kola);
  // Carrying lets the day close although both tables' orders are still open.
  close(0, 0, true);

  // Off: neither an order nor a payment goes through, and nothing is written.
  ASSERT_TRUE(settings->Set(std::string(kSellWithoutDaySetting), "0", "workperiod").has_value());
  const int64_t ordersBefore = rowCount("orders");
  auto refused = cmd->CreateOrder(cashier, "", "", "takeaway");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), ErrorKind::kFailedPrecondition);
  EXPECT_EQ(refused.error().message(), kDayNotOpenText);
  EXPECT_EQ(rowCount("orders"), ordersBefore);
  auto payment = cmd->ProcessPayment(cashier, PaymentRequest{o.id, "cash", 3333, "", 0});
  ASSERT_FALSE(payment.has_value());
  EXPECT_EQ(payment.error().message(), kDayNotOpenText);
  // No payment row at all, and still one work period: the refusals did not open a second day.
  EXPECT_EQ(rowCount("payments"), 0);
  EXPECT_EQ(rowCount("work_periods"), 1);
}

TEST_F(WorkPeriodTest, RefusalsCarryTheirKindAndText) {
  struct Case {
    const char* what;
    std::function<Error()> run;
    ErrorKind kind;
    std::string text;
  };
  // A success becomes a default Error, so a call that should have been refused fails the kind and
  // text checks.
  auto err = [](auto r) { return r ? Error() : r.error(); };
  const std::vector<Case> beforeOpen = {
      {"movement with no day", [&] { return err(days->AddCashMovement(cashier, "out", 100, "Manav")); },
       ErrorKind::kFailedPrecondition, "gün açık değil"},
      {"close with no day", [&] { return err(days->CloseWorkPeriod(cashier, {0, 0, "", false})); },
       ErrorKind::kFailedPrecondition, "gün açık değil"},
      {"X with no day", [&] { return err(days->GetXReport()); }, ErrorKind::kFailedPrecondition, "gün açık değil"},
      {"negative float", [&] { return err(days->OpenWorkPeriod(cashier, -1, "")); }, ErrorKind::kInvalidInput,
       "açılış kasası negatif olamaz"},
  };
  for (const auto& c : beforeOpen) {
    const Error e = c.run();
    EXPECT_EQ(e.kind(), c.kind) << c.what;
    EXPECT_EQ(e.message(), c.text) << c.what;
  }
  // A float of 100 kuruş, which is what the close below expects.
  openDay(100);
  const std::vector<Case> whileOpen = {
      {"second open", [&] { return err(days->OpenWorkPeriod(cashier, 0, "")); }, ErrorKind::kFailedPrecondition,
       "gün zaten açık"},
      {"negative movement", [&] { return err(days->AddCashMovement(cashier, "out", -500, "Manav")); },
       ErrorKind::kInvalidInput, "tutar negatif olamaz"},
      {"zero movement", [&] { return err(days->AddCashMovement(cashier, "in", 0, "Manav")); }, ErrorKind::kInvalidInput,
       "tutar sıfırdan büyük olmalı"},
      {"unknown kind", [&] { return err(days->AddCashMovement(cashier, "steal", 100, "x")); }, ErrorKind::kInvalidInput,
       "geçersiz kasa hareketi türü: steal (in veya out)"},
      {"no reason", [&] { return err(days->AddCashMovement(cashier, "out", 100, "  ")); }, ErrorKind::kInvalidInput,
       "açıklama boş olamaz"},
      {"negative count", [&] { return err(days->CloseWorkPeriod(cashier, {-1, 0, "", false})); },
       ErrorKind::kInvalidInput, "sayılan nakit negatif olamaz"},
  };
  for (const auto& c : whileOpen) {
    const Error e = c.run();
    EXPECT_EQ(e.kind(), c.kind) << c.what;
    EXPECT_EQ(e.message(), c.text) << c.what;
  }
  // The threshold is a setting: 1 ₺ off with a 0,50 ₺ limit needs a note,
  // within it closes without one.
  ASSERT_TRUE(settings->Set(std::string(kDifferenceNoteSetting), "50", "workperiod").has_value());
  auto over = days->CloseWorkPeriod(cashier, {200, 0, "", false});
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().kind(), ErrorKind::kInvalidInput);
  EXPECT_EQ(close(140).figures["cash_difference"], 40);
}

TEST_F(WorkPeriodTest, ADrawerCountedByDenominationIsKeptInTheZ) {
  openDay(50000);
  // 2 × 200 ₺ + 1 × 50 ₺ + 3 × 1 ₺ = 453 ₺, not the 500 ₺ typed.
  CloseRequest wrong{50000, 0, "", false, {{20000, 2}, {5000, 1}, {100, 3}}};
  auto refused = days->CloseWorkPeriod(cashier, wrong);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "sayım toplamı (453,00 ₺) sayılan nakitle (500,00 ₺) aynı değil");
  // 5000 + 40000 + 300 + 200 + 0 + 4000 + 500 = 50000, matching the typed count.
  CloseRequest counted{50000, 0, "", false, {{5000, 1}, {20000, 2}, {100, 3}, {100, 2}, {1000, 0}, {2000, 2}, {500, 1}}};
  auto z = days->CloseWorkPeriod(cashier, counted);
  ASSERT_TRUE(z.has_value()) << z.error().message();
  // Stored by value from highest to lowest, with the two 100 entries merged into a count of 5 and
  // the zero-count 1000 dropped.
  EXPECT_EQ(z->figures["cash_count"],
            json::parse(R"([{"value":20000,"count":2,"total":40000},{"value":5000,"count":1,"total":5000},)"
                        R"({"value":2000,"count":2,"total":4000},{"value":500,"count":1,"total":500},)"
                        R"({"value":100,"count":5,"total":500}])"));
  EXPECT_EQ(z->figures["cash_difference"], 0);
}

}  // namespace
}  // namespace brivex
