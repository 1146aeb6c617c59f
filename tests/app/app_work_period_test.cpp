// The business day through the desk bridge: who may run its operations, a
// day sold, counted and closed with its Z on the receipt printer's file, the
// reprint marked KOPYA, and the X that changes nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app/bridge_dispatcher.hpp"
#include "app_fixture.hpp"

namespace brivex {
namespace {

using nlohmann::json;

// Reads the whole file as raw bytes, so the win1254 text the printer station writes comes back
// unconverted. Tests slice it by earlier lengths to see only the newest output.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a started app whose bridge operations are reached through the same dispatcher the
// page uses. Events are captured, and the receipt station writes to a file in the test directory.
class AppWorkPeriod : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // Events can be delivered off the test thread, so every push here and the final read in the
    // close test both hold eventsMu.
    start({}, [this](const std::string& name, const std::string& payload) {
      std::lock_guard lock(eventsMu);
      events.emplace_back(name, json::parse(payload));
    });
    app->registerBridge(bridge);
    receiptFile = dir + "/receipt.bin";
    // With the win1254 mode, the slip holds the single-byte letters that the cash-movement check
    // searches for.
    ok("SetPrinterCharMode", json::array({"win1254"}));
    ok("ConfigurePrinterStation", {"receipt", "file", receiptFile, true, false});
    json cat = ok("CreateCategory", {"Izgara", "#111", "none", 90});
    // One Köfte at 15000 kuruş is what sell() puts on every check, so each sale adds 15000 to the
    // day.
    kofte = ok("CreateMenuItem", {cat["id"], "Köfte", 15000, 10, 1})["id"];
    // The first listed user and table serve as the waiter and table for every sell().
    user = ok("GetAllUsers", json::array())[0]["id"];
    table = ok("GetTables", json::array())[0]["id"];
  }

  json ok(const std::string& op, json args = json::array()) {
    // clang reads {x} of one json as a copy of x, g++ as a list of it.
    if (!args.is_array()) args = json::array({args});
    auto r = bridge.call(op, args.dump());
    // A failed call records the operation and its arguments, then returns null json so the test
    // can go on to its own checks.
    EXPECT_TRUE(r.has_value()) << op << " " << args.dump() << ": " << (r ? "" : r.error().message());
    return r ? json::parse(*r) : json();
  }
  Error fails(const std::string& op, json args = json::array()) {
    // clang reads {x} of one json as a copy of x, g++ as a list of it.
    if (!args.is_array()) args = json::array({args});
    auto r = bridge.call(op, args.dump());
    EXPECT_FALSE(r.has_value()) << op << " " << args.dump();
    // If the call unexpectedly succeeds, a default Error comes back, so the caller's kind or
    // message check fails instead of crashing.
    return r ? Error() : r.error();
  }
  // Z records written so far.
  int64_t rowCount() {
    // Starting at -1 makes a failed query show up as a wrong count rather than as zero.
    int64_t n = -1;
    EXPECT_TRUE(app->db->Query("SELECT COUNT(*) FROM z_reports", {}, [&](const Row& r) { n = r.int64(0); }).has_value());
    return n;
  }
  // Printing runs in the background, so reading receiptFile before this returns could miss the
  // newest slip.
  void settle() { ASSERT_TRUE(app->waitBackgroundIdle(std::chrono::seconds(20))); }
  // A check of one Köfte paid in full by `method`.
  void sell(const std::string& method) {
    json o = ok("CreateOrder", {table, user, "dine_in"});
    ok("AddOrderItem", {o["id"], kofte, 1, "", user});
    ok("ProcessPayment", {o["id"], method, 15000, user});
  }

  BridgeDispatcher bridge;
  std::mutex eventsMu;
  std::vector<std::pair<std::string, json>> events;
  std::string receiptFile;
  json kofte, user, table;
};

