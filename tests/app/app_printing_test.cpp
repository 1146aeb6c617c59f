// Automatic printing and the printing/settings operations, through the
// bridge, with file-type stations so the printed bytes can be read back.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app/bridge_dispatcher.hpp"
#include "app_fixture.hpp"
#include "support/log_capture.hpp"

namespace brivex {
namespace {

using nlohmann::json;
using testing::LogCapture;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test starts from the same setup: win1254 character mode and three file stations that are
// enabled with automatic printing on. Three categories route to kitchen, bar and "none", one menu
// item sits in each, and one dine-in order is open on the first table for the first user.
class AppPrinting : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // Capture every event the page would receive.
    start({}, [this](const std::string& name, const std::string& payload) {
      // Events are delivered on other threads, so every read and write of the list goes through
      // eventsMu.
      std::lock_guard lock(eventsMu);
      events.emplace_back(name, json::parse(payload));
    });
    // Registration must come before the first ok() call, because every helper below goes through
    // this dispatcher.
    app->registerBridge(bridge);
    kitchenFile = dir + "/kitchen.bin";
    barFile = dir + "/bar.bin";
    receiptFile = dir + "/receipt.bin";
    // The mode is set before any ticket prints, so the expected byte strings in the tests below
    // assume this code page.
    ok("SetPrinterCharMode", json::array({"win1254"}));
    // The arguments are station, connection type, address, enabled, then automatic printing, as
    // the later tests that switch each flag show. A file station appends to the file at the
    // address.
    ok("ConfigurePrinterStation", {"kitchen", "file", kitchenFile, true, true});
    ok("ConfigurePrinterStation", {"bar", "file", barFile, true, true});
    ok("ConfigurePrinterStation", {"receipt", "file", receiptFile, true, true});
    // The third argument is the station that the category's items print at. With "none" the items
    // are routed nowhere, and the send test logs "Su -> none".
    json grill = ok("CreateCategory", {"Izgara", "#111", "kitchen", 90});
    json drinks = ok("CreateCategory", {"Bar", "#222", "bar", 91});
    json cold = ok("CreateCategory", {"Hazır", "#333", "none", 92});
    // Prices are in minor units, so 15000 appears as 150.00 on the receipt.
    kofte = ok("CreateMenuItem", {grill["id"], "Köfte", 15000, 10, 1})["id"];
    rakı = ok("CreateMenuItem", {drinks["id"], "Rakı", 9000, 20, 1})["id"];
    su = ok("CreateMenuItem", {cold["id"], "Su", 1000, 10, 1})["id"];
    // The user and the table are the first seeded ones; the order is created once here and shared
    // by each test.
    user = ok("GetAllUsers", json::array())[0]["id"];
    table = ok("GetTables", json::array())[0]["id"];
    orderId = ok("CreateOrder", {table, user, "dine_in"})["id"];
  }

  // A failed call is a non-fatal expectation that reports the operation, its arguments and the
  // error, and it returns a null json, so the test goes on and fails later on the missing data.
  json ok(const std::string& op, json args) {
    auto r = bridge.call(op, args.dump());
    EXPECT_TRUE(r.has_value()) << op << " " << args.dump() << ": " << (r ? "" : r.error().message());
    return r ? json::parse(*r) : json();
  }
  // The id is taken from the last line of the returned order, so this relies on a new line being
  // appended at the end of "items".
  std::string add(const std::string& menuItem, int qty = 1) {
    json o = ok("AddOrderItem", {orderId, menuItem, qty, "", user});
    return o["items"].back()["id"];
  }
  // Printing runs in the background, so the files are only read after the app reports idle. A
  // timeout fails the assertion, which returns from this helper only, not from the test.
  void settle() { ASSERT_TRUE(app->waitBackgroundIdle(std::chrono::seconds(20))); }
  // This returns a snapshot of the names in arrival order, taken after a fixed 200 ms pause.
  std::vector<std::string> eventNames() {
    // Events reach the page on their own tasks; give stragglers a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard lock(eventsMu);
    std::vector<std::string> names;
    for (const auto& [n, _] : events) names.push_back(n);
    return names;
  }
  // The newest event with the name wins. The call to eventNames() is there for its pause, and a
  // null json comes back when no such event has arrived.
  json lastPayload(const std::string& name) {
    eventNames();
    std::lock_guard lock(eventsMu);
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->first == name) return it->second;
    }
    return nullptr;
  }

  BridgeDispatcher bridge;
  std::mutex eventsMu;
  // Each entry holds the event name and its parsed payload, in the order the callback received
  // them.
  std::vector<std::pair<std::string, json>> events;
  std::string kitchenFile, barFile, receiptFile;
  std::string kofte, rakı, su, user, table, orderId;
};

