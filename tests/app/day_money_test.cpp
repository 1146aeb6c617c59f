// A whole business day through the desk's bridge, with every kind of money
// the day can hold at once: a portion and a priced option, an order
// discount, an ikram, a cash tip and a card tip, a second KDV rate, a
// partial refund, cash taken out and put in, and a count 200,00 ₺ short.
// The Z, the X, the sales report (by date and by period), the end of day,
// the tips and refund reports and the receipts must all tell the same
// figures, to the kuruş, as worked out by hand below.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/bridge_dispatcher.hpp"
#include "app_fixture.hpp"
#include "printing/receipt_service.hpp"
#include "support/add_item_cases.hpp"

namespace brivex {
namespace {

using nlohmann::json;

class DayMoney : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    start();
    app->registerBridge(bridge);
    adminPin = DefaultUserPins::fromEnvironment().admin;
    // The demo menu (all at 10 % KDV) and one drink of our own at 20 %.
    menu = ok("GetAllMenuItems");
    json drinks = ok("CreateCategory", {"İçkiler", "#333", "bar", 50});
    bira = ok("CreateMenuItem", {drinks["id"], "Bira", 12000, 20, 1})["id"];
    ok("CreateUser", {"Kasiyer", "7272", "cashier"});
    tables = ok("GetTables");
    ASSERT_GE(tables.size(), 3u);
  }

  json ok(const std::string& op, json args = json::array()) {
    // clang reads {x} of one json as a copy of x, g++ as a list of it.
    if (!args.is_array()) args = json::array({args});
    auto r = bridge.call(op, args.dump());
    EXPECT_TRUE(r.has_value()) << op << " " << args.dump() << ": " << (r ? "" : r.error().message());
    return r ? json::parse(*r) : json();
  }
  void login(const std::string& pin) { ok("Login", json::array({pin})); }
  const json& item(const std::string& name) {
    const json* m = testing::menuItemNamed(menu, name);
    EXPECT_NE(m, nullptr) << name;
    static const json none = json::object();
    return m ? *m : none;
  }
  std::string id(const std::string& name) { return item(name).value("id", ""); }
  static std::string lineOf(const json& order, const std::string& menuItemId) {
    for (const auto& i : order["items"]) {
      if (i["menu_item_id"] == menuItemId && !i.value("complimentary", false)) return i["id"];
    }
    return "";
  }
  static const json* rate(const json& rows, const char* key, int64_t r) {
    for (const auto& row : rows)
      if (row[key] == r) return &row;
    return nullptr;
  }
  static bool has(const json& preview, const std::string& left, const std::string& right) {
    const std::string want = ReceiptService::leftRight(left, right);
    for (const auto& l : preview["lines"])
      if (l == want) return true;
    return false;
  }

  BridgeDispatcher bridge;
  std::string adminPin;
  std::string bira;
  json menu, tables;
};

