// Discounts, ikram and tips through the commands both doors call, on a real
// database: the spread follows every change of the lines, item payments
// charge the discounted lines, the limits and the manager's PIN decide, and
// every change leaves its audit row.
#include <gtest/gtest.h>

#include <mutex>

#include "core/duration.hpp"
#include "domain/json.hpp"
#include "service/audit_log.hpp"
#include "service/auth_service.hpp"
#include "service/discount_commands.hpp"
#include "service/menu_service.hpp"
#include "service/order_commands.hpp"
#include "service/order_totals.hpp"
#include "service/report_service.hpp"
#include "service/table_service.hpp"
#include "service_fixture.hpp"

namespace brivex {
namespace {

class DiscountCommandsTest : public testing::DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    orderService = std::make_shared<OrderService>(db, orders, tables, menuItems, systemClock(), tax);
    paymentService = std::make_shared<PaymentService>(db, payments, orders, tables, systemClock(), tax);
    audit = std::make_shared<AuditLog>(db);
    auth = std::make_shared<AuthService>(users, config::JWTConfig{"discount-commands-test-secret-0123456789",
                                                                  8 * kNanosPerHour, 24 * kNanosPerHour});
    auth->attach(db, settings, audit);
    boss = auth->CreateUser("Patron", "1357", "admin").value_or(User{});
    cashier = auth->CreateUser("Kasiyer", "8642", "cashier").value_or(User{});
    waiter = auth->CreateUser("Ayşe", "2468", "waiter").value_or(User{});
    cmd = std::make_unique<OrderCommands>(db, orderService, paymentService, auth, audit, OrderCommandHooks{});
    discounts = std::make_unique<DiscountCommands>(db, orderService, orders, auth, audit, settings,
                                                   [this](std::string_view type, nlohmann::ordered_json) {
                                                     std::lock_guard lock(mu);
                                                     published.emplace_back(type);
                                                   });
    menu = std::make_unique<MenuService>(categories, menuItems, settings);
    tableService = std::make_unique<TableService>(tables, settings);
    auto c = menu->CreateCategory("Ana", "", "kitchen", 1);
    kebap = menu->CreateMenuItem(c->id, "Adana Kebap", 12500, 10, 1)->id;
    kola = menu->CreateMenuItem(c->id, "Kola", 4550, 20, 2)->id;
    cay = menu->CreateMenuItem(c->id, "Çay", 1999, 1, 3)->id;
    masa = tableService->CreateTable("Masa 1", "Salon", 4, 1)->id;
    kasa = Actor{cashier.id, "cashier", "desktop", "", "Kasiyer"};
    ayse = Actor{waiter.id, "waiter", "waiter", "10.0.0.5", "Ayşe"};
    patron = Actor{boss.id, "admin", "desktop", "", "Patron"};
  }

  // An order of 125,00 (10 %), 2 × 45,50 (20 %) and 3 × 19,99 (1 %).
  Order threeRates() {
    auto o = cmd->CreateOrder(kasa, masa, cashier.id, "dine_in");
    EXPECT_TRUE(o.has_value());
    (void)cmd->AddItem(kasa, {o->id, kebap, 1, "", ""});
    (void)cmd->AddItem(kasa, {o->id, kola, 2, "", ""});
    return *cmd->AddItem(kasa, {o->id, cay, 3, "", ""});
  }
  std::string line(const Order& o, const std::string& menuItem) {
    for (const auto& i : o.items)
      if (i.menuItemId == menuItem && !i.complimentary) return i.id;
    return "";
  }
  Order reload(const std::string& id) { return *orders->GetByID(id); }
  // The stored totals are what the lines give by the one rule.
  void expectConsistent(const Order& o, const std::string& what) {
    const OrderTotals t = computeTotals(o.items, 0, tax->priceIncludesTax());
    EXPECT_EQ(o.subTotal, t.subTotal) << what;
    EXPECT_EQ(o.discountTotal, t.discountTotal) << what;
    EXPECT_EQ(o.taxTotal, t.taxTotal) << what;
    EXPECT_EQ(o.grandTotal, t.grandTotal) << what;
    int64_t spread = 0;
    for (const auto& d : o.discounts) spread += d.amount;
    EXPECT_EQ(spread, o.discountTotal) << what << ": the discounts' amounts add up to the lines'";
    for (const auto& i : o.items) {
      EXPECT_GE(i.discount, 0) << what;
      EXPECT_LE(i.discount, i.totalPrice) << what;
    }
  }
  std::vector<AuditRow> auditRows(const std::string& action) {
    std::vector<AuditRow> out;
    auto all = audit->List(AuditQuery{"", "", "", ""});
    EXPECT_TRUE(all.has_value());
    if (!all) return out;
    for (const auto& r : *all) {
      if (r.action == action) out.push_back(r);
    }
    return out;
  }