// Köfte goes to kitchen, Su to none and Rakı to bar. Bar is then switched to no automatic
// printing, so one send should print only the kitchen ticket.
TEST_F(AppPrinting, SendPrintsOneTicketPerStationForNewLinesOnly) {
  LogCapture logs;
  add(kofte, 2);
  add(su);
  add(rakı);
  ok("ConfigurePrinterStation", {"bar", "file", barFile, true, false});
  ok("SendToKitchen", json::array({orderId}));
  settle();

  // Su has no station, so it must not appear in the kitchen ticket even though all three lines
  // were sent.
  const std::string kitchen = readFile(kitchenFile);
  EXPECT_NE(kitchen.find("2x K\xF6"
                         "fte"),
            std::string::npos);
  EXPECT_EQ(kitchen.find("Su"), std::string::npos);
  EXPECT_TRUE(readFile(barFile).empty());  // automatic printing off there
  EXPECT_TRUE(logs.contains("yeni gönderilen=3 item")) << logs.joined();
  EXPECT_TRUE(logs.contains("[PRINT]   Su -> none"));
  EXPECT_TRUE(logs.contains("[PRINT]   Rakı -> bar"));
  EXPECT_TRUE(logs.contains("[PRINT] bar: otomatik yazdırma kapalı"));
  EXPECT_TRUE(logs.contains("[PRINT] kitchen: gönderiliyor (mod=win1254)..."));
  EXPECT_TRUE(logs.contains("[PRINT] kitchen: OK"));

  // A second send prints only what was added since.
  add(kofte, 3);
  ok("SendToKitchen", json::array({orderId}));
  settle();
  // The station file is appended, not rewritten, so the part past the first ticket's length is
  // exactly the second ticket.
  const std::string second = readFile(kitchenFile).substr(kitchen.size());
  EXPECT_NE(second.find("3x K\xF6"
                        "fte"),
            std::string::npos);
  // The two lines sent earlier are not repeated: only the line added after the first send is
  // printed.
  EXPECT_EQ(second.find("2x K\xF6"
                        "fte"),
            std::string::npos);

  // Nothing new: the event still goes out, nothing is printed.
  const size_t before = readFile(kitchenFile).size();
  const auto namesBefore = eventNames();
  // The count is taken before the third send, so the check below proves one more event without
  // depending on how many were sent before.
  const auto sends = std::count(namesBefore.begin(), namesBefore.end(), "pos:order.sent_to_kitchen");
  ok("SendToKitchen", json::array({orderId}));
  settle();
  EXPECT_EQ(readFile(kitchenFile).size(), before);
  auto names = eventNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "pos:order.sent_to_kitchen"), sends + 1);
}

// After a normal send, kitchen keeps enabled=true with automatic printing off, and bar is disabled
// with automatic printing on. The cancel ticket should follow the enabled flag only.
TEST_F(AppPrinting, CancelTicketNeedsAnEnabledStationNotAutomaticPrinting) {
  const std::string k = add(kofte);
  const std::string r = add(rakı);
  ok("SendToKitchen", json::array({orderId}));
  settle();
  ok("ConfigurePrinterStation", {"kitchen", "file", kitchenFile, true, false});
  ok("ConfigurePrinterStation", {"bar", "file", barFile, false, true});
  const size_t kitchenBefore = readFile(kitchenFile).size();
  const size_t barBefore = readFile(barFile).size();

  LogCapture logs;
  ok("CancelOrderItem", json::array({k}));
  ok("CancelOrderItem", json::array({r}));
  settle();
  // Only the bytes added after the send are read, so the cancel ticket is checked on its own.
  const std::string cancel = readFile(kitchenFile).substr(kitchenBefore);
  EXPECT_NE(cancel.find("\xDDPTAL: 1x K\xF6"
                        "fte"),
            std::string::npos)
      << cancel;
  // Bar is disabled, so its file must not grow, and no cancel line or error line is logged for it.
  EXPECT_EQ(readFile(barFile).size(), barBefore);
  EXPECT_TRUE(logs.contains("[PRINT] İPTAL fişi kitchen (mod=win1254)"));
  EXPECT_TRUE(logs.contains("[PRINT] İPTAL kitchen: OK"));
  EXPECT_FALSE(logs.contains("İPTAL fişi bar"));
  EXPECT_FALSE(logs.contains("Yazıcı (bar)"));  // nothing logged for the disabled one
  auto names = eventNames();
  // One event is sent per cancelled line, whether or not a ticket printed.
  EXPECT_EQ(std::count(names.begin(), names.end(), "pos:order.item_cancelled"), 2);
}

