// Discounts, ikram and tips through the desk's bridge, as the page calls
// them: the cashier's limit, the receipt the screen previews and the printer
// gets, and the end-of-day figures, all agreeing to the kuruş.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "app/bridge_dispatcher.hpp"
#include "app_fixture.hpp"

namespace brivex {
namespace {

using nlohmann::json;

// Each test starts with a cashier logged in and one dine-in order of one kebab (24000) and three
// teas (3 × 1500), 28500 kuruş in all.
class AppDiscounts : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    start();
    app->registerBridge(bridge);
    json c = ok("CreateCategory", {"Ana", "#111", "none", 90});
    kebap = ok("CreateMenuItem", {c["id"], "Adana Kebap", 24000, 10, 1})["id"];
    cay = ok("CreateMenuItem", {c["id"], "Çay", 1500, 1, 2})["id"];
    // The cashier is created and logged in, so every call in the tests runs under the cashier's
    // discount limit unless a test logs in as admin.
    ok("CreateUser", {"Kasiyer", "7272", "cashier"});
    ok("Login", json::array({"7272"}));
    table = ok("GetTables", json::array())[0]["id"];
    order = ok("CreateOrder", {table, "", "dine_in"});
    ok("AddOrderItem", {order["id"], kebap, 1, "", ""});
    // Only the last AddOrderItem result is kept, since each returns the whole order.
    order = ok("AddOrderItem", {order["id"], cay, 3, "", ""});
  }
  json ok(const std::string& op, json args) {
    auto r = bridge.call(op, args.dump());
    EXPECT_TRUE(r.has_value()) << op << " " << args.dump() << ": " << (r ? "" : r.error().message());
    return r ? json::parse(*r) : json();
  }
  // Finds the line of a menu item, skipping lines that carry a complimentary key; returns an empty
  // string if there is none.
  std::string lineOf(const std::string& menuItem) {
    for (const auto& i : order["items"])
      if (i["menu_item_id"] == menuItem && !i.contains("complimentary")) return i["id"];
    return "";
  }
  // Exact match on whole lines, so a test also checks the padding that leftRight produces.
  static bool has(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& l : lines)
      if (l == text) return true;
    return false;
  }

  BridgeDispatcher bridge;
  std::string kebap, cay, table;
  json order;
};