TEST_F(DayMoney, OneDayOfEveryKindOfMoneyAgreesEverywhere) {
  login("7272");
  json day = ok("OpenWorkPeriod", {50000, "akşam"});
  const std::string periodId = day["id"];

  // ---- Order 1, Masa 1: cash with a cash tip ----
  //   Adana Kebap (1,5 Porsiyon)            260,00
  //   Pide (Kaşarlı) + Sucuk (100 + 30)     130,00
  //   Ayran × 3 (20,00), one made ikram      40,00  (+ 20,00 ikram)
  //   charged before the discount           430,00
  //   10 % Müdavim                          −43,00  (re-spread after the ikram:
  //                                                  26,00 / 13,00 / 4,00 per line)
  //   TOPLAM                                387,00
  // KDV 10 % per line, taken out of what it charges, remainder dropped:
  //   234,00 → 21,28   117,00 → 10,64   36,00 → 3,28   = 35,20
  // (on the sum, 387,00 → 35,19: a report computing it so is 1 kuruş off.)
  json o1 = ok("CreateOrder", {tables[0]["id"], "", "dine_in"});
  const std::string id1 = o1["id"];
  const json& adana = item("Adana Kebap");
  const json& pide = item("Pide (Kaşarlı)");
  ok("AddOrderItem", {id1, adana["id"], 1, "", "", testing::portionIdOf(menu, adana, "1,5 Porsiyon"), json::array()});
  ok("AddOrderItem", {id1, pide["id"], 1, "", "", "", json::array({testing::optionIdOf(menu, pide, "Sucuk")})});
  o1 = ok("AddOrderItem", {id1, id("Ayran"), 3, "", ""});
  EXPECT_EQ(o1["sub_total"], 26000 + 13000 + 6000);
  // The discount first, then the ikram: the percentage follows the lines.
  o1 = ok("ApplyDiscount", {id1, {{"scope", "order"}, {"kind", "percent"}, {"value", 100}, {"reason", "Müdavim"}}});
  EXPECT_EQ(o1["discount_total"], 4500);
  o1 = ok("MarkItemComplimentary", {lineOf(o1, id("Ayran")), 1, "bizden"});
  EXPECT_EQ(o1["sub_total"], 43000);
  EXPECT_EQ(o1["discount_total"], 4300);
  EXPECT_EQ(o1["tax_total"], 2128 + 1064 + 328);
  EXPECT_EQ(o1["grand_total"], 38700);
  // 450,00 handed over, 20,00 of it left for the waiter: 43,00 change.
  json paid1 = ok("ProcessPayment", {id1, "cash", 38700, "", 45000, {{"amount", 2000}, {"method", "cash"}}});
  EXPECT_TRUE(paid1["is_closed"]);
  EXPECT_EQ(paid1["change"], 4300);
  EXPECT_EQ(paid1["payment"]["amount"], 38700);
  EXPECT_EQ(paid1["tip"]["amount"], 2000);

  // ---- Order 2, Masa 2: card with a card tip, at 20 % ----
  //   Bira × 2 (120,00)  240,00; KDV 20 %: 240,00 − 200,00 = 40,00
  //   card 240,00 + tip 30,00 on the terminal
  json o2 = ok("CreateOrder", {tables[1]["id"], "", "dine_in"});
  const std::string id2 = o2["id"];
  o2 = ok("AddOrderItem", {id2, bira, 2, "", ""});
  EXPECT_EQ(o2["grand_total"], 24000);
  EXPECT_EQ(o2["tax_total"], 4000);
  json paid2 = ok("ProcessPayment", {id2, "card", 24000, "", nullptr, {{"amount", 3000}, {"method", "card"}}});
  EXPECT_TRUE(paid2["is_closed"]);
  EXPECT_EQ(paid2["tip"]["method"], "card");

  // ---- Order 3, Masa 3: cash, then 50,00 given back in cash by the admin ----
  //   Mercimek Çorbası × 2 (45,00)  90,00  KDV 10 %: 90,00 − 81,81 = 8,19
  //   Bira × 1                     120,00  KDV 20 %: 20,00
  //   TOPLAM                       210,00
  // 50,00 spread over what the lines hold (90 : 120) by largest remainder:
  //   çorba 21,42|857… → 21,43, bira 28,57|142… → 28,57
  //   KDV back: 21,43 − 19,48 = 1,95 (10 %), 28,57 − 23,80 = 4,77 (20 %) = 6,72
  json o3 = ok("CreateOrder", {tables[2]["id"], "", "dine_in"});
  const std::string id3 = o3["id"];
  ok("AddOrderItem", {id3, id("Mercimek Çorbası"), 2, "", ""});
  o3 = ok("AddOrderItem", {id3, bira, 1, "", ""});
  EXPECT_EQ(o3["grand_total"], 21000);
  EXPECT_EQ(o3["tax_total"], 819 + 2000);
  EXPECT_TRUE(ok("ProcessPayment", {id3, "cash", 21000, ""})["is_closed"]);
  login(adminPin);
  o3 = ok("RefundOrder", {id3, {{"method", "cash"}, {"amount", 5000}, {"reason", "Soğuk geldi"}}});
  EXPECT_EQ(o3["status"], "partially_refunded");

  // ---- The drawer ----
  login("7272");
  ok("AddCashMovement", json::array({{{"kind", "out"}, {"amount", 7500}, {"reason", "Manav"}}}));
  ok("AddCashMovement", json::array({{{"kind", "in"}, {"amount", 10000}, {"reason", "Bozuk para"}}}));

  // Expected in the drawer:
  //   float 500,00 + cash payments (387,00 + 210,00) − cash refund 50,00
  //   + in 100,00 − out 75,00 − card tip paid to the waiter 30,00 = 1.042,00
  //   (the 20,00 cash tip went straight to the waiter: never in the drawer)
  // Expected in the card batch: 240,00 + tip 30,00 = 270,00.
  const int64_t expectedCash = 50000 + 38700 + 21000 - 5000 + 10000 - 7500 - 3000;
  ASSERT_EQ(expectedCash, 104200);
  json x = ok("GetXReport");
  EXPECT_EQ(x["expected_cash"], expectedCash);
  EXPECT_EQ(x["expected_card"], 27000);

  json z = ok("CloseWorkPeriod", json::array({{{"counted_cash", expectedCash - 20000},
                                                {"counted_card", 27000},
                                                {"note", "sayımda 200 TL eksik"}}}));
  // Gross = every unit at its price: 260 + 130 + 3 × 20 + 240 + 210 = 900,00
  //       = Σ(grand + discount) + ikram = (837,00 + 43,00) + 20,00.
  EXPECT_EQ(z["gross_sales"], 90000);
  EXPECT_EQ(z["discount_total"], 4300);
  EXPECT_EQ(z["complimentary_total"], 2000);
  EXPECT_EQ(z["refund_total"], 5000);
  EXPECT_EQ(z["refund_tax_total"], 195 + 477);
  EXPECT_EQ(z["net_sales"], 38700 + 24000 + 21000 - 5000);
  // KDV by rate, net of the refund:
  //   10 %: sold 35,20 + 8,19 = 43,39 on 477,00; back 1,95 on 21,43
  //         → KDV 41,44, base (matrah) 477,00 − 43,39 − (21,43 − 1,95) = 414,13
  //   20 %: sold 40,00 + 20,00 = 60,00 on 360,00; back 4,77 on 28,57
  //         → KDV 55,23, base 360,00 − 60,00 − 23,80 = 276,20
  //   base + KDV over both rates = 455,57 + 331,43 = 787,00 = net sales.
  ASSERT_EQ(z["tax_by_rate"].size(), 2u) << z["tax_by_rate"].dump();
  EXPECT_EQ(z["tax_by_rate"][0], (json{{"rate", 10}, {"base", 41413}, {"tax", 4144}}));
  EXPECT_EQ(z["tax_by_rate"][1], (json{{"rate", 20}, {"base", 27620}, {"tax", 5523}}));
  EXPECT_EQ(z["tax_total"], 4144 + 5523);
  EXPECT_EQ(z["payments_by_method"], (json{{"cash", 59700}, {"card", 24000}, {"other", 0}}));
  EXPECT_EQ(z["refunds_by_method"], (json{{"cash", 5000}, {"card", 0}, {"other", 0}}));
  EXPECT_EQ(z["tip_total"], 5000);
  EXPECT_EQ(z["tips_by_method"], (json{{"cash", 2000}, {"card", 3000}}));
  EXPECT_EQ(z["tips_paid_out"], 3000);
  EXPECT_EQ(z["cash_in"], 10000);
  EXPECT_EQ(z["cash_out"], 7500);
  EXPECT_EQ(z["expected_cash"], expectedCash);
  EXPECT_EQ(z["counted_cash"], 84200);
  EXPECT_EQ(z["cash_difference"], -20000);
  EXPECT_EQ(z["expected_card"], 27000);
  EXPECT_EQ(z["card_difference"], 0);
  EXPECT_EQ(z["check_count"], 3);
  EXPECT_EQ(z["close_note"], "sayımda 200 TL eksik");
  // The stored Z is the one handed back.
  EXPECT_EQ(ok("GetZReport", {periodId})["hash"], z["hash"]);

  // ---- The same day in the reports (the admin's) ----
  login(adminPin);
  const std::string date = std::string(paid1["order"]["created_at"]).substr(0, 10);
  const int64_t net = z["net_sales"];

  // What was charged after discounts, net of the day's refunds.
  auto checkSales = [&](const json& sales, const std::string& which) {
    SCOPED_TRACE(which);
    const json& ov = sales["overview"];
    EXPECT_EQ(ov["total_revenue"], net);
    EXPECT_EQ(ov["order_count"], 3);
    EXPECT_EQ(ov["discount_total"], z["discount_total"]);
    EXPECT_EQ(ov["complimentary_total"], z["complimentary_total"]);
    EXPECT_EQ(ov["refund_total"], z["refund_total"]);
    EXPECT_EQ(ov["tip_total"], z["tip_total"]);
    EXPECT_EQ(ov["tax_total"], z["tax_total"]);
    // Takings by method, net of what was given back in the same method.
    EXPECT_EQ(ov["cash_total"], 59700 - 5000);
    EXPECT_EQ(ov["card_total"], 24000);
    ASSERT_EQ(sales["tax_breakdown"].size(), 2u) << sales["tax_breakdown"].dump();
    for (const auto& zr : z["tax_by_rate"]) {
      const json* row = rate(sales["tax_breakdown"], "tax_rate", zr["rate"]);
      ASSERT_NE(row, nullptr) << zr.dump();
      EXPECT_EQ((*row)["tax_total"], zr["tax"]) << zr.dump();
      EXPECT_EQ((*row)["net_total"], zr["base"]) << zr.dump();
    }
  };
  checkSales(ok("GetSalesReport", {date, date}), "GetSalesReport");
  checkSales(ok("GetSalesReportForPeriod", {periodId}), "GetSalesReportForPeriod");
  // The takings by method, by date and by period alike.
  for (const json& methods : {ok("GetPaymentMethodReport", {date, date})["methods"],
                              ok("GetPaymentMethodReportForPeriod", {periodId})["methods"]}) {
    int64_t cashTotal = -1, cardTotal = -1;
    for (const auto& m : methods) {
      if (m["method"] == "cash") cashTotal = m["total"];
      if (m["method"] == "card") cardTotal = m["total"];
    }
    EXPECT_EQ(cashTotal, 59700 - 5000) << methods.dump();
    EXPECT_EQ(cardTotal, 24000) << methods.dump();
  }

  json eod = ok("GetEndOfDay", {date});
  // The end of day's "gross_sales" has always been what was taken: the Z's net.
  EXPECT_EQ(eod["gross_sales"], net);
  EXPECT_EQ(eod["order_count"], 3);
  EXPECT_EQ(eod["cash_total"], 54700);
  EXPECT_EQ(eod["card_total"], 24000);
  EXPECT_EQ(eod["tax_total"], z["tax_total"]);
  EXPECT_EQ(eod["taxes"], (json::array({{{"rate", 10}, {"amount", 4144}}, {{"rate", 20}, {"amount", 5523}}})));
  EXPECT_EQ(eod["discount_total"], 4300);
  EXPECT_EQ(eod["complimentary_total"], 2000);
  EXPECT_EQ(eod["refund_total"], 5000);
  EXPECT_EQ(eod["tip_total"], 5000);
  EXPECT_EQ(eod["tip_cash"], 2000);
  EXPECT_EQ(eod["tip_card"], 3000);
  EXPECT_EQ(eod["tip_paid_out"], z["tips_paid_out"]);

  json tips = ok("GetTipsReport", {date, date});
  EXPECT_EQ(tips["total"], 5000);
  EXPECT_EQ(tips["cash_total"], 2000);
  EXPECT_EQ(tips["card_total"], 3000);
  ASSERT_EQ(tips["by_waiter"].size(), 1u) << tips.dump();
  EXPECT_EQ(tips["by_waiter"][0]["name"], "Kasiyer");
  EXPECT_EQ(tips["by_waiter"][0]["total"], 5000);
  EXPECT_EQ(tips["by_waiter"][0]["count"], 2);

  json refunds = ok("GetRefundReport", {date, date});
  EXPECT_EQ(refunds["count"], 1);
  EXPECT_EQ(refunds["total_amount"], z["refund_total"]);
  EXPECT_EQ(refunds["total_tax"], z["refund_tax_total"]);
  EXPECT_EQ(refunds["by_method"], (json::array({{{"method", "cash"}, {"total", 5000}, {"count", 1}}})));
  ASSERT_EQ(refunds["refunds"].size(), 1u);
  const json& back = refunds["refunds"][0];
  EXPECT_EQ(back["user_name"], "Admin") << back.dump();
  EXPECT_EQ(back["work_period_id"], periodId);
  ASSERT_EQ(back["items"].size(), 2u) << back.dump();
  const json* back10 = rate(back["items"], "tax_rate", 10);
  const json* back20 = rate(back["items"], "tax_rate", 20);
  ASSERT_TRUE(back10 && back20) << back.dump();
  EXPECT_EQ((*back10)["amount"], 2143);
  EXPECT_EQ((*back10)["tax_total"], 195);
  EXPECT_EQ((*back20)["amount"], 2857);
  EXPECT_EQ((*back20)["tax_total"], 477);
  json slip = ok("GetRefundSlip", {id3});
  EXPECT_TRUE(has(slip, "İADE TOPLAMI", "50.00 TL")) << slip["text"];

  // ---- The receipts ----
  json r1 = ok("GetReceiptPreview", {id1});
  for (const auto& [l, r] : std::vector<std::pair<std::string, std::string>>{
           {"Adana Kebap (1,5 Porsiyo", "260.00 TL"},  // names are cut to the slip's width
           {"Pide (Kaşarlı)", "130.00 TL"},
           {"  + Sucuk", "+30.00 TL"},
           {"Ayran", "40.00 TL"},
           {"Ayran", "İkram"},
           {"Toplam", "430.00 TL"},
           {"İndirim %10 Müdavim", "-43.00 TL"},
           {"KDV %10", "35.20 TL"},
           {"TOPLAM", "387.00 TL"},
           {"  Para Üstü", "43.00 TL"},
           {"Bahşiş (Nakit)", "20.00 TL"}}) {
    EXPECT_TRUE(has(r1, l, r)) << l << " | " << r << "\n" << r1["text"].get<std::string>();
  }
  json r2 = ok("GetReceiptPreview", {id2});
  for (const auto& [l, r] : std::vector<std::pair<std::string, std::string>>{
           {"KDV %20", "40.00 TL"}, {"TOPLAM", "240.00 TL"}, {"Bahşiş (Kart)", "30.00 TL"}}) {
    EXPECT_TRUE(has(r2, l, r)) << l << " | " << r << "\n" << r2["text"].get<std::string>();
  }
  json r3 = ok("GetReceiptPreview", {id3});
  for (const auto& [l, r] : std::vector<std::pair<std::string, std::string>>{
           {"KDV %10", "8.19 TL"}, {"KDV %20", "20.00 TL"}, {"TOPLAM", "210.00 TL"}}) {
    EXPECT_TRUE(has(r3, l, r)) << l << " | " << r << "\n" << r3["text"].get<std::string>();
  }
  // No tip on a receipt that took none, no discount where none was given.
  for (const json* r : {&r2, &r3}) {
    for (const auto& l : (*r)["lines"]) {
      EXPECT_EQ(l.get<std::string>().find("İndirim"), std::string::npos) << l;
      EXPECT_EQ(l.get<std::string>().find("İkram"), std::string::npos) << l;
    }
  }
}