TEST_F(AppPrinting, PaymentThatLeavesABalancePrintsNothingAndClosingOnePrintsTheReceipt) {
  add(kofte);  // 150.00
  LogCapture logs;
  // 5000 against the 15000 total leaves 10000 open, so the order stays open and no receipt is
  // printed.
  json partial = ok("ProcessPayment", {orderId, "cash", 5000, user});
  EXPECT_EQ(partial["is_closed"], false);
  settle();
  EXPECT_TRUE(readFile(receiptFile).empty());
  json received = lastPayload("pos:payment.received");
  // The payment event carries the payment, the order, the change, the remaining balance and the
  // closed flag, even when nothing prints.
  for (const char* key : {"payment", "order", "change", "remaining", "is_closed"}) {
    EXPECT_TRUE(received.contains(key)) << key << " in " << received.dump();
  }
  EXPECT_EQ(received["is_closed"], false);

  // A further 20000 brings the total paid to 25000, which covers 15000, so the order closes and
  // the receipt prints.
  json full = ok("ProcessPayment", {orderId, "cash", 20000, user});
  EXPECT_EQ(full["is_closed"], true);
  settle();
  const std::string receipt = readFile(receiptFile);
  EXPECT_NE(receipt.find("K\xF6"
                         "fte"),
            std::string::npos);
  EXPECT_TRUE(logs.contains("[PRINT] autoPrintReceipt: orderID=" + orderId + " autoPrint=true"));
  EXPECT_TRUE(logs.contains("[PRINT] Kasa fişi başarıyla gönderildi"));
  EXPECT_EQ(lastPayload("pos:payment.completed")["id"], orderId);
}

TEST_F(AppPrinting, ItemPaymentPrintsPartialThenTheFullReceiptWithTenderAndChangeWhenItCloses) {
  const std::string k = add(kofte);
  const std::string s = add(su);
  LogCapture logs;
  // Only the Su line is paid, so the order stays open. Unlike a plain partial payment, an item
  // payment prints a receipt marked as partial.
  json first = ok("ProcessPaymentForItems", {orderId, json::array({s}), "cash", 2000, user});
  EXPECT_EQ(first["is_closed"], false);
  settle();
  const std::string receipt1 = readFile(receiptFile);
  EXPECT_NE(receipt1.find("Su"), std::string::npos);
  EXPECT_NE(receipt1.find("KISM\xDD \xD6"), std::string::npos) << receipt1;
  EXPECT_EQ(lastPayload("pos:order.updated")["id"], orderId);

  // The Köfte line costs 15000 and 20000 is handed over, so the change is 20000 - 15000 = 5000.
  // The receipt shows this as 200.00 received and 50.00 change.
  json second = ok("ProcessPaymentForItems", {orderId, json::array({k}), "cash", 20000, user});
  EXPECT_EQ(second["is_closed"], true);
  EXPECT_EQ(second["change"], 5000);
  settle();
  // The closing payment prints the customer's receipt: every paid line, the
  // payments, what was handed over and the change.
  const std::string receipt2 = readFile(receiptFile).substr(receipt1.size());
  // The closing receipt is the full one, so the partial marker must be absent from the bytes added
  // by the second payment.
  EXPECT_EQ(receipt2.find("KISM\xDD"), std::string::npos) << receipt2;
  for (const std::string& want : {std::string("K\xF6"
                                             "fte"),
                                 std::string("Su"), std::string("TOPLAM"), std::string("Al\xFDnan"),
                                 std::string("200.00"), std::string("Para \xDCst\xFC"), std::string("50.00")}) {
    EXPECT_NE(receipt2.find(want), std::string::npos) << want << " in " << receipt2;
  }
  EXPECT_TRUE(logs.contains("[PRINT] Kasa fişi başarıyla gönderildi"));
  EXPECT_EQ(lastPayload("pos:payment.completed")["id"], orderId);
}

