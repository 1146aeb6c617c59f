// The print triggers on their own, without the program around them: what a
// queued job needs to stay alive, and what a disabled station must not do.
#include "printing/print_triggers.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/duration.hpp"
#include "repository/event_log_repo.hpp"
#include "service/auth_service.hpp"
#include "service/menu_service.hpp"
#include "service/order_service.hpp"
#include "service/payment_service.hpp"
#include "support/database_fixture.hpp"
#include "support/temp_dir.hpp"

namespace brivex {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PrintTriggersTest : public testing::DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    menu = std::make_shared<MenuService>(categories, menuItems, settings);
    orderService = std::make_shared<OrderService>(db, orders, tables, menuItems);
    paymentService = std::make_shared<PaymentService>(db, payments, orders, tables);
    auth = std::make_shared<AuthService>(users, config::JWTConfig{"print-triggers-test-secret-0123456789",
                                                                  8 * kNanosPerHour, 24 * kNanosPerHour});
    printer = std::make_shared<PrinterService>();
    journal = std::make_shared<PrintJournal>(std::make_shared<EventLogRepository>(db));
    kitchenFile = out.file("kitchen.out");
    barFile = out.file("bar.out");
    printer->ConfigureStation({"kitchen", "file", kitchenFile, true, true});
    printer->ConfigureStation({"bar", "file", barFile, false, true});

    auto receipt = std::make_shared<ReceiptService>();
    receipt->SetCharMode("utf8");  // raw bytes to a file; raster needs the spooler
    triggers = std::make_shared<PrintTriggers>(PrintTriggers::Deps{
        receipt, printer, journal, orderService, paymentService, menu, auth, settings,
        [this](const std::string& type, nlohmann::ordered_json payload) {
          announced.push_back(type + " " + payload["station"].get<std::string>());
        },
        [this](std::function<void()> fn) { queued.push_back(std::move(fn)); }});

    auto grill = menu->CreateCategory("Izgara", "", "kitchen", 1);
    auto drinks = menu->CreateCategory("İçecekler", "", "bar", 2);
    kofte = menu->CreateMenuItem(grill->id, "Köfte", 15000, 10, 1)->id;
    ayran = menu->CreateMenuItem(drinks->id, "Ayran", 3000, 10, 1)->id;
  }

  // An order with one line of each item, sent to the kitchen.
  Order sentOrder(const std::vector<std::string>& items) {
    auto o = orderService->CreateOrder("", "w1", "takeaway");
    EXPECT_TRUE(o.has_value());
    for (const auto& id : items) EXPECT_TRUE(orderService->AddItem({o->id, id, 1, "", "w1"}).has_value());
    auto sent = orderService->SendToKitchen(o->id);
    EXPECT_TRUE(sent.has_value());
    return sent.value_or(Order{});
  }

  ItemIDSet lineIds(const Order& o) {
    ItemIDSet ids;
    for (const auto& i : o.items) ids.insert(i.id);
    return ids;
  }

  int64_t journalled() {
    auto jobs = journal->List(PrintJobFilter{});
    EXPECT_TRUE(jobs.has_value());
    return jobs ? static_cast<int64_t>(jobs->size()) : -1;
  }

  testing::TempDir out{"brivex-print-triggers"};
  std::shared_ptr<MenuService> menu;
  std::shared_ptr<OrderService> orderService;
  std::shared_ptr<PaymentService> paymentService;
  std::shared_ptr<AuthService> auth;
  std::shared_ptr<PrinterService> printer;
  std::shared_ptr<PrintJournal> journal;
  std::shared_ptr<PrintTriggers> triggers;
  std::string kitchenFile, barFile, kofte, ayran;
  std::vector<std::string> announced;
  std::vector<std::function<void()>> queued;
};