// A cashier gives 10 % "Müdavim", an ikram of one tea, takes the bill by
// card with a tip: the receipt, the KDV report and the end of day agree.
TEST_F(AppDiscounts, DiscountIkramAndTipAgreeOnReceiptReportAndEndOfDay) {
  const std::string id = order["id"];
  // Percent values are in tenths: 300 is 30 %, above the cashier's 20 % limit, so it is refused
  // with a code asking for a manager.
  auto over = bridge.call("ApplyDiscount", json({id, {{"scope", "order"}, {"kind", "percent"}, {"value", 300},
                                                      {"reason", "Müdavim"}}}).dump());
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message(), "indirim yetkiniz yok: en fazla %20");
  EXPECT_EQ(over.error().code(), "manager_approval");

  // One of the three teas becomes ikram, so only two are charged: 24000 + 2 × 1500 = 27000.
  order = ok("MarkItemComplimentary", {lineOf(cay), 1, "bizden"});
  // A value of 100 is 10 %, which the cashier may give.
  order = ok("ApplyDiscount", {id, {{"scope", "order"}, {"kind", "percent"}, {"value", 100}, {"reason", "Müdavim"}}});
  // 240,00 + 2 × 15,00 = 270,00 charged before the discount: 27,00 off.
  EXPECT_EQ(order["discount_total"], 2700);
  EXPECT_EQ(order["grand_total"], 24300);
  ASSERT_EQ(order["discounts"].size(), 1u);

  json preview = ok("GetReceiptPreview", {id});
  std::vector<std::string> lines = preview["lines"];
  EXPECT_TRUE(has(lines, ReceiptService::leftRight("İndirim %10 Müdavim", "-27.00 TL"))) << preview["text"];
  EXPECT_TRUE(has(lines, ReceiptService::leftRight("Çay", "İkram"))) << preview["text"];
  EXPECT_TRUE(has(lines, ReceiptService::leftRight("TOPLAM", "243.00 TL"))) << preview["text"];
  // KDV on what is charged: 216,00 at 10 % and 27,00 at 1 %.
  EXPECT_TRUE(has(lines, ReceiptService::leftRight("KDV %10", "19.64 TL"))) << preview["text"];
  EXPECT_TRUE(has(lines, ReceiptService::leftRight("KDV %1", "0.27 TL"))) << preview["text"];

  // The closing payment prints the receipt to a file station, as text.
  const std::string receiptFile = dir + "/receipt.bin";
  // Changing the global print mode and the printer station is done as admin, then the cashier logs
  // back in to take the payment.
  ok("Login", json::array({DefaultUserPins::fromEnvironment().admin}));
  ok("SetPrinterCharMode", json::array({"utf8"}));
  ok("ConfigurePrinterStation", {"receipt", "file", receiptFile, true, true});
  ok("Login", json::array({"7272"}));
  // The tip is passed beside the payment: paid_total stays 24300 and the balance reaches zero, so
  // the tip is not counted toward the bill.
  json paid = ok("ProcessPayment", {id, "card", 24300, "", nullptr, {{"amount", 2500}, {"method", "card"}}});
  EXPECT_TRUE(paid["is_closed"]);
  EXPECT_EQ(paid["tip"]["amount"], 2500);
  EXPECT_EQ(paid["order"]["balance"], 0);
  EXPECT_EQ(paid["order"]["paid_total"], 24300);
  json receipt = ok("GetReceiptPreview", {id});
  std::vector<std::string> closedLines = receipt["lines"];
  EXPECT_TRUE(has(closedLines, ReceiptService::leftRight("Bahşiş (Kart)", "25.00 TL"))) << receipt["text"];
  EXPECT_TRUE(has(closedLines, ReceiptService::leftRight("İndirim %10 Müdavim", "-27.00 TL"))) << receipt["text"];

  // The receipt prints in the background, so the file is read only after the background work has
  // finished.
  ASSERT_TRUE(app->waitBackgroundIdle(std::chrono::seconds(20)));
  std::ifstream in(receiptFile, std::ios::binary);
  const std::string printed((std::istreambuf_iterator<char>(in)), {});
  for (const char* text : {"İndirim %10 Müdavim", "İkram", "Bahşiş (Kart)", "KDV %10", "19.64 TL", "243.00 TL"}) {
    EXPECT_NE(printed.find(text), std::string::npos) << text << " not on the printed receipt";
  }
  // The first ten characters of created_at are the order's day, which the reports below take as
  // their range.
  const std::string day = std::string(paid["order"]["created_at"]).substr(0, 10);
  json eod = ok("GetEndOfDay", {day});
  EXPECT_EQ(eod["gross_sales"], 24300);
  EXPECT_EQ(eod["card_total"], 24300);
  // The day's tax is the sum of the two receipt figures: 1964 at 10 % plus 27 at 1 %.
  EXPECT_EQ(eod["tax_total"], 1964 + 27);
  EXPECT_EQ(eod["discount_total"], 2700);
  // One tea given as ikram, 1500 kuruş.
  EXPECT_EQ(eod["complimentary_total"], 1500);
  EXPECT_EQ(eod["tip_total"], 2500);
  EXPECT_EQ(eod["tip_card"], 2500);
  EXPECT_EQ(eod["tip_cash"], 0);
  EXPECT_EQ(eod["tip_paid_out"], 2500);  // the card tip, handed over from the drawer
  json slip = ok("GenerateEndOfDay", {day});
  std::vector<std::string> slipLines = slip["lines"];
  EXPECT_TRUE(has(slipLines, ReceiptService::leftRight("İkram Tutarı", "15.00 TL")));
  EXPECT_TRUE(has(slipLines, ReceiptService::leftRight("Bahşiş Toplam", "25.00 TL")));
  json sales = ok("GetSalesReport", {day, day});
  EXPECT_EQ(sales["overview"]["total_revenue"], 24300);
  EXPECT_EQ(sales["overview"]["discount_total"], 2700);
  EXPECT_EQ(sales["overview"]["complimentary_total"], 1500);
  EXPECT_EQ(sales["overview"]["tip_total"], 2500);
  int64_t kdv = 0;
  for (const auto& r : sales["tax_breakdown"]) kdv += r["tax_total"].get<int64_t>();
  // Summing the sales report's tax rows must give the same total as the end-of-day, so both read
  // the same figures.
  EXPECT_EQ(kdv, eod["tax_total"]);
  json tips = ok("GetTipsReport", {day, day});
  EXPECT_EQ(tips["total"], 2500);
  ASSERT_EQ(tips["by_waiter"].size(), 1u);
  EXPECT_EQ(tips["by_waiter"][0]["card"], 2500);
  json report = ok("GetDiscountReport", {day, day});
  EXPECT_EQ(report["discount_total"], 2700);
  EXPECT_EQ(report["complimentary_total"], 1500);
  // Two reasons are reported for the day's reductions.
  EXPECT_EQ(report["by_reason"].size(), 2u);
  // The CSV header uses semicolons and ends in a newline.
  EXPECT_NE(ok("ExportTipsCSV", {day, day}).get<std::string>().find("Garson;Nakit;Kart;Toplam;Adet\n"),
            std::string::npos);
}