TEST_F(AppPrinting, CancellingAnOrderPrintsOneVoidTicketPerStationForSentLines) {
  add(kofte, 2);
  add(rakı);
  add(su);
  ok("SendToKitchen", json::array({orderId}));
  settle();
  const size_t kitchenBefore = readFile(kitchenFile).size();
  const size_t barBefore = readFile(barFile).size();
  // This line is added after the send, so it is not "sent" and must not show up on any void
  // ticket.
  add(kofte);  // not sent: the kitchen never had it

  ok("CancelOrder", {orderId, "masa vazgeçti"});
  settle();
  const std::string kitchen = readFile(kitchenFile).substr(kitchenBefore);
  const std::string bar = readFile(barFile).substr(barBefore);
  // The void ticket shows the sent 2x line. The check after it proves that the unsent 1x line is
  // left out.
  EXPECT_NE(kitchen.find("\xDDPTAL: 2x K\xF6"
                         "fte"),
            std::string::npos)
      << kitchen;
  EXPECT_EQ(kitchen.find("\xDDPTAL: 1x K\xF6"
                         "fte"),
            std::string::npos)
      << kitchen;
  EXPECT_NE(bar.find("\xDDPTAL: 1x Rak\xFD"), std::string::npos) << bar;
  // The payload of the cancel event is the order id and nothing else.
  EXPECT_EQ(lastPayload("pos:order.cancelled"), json({{"order_id", orderId}}));

  // A paid order cannot be cancelled afterwards, nor one with a payment.
  const std::string other = ok("GetTables", json::array())[1]["id"];
  std::string second = ok("CreateOrder", {other, user, "dine_in"})["id"];
  ok("AddOrderItem", {second, kofte, 1, "", user});
  // 100 is far below the price, so the order stays open with one payment on it. That payment alone
  // is enough to refuse the cancel.
  ok("ProcessPayment", {second, "cash", 100, user});
  // The bridge is called directly because a failure is expected here, and ok() would record it as
  // a test failure.
  auto refused = bridge.call("CancelOrder", json({second, "yanlış"}).dump());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "ödemesi alınmış sipariş iptal edilemez");
}

TEST_F(AppPrinting, RasterModeOnANetworkStationIsOnlyLogged) {
  ok("SetPrinterCharMode", json::array({"gdi"}));
  // The GDI mode is combined with a network station. The send must still succeed, and the print
  // error only goes to the log.
  ok("ConfigurePrinterStation", {"kitchen", "network", "127.0.0.1:1", true, true});
  add(kofte);
  LogCapture logs;
  json sent = ok("SendToKitchen", json::array({orderId}));
  EXPECT_EQ(sent["id"], orderId);  // the send itself succeeded
  settle();
  EXPECT_TRUE(logs.contains("[PRINT] kitchen hatası: Bu yazıcı görüntü modunda (GDI) yazdıramaz: bu mod yalnızca sistem yazıcılarında çalışır (bağlantı: network). Yazıcı ayarlarından bu yazıcı için bir ESC/POS modu seçin."))
      << logs.joined();
}

TEST_F(AppPrinting, ManualPrintingOperations) {
  // No "new" or "sent" line: success, nothing printed.
  EXPECT_TRUE(ok("PrintKitchenTicket", json::array({orderId})).is_null());
  EXPECT_TRUE(ok("GenerateKitchenTicket", json::array({orderId})).is_null());
  EXPECT_TRUE(readFile(kitchenFile).empty());

  add(kofte);
  json ticket = ok("GenerateKitchenTicket", json::array({orderId}));
  ASSERT_TRUE(ticket.contains("lines"));
  // No settle() is needed here: the file is read right after the call returns, so the manual print
  // finishes within the call.
  ok("PrintKitchenTicket", json::array({orderId}));
  EXPECT_FALSE(readFile(kitchenFile).empty());

  // The automatic switch does not matter for an explicit receipt.
  ok("ConfigurePrinterStation", {"receipt", "file", receiptFile, true, false});
  ok("PrintReceipt", json::array({orderId}));
  EXPECT_FALSE(readFile(receiptFile).empty());

  auto missing = bridge.call("GenerateReceipt", R"(["no-such-order"])");
  ASSERT_FALSE(missing.has_value());
  // An unknown order is reported with the not-found kind of error, not as a generic failure.
  EXPECT_TRUE(missing.error().isNotFound()) << missing.error().message();
}