// Waiter and kitchen staff are refused every day operation with permission denied, and nothing is
// written. A cashier may then open the day, but not open it twice.
TEST_F(AppWorkPeriod, OnlyAdminAndCashierRunTheDay) {
  // Each operation gets well-formed arguments, so a refusal can only come from the role of the
  // logged-in user.
  const std::vector<std::pair<const char*, json>> ops = {
      {"OpenWorkPeriod", {50000}},
      {"GetCurrentWorkPeriod", json::array()},
      {"AddCashMovement", json::array({{{"kind", "out"}, {"amount", 5000}, {"reason", "Manav"}}})},
      {"GetXReport", json::array()},
      {"PrintXReport", json::array()},
      {"CloseWorkPeriod", json::array({{{"counted_cash", 0}, {"counted_card", 0}}})},
      {"ListWorkPeriods", {"", ""}},
      {"GetZReport", {"x"}},
      {"PrintZReport", {"x"}},
      {"ExportZReportCSV", {"x"}},
  };
  const std::vector<std::pair<std::string, std::string>> staff = {{"waiter", "5151"}, {"kitchen", "6161"}};
  for (const auto& [role, pin] : staff) ok("CreateUser", {"Kişi " + role, pin, role});
  ok("CreateUser", {"Kasiyer", "7171", "cashier"});
  for (const auto& [role, pin] : staff) {
    // Login switches who the following bridge calls act as; the cashier login below works the same
    // way.
    ok("Login", json::array({pin}));
    for (const auto& [op, args] : ops) {
      const Error e = fails(op, args);
      EXPECT_EQ(e.kind(), ErrorKind::kPermissionDenied) << role << " " << op << ": " << e.message();
    }
  }
  // Not even a refused CloseWorkPeriod may leave a Z row.
  EXPECT_EQ(rowCount(), 0);
  ok("Login", json::array({"7171"}));
  json day = ok("OpenWorkPeriod", {50000, "akşam"});
  EXPECT_EQ(day["opening_cash"], 50000);
  EXPECT_EQ(day["started_by_name"], "Kasiyer");
  // A second open while a day is already open is a failed precondition, not a permission error.
  EXPECT_EQ(fails("OpenWorkPeriod", {0}).message(), "gün zaten açık");
  EXPECT_EQ(fails("OpenWorkPeriod", {0}).kind(), ErrorKind::kFailedPrecondition);
}