  std::shared_ptr<TaxSetting> tax = std::make_shared<TaxSetting>();
  std::shared_ptr<OrderService> orderService;
  std::shared_ptr<PaymentService> paymentService;
  std::shared_ptr<AuditLog> audit;
  std::shared_ptr<AuthService> auth;
  std::unique_ptr<OrderCommands> cmd;
  std::unique_ptr<DiscountCommands> discounts;
  std::unique_ptr<MenuService> menu;
  std::unique_ptr<TableService> tableService;
  User boss, cashier, waiter;
  Actor kasa, ayse, patron;  // patron: no limit, for the cases the limit is not about
  std::string kebap, kola, cay, masa;
  std::mutex mu;
  std::vector<std::string> published;
};

// 10 % on 125,00 + 91,00 + 59,97 = 275,97: 27,60 spread 12,50 / 9,10 / 6,00,
// KDV on what is left per line, and the row says who, why and how much.
TEST_F(DiscountCommandsTest, OrderPercentIsSpreadOverThreeRatesAndAudited) {
  Order o = threeRates();
  auto d = discounts->ApplyDiscount(kasa, o.id, {"order", "", "percent", 100, "Müdavim"});
  ASSERT_TRUE(d.has_value()) << d.error().message();
  ASSERT_EQ(d->discounts.size(), 1u);
  EXPECT_EQ(d->discounts[0].amount, 2760);
  EXPECT_EQ(d->discountTotal, 2760);
  EXPECT_EQ(d->grandTotal, 27597 - 2760);
  std::map<std::string, int64_t> byLine;
  for (const auto& i : d->items) byLine[i.menuItemId] = i.discount;
  EXPECT_EQ(byLine[kebap], 1250);
  EXPECT_EQ(byLine[kola], 910);
  EXPECT_EQ(byLine[cay], 600);
  // 11250 → 1023, 8190 → 1365, 5397 → 54
  EXPECT_EQ(d->taxTotal, 1023 + 1365 + 54);
  expectConsistent(reload(o.id), "after 10 %");
  EXPECT_EQ(published, std::vector<std::string>{"order.updated"});

  auto rows = auditRows("order.discount_applied");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].userName, "Kasiyer");
  EXPECT_EQ(rows[0].approverName, "");
  EXPECT_EQ(rows[0].details.value("amount", int64_t{0}), 2760) << rows[0].details.dump();
  EXPECT_EQ(rows[0].details.value("reason", ""), "Müdavim");
  EXPECT_EQ(rows[0].details.value("value", int64_t{0}), 100);
  EXPECT_EQ(auditSummary(rows[0].action, rows[0].details), "%10 27,60 ₺ — Masa 1 — Neden: Müdavim");
}

