// The menu's choices at the desk, on a new installation's demo menu: the
// add-item cases through the bridge (with the error kinds the page decides
// on), choices on the kitchen and bar tickets and on the receipt, the
// availability event reaching the page, and the options report.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/bridge_dispatcher.hpp"
#include "app_fixture.hpp"
#include "support/add_item_cases.hpp"

namespace brivex {
namespace {

using nlohmann::json;

// Reads the whole file as raw bytes; a file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test starts on a new installation's demo menu, so items, portions and options are found by
// name. Every event the application emits to the page is recorded under its name.
class AppMenuChoices : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // The emitter can be called from other threads, so appends to the event list are taken under
    // the mutex.
    start({}, [this](const std::string& name, const std::string& payload) {
      std::lock_guard lock(eventsMu);
      events.emplace_back(name, json::parse(payload));
    });
    app->registerBridge(bridge);
    // The first listed user is the waiter for every order. Tables and menu are fetched once, so
    // every later id lookup comes from this snapshot.
    user = ok("GetAllUsers", json::array())[0]["id"];
    tables = ok("GetTables", json::array());
    menu = ok("GetAllMenuItems", json::array());
  }

  // A failed call is a non-fatal test failure and gives a null json, so the test keeps running and
  // reports what follows.
  json ok(const std::string& op, json args) {
    auto r = bridge.call(op, args.dump());
    EXPECT_TRUE(r.has_value()) << op << " " << args.dump() << ": " << (r ? "" : r.error().message());
    return r ? json::parse(*r) : json();
  }
  // An unknown name fails the test and gives an empty id.
  std::string idOf(const std::string& name) {
    const json* m = testing::menuItemNamed(menu, name);
    EXPECT_NE(m, nullptr) << name;
    return m ? (*m)["id"].get<std::string>() : "";
  }
  // AddOrderItem with the choices named as on the menu.
  Result<std::string> add(const std::string& orderId, const std::string& item, int64_t qty,
                          const std::string& portion = "", std::vector<std::string> options = {}) {
    // The item must name an entry of the demo menu, because the lookup result is used directly.
    const json* m = testing::menuItemNamed(menu, item);
    json ids = json::array();
    // Option names become ids from the same menu snapshot; the portion name is resolved the same
    // way further on.
    for (const auto& o : options) ids.push_back(testing::optionIdOf(menu, *m, o));
    // Seven arguments: the note is always empty, no portion is sent as an empty string, and no
    // options as an empty array. The raw Result is returned so callers can check the error kind.
    json args = {orderId, (*m)["id"], qty, "", user, portion.empty() ? "" : testing::portionIdOf(menu, *m, portion), ids};
    return bridge.call("AddOrderItem", args.dump());
  }
  // Events reach the page asynchronously, so it waits a fixed 200 ms, then copies the matching
  // payloads under the lock in arrival order.
  std::vector<json> pageEvents(const std::string& name) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard lock(eventsMu);
    std::vector<json> out;
    for (const auto& [n, p] : events) {
      if (n == name) out.push_back(p);
    }
    return out;
  }
  // Background work such as printing must finish within 20 seconds, or the test stops here.
  void settle() { ASSERT_TRUE(app->waitBackgroundIdle(std::chrono::seconds(20))); }

  BridgeDispatcher bridge;
  std::mutex eventsMu;
  std::vector<std::pair<std::string, json>> events;
  std::string user;
  json tables, menu;
};

