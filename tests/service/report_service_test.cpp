/*
 * Tests ReportService two ways. Its static helpers summarize, salesCSV and productCSV are run on
 * hand-built rows. Its report queries are run over orders and payments made through the services
 * under a fixed clock. Results are compared field by field, as CSV text and as JSON. The JSON
 * check includes showing that reading day sums ahead gives the same reports as a service that
 * never did.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "core/clock.hpp"
#include "core/money.hpp"
#include "core/timestamp.hpp"
#include "service/menu_service.hpp"
#include "service/order_service.hpp"
#include "service/payment_service.hpp"
#include "service/report_service.hpp"
#include "support/database_fixture.hpp"

namespace brivex {
namespace {

// Builds a daily row with fields in struct order. Tax, payment totals and cancels default to zero.
DailySalesRow day(std::string date, int64_t orders, int64_t grand, int64_t tax = 0,
                  int64_t cash = 0, int64_t card = 0, int64_t other = 0, int64_t cancels = 0) {
  return {std::move(date), orders, grand, tax, cash, card, other, cancels};
}

TEST(ReportServiceSummary, SumsDailyRowsAndAveragesDownward) {
  // Revenue is 10000 + 12000 = 22000 over 3 + 4 = 7 orders, and 22000 / 7 = 3142.86 is stored as
  // 3142 by rounding down. The cancel count sums the rows' 1 + 2, while the lost amount of 3000 +
  // 3500 = 6500 comes from the second list.
  SalesOverview o = ReportService::summarize(
      {day("2025-01-14", 3, 10000, 900, 6000, 4000, 0, 1),
       day("2025-01-15", 4, 12000, 1100, 2000, 9000, 1000, 2)},
      {{"Çay", 2, 3000}, {"Kola", 1, 3500}});
  EXPECT_EQ(o.totalRevenue, 22000);
  EXPECT_EQ(o.orderCount, 7);
  EXPECT_EQ(o.avgOrderValue, 3142);
  EXPECT_EQ(o.cashTotal, 8000);
  EXPECT_EQ(o.cardTotal, 13000);
  EXPECT_EQ(o.otherTotal, 1000);
  EXPECT_EQ(o.taxTotal, 2000);
  EXPECT_EQ(o.cancelCount, 3);
  EXPECT_EQ(o.cancelLost, 6500);

  // No rows must give a zero average instead of dividing by zero orders.
  SalesOverview empty = ReportService::summarize({}, {});
  EXPECT_EQ(empty.totalRevenue, 0);
  EXPECT_EQ(empty.avgOrderValue, 0);
}

TEST(ReportServiceCsv, LinesUsePointDecimalsWhateverTheLocale) {
  // A comma-decimal locale must not change the text (C.UTF-8 is always
  // present; try Turkish too where the system has it).
  const char* old = std::setlocale(LC_ALL, nullptr);
  // The name is copied because the pointer setlocale returns may be overwritten by the next call.
  std::string saved = old ? old : "C";
  // Where this locale is missing the call fails and the current locale stays, so the expectations
  // still hold.
  std::setlocale(LC_ALL, "tr_TR.UTF-8");

  EXPECT_EQ(ReportService::salesCSV({}), "Tarih;Sipariş Sayısı;Toplam Ciro;KDV;Nakit;Kart;Diğer;İptal\n");
  // Minor units print with two decimals and a point: 20575 becomes 205.75 and -150 becomes -1.50.
  EXPECT_EQ(ReportService::salesCSV({day("2025-01-15", 2, 20575, 1870, 20000, 575, -150, 1)}),
            "Tarih;Sipariş Sayısı;Toplam Ciro;KDV;Nakit;Kart;Diğer;İptal\n"
            "2025-01-15;2;205.75;18.70;200.00;5.75;-1.50;1\n");
  EXPECT_EQ(ReportService::productCSV({}), "Ürün;Adet;Ciro;İptal Adet\n");
  // Fields are joined with semicolons, and a product name is written as given.
  EXPECT_EQ(ReportService::productCSV({{"m1", "Su; Büyük", 3, 3000, 1}, {"m2", "Çay", 10, 15000, 0}}),
            "Ürün;Adet;Ciro;İptal Adet\nSu; Büyük;3;30.00;1\nÇay;10;150.00;0\n");
  // Restores the saved locale so later tests run under it again.
  std::setlocale(LC_ALL, saved.c_str());
}

// Reports ask for days by their local date: a fixed afternoon keeps the day
// the rows are stamped with the day the test asks for, also near midnight.
constexpr const char* kToday = "2025-03-14";

// The services here get the fixed clock, so orders and payments are stamped on kToday at 14:30 and
// a query for kToday finds them.
class ReportServiceTest : public testing::DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    useClock(clock);
    orderService = std::make_unique<OrderService>(db, orders, tables, menuItems, clock);
    paymentService = std::make_unique<PaymentService>(db, payments, orders, tables, clock);
    // ReportService reads only through the report repository.
    service = std::make_unique<ReportService>(reports);
    MenuService menu(categories, menuItems, settings);
    auto c = menu.CreateCategory("İçecekler", "", "bar", 1);
    cay = menu.CreateMenuItem(c->id, "Çay", 1500, 10, 1)->id;
    kola = menu.CreateMenuItem(c->id, "Kola", 3500, 20, 2)->id;
  }
  std::shared_ptr<FixedClock> clock =
      std::make_shared<FixedClock>(*Timestamp::parse(std::string(kToday) + " 14:30:00"));
  std::unique_ptr<OrderService> orderService;
  std::unique_ptr<PaymentService> paymentService;
  std::unique_ptr<ReportService> service;
  std::string cay, kola;
};

TEST_F(ReportServiceTest, ReportsOverStoredOrders) {
  const std::string today = kToday;
  // Paid: two teas and a cola, one cola cancelled.
  Order o = *orderService->CreateOrder("", "w", "");
  o = *orderService->AddItem({o.id, cay, 2, "", "w"});
  o = *orderService->AddItem({o.id, kola, 1, "", "w"});
  o = *orderService->AddItem({o.id, kola, 1, "", "w"});
  o = *orderService->CancelItem(o.items[2].id);
  // Two teas at 3000 plus one kola at 3500 make 6500 once the second kola is cancelled.
  ASSERT_EQ(o.grandTotal, 6500);
  ASSERT_TRUE(paymentService->ProcessPayment({o.id, "cash", 10000, "c"}).has_value());
  // Open orders count nowhere but in cancellations.
  Order open = *orderService->CreateOrder("", "w", "");
  open = *orderService->AddItem({open.id, cay, 1, "", "w"});

  // Only the paid order counts here: one order of 6500, all in cash, so the average is also 6500.
  // The cancelled kola adds one cancel worth 3500.
  auto sales = service->GetSalesReport(today, today);
  ASSERT_TRUE(sales.has_value()) << sales.error().message();
  EXPECT_EQ(sales->overview.totalRevenue, 6500);
  EXPECT_EQ(sales->overview.orderCount, 1);
  EXPECT_EQ(sales->overview.avgOrderValue, 6500);
  EXPECT_EQ(sales->overview.cashTotal, 6500);
  EXPECT_EQ(sales->overview.cancelCount, 1);
  EXPECT_EQ(sales->overview.cancelLost, 3500);
  ASSERT_TRUE(sales->dailySales.has_value());
  ASSERT_EQ(sales->dailySales->size(), 1u);

  auto products = service->GetProductReport(today, today);
  ASSERT_TRUE(products.has_value());
  ASSERT_EQ(products->products.size(), 2u);
  // Kola is listed first with one sold and one cancelled, and tea follows.
  EXPECT_EQ(products->products[0].name, "Kola");
  EXPECT_EQ(products->products[0].quantity, 1);
  EXPECT_EQ(products->products[0].cancelQty, 1);

  auto csv = service->ExportProductCSV(today, today);
  ASSERT_TRUE(csv.has_value());
  EXPECT_EQ(*csv, "Ürün;Adet;Ciro;İptal Adet\nKola;1;35.00;1\nÇay;2;30.00;0\n");
  auto salesCsv = service->ExportSalesCSV(today, today);
  ASSERT_TRUE(salesCsv.has_value());
  // Tax is printed from the order's own tax total, so the expected line needs no fixed rate.
  EXPECT_EQ(*salesCsv, "Tarih;Sipariş Sayısı;Toplam Ciro;KDV;Nakit;Kart;Diğer;İptal\n" + today +
                           ";1;65.00;" + formatLira(o.taxTotal) + ";65.00;0.00;0.00;1\n");

  auto cancellations = service->GetCancellationReport(today, today);
  ASSERT_TRUE(cancellations.has_value());
  EXPECT_EQ(cancellations->totalLost, 3500);
  EXPECT_EQ(cancellations->totalQty, 1);

  // A range with no orders still succeeds, with a zero average and a header-only CSV.
  auto empty = service->GetSalesReport("2000-01-01", "2000-01-31");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->overview.avgOrderValue, 0);
  EXPECT_EQ(*service->ExportSalesCSV("2000-01-01", "2000-01-31"),
            "Tarih;Sipariş Sayısı;Toplam Ciro;KDV;Nakit;Kart;Diğer;İptal\n");
  // Fixes the key names and their order, with daily sales and tax breakdown as empty arrays.
  EXPECT_EQ(toJSON(*empty).dump(),
            R"({"overview":{"total_revenue":0,"order_count":0,"avg_order_value":0,"cash_total":0,)"
            R"("card_total":0,"other_total":0,"tax_total":0,"cancel_count":0,"cancel_lost":0,)"
            R"("discount_total":0,"complimentary_total":0,"tip_total":0,"refund_total":0},)"
            R"("daily_sales":[],"tax_breakdown":[]})");
}

// Each kind of the payment-method report lists the types it is made of, so
// "Diğer" reads as the meal cards and transfers taken.
TEST_F(ReportServiceTest, PaymentMethodRowsBreakDownByType) {
  const std::string today = kToday;
  // Each sale is an order of two kolas, 7000, paid with the listed parts in turn.
  auto sell = [&](std::vector<std::pair<std::string, int64_t>> pays) {
    Order o = *orderService->CreateOrder("", "w", "");
    o = *orderService->AddItem({o.id, kola, 2, "", "w"});  // 70,00
    for (const auto& [method, amount] : pays) {
      ASSERT_TRUE(paymentService->ProcessPayment({o.id, method, amount, "c"}).has_value()) << method;
    }
  };
  // The other kind takes 3000 + 7000 + 2000 = 12000 across two types, card takes 5000 and cash
  // takes 4000.
  sell({{"Multinet", 3000}, {"Nakit", 4000}});
  sell({{"Multinet", 7000}});
  sell({{"Havale/EFT", 2000}, {"Kredi Kartı", 5000}});

  auto report = service->GetPaymentMethodReport(today, today);
  ASSERT_TRUE(report.has_value()) << report.error().message();
  std::vector<std::string> got;
  for (const auto& m : report->methods) {
    std::string row = m.method + "=" + std::to_string(m.total) + ":";
    for (const auto& t : m.byType) row += " " + t.paymentType + "/" + std::to_string(t.count) + "/" + std::to_string(t.total);
    got.push_back(row);
  }
  // Both the rows and each row's type breakdown are expected in exactly this order.
  EXPECT_EQ(got, (std::vector<std::string>{"other=12000: Multinet/2/10000 Havale/EFT/1/2000",
                                           "card=5000: Kredi Kartı/1/5000", "cash=4000: Nakit/1/4000"}));
}

// Reading the day sums ahead at start-up changes no figure, also for what is
// paid after it, and stops when the program does.
TEST_F(ReportServiceTest, WarmUpChangesNoFigure) {
  const std::string today = kToday;
  // Orders one line of the given item plus a kola. The kola is cancelled when cancelOne is set,
  // and the order's total is paid by card.
  auto sell = [&](const std::string& item, int64_t qty, bool cancelOne) {
    Order o = *orderService->CreateOrder("", "w", "");
    o = *orderService->AddItem({o.id, item, qty, "", "w"});
    o = *orderService->AddItem({o.id, kola, 1, "", "w"});
    if (cancelOne) o = *orderService->CancelItem(o.items[1].id);
    ASSERT_TRUE(paymentService->ProcessPayment({o.id, "card", o.grandTotal, "c"}).has_value());
  };
  // The first sale is two teas, 3000, with the kola cancelled.
  sell(cay, 2, true);
  // A stop check that always answers false lets the warm-up run to its end for today.
  EXPECT_EQ(service->WarmUp(today, [] { return false; }), 24);
  sell(cay, 3, false);  // its day's sums were read ahead: they must be read again

  // A second service on a new repository over the same database has never warmed up, so it gives
  // the reference figures.
  ReportService cold(std::make_shared<ReportRepository>(db));
  // The range runs from the first of January of the test year through today.
  const std::string from = today.substr(0, 4) + "-01-01";
  // Equal JSON text means every field of the two reports matches.
  auto same = [&](auto warm, auto fresh, const char* what) {
    ASSERT_TRUE(warm.has_value() && fresh.has_value()) << what;
    EXPECT_EQ(toJSON(*warm).dump(), toJSON(*fresh).dump()) << what;
  };
  same(service->GetSalesReport(from, today), cold.GetSalesReport(from, today), "sales");
  same(service->GetProductReport(from, today), cold.GetProductReport(from, today), "products");
  same(service->GetCategoryReport(from, today), cold.GetCategoryReport(from, today), "categories");
  same(service->GetWaiterReport(from, today), cold.GetWaiterReport(from, today), "waiters");
  same(service->GetHourlyReport(from, today), cold.GetHourlyReport(from, today), "hours");
  same(service->GetPaymentMethodReport(from, today), cold.GetPaymentMethodReport(from, today), "methods");
  same(service->GetCancellationReport(from, today), cold.GetCancellationReport(from, today), "cancellations");
  // Both sales count, so the one made after the warm-up is not lost.
  EXPECT_EQ(service->GetSalesReport(from, today)->overview.orderCount, 2);

  int asked = 0;
  // The stop check answers true from its fourth call, and the warm-up then returns 3.
  EXPECT_EQ(service->WarmUp(today, [&] { return ++asked > 3; }), 3);
  // A day that does not parse as a date gives 0.
  EXPECT_EQ(service->WarmUp("bugün", [] { return false; }), 0);
}

TEST(ReportServiceJson, FailedListIsNull) {
  SalesReport r;
  r.dailySales = std::vector<DailySalesRow>{};
  // A tax breakdown that was never set writes null, while a set but empty daily list writes [].
  EXPECT_EQ(toJSON(r)["tax_breakdown"].dump(), "null");
  EXPECT_EQ(toJSON(r)["daily_sales"].dump(), "[]");
}

}  // namespace
}  // namespace brivex