// Stacked discounts stay exact through every change of the lines, and
// removing them gives back the undiscounted order to the kuruş.
TEST_F(DiscountCommandsTest, StackedDiscountsFollowLineChangesAndRemovalRestores) {
  tax->set(false);  // prices before tax: tax added on what is charged
  Order o = threeRates();
  auto d1 = discounts->ApplyDiscount(patron, o.id, {"item", line(o, kebap), "amount", 2500, "Personel"});
  ASSERT_TRUE(d1.has_value()) << d1.error().message();
  auto d2 = discounts->ApplyDiscount(patron, o.id, {"order", "", "percent", 125, "Öğrenci"});
  ASSERT_TRUE(d2.has_value()) << d2.error().message();
  expectConsistent(*d2, "two discounts");
  // Lines change: quantity, a new line, a cancel, a split.
  ASSERT_TRUE(cmd->UpdateItemQuantity(kasa, line(o, kola), 3).has_value());
  expectConsistent(reload(o.id), "quantity");
  auto more = cmd->AddItem(kasa, {o.id, cay, 1, "", ""});
  ASSERT_TRUE(more.has_value());
  expectConsistent(reload(o.id), "line added");
  ASSERT_TRUE(cmd->CancelItem(kasa, more->items.back().id, "yanlış").has_value());
  expectConsistent(reload(o.id), "line cancelled");
  ASSERT_TRUE(cmd->SplitItem(kasa, line(o, cay), 1).has_value());
  Order split = reload(o.id);
  expectConsistent(split, "line split");
  for (const auto& disc : split.discounts) {
    if (disc.scope == "item") {
      EXPECT_EQ(disc.amount, 2500) << "the line discount stays whole";
    }
  }
  // Removal, newest first, brings back the plain totals.
  auto r1 = discounts->RemoveDiscount(kasa, o.id, d2->discounts.back().id);
  ASSERT_TRUE(r1.has_value()) << r1.error().message();
  expectConsistent(*r1, "one removed");
  auto r2 = discounts->RemoveDiscount(kasa, o.id, d1->discounts.front().id);
  ASSERT_TRUE(r2.has_value()) << r2.error().message();
  EXPECT_TRUE(r2->discounts.empty());
  EXPECT_EQ(r2->discountTotal, 0);
  for (const auto& i : r2->items) EXPECT_EQ(i.discount, 0) << i.name;
  const OrderTotals plain = computeTotals(r2->items, 0, false);
  EXPECT_EQ(r2->grandTotal, plain.grandTotal);
  EXPECT_EQ(r2->taxTotal, plain.taxTotal);
  EXPECT_EQ(auditRows("order.discount_removed").size(), 2u);
}

// Paying chosen lines charges their discounted amounts; the discount's part
// on them stays put; the last payment settles the grand total exactly, and
// the KDV report taxes what was collected.
TEST_F(DiscountCommandsTest, ItemPaymentsAfterADiscountChargeTheDiscountedLines) {
  Order o = threeRates();
  ASSERT_TRUE(discounts->ApplyDiscount(kasa, o.id, {"order", "", "amount", 1000, "Yuvarlama"}).has_value());
  Order d = reload(o.id);
  const OrderItem* kebapLine = nullptr;
  for (const auto& i : d.items)
    if (i.menuItemId == kebap) kebapLine = &i;
  ASSERT_NE(kebapLine, nullptr);
  auto first = cmd->ProcessPaymentForItems(kasa, {o.id, {kebapLine->id}, "card", 0, "", 0});
  ASSERT_TRUE(first.has_value()) << first.error().message();
  EXPECT_EQ(first->payment.amount, kebapLine->totalPrice - kebapLine->discount);
  Order mid = reload(o.id);
  EXPECT_EQ(mid.discounts[0].paidAmount, kebapLine->discount);
  // A change after the payment spreads only the rest over the open lines.
  ASSERT_TRUE(cmd->UpdateItemQuantity(kasa, line(mid, cay), 1).has_value());
  mid = reload(o.id);
  expectConsistent(mid, "after a paid line and a change");
  EXPECT_EQ(mid.discounts[0].amount, 1000);
  std::vector<std::string> rest;
  for (const auto& i : mid.items)
    if (i.status != "paid") rest.push_back(i.id);
  auto last = cmd->ProcessPaymentForItems(kasa, {o.id, rest, "cash", 100000, "", 0});
  ASSERT_TRUE(last.has_value()) << last.error().message();
  ASSERT_TRUE(last->isClosed);
  Order closed = reload(o.id);
  EXPECT_EQ(closed.paidTotal(), closed.grandTotal);
  // The KDV report taxes the discounted lines: the order's own figure.
  const std::string day = closed.createdAt.localDate();
  auto rows = reports->GetTaxBreakdown(day, day, true);
  ASSERT_TRUE(rows.has_value());
  int64_t taxSum = 0, base = 0;
  for (const auto& r : *rows) {
    taxSum += r.taxTotal;
    base += r.baseTotal;
  }
  EXPECT_EQ(taxSum, closed.taxTotal);
  EXPECT_EQ(base, closed.grandTotal);
  ReportService service(reports, tax);
  auto sales = service.GetSalesReport(day, day);
  ASSERT_TRUE(sales.has_value());
  EXPECT_EQ(sales->overview.discountTotal, 1000);
  EXPECT_EQ(sales->overview.totalRevenue, closed.grandTotal);
  EXPECT_EQ(sales->overview.taxTotal, closed.taxTotal);
  // A discount partly on paid lines cannot be taken back.
  auto undo = discounts->RemoveDiscount(kasa, o.id, closed.discounts[0].id);
  ASSERT_FALSE(undo.has_value());
  EXPECT_EQ(undo.error().kind(), ErrorKind::kFailedPrecondition);
}