TEST_F(PrintTriggersTest, QueuedTicketsStillPrintAfterTheirOwnerLetGo) {
  const Order o = sentOrder({kofte});
  triggers->afterSend(o, lineIds(o), PrintOrigin{"w1", "waiter"});
  EXPECT_TRUE(readFile(kitchenFile).empty()) << "nothing prints before the task runs";

  // The program may drop its reference while the task waits in the queue.
  std::weak_ptr<PrintTriggers> watch = triggers;
  triggers.reset();
  EXPECT_FALSE(watch.expired()) << "the queued task must keep the triggers alive";
  ASSERT_EQ(queued.size(), 1u);
  queued.front()();
  queued.clear();
  EXPECT_TRUE(watch.expired()) << "and let go once it is done";

  EXPECT_NE(readFile(kitchenFile).find("Köfte"), std::string::npos);
  EXPECT_EQ(journalled(), 1);
  EXPECT_EQ(announced, std::vector<std::string>{"print.done kitchen"});
}

TEST_F(PrintTriggersTest, DisabledStationGetsNothingSentStoredOrAnnounced) {
  const Order o = sentOrder({kofte, ayran});
  triggers->autoPrintStationTickets(o, lineIds(o));
  triggers->autoPrintVoidTickets(o, lineIds(o));
  EXPECT_TRUE(readFile(barFile).empty());
  EXPECT_EQ(announced, (std::vector<std::string>{"print.done kitchen", "print.done kitchen"}));
  ASSERT_EQ(journalled(), 2);

  // Asked for by hand, the disabled station is named instead of printed to.
  auto jobs = journal->List(PrintJobFilter{});
  auto again = triggers->ReprintJob(jobs->front().id, "bar", "u1");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(), "yazıcı noktası devre dışı: bar");
  bool skipped = false;
  EXPECT_TRUE(triggers->printDocument("bar", ReceiptData{{"x"}, {'x'}}, PrintJob{}, nullptr, &skipped).has_value());
  EXPECT_TRUE(skipped);
  EXPECT_TRUE(readFile(barFile).empty());
  EXPECT_EQ(journalled(), 2);
  EXPECT_EQ(announced.size(), 2u);
}

// The sender learns when a line it sent reaches no paper: a fresh install
// with every station off, or the one station its category prints at off.
TEST_F(PrintTriggersTest, SendingToAStationThatIsOffSaysSo) {
  const Order o = sentOrder({kofte, ayran});
  std::string koft, ayr;
  for (const auto& i : o.items) (i.menuItemId == kofte ? koft : ayr) = i.id;
  struct Case {
    const char* what;
    bool kitchenOn, barOn;
    ItemIDSet lines;
    std::string want;
  } cases[] = {
      {"every station prints", true, true, {koft, ayr}, ""},
      {"the bar is off", true, false, {koft, ayr}, "Bar yazıcısı kapalı — fiş basılmadı"},
      {"only the kitchen's line, which prints", true, false, {koft}, ""},
      {"both off, receipt on", false, false, {koft, ayr}, "Bar, Mutfak yazıcısı kapalı — fiş basılmadı"},
      {"nothing enabled anywhere", false, false, {ayr}, "Yazıcı kurulmadı — mutfak fişi basılmadı"},
  };
  for (const auto& c : cases) {
    printer->ConfigureStation({"kitchen", "file", kitchenFile, c.kitchenOn, true});
    printer->ConfigureStation({"bar", "file", barFile, c.barOn, true});
    const bool receiptOn = std::string(c.what) == "both off, receipt on";
    printer->ConfigureStation({"receipt", "file", out.file("receipt.out"), receiptOn, true});
    EXPECT_EQ(triggers->UnprintedLinesWarning(o, c.lines), c.want) << c.what;
  }
  // Automatic printing switched off on an enabled station is a choice, not a
  // missing printer.
  printer->ConfigureStation({"bar", "file", barFile, true, false});
  EXPECT_EQ(triggers->UnprintedLinesWarning(o, {ayr}), "") << "auto print off";
}