// Paying one line of a discounted order charges its share, and the partial
// receipt says so: the line, its discount and what was paid agree.
TEST_F(AppDiscounts, PayingOneDiscountedLineChargesAndPrintsItsShare) {
  const std::string id = order["id"];
  // An amount discount is in kuruş: 1000 is 10,00 TL off the 28500 order.
  order = ok("ApplyDiscount", {id, {{"scope", "order"}, {"kind", "amount"}, {"value", 1000}, {"reason", "Yuvarlama"}}});
  std::string kebapLine;
  int64_t share = 0;
  for (const auto& i : order["items"]) {
    if (i["menu_item_id"] != kebap) continue;
    kebapLine = i["id"];
    // A line's share is its total price less the part of the order discount put on it.
    share = i["total_price"].get<int64_t>() - i["discount"].get<int64_t>();
  }
  // 1000 over 24000 and 4500 by largest remainder: 842 on the kebab.
  EXPECT_EQ(share, 24000 - 842);
  // Paying 30000 cash for the kebab line alone charges just its share: 23158, change 6842.
  json paid = ok("ProcessPaymentForItems", {id, json::array({kebapLine}), "cash", 30000, "", nullptr});
  EXPECT_EQ(paid["payment"]["amount"], share);
  EXPECT_EQ(paid["change"], 30000 - share);
  // What is left is the order after discount less this payment: 28500 − 1000 − 23158 = 4342.
  EXPECT_EQ(paid["remaining"], 28500 - 1000 - share);
  json doc = ok("GeneratePartialReceipt", {id, json::array({kebapLine})});
  std::vector<std::string> lines = doc["lines"];
  // The partial receipt shows the kebab's 842 as −8.42 TL and what was paid as 231.58 TL.
  EXPECT_TRUE(has(lines, ReceiptService::leftRight("İndirim", "-8.42 TL"))) << doc.dump();
  EXPECT_TRUE(has(lines, ReceiptService::leftRight("ÖDENEN", "231.58 TL"))) << doc.dump();
}

TEST_F(AppDiscounts, SettingsOfReasonsAndLimitsAreTheAdminsAndAudited) {
  // Limits are in tenths of a percent: 200 is the cashier's 20 %, and admin has null.
  EXPECT_EQ(ok("GetDiscountLimits", json::array()), json({{"cashier", 200}, {"admin", nullptr}}));
  // The cashier is still logged in here, so raising its own limit is refused as a permission
  // error.
  auto refused = bridge.call("SetDiscountLimits", json({{{"cashier", 500}}}).dump());
  ASSERT_FALSE(refused.has_value()) << "a cashier may not raise its own limit";
  EXPECT_EQ(refused.error().kind(), ErrorKind::kPermissionDenied);
  ok("Login", json::array({DefaultUserPins::fromEnvironment().admin}));
  EXPECT_EQ(ok("SetDiscountLimits", {{{"cashier", 500}, {"admin", nullptr}}})["cashier"], 500);
  // As admin, 5000 (500 %) is refused as an invalid limit.
  auto bad = bridge.call("SetDiscountLimits", json({{{"cashier", 5000}}}).dump());
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "geçersiz indirim sınırı");
  EXPECT_EQ(ok("GetDiscountReasons", json::array()),
            json({"Öğrenci", "Personel", "Müdavim", "Yuvarlama"}));
  // Setting the reasons replaces the whole list and returns the new one.
  EXPECT_EQ(ok("SetDiscountReasons", json::array({json::array({"Öğrenci", "Komşu"})})), json::array({"Öğrenci", "Komşu"}));
  json rows = ok("GetAuditLog", {"", "", "", "settings"});
  int changes = 0;
  // Counts only settings.changed rows for the two keys touched above; each save must leave exactly
  // one audit row.
  for (const auto& r : rows) {
    if (r["action"] == "settings.changed" &&
        (r["details"]["key"] == "discount_limits" || r["details"]["key"] == "discount_reasons")) {
      ++changes;
    }
  }
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace brivex