// What the input may be and where it may go: each refusal with its kind and
// text, and none of them stores anything.
TEST_F(DiscountCommandsTest, RefusalsLeaveTheOrderAsItWas) {
  Order o = threeRates();
  ASSERT_TRUE(cmd->ProcessPayment(kasa, {o.id, "cash", 20000, "", 0}).has_value());  // 200,00 on account
  const Order before = reload(o.id);
  struct Case {
    DiscountRequest req;
    ErrorKind kind;
    std::string text;
  } cases[] = {
      {{"order", "", "amount", 27598, "Yuvarlama"}, ErrorKind::kInvalidInput, "indirim ödenecek tutarı aşıyor"},
      // 275,97 − 80,00 would leave less than the 200,00 paid
      {{"order", "", "amount", 8000, "Yuvarlama"}, ErrorKind::kInvalidInput, "indirim ödenecek tutarı aşıyor"},
      {{"item", line(o, kebap), "amount", 12501, "Personel"}, ErrorKind::kInvalidInput,
       "indirim ödenecek tutarı aşıyor"},
      {{"order", "", "percent", 1001, "Öğrenci"}, ErrorKind::kInvalidInput, "indirim oranı %0,1 ile %100 arasında olmalı"},
      {{"order", "", "amount", 0, "Öğrenci"}, ErrorKind::kInvalidInput, "indirim tutarı 0'dan büyük olmalı"},
      {{"order", "", "percent", 50, ""}, ErrorKind::kInvalidInput, "indirim nedeni boş olamaz"},
      {{"order", "", "fixed", 50, "Öğrenci"}, ErrorKind::kInvalidInput, "geçersiz indirim türü"},
      {{"item", "nope", "percent", 50, "Öğrenci"}, ErrorKind::kNotFound, "sipariş kalemi bulunamadı"},
  };
  for (const auto& c : cases) {
    auto r = discounts->ApplyDiscount(patron, o.id, c.req);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().kind(), c.kind) << c.text;
    EXPECT_EQ(r.error().message(), c.text);
  }
  Order after = reload(o.id);
  EXPECT_TRUE(after.discounts.empty());
  EXPECT_EQ(after.grandTotal, before.grandTotal);
  // 75,97 still fits above the payment.
  // 75,97 still fits above the payment, and leaving nothing to pay it
  // closes the order and frees the table.
  ASSERT_TRUE(discounts->ApplyDiscount(patron, o.id, {"order", "", "amount", 7597, "Yuvarlama"}).has_value());
  EXPECT_EQ(reload(o.id).balance(), 0);
  EXPECT_EQ(reload(o.id).status, "paid");
  EXPECT_EQ(tables->GetByID(masa)->status, "available");
  EXPECT_EQ(published.back(), "payment.completed");
  EXPECT_TRUE(auditRows("order.discount_applied").size() == 1u);

  // A closed order is refused with 409's kind.
  auto late = discounts->ApplyDiscount(patron, o.id, {"order", "", "percent", 10, "Öğrenci"});
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error().kind(), ErrorKind::kFailedPrecondition);
  Order other = *cmd->CreateOrder(kasa, "", cashier.id, "takeaway");
  other = *cmd->AddItem(kasa, {other.id, cay, 1, "", ""});
  ASSERT_TRUE(cmd->ProcessPayment(kasa, {other.id, "cash", 1999, "", 0}).has_value());
  auto closed = discounts->ApplyDiscount(kasa, other.id, {"order", "", "percent", 100, "Müdavim"});
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error().kind(), ErrorKind::kFailedPrecondition);
  auto closedGift = discounts->MarkItemComplimentary(kasa, other.items[0].id, 1, "Müdavim");
  ASSERT_FALSE(closedGift.has_value());
  EXPECT_EQ(closedGift.error().kind(), ErrorKind::kFailedPrecondition);
}