// A line given back unit by unit: the last unit takes what is left of the
// line's KDV, so the rate nets to nothing on the Z as in the reports.
//   Mercimek Çorbası × 2 = 90,00, KDV 10 %: 90,00 − 81,81 = 8,19
//   first unit back:  45,00, KDV 45,00 − 40,90 = 4,10
//   second unit back: 45,00, KDV 8,19 − 4,10 = 4,09 (not 4,10 again)
TEST_F(DayMoney, ALineRefundedUnitByUnitNetsItsKdvToZero) {
  json day = ok("OpenWorkPeriod", {0});
  json o = ok("CreateOrder", {tables[0]["id"], "", "dine_in"});
  const std::string orderId = o["id"];
  o = ok("AddOrderItem", {orderId, id("Mercimek Çorbası"), 2, "", ""});
  EXPECT_EQ(o["tax_total"], 819);
  const std::string date = std::string(o["created_at"]).substr(0, 10);
  ASSERT_TRUE(ok("ProcessPayment", {orderId, "cash", 9000, ""})["is_closed"]);
  const std::string line = o["items"][0]["id"];
  const json unit = {{"method", "cash"}, {"amount", 0}, {"reason", "Soğuk geldi"},
                     {"items", json::array({{{"item_id", line}, {"quantity", 1}}})}};
  EXPECT_EQ(ok("RefundOrder", {orderId, unit})["status"], "partially_refunded");
  EXPECT_EQ(ok("RefundOrder", {orderId, unit})["status"], "refunded");

  json z = ok("CloseWorkPeriod", json::array({{{"counted_cash", 0}, {"counted_card", 0}}}));
  EXPECT_EQ(z["refund_total"], 9000);
  EXPECT_EQ(z["refund_tax_total"], 410 + 409);
  EXPECT_EQ(z["net_sales"], 0);
  EXPECT_EQ(z["tax_total"], 0);
  EXPECT_EQ(z["tax_by_rate"], (json::array({{{"rate", 10}, {"base", 0}, {"tax", 0}}})));
  EXPECT_EQ(z["expected_cash"], 0);
  EXPECT_EQ(z["cash_difference"], 0);
  for (const json& sales : {ok("GetSalesReport", {date, date}), ok("GetSalesReportForPeriod", {day["id"]})}) {
    EXPECT_EQ(sales["overview"]["total_revenue"], 0) << sales.dump();
    EXPECT_EQ(sales["overview"]["tax_total"], 0) << sales.dump();
    ASSERT_EQ(sales["tax_breakdown"].size(), 1u) << sales.dump();
    EXPECT_EQ(sales["tax_breakdown"][0]["tax_total"], 0) << sales.dump();
    EXPECT_EQ(sales["tax_breakdown"][0]["net_total"], 0) << sales.dump();
  }
}