// A day with a cash sale, a card sale and 5000 taken out is counted 200 TL short, closed as Z-0001
// and printed once. The reprint carries KOPYA, and the stored Z reads back with the same hash.
TEST_F(AppWorkPeriod, ADayClosedPrintsItsZAndTheReprintSaysKopya) {
  json day = ok("OpenWorkPeriod", {50000});
  sell("cash");
  sell("card");
  json out = ok("AddCashMovement", json::array({{{"kind", "out"}, {"amount", 5000}, {"reason", "Manav"}}}));
  EXPECT_EQ(out["label"], "Kasadan Çıkış");
  settle();
  // The movement's slip is kept so later reads can skip past it by its length.
  const std::string slip = readFile(receiptFile);
  EXPECT_NE(slip.find("KASADAN \xC7IKI\xDE"), std::string::npos) << slip;  // win1254 Ç, Ş
  EXPECT_NE(slip.find("Manav"), std::string::npos);

  // The X changes nothing: asked twice, the same figures and no Z.
  json x1 = ok("GetXReport");
  json x2 = ok("GetXReport");
  // as_of is the one field allowed to differ between the two calls.
  x1.erase("as_of");
  x2.erase("as_of");
  EXPECT_EQ(x1, x2);
  // Only the cash sale reaches the drawer: 50000 + 15000 - 5000 = 60000.
  EXPECT_EQ(x1["expected_cash"], 50000 + 15000 - 5000);
  EXPECT_EQ(rowCount(), 0);

  json z = ok("CloseWorkPeriod", json::array({{{"counted_cash", 40000}, {"counted_card", 15000},
                                                {"note", "sayımda 200 TL eksik"}}}));
  EXPECT_EQ(z["number"], "Z-0001");
  // Counted 40000 against the expected 60000 gives -20000, printed below as -200.00 TL. The card
  // count of 15000 equals the card sale, hence a card difference of 0.
  EXPECT_EQ(z["cash_difference"], -20000);
  EXPECT_EQ(z["card_difference"], 0);
  EXPECT_EQ(z["check_count"], 2);
  settle();
  const std::string printed = readFile(receiptFile).substr(slip.size());
  EXPECT_NE(printed.find("Z RAPORU Z-0001"), std::string::npos) << printed;
  EXPECT_NE(printed.find("-200.00 TL"), std::string::npos);
  // The print made at close is the original, so it carries no KOPYA mark.
  EXPECT_EQ(printed.find("KOPYA"), std::string::npos);
  // With the day closed there is no current period, and the call returns null.
  EXPECT_TRUE(ok("GetCurrentWorkPeriod").is_null());

  ok("PrintZReport", {day["id"]});
  settle();
  // Skips both the movement slip and the first Z, so only the reprint is searched.
  const std::string copy = readFile(receiptFile).substr(slip.size() + printed.size());
  EXPECT_NE(copy.find("*** KOPYA ***"), std::string::npos) << copy;
  EXPECT_NE(copy.find("Z RAPORU Z-0001"), std::string::npos);

  json list = ok("ListWorkPeriods", {"", ""});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["z_number"], "Z-0001");
  EXPECT_EQ(list[0]["cash_difference"], -20000);
  // The stored Z read back carries the hash returned at close.
  EXPECT_EQ(ok("GetZReport", {day["id"]})["hash"], z["hash"]);
  // The CSV separates fields with semicolons and writes amounts in lira with a decimal point.
  EXPECT_NE(ok("ExportZReportCSV", {day["id"]}).get<std::string>().find("Kasa Farkı;-200.00"), std::string::npos);

  // The page hears the day close with its Z.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::lock_guard lock(eventsMu);
  bool closed = false;
  for (const auto& [name, payload] : events) {
    if (name == "pos:workperiod.closed") closed = payload["number"] == "Z-0001";
  }
  EXPECT_TRUE(closed);
}

// A first order with no open day opens one with zero cash and tells the caller. Once the setting
// is off, the same kind of order is refused.
TEST_F(AppWorkPeriod, AFirstSaleWithNoDayOpensOneAndSaysSo) {
  json o = ok("CreateOrder", {table, user, "dine_in"});
  EXPECT_EQ(o["day_notice"], "Gün açılmadı; ilk satışla 0,00 ₺ kasa ile açıldı");
  json day = ok("GetCurrentWorkPeriod");
  EXPECT_EQ(day["auto_opened"], true);
  EXPECT_EQ(day["opening_cash"], 0);
  // Refused with nothing written once the restaurant turns it off.
  ok("CloseWorkPeriod", json::array({{{"counted_cash", 0}, {"carry_open_orders", true}}}));
  ok("SetWorkPeriodSettings", {false, 5000});
  // The table id is empty, since a takeaway has none.
  const Error e = fails("CreateOrder", {"", user, "takeaway"});
  EXPECT_EQ(e.message(), "gün açık değil");
  EXPECT_EQ(e.kind(), ErrorKind::kFailedPrecondition);
  // The setting reads back as stored.
  EXPECT_EQ(ok("GetWorkPeriodSettings")["sell_without_open_day"], false);
}