TEST_F(AppMenuChoices, AddItemCasesOfTheDemoMenuThroughTheBridge) {
  // Sets up the state the shared cases expect: one item unavailable, and another available with a
  // count of 2.
  ok("SetMenuItemAvailability", {idOf("Ayran"), false, nullptr});
  ok("SetMenuItemAvailability", {idOf("Kola"), true, 2});
  const std::string orderId = ok("CreateOrder", {tables[0]["id"], user, "dine_in"})["id"];
  size_t accepted = 0;
  // Each case carries an expected status. 200 means accepted, 400 means invalid input, and any
  // other status means a failed precondition.
  for (const auto& c : testing::addItemCases()) {
    std::vector<std::string> options(c.options.begin(), c.options.end());
    auto r = add(orderId, c.item, c.quantity, c.portion, options);
    if (c.status != 200) {
      ASSERT_FALSE(r.has_value()) << c.label << " was accepted";
      EXPECT_EQ(r.error().message(), c.error) << c.label;
      EXPECT_EQ(r.error().kind(), c.status == 400 ? ErrorKind::kInvalidInput : ErrorKind::kFailedPrecondition)
          << c.label;
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.label << ": " << r.error().message();
    ++accepted;
    const json o = json::parse(*r);
    // The count of lines must equal the accepted adds so far, so an accepted add must never merge
    // into an earlier line and a rejected add must add none.
    ASSERT_EQ(o["items"].size(), accepted) << c.label << ": every accepted add is a line of its own";
    const json& line = o["items"].back();
    EXPECT_EQ(line["name"], c.name) << c.label;
    EXPECT_EQ(line["unit_price"], c.unitPrice) << c.label;
    // A line with no options key counts as zero options.
    EXPECT_EQ(line.value("options", json::array()).size(), c.options.size()) << c.label;
  }
  // The older page's five arguments still add a plain item.
  json plain = ok("AddOrderItem", {orderId, idOf("Çay"), 1, "", user});
  // The plain line has no options key at all, not even an empty list.
  EXPECT_EQ(plain["items"].back()["name"], "Çay");
  EXPECT_FALSE(plain["items"].back().contains("options"));
}

TEST_F(AppMenuChoices, TicketsPrintPortionAndIndentedOptionsAndTheReceiptPricedOnes) {
  // Each station writes to a file in the test's directory so the bytes can be read back. The utf8
  // mode lets the Turkish text be compared with plain string literals.
  const std::string kitchenFile = dir + "/kitchen.bin", barFile = dir + "/bar.bin", receiptFile = dir + "/receipt.bin";
  ok("SetPrinterCharMode", json::array({"utf8"}));
  ok("ConfigurePrinterStation", {"kitchen", "file", kitchenFile, true, true});
  ok("ConfigurePrinterStation", {"bar", "file", barFile, true, true});
  ok("ConfigurePrinterStation", {"receipt", "file", receiptFile, true, true});
  const std::string orderId = ok("CreateOrder", {tables[0]["id"], user, "dine_in"})["id"];
  ASSERT_TRUE(add(orderId, "Adana Kebap", 1, "1,5 Porsiyon").has_value());
  ASSERT_TRUE(add(orderId, "Kuzu Pirzola", 1, "", {"Az pişmiş"}).has_value());
  ASSERT_TRUE(add(orderId, "Pide (Kıymalı)", 2, "", {"Ekstra peynir"}).has_value());
  // The last add's answer is kept because its order already holds all four lines and their totals.
  auto last = add(orderId, "Türk Kahvesi", 1, "", {"Orta"});
  ASSERT_TRUE(last.has_value());
  // Tickets print in the background, so the files are read only after settling.
  ok("SendToKitchen", json::array({orderId}));
  settle();

  const std::string kitchen = readFile(kitchenFile);
  // On the kitchen ticket the portion goes in parentheses on the item's line, and options go on
  // indented lines below it, either with a group label or with a leading plus.
  for (const char* line : {"1x Adana Kebap (1,5 Porsiyon)", "1x Kuzu Pirzola\n  Pişirme: Az pişmiş\n",
                           "2x Pide (Kıymalı)\n  + Ekstra peynir\n"}) {
    EXPECT_NE(kitchen.find(line), std::string::npos) << line << "\n" << kitchen;
  }
  // The coffee goes to the bar station's file, not the kitchen's.
  EXPECT_NE(readFile(barFile).find("1x Türk Kahvesi\n  Şeker: Orta\n"), std::string::npos) << readFile(barFile);
  // The kitchen screen's card lists the same choices under each line.
  auto board = app->kitchen->Board();
  ASSERT_TRUE(board.has_value());
  std::string boardPide;
  for (const auto& card : (*board)["orders"]) {
    for (const auto& l : card["items"]) {
      // The board is ordered_json, so the fallback is an ordered array too; if several lines
      // match, the last one wins.
      if (l["name"] == "Pide (Kıymalı)") boardPide = l.value("options", nlohmann::ordered_json::array()).dump();
    }
  }
  EXPECT_NE(boardPide.find("\"name\":\"Ekstra peynir\""), std::string::npos) << board->dump().substr(0, 1500);

  const json order = json::parse(*last);
  // 260 + 280 + 2 × (120 + 20) + 30
  EXPECT_EQ(order["grand_total"], 85000);
  // Paying the exact total in cash prints the receipt, which settle then waits for.
  ok("ProcessPayment", {orderId, "cash", 85000, user});
  settle();
  const std::string receipt = readFile(receiptFile);
  EXPECT_NE(receipt.find("Pide (Kıymalı)"), std::string::npos) << receipt;
  EXPECT_NE(receipt.find("  + Ekstra peynir"), std::string::npos) << receipt;
  // Only the priced option shows its surcharge on the receipt.
  EXPECT_NE(receipt.find("+20.00 TL\n"), std::string::npos) << receipt;
  // A free choice is the kitchen's, not the bill's.
  EXPECT_EQ(receipt.find("Orta"), std::string::npos) << receipt;

  // The product report keeps portions apart by line name; the options
  // report counts the units each option went with.
  const std::string today = order["created_at"].get<std::string>().substr(0, 10);
  // The report covers one day, taken from the first ten characters of the order's creation time.
  json products = ok("GetProductReport", {today, today})["products"];
  bool portionRow = false;
  // The portion's line gets a product row of its own, named with the portion in parentheses.
  for (const auto& p : products) portionRow = portionRow || p["name"] == "Adana Kebap (1,5 Porsiyon)";
  EXPECT_TRUE(portionRow) << products.dump();
  json options = ok("GetOptionsReport", {today, today});
  // Three options were chosen. The extra cheese comes first, with quantity 2 because its line had
  // two units, and revenue 4000, which is 2 × 20.00 in hundredths.
  ASSERT_EQ(options.size(), 3u) << options.dump();
  EXPECT_EQ(options[0], (json{{"option_id", testing::optionIdOf(menu, menu[0], "Ekstra peynir")},
                              {"group_name", "Ekstralar"},
                              {"name", "Ekstra peynir"},
                              {"quantity", 2},
                              {"revenue", 4000}}));
}

TEST_F(AppMenuChoices, AvailabilityChangesReachThePageAndAreAudited) {
  const std::string ayran = idOf("Ayran");
  // The arguments are the id, the availability and a count. The answer carries the count back as
  // remaining.
  json item = ok("SetMenuItemAvailability", {ayran, true, 5});
  EXPECT_EQ(item["remaining"], 5);
  ok("SetMenuItemAvailability", {ayran, false, nullptr});
  ok("SetMenuItemAvailability", {ayran, false, nullptr});  // no change: no event, no row
  auto seen = pageEvents("pos:menu.updated");
  // The repeated identical call adds no third event. The second call passed null for the count,
  // and its event has no remaining key.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (json{{"id", ayran}, {"available", true}, {"remaining", 5}}));
  EXPECT_EQ(seen[1], (json{{"id", ayran}, {"available", false}}));
  const std::string today = item["updated_at"].get<std::string>().substr(0, 10);
  // Filters the audit log to the day and to menu rows. Only availability changes are counted, so
  // other menu actions do not change the number.
  json trail = ok("GetAuditLog", {today, today, "", "menu"});
  int rows = 0;
  for (const auto& e : trail) rows += e["action"] == "menu.availability_changed";
  EXPECT_EQ(rows, 2) << trail.dump().substr(0, 2000);
}

}  // namespace
}  // namespace brivex