// With prices before tax a refunded line's amount is its value net of KDV:
//   Bira 120,00 + KDV 20 % 24,00 = 144,00 paid and given back whole.
TEST_F(DayMoney, PricesBeforeTaxARefundTakesItsValueOffTheBase) {
  ok("SetPriceIncludesTax", {false});
  json day = ok("OpenWorkPeriod", {0});
  json o = ok("CreateOrder", {tables[0]["id"], "", "dine_in"});
  const std::string orderId = o["id"];
  o = ok("AddOrderItem", {orderId, bira, 1, "", ""});
  EXPECT_EQ(o["tax_total"], 2400);
  EXPECT_EQ(o["grand_total"], 14400);
  const std::string date = std::string(o["created_at"]).substr(0, 10);
  ASSERT_TRUE(ok("ProcessPayment", {orderId, "cash", 14400, ""})["is_closed"]);
  o = ok("RefundOrder", {orderId, {{"method", "cash"}, {"amount", 0}, {"reason", "Bozuk"},
                                   {"items", json::array({{{"item_id", o["items"][0]["id"]}, {"quantity", 1}}})}}});
  EXPECT_EQ(o["status"], "refunded");

  json z = ok("CloseWorkPeriod", json::array({{{"counted_cash", 0}}}));
  EXPECT_EQ(z["refund_total"], 14400);
  EXPECT_EQ(z["refund_tax_total"], 2400);
  EXPECT_EQ(z["net_sales"], 0);
  EXPECT_EQ(z["tax_by_rate"], (json::array({{{"rate", 20}, {"base", 0}, {"tax", 0}}})));
  for (const json& sales : {ok("GetSalesReport", {date, date}), ok("GetSalesReportForPeriod", {day["id"]})}) {
    ASSERT_EQ(sales["tax_breakdown"].size(), 1u) << sales.dump();
    EXPECT_EQ(sales["tax_breakdown"][0]["tax_total"], 0) << sales.dump();
    EXPECT_EQ(sales["tax_breakdown"][0]["net_total"], 0) << sales.dump();
    EXPECT_EQ(sales["overview"]["total_revenue"], 0) << sales.dump();
  }
}

}  // namespace
}  // namespace brivex