// Who gives how much: the cashier up to the limit set in Ayarlar, the admin
// without one, a waiter never alone; a manager's PIN lets it through when
// the manager's own limit allows, and the row names the manager.
TEST_F(DiscountCommandsTest, LimitsAndApprovalDecideWhoMayGiveHowMuch) {
  struct Case {
    const char* what;
    const Actor* who;
    int64_t tenths;
    const char* pin;
    const char* refusal;  // "" when it goes through
    const char* approver;
  } cases[] = {
      {"cashier within 20 %", &kasa, 200, "", "", ""},
      {"cashier above", &kasa, 250, "", "indirim yetkiniz yok: en fazla %20", ""},
      {"cashier above, a cashier's PIN", &kasa, 250, "8642", "indirim yetkiniz yok: en fazla %20", ""},
      {"cashier above, admin's PIN", &kasa, 250, "1357", "", "Patron"},
      {"admin without a limit", &patron, 1000, "", "", ""},
      {"waiter alone", &ayse, 50, "", "Yönetici onayı gerekli", ""},
      {"waiter, own PIN", &ayse, 50, "2468", "Yönetici onayı gerekli", ""},
      {"waiter, wrong PIN", &ayse, 50, "0000", "Geçersiz yönetici PIN'i", ""},
      {"waiter, cashier's PIN", &ayse, 50, "8642", "", "Kasiyer"},
  };
  for (const auto& c : cases) {
    Order o = *cmd->CreateOrder(kasa, "", cashier.id, "takeaway");
    o = *cmd->AddItem(kasa, {o.id, kebap, 1, "", ""});
    auto r = discounts->ApplyDiscount(*c.who, o.id, {"order", "", "percent", c.tenths, "Müdavim"}, c.pin);
    if (std::string(c.refusal).empty()) {
      ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error().message();
      auto rows = auditRows("order.discount_applied");
      ASSERT_FALSE(rows.empty()) << c.what;
      EXPECT_EQ(rows.front().approverName, c.approver) << c.what;  // newest first
      EXPECT_EQ(r->discounts[0].approvedBy.has_value(), std::string(c.approver) != "") << c.what;
    } else {
      ASSERT_FALSE(r.has_value()) << c.what;
      EXPECT_EQ(r.error().kind(), ErrorKind::kPermissionDenied) << c.what;
      EXPECT_EQ(r.error().code(), kManagerApprovalCode) << c.what;
      EXPECT_EQ(r.error().message(), c.refusal) << c.what;
      EXPECT_TRUE(reload(o.id).discounts.empty()) << c.what;
    }
  }
  // The limit is the restaurant's to set; ikram counts towards it.
  ASSERT_TRUE(discounts->SetDiscountLimits(AuditActor{boss.id, "Patron", "admin", "desktop", ""}, {100, std::nullopt})
                  .has_value());
  EXPECT_EQ(discounts->GetDiscountLimits()->cashier, 100);
  Order o = *cmd->CreateOrder(kasa, "", cashier.id, "takeaway");
  o = *cmd->AddItem(kasa, {o.id, kebap, 1, "", ""});
  o = *cmd->AddItem(kasa, {o.id, cay, 1, "", ""});
  auto gift = discounts->MarkItemComplimentary(kasa, line(o, kebap), 1, "Müdavim");
  ASSERT_FALSE(gift.has_value()) << "125,00 of 144,99 is above 10 %";
  EXPECT_EQ(gift.error().message(), "indirim yetkiniz yok: en fazla %10");
  EXPECT_EQ(reload(o.id).items.size(), 2u);
  EXPECT_FALSE(reload(o.id).items[0].complimentary) << "the refused ikram rolled back";
  auto approved = discounts->MarkItemComplimentary(kasa, line(o, kebap), 1, "Müdavim", "1357");
  ASSERT_TRUE(approved.has_value()) << approved.error().message();
  auto rows = auditRows("order.complimentary");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].approverName, "Patron");
}