TEST_F(AppPrinting, SettingsOperationsApplyInMemoryAndStore) {
  struct Case {
    const char* op;
    json arg;
    const char* key;
    const char* stored;
  };
  // The scale is clamped by falling back to 2: 9 and -1 both store "2", while 5 is stored as
  // given. Flags are stored as "0"/"1", and the character mode is stored without any check of its
  // value.
  for (const Case& c : {Case{"SetGdiFontScale", 9, "gdi_font_scale", "2"},
                        Case{"SetGdiFontScale", -1, "gdi_font_scale", "2"},
                        Case{"SetGdiFontScale", 5, "gdi_font_scale", "5"},
                        Case{"SetGdiBold", false, "gdi_font_bold", "0"},
                        Case{"SetPrinterCharMode", "klingon", "printer_charmode", "klingon"},
                        Case{"SetPriceIncludesTax", false, "price_includes_tax", "0"}}) {
    ok(c.op, json::array({c.arg}));
    // The stored string is checked after each case, so a rejected value would show which step went
    // wrong.
    EXPECT_EQ(app->setting(c.key), c.stored) << c.op << " " << c.arg;
  }
  // Each getter returns the last value applied, and the tax flag also reaches the order service.
  EXPECT_EQ(ok("GetGdiFontScale", json::array()), 5);
  EXPECT_EQ(ok("GetGdiBold", json::array()), false);
  EXPECT_EQ(ok("GetPrinterCharMode", json::array()), "klingon");
  EXPECT_EQ(ok("GetPriceIncludesTax", json::array()), false);
  EXPECT_FALSE(app->order->PriceIncludesTax());

  json stations = json::parse(app->setting("printer_stations"));
  // The stored station list is the same JSON as the printer service's export, so the two cannot
  // drift apart.
  EXPECT_EQ(stations, json::parse(app->printer->ExportConfigJSON()));
  EXPECT_EQ(ok("GetPrinterStationConfig", json::array({"kitchen"}))["address"], kitchenFile);
  // The three stations configured in SetUp are the only ones listed.
  EXPECT_EQ(ok("GetAllPrinterStations", json::array()).size(), 3u);

  json info = ok("UpdateBusinessInfo", {"Lezzet", "0212", "İstanbul", "Yine bekleriz"});
  EXPECT_EQ(info, json::parse(R"({"name":"Lezzet","phone":"0212","address":"İstanbul","footer":"Yine bekleriz"})"));
  EXPECT_EQ(ok("GetBusinessInfo", json::array()), info);
  EXPECT_EQ(app->setting("business_address"), "İstanbul");
  // Empty strings are accepted and clear the fields, down to the footer held by the receipt
  // service.
  json cleared = ok("UpdateBusinessInfo", {"", "", "", ""});
  EXPECT_EQ(cleared["name"], "");
  EXPECT_EQ(app->receipt->GetFooter(), "");
}

TEST_F(AppPrinting, OrderOperationsBroadcastTheirEvents) {
  const std::string k = add(kofte);
  // Each operation below should send at least one of the events in the list that follows. The test
  // checks only that each event is present, not the order.
  ok("UpdateOrderItemQuantity", {k, 3});
  ok("SendToKitchen", json::array({orderId}));
  ok("UpdateOrderItemStatus", {k, "preparing"});
  const std::string other = ok("GetTables", json::array())[1]["id"];
  ok("MoveOrderToTable", {orderId, other});
  ok("CancelOrder", json::array({orderId}));
  auto names = eventNames();
  for (const char* want : {"pos:order.created", "pos:order.item_added", "pos:order.updated",
                           "pos:order.status_changed", "pos:order.cancelled"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
  }
  EXPECT_EQ(lastPayload("pos:order.cancelled"), json({{"order_id", orderId}}));

  // A failed operation announces nothing.
  const size_t count = eventNames().size();
  auto r = bridge.call("CancelOrder", R"(["no-such-order"])");
  EXPECT_FALSE(r.has_value());
  EXPECT_EQ(eventNames().size(), count);
  // No outside client is connected in these tests.
  EXPECT_EQ(ok("GetSystemInfo", json::array())["connected_users"], 0);
}

}  // namespace
}  // namespace brivex