// A denomination count replaces the counted figure. Malformed counts are invalid input, and 5000×1
// + 2000×2 + 100×10 = 10000 matches the opening cash of a day with no sales.
TEST_F(AppWorkPeriod, TheCountByDenominationMayStandForTheFigure) {
  ok("OpenWorkPeriod", {10000});
  // The three bad shapes are a count given as text, a count that is not an object, and list
  // entries with no count.
  for (const json& bad : {json{{"cash_count", {{"5000", "iki"}}}}, json{{"cash_count", "100"}},
                          json{{"cash_count", json::array({{{"value", 5000}}})}}}) {
    EXPECT_EQ(fails("CloseWorkPeriod", json::array({bad})).kind(), ErrorKind::kInvalidInput) << bad.dump();
  }
  json z = ok("CloseWorkPeriod", json::array({{{"cash_count", {{"5000", 1}, {"2000", 2}, {"100", 10}}}}}));
  EXPECT_EQ(z["counted_cash"], 10000);
  EXPECT_EQ(z["cash_difference"], 0);
  // There is one row per denomination sent, each with its value, its count and value × count.
  ASSERT_EQ(z["cash_count"].size(), 3u);
  // Row 0 is the 5000 denomination, although the request object's keys sort with "100" first.
  EXPECT_EQ(z["cash_count"][0], (json{{"value", 5000}, {"count", 1}, {"total", 5000}}));
}

// The "Gün" reports take the period's checks and agree with its Z to the
// kuruş (the day past midnight is the service test's: the program's
// repositories read the real clock).
TEST_F(AppWorkPeriod, DayReportsAgreeWithTheZ) {
  // Two 15000 sales, one per method, on a day opened with 10000.
  json day = ok("OpenWorkPeriod", {10000});
  sell("cash");
  sell("card");

  json sales = ok("GetSalesReportForPeriod", {day["id"]});
  EXPECT_EQ(sales["overview"]["total_revenue"], 30000);
  EXPECT_EQ(sales["overview"]["order_count"], 2);
  EXPECT_EQ(sales["overview"]["cash_total"], 15000);
  EXPECT_EQ(sales["overview"]["card_total"], 15000);
  // Both sales fall on one calendar day, so there is one daily row.
  ASSERT_EQ(sales["daily_sales"].size(), 1u);
  // A day before this one adds nothing to it.
  json earlier = ok("ListWorkPeriodsForReports", {"", ""});
  // A fresh database holds only this period.
  ASSERT_EQ(earlier.size(), 1u);
  json products = ok("GetProductReportForPeriod", {day["id"]})["products"];
  // Each check sold one Köfte, so the product row sums to 2.
  EXPECT_EQ(products[0]["quantity"], 2) << products.dump();
  json methods = ok("GetPaymentMethodReportForPeriod", {day["id"]})["methods"];
  ASSERT_EQ(methods.size(), 2u);

  // Counted cash 25000 = 10000 opening + 15000 cash sale, so the difference is 0.
  json z = ok("CloseWorkPeriod", json::array({{{"counted_cash", 25000}, {"counted_card", 15000}}}));
  EXPECT_EQ(z["net_sales"], sales["overview"]["total_revenue"]);
  EXPECT_EQ(z["payments_by_method"]["cash"], sales["overview"]["cash_total"]);
  EXPECT_EQ(z["payments_by_method"]["card"], sales["overview"]["card_total"]);
  // The Köfte's single tax rate gives one breakdown row, whose tax and net must equal the Z's.
  json tax = ok("GetSalesReportForPeriod", {day["id"]})["tax_breakdown"];
  ASSERT_EQ(tax.size(), 1u);
  EXPECT_EQ(z["tax_by_rate"][0]["tax"], tax[0]["tax_total"]);
  EXPECT_EQ(z["tax_by_rate"][0]["base"], tax[0]["net_total"]);
  EXPECT_EQ(z["cash_difference"], 0);

  // The old end-of-day print, given the period, is its Z again.
  const size_t before = readFile(receiptFile).size();
  // The first argument is left empty; the period id picks the day.
  ok("PrintEndOfDay", {"", day["id"]});
  settle();
  const std::string slip = readFile(receiptFile).substr(before);
  EXPECT_NE(slip.find("Z RAPORU Z-0001"), std::string::npos) << slip;
  // The Z was already printed at close, so this print is a copy.
  EXPECT_NE(slip.find("KOPYA"), std::string::npos);
}

}  // namespace
}  // namespace brivex