// İkram splits the units off, charges nothing and carries no tax, keeps the
// menu price, and the reports count it apart: not a sale, not a cancel.
TEST_F(DiscountCommandsTest, IkramIsChargedNothingAndCountedApart) {
  Order o = threeRates();
  ASSERT_TRUE(discounts->ApplyDiscount(kasa, o.id, {"item", line(o, cay), "percent", 100, "Öğrenci"}).has_value());
  // The tea was chosen "Limonlu": the units given away keep that choice.
  ASSERT_TRUE(db->Exec("INSERT INTO order_item_options (id, order_item_id, option_id, group_id, group_name, name, "
                       "group_max) VALUES ('opt-1', ?, 'o1', 'g1', 'Servis', 'Limonlu', 3)",
                       {line(o, cay)})
                  .has_value());
  auto g = discounts->MarkItemComplimentary(kasa, line(o, cay), 2, "bizden");
  ASSERT_TRUE(g.has_value()) << g.error().message();
  const OrderItem *gift = nullptr, *rest = nullptr;
  for (const auto& i : g->items) {
    if (i.menuItemId != cay) continue;
    (i.complimentary ? gift : rest) = &i;
  }
  ASSERT_NE(gift, nullptr);
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(gift->quantity, 2);
  EXPECT_EQ(gift->totalPrice, 0);
  EXPECT_EQ(gift->listPrice, 1999);
  EXPECT_EQ(gift->discount, 0);
  int64_t copied = 0;
  // With its group's maximum, so the ticket still prints it as "+ Limonlu".
  ASSERT_TRUE(db->Query("SELECT COUNT(*) FROM order_item_options WHERE order_item_id = ? AND name = 'Limonlu' "
                        "AND group_max = 3",
                        {gift->id}, [&](const Row& r) { copied = r.int64(0); })
                  .has_value());
  EXPECT_EQ(copied, 1);
  EXPECT_EQ(rest->quantity, 1);
  EXPECT_EQ(rest->discount, 200) << "the line's 10 % now of 19,99";
  expectConsistent(*g, "ikram");
  EXPECT_EQ(g->grandTotal, 12500 + 9100 + 1999 - 200);
  auto j = toJSON(*g);
  bool sawGift = false;
  for (const auto& item : j["items"]) {
    if (item.contains("complimentary")) {
      sawGift = true;
      EXPECT_EQ(item["list_price"], 1999);
      EXPECT_EQ(item["complimentary_reason"], "bizden");
    }
  }
  EXPECT_TRUE(sawGift) << j.dump();
  auto again = discounts->MarkItemComplimentary(kasa, gift->id, 1, "bizden");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(), "bu kalem zaten ikram");

  ASSERT_TRUE(cmd->ProcessPayment(kasa, {o.id, "card", g->grandTotal, "", 0}).has_value());
  const std::string day = g->createdAt.localDate();
  ReportService service(reports, tax);
  auto sales = service.GetSalesReport(day, day);
  ASSERT_TRUE(sales.has_value());
  EXPECT_EQ(sales->overview.complimentaryTotal, 2 * 1999);
  EXPECT_EQ(sales->overview.cancelCount, 0);
  EXPECT_EQ(sales->overview.totalRevenue, g->grandTotal);
  auto products = service.GetProductReport(day, day);
  for (const auto& p : products->products) {
    if (p.menuItemId == cay) {
      EXPECT_EQ(p.quantity, 1) << "ikram units are no sale";
    }
  }
  auto report = service.GetDiscountReport(day, day);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->complimentaryTotal, 3998);
  EXPECT_EQ(report->complimentaryQty, 2);
  EXPECT_EQ(report->discountTotal, 200);
  ASSERT_EQ(report->byUser.size(), 1u);
  EXPECT_EQ(report->byUser[0].name, "Kasiyer");
  EXPECT_EQ(report->byUser[0].complimentaryAmount, 3998);
  EXPECT_EQ(report->byUser[0].discountAmount, 200);
  auto csv = service.ExportDiscountCSV(day, day);
  ASSERT_TRUE(csv.has_value());
  EXPECT_NE(csv->find("İkram;bizden;Kasiyer;2;39.98\n"), std::string::npos) << *csv;
  EXPECT_NE(csv->find("İndirim;Öğrenci;Kasiyer;1;2.00\n"), std::string::npos) << *csv;
  auto rows = auditRows("order.complimentary");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].details.value("amount", int64_t{0}), 3998);
  EXPECT_EQ(rows[0].details.value("quantity", int64_t{0}), 2);
}