// The reason given for a void reaches the kitchen on the void ticket.
TEST_F(PrintTriggersTest, AVoidTicketCarriesTheReason) {
  const Order o = sentOrder({kofte});
  auto voided = orderService->CancelItem(o.items.front().id, "Müşteri vazgeçti");
  ASSERT_TRUE(voided.has_value()) << voided.error().message();
  triggers->autoPrintVoidTickets(*voided, lineIds(*voided));
  const std::string ticket = readFile(kitchenFile);
  EXPECT_NE(ticket.find("İPTAL: 1x Köfte"), std::string::npos) << ticket;
  EXPECT_NE(ticket.find("Müşteri vazgeçti"), std::string::npos) << ticket;
}

// A note carrying the drawer kick (ESC p), the cut (GS V) and the reset
// (ESC @) prints as text: the ticket holds the printer's commands only where
// the encoder puts them itself. One line's note is cleaned when it is added;
// another line's raw note stands for a row written before that, and the
// encoder alone must keep it harmless.
TEST_F(PrintTriggersTest, ANoteNeverDrivesThePrinter) {
  const std::string attack("ac\x1Bp\x00\x19\xFA" "ısız \x1D" "V\x01 \x1B@ \x10\x14\x01\x03", 25);
  auto o = orderService->CreateOrder("", "w1", "takeaway");
  ASSERT_TRUE(o.has_value());
  auto added = orderService->AddItem({o->id, kofte, 1, attack, "w1"});
  ASSERT_TRUE(added.has_value()) << added.error().message();
  EXPECT_EQ(added->items.back().note, "acpısız V @");
  added = orderService->AddItem({o->id, kofte, 2, "", "w1"});
  ASSERT_TRUE(added.has_value());
  OrderItem old = added->items.back();
  old.note = attack;
  ASSERT_TRUE(orders->UpdateItem(old).has_value());
  auto sent = orderService->SendToKitchen(o->id);
  ASSERT_TRUE(sent.has_value());
  ASSERT_EQ(sent->items.back().note, attack) << "the raw row is what reaches the printer";

  triggers->afterSend(*sent, lineIds(*sent), PrintOrigin{"w1", "waiter"});
  ASSERT_EQ(queued.size(), 1u);
  queued.front()();
  const std::string ticket = readFile(kitchenFile);
  // utf8 mode: ESC @ and FS & FS C 0xFF before the text; four LF and GS V 1
  // after it.
  const std::string head("\x1B@\x1C&\x1C" "C\xFF", 7), tail("\n\n\n\n\x1DV\x01", 7);
  ASSERT_TRUE(ticket.starts_with(head)) << ticket;
  ASSERT_TRUE(ticket.ends_with(tail)) << ticket;
  std::string text = ticket.substr(head.size(), ticket.size() - head.size() - tail.size());
  // A paket ticket's heading is the encoder's own double-size command
  // (GS ! 0x11 … GS ! 0): taken out, nothing else may drive the printer.
  for (const std::string cmd : {std::string("\x1D!\x11", 3), std::string("\x1D!\x00", 3)}) {
    for (size_t at = text.find(cmd); at != std::string::npos; at = text.find(cmd)) text.erase(at, cmd.size());
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    EXPECT_TRUE(b >= 0x20 ? b != 0x7F : b == '\n') << "byte " << int(b) << " at " << i << " of the text";
  }
  EXPECT_EQ(ticket.find("\x1Bp"), std::string::npos);
  EXPECT_EQ(ticket.find("\x1B@", 1), std::string::npos);
  EXPECT_EQ(ticket.find("\x1DV"), ticket.size() - 3);
  EXPECT_NE(text.find("NOT: acpısız V @"), std::string::npos) << text;
  EXPECT_NE(text.find("NOT: ac p"), std::string::npos) << "the raw note still prints as text: " << text;
}

}  // namespace
}  // namespace brivex