// A tip is kept apart: the order's total, balance, payments and tax stay as
// they were; cash kept from the change lowers the change; the tips report
// gives it to the order's waiter unless another is named.
TEST_F(DiscountCommandsTest, TipsNeverChangeTheBalanceAndGoToTheWaiter) {
  Order o = *cmd->CreateOrder(ayse, masa, waiter.id, "dine_in");
  o = *cmd->AddItem(ayse, {o.id, kebap, 1, "", ""});
  const Order before = reload(o.id);
  auto card = cmd->ProcessPayment(kasa, {o.id, "card", 5000, "", 0, TipRequest{1000, "card", ""}});
  ASSERT_TRUE(card.has_value()) << card.error().message();
  ASSERT_TRUE(card->tip.has_value());
  EXPECT_EQ(card->payment.amount, 5000);
  EXPECT_EQ(card->remaining, 7500);
  auto tooMuch = cmd->ProcessPayment(kasa, {o.id, "cash", 10000, "", 0, TipRequest{3000, "cash", ""}});
  ASSERT_FALSE(tooMuch.has_value());
  EXPECT_EQ(tooMuch.error().message(), "bahşiş para üstünden fazla olamaz");
  // 100,00 handed over for the 75,00 left; 20,00 of the change kept as tip.
  auto cash = cmd->ProcessPayment(kasa, {o.id, "cash", 10000, "", 0, TipRequest{2000, "", cashier.id}});
  ASSERT_TRUE(cash.has_value()) << cash.error().message();
  EXPECT_EQ(cash->change, 500);
  EXPECT_EQ(cash->payment.change(), 500);
  EXPECT_TRUE(cash->isClosed);
  Order after = reload(o.id);
  EXPECT_EQ(after.grandTotal, before.grandTotal);
  EXPECT_EQ(after.taxTotal, before.taxTotal);
  EXPECT_EQ(after.paidTotal(), before.grandTotal);
  EXPECT_EQ(after.balance(), 0);
  ASSERT_EQ(after.tips.size(), 2u);

  const std::string day = after.createdAt.localDate();
  ReportService service(reports, tax);
  auto tips = service.GetTipsReport(day, day);
  ASSERT_TRUE(tips.has_value());
  EXPECT_EQ(tips->total, 3000);
  EXPECT_EQ(tips->cashTotal, 2000);
  EXPECT_EQ(tips->cardTotal, 1000);
  std::map<std::string, std::pair<int64_t, int64_t>> byWaiter;
  for (const auto& w : tips->byWaiter) byWaiter[w.waiterName] = {w.cash, w.card};
  EXPECT_EQ(byWaiter["Ayşe"], std::make_pair(int64_t{0}, int64_t{1000}));
  EXPECT_EQ(byWaiter["Kasiyer"], std::make_pair(int64_t{2000}, int64_t{0}));
  auto sales = service.GetSalesReport(day, day);
  EXPECT_EQ(sales->overview.tipTotal, 3000);
  EXPECT_EQ(sales->overview.totalRevenue, before.grandTotal);
  EXPECT_EQ(sales->overview.cashTotal + sales->overview.cardTotal, before.grandTotal);
  auto csv = service.ExportTipsCSV(day, day);
  ASSERT_TRUE(csv.has_value());
  EXPECT_NE(csv->find("Ayşe;0.00;10.00;10.00;1\n"), std::string::npos) << *csv;
  // A waiter who is not on the staff is refused, and nothing is paid.
  Order o2 = *cmd->CreateOrder(kasa, "", cashier.id, "takeaway");
  o2 = *cmd->AddItem(kasa, {o2.id, cay, 1, "", ""});
  auto ghost = cmd->ProcessPayment(kasa, {o2.id, "card", 1999, "", 0, TipRequest{100, "card", "nobody"}});
  ASSERT_FALSE(ghost.has_value());
  EXPECT_EQ(ghost.error().message(), "garson bulunamadı");
  EXPECT_EQ(reload(o2.id).paidTotal(), 0);
}

// The reasons offered: four until changed; a change is cleaned and audited.
TEST_F(DiscountCommandsTest, ReasonsHaveDefaultsAndAreEditable) {
  EXPECT_EQ(*discounts->GetDiscountReasons(), kDefaultDiscountReasons);
  auto set = discounts->SetDiscountReasons(AuditActor{boss.id, "Patron", "admin", "desktop", ""},
                                           {"Doğum günü", "Öğrenci", "", "Öğrenci"});
  ASSERT_TRUE(set.has_value()) << set.error().message();
  EXPECT_EQ(*discounts->GetDiscountReasons(), (std::vector<std::string>{"Doğum günü", "Öğrenci"}));
  auto rows = auditRows("settings.changed");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().details.value("key", ""), "discount_reasons");
}

}  // namespace
}  // namespace brivex
