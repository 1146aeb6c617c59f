// Every print job goes into the journal and is announced; journalled jobs
// print again byte for byte; the receipt copy says it is one. Through the
// bridge, with file stations to read the output back and a dead network
// station for failures.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app/bridge_dispatcher.hpp"
#include "app_fixture.hpp"
#include "platform/loopback_listener.hpp"
#include "repository/event_log_repo.hpp"

namespace brivex {
namespace {

using nlohmann::json;

// Reads the whole file as raw bytes; a file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives an address where nothing listens, for a network station that must fail to connect.
std::string deadAddress() {
  testing::LoopbackListener probe;
  return probe.address();  // closed again when this returns: connections are refused
}

// Before each test: three file stations in the win1254 mode, one grill item, and one dine-in order
// on the first table.
class AppPrintJournal : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    start({}, [this](const std::string& name, const std::string& payload) {
      std::lock_guard lock(eventsMu);
      events.emplace_back(name, json::parse(payload));
    });
    app->registerBridge(bridge);
    // Two attempts with a 10 ms first delay make a failing network station give up quickly. The
    // journal's attempt count is expected to equal this setting.
    NetworkRetry quick;
    quick.attempts = 2;
    quick.firstDelay = std::chrono::milliseconds(10);
    app->printer->setNetworkRetryForTesting(quick);
    kitchenFile = dir + "/kitchen.bin";
    barFile = dir + "/bar.bin";
    receiptFile = dir + "/receipt.bin";
    // With win1254 the paper holds single-byte encoded text, so tests look for encoded bytes
    // rather than UTF-8.
    ok("SetPrinterCharMode", json::array({"win1254"}));
    ok("ConfigurePrinterStation", {"kitchen", "file", kitchenFile, true, true});
    ok("ConfigurePrinterStation", {"bar", "file", barFile, true, true});
    ok("ConfigurePrinterStation", {"receipt", "file", receiptFile, true, true});
    json grill = ok("CreateCategory", {"Izgara", "#111", "kitchen", 90});
    kofte = ok("CreateMenuItem", {grill["id"], "Köfte", 15000, 10, 1})["id"];
    user = ok("GetAllUsers", json::array())[0];
    json t = ok("GetTables", json::array())[0];
    tableName = t["name"];
    orderId = ok("CreateOrder", {t["id"], user["id"], "dine_in"})["id"];
  }

  json ok(const std::string& op, json args) {
    auto r = bridge.call(op, args.dump());
    EXPECT_TRUE(r.has_value()) << op << " " << args.dump() << ": " << (r ? "" : r.error().message());
    return r ? json::parse(*r) : json();
  }
  // Gives the error message, or an empty string if the call unexpectedly succeeded.
  std::string err(const std::string& op, json args) {
    auto r = bridge.call(op, args.dump());
    EXPECT_FALSE(r.has_value()) << op << " " << args.dump() << " should fail";
    return r ? "" : r.error().message();
  }
  // Adds two units with a note and sends them. It then waits for background printing, so the
  // ticket file and the journal are complete before the test reads them.
  void sendKofte() {
    ok("AddOrderItem", {orderId, kofte, 2, "az pişmiş", user["id"]});
    ok("SendToKitchen", json::array({orderId}));
    ASSERT_TRUE(app->waitBackgroundIdle(std::chrono::seconds(20)));
  }
  std::vector<json> eventsNamed(const std::string& name) {
    // Events reach the page on tasks of their own.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard lock(eventsMu);
    std::vector<json> out;
    for (const auto& [n, p] : events) {
      if (n == name) out.push_back(p);
    }
    return out;
  }

  BridgeDispatcher bridge;
  std::mutex eventsMu;
  std::vector<std::pair<std::string, json>> events;
  std::string kitchenFile, barFile, receiptFile;
  std::string kofte, tableName, orderId;
  json user;
};

// The kitchen printer is unplugged: the order goes through, the failure is
// journalled with its cause and announced, and the cashier reprints the
// ticket on another printer in one call — the same bytes, and the failure
// no longer counts.
TEST_F(AppPrintJournal, FailedKitchenTicketIsJournalledAnnouncedAndReprintedElsewhere) {
  const std::string dead = deadAddress();
  // Only the kitchen is pointed at the dead address; the bar stays a working file station for the
  // reprint.
  ok("ConfigurePrinterStation", {"kitchen", "network", dead, true, true});
  sendKofte();
  EXPECT_EQ(ok("GetOrder", json::array({orderId}))["items"][0]["status"], "sent");  // the failure undid nothing

  // The arguments are a failed-only flag, a date filter and an order filter; empty strings filter
  // nothing.
  json failed = ok("ListPrintJobs", {true, "", ""});
  ASSERT_EQ(failed.size(), 1u) << failed.dump();
  const json& job = failed[0];
  EXPECT_EQ(job["status"], "failed");
  EXPECT_EQ(job["kind"], "station_ticket");
  EXPECT_EQ(job["station"], "kitchen");
  EXPECT_EQ(job["order_id"], orderId);
  EXPECT_EQ(job["table_name"], tableName);
  EXPECT_EQ(job["printer_type"], "network");
  EXPECT_EQ(job["printer_address"], dead);
  // The attempt count matches the retry setting from SetUp.
  EXPECT_EQ(job["attempts"], 2);
  EXPECT_EQ(job["terminal_id"], "desktop");
  EXPECT_EQ(job["resolved"], false);
  // The stored error names the address that refused the connection.
  EXPECT_EQ(job["error"], "yazıcıya bağlanılamadı (" + dead + "): bağlantı reddedildi (yazıcı açık mı, port doğru mu?)");
  EXPECT_EQ(ok("CountFailedPrintJobs", json::array()), 1);

  auto announced = eventsNamed("pos:print.failed");
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0]["job_id"], job["id"]);
  EXPECT_EQ(announced[0]["table_name"], tableName);
  EXPECT_EQ(announced[0]["station"], "kitchen");
  EXPECT_EQ(announced[0]["order_number"], job["order_number"]);
  EXPECT_EQ(announced[0]["error"], job["error"]);

  // Reprints the failed job on the bar station on the user's behalf. The answer is a new job that
  // points back to the original.
  json again = ok("ReprintJob", {job["id"], "bar", user["id"]});
  EXPECT_EQ(again["status"], "done");
  EXPECT_EQ(again["station"], "bar");
  EXPECT_EQ(again["reprint_of"], job["id"]);
  EXPECT_EQ(again["user_name"], user["name"]);
  // The original job's stored bytes are what the bar file must hold exactly, so the reprint sends
  // the stored bytes rather than building a new ticket.
  auto stored = app->printJournal->Get(job["id"].get<int64_t>());
  ASSERT_TRUE(stored.has_value());
  ASSERT_FALSE(stored->job.rawBytes.empty());
  const std::string ticket(stored->job.rawBytes.begin(), stored->job.rawBytes.end());
  EXPECT_EQ(readFile(barFile), ticket);
  EXPECT_NE(ticket.find("2x K\xF6"
                        "fte"),
            std::string::npos);
  // A successful reprint resolves the failure: the count drops to zero and the original row is
  // listed as resolved.
  EXPECT_EQ(ok("CountFailedPrintJobs", json::array()), 0);
  EXPECT_EQ(ok("ListPrintJobs", {true, "", ""})[0]["resolved"], true);
  // Only the reprint succeeded, so exactly one done event was announced.
  EXPECT_EQ(eventsNamed("pos:print.done").size(), 1u);
}

TEST_F(AppPrintJournal, ReprintOnItsOwnStationWritesTheSameBytesAgain) {
  sendKofte();
  const std::string first = readFile(kitchenFile);
  ASSERT_FALSE(first.empty());
  json jobs = ok("ListPrintJobs", {false, "", orderId});
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]["status"], "done");
  // Leaving out the trailing arguments prints on the job's own station.
  ok("ReprintJob", json::array({jobs[0]["id"]}));
  // The file station appends, so a reprint leaves the same bytes twice in a row.
  EXPECT_EQ(readFile(kitchenFile), first + first);
  // The reprint is journalled as a job of its own.
  EXPECT_EQ(ok("ListPrintJobs", {false, "", orderId}).size(), 2u);
}

TEST_F(AppPrintJournal, ReceiptCopyIsMarkedAsACopyOnPaper) {
  ok("AddOrderItem", {orderId, kofte, 1, "", user["id"]});
  // The copy is printed from the order as it stands; nothing has been sent or paid.
  json copy = ok("ReprintReceipt", {orderId, user["id"]});
  EXPECT_EQ(copy["kind"], "receipt");
  EXPECT_EQ(copy["copy"], true);
  EXPECT_EQ(copy["station"], "receipt");
  auto stored = app->printJournal->Get(copy["id"].get<int64_t>());
  ASSERT_TRUE(stored.has_value());
  // At least three lines, so that the copy marker at the front and the one at the back sit on
  // different lines.
  ASSERT_GE(stored->job.lines.size(), 3u);
  EXPECT_NE(stored->job.lines.front().find("*** FİŞ KOPYASI ***"), std::string::npos);
  EXPECT_NE(stored->job.lines.back().find("*** FİŞ KOPYASI ***"), std::string::npos);
  const std::string paper = readFile(receiptFile);
  EXPECT_EQ(paper, std::string(stored->job.rawBytes.begin(), stored->job.rawBytes.end()));
  EXPECT_NE(paper.find("F\xDD\xDE KOPYASI"), std::string::npos);  // win1254 on paper

  // The reprint error wraps the repository's not-found message.
  EXPECT_EQ(err("ReprintReceipt", {"no-such-order", ""}), "sipariş bulunamadı: record not found");
  // A false fourth argument disables the receipt station; a refused copy must leave the paper file
  // unchanged.
  ok("ConfigurePrinterStation", {"receipt", "file", receiptFile, false, true});
  EXPECT_EQ(err("ReprintReceipt", {orderId, ""}), "yazıcı noktası devre dışı: receipt");
  EXPECT_EQ(readFile(receiptFile), paper);
}

TEST_F(AppPrintJournal, BadReprintRequestsGetClearErrors) {
  // An id with no journal row.
  EXPECT_EQ(err("ReprintJob", {4242, "", ""}), "yazdırma kaydı bulunamadı: record not found");

  // Writes a print row with truncated JSON straight into the event log; Append fills in the row's
  // id, which the reprint below uses.
  EventLogRepository repo(app->db);
  EventLogEntry broken;
  broken.aggregateType = "print";
  broken.aggregateId = orderId;
  broken.eventType = "print.failed";
  broken.payload = "{\"station\":";
  ASSERT_TRUE(repo.Append(broken).has_value());
  json listed = ok("ListPrintJobs", {false, "", ""});
  ASSERT_EQ(listed.size(), 1u);
  // The unreadable row is still listed, flagged as unreadable, and the listing does not fail.
  EXPECT_EQ(listed[0]["readable"], false);
  EXPECT_EQ(listed[0]["error"], "kayıt okunamadı: geçersiz JSON");
  EXPECT_EQ(err("ReprintJob", {broken.id, "", ""}),
            "yazdırma kaydı #" + std::to_string(broken.id) + " yeniden yazdırılamaz: kayıt okunamadı: geçersiz JSON");

  // The argument checks each give their own message: an unreadable date, a count outside one to
  // three, and text where an integer is expected.
  EXPECT_EQ(err("ListPrintJobs", {false, "dün", ""}), "geçersiz tarih: dün");
  EXPECT_EQ(err("ReprintJob", json::array()), "geçersiz argüman sayısı: ReprintJob 1–3 argüman bekler, 0 verildi");
  EXPECT_EQ(err("ReprintJob", json::array({"7"})), "geçersiz argüman: ReprintJob işleminin 1. argümanı tam sayı olmalı (metin verildi)");
}

TEST_F(AppPrintJournal, JobsRecordWhoCausedThemAndTestPagesToo) {
  ok("AddOrderItem", {orderId, kofte, 1, "", user["id"]});
  auto o = app->order->GetOrderByID(orderId);
  ASSERT_TRUE(o.has_value());
  // The print path is called directly with a waiter origin, so the job records the user and the
  // terminal "waiter". Adding the line alone printed nothing.
  app->prints->autoPrintStationTickets(*o, {o->items[0].id}, PrintOrigin{user["id"].get<std::string>(), "waiter"});
  ok("TestPrintStation", json::array({"bar"}));

  // Newest first, so the test page is listed before the ticket.
  json jobs = ok("ListPrintJobs", {false, "", ""});
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0]["kind"], "test_page");
  EXPECT_EQ(jobs[0]["order_id"], "");
  EXPECT_EQ(jobs[0]["station"], "bar");
  EXPECT_NE(readFile(barFile).find("BRIVEX TEST: BAR YAZICISI"), std::string::npos);
  EXPECT_EQ(jobs[1]["kind"], "station_ticket");
  EXPECT_EQ(jobs[1]["user_id"], user["id"]);
  EXPECT_EQ(jobs[1]["user_name"], user["name"]);
  EXPECT_EQ(jobs[1]["terminal_id"], "waiter");

  // A disabled station prints nothing, so nothing is journalled.
  ok("ConfigurePrinterStation", {"bar", "file", barFile, false, true});
  ok("TestPrintStation", json::array({"bar"}));
  EXPECT_EQ(ok("ListPrintJobs", {false, "", ""}).size(), 2u);
  // The second argument is a lower time bound: an hour ahead, it excludes both jobs.
  EXPECT_EQ(ok("ListPrintJobs", {false, Timestamp::now().addNanos(3600LL * 1000000000).toJSON(), ""}).size(), 0u);
}

// Rows older than 30 days are gone after a restart; newer ones and other
// journals stay.
class AppPrintJournalPrune : public testing::AppFixture {};

// Rows are written through a separate connection before start, with backdated creation times, so
// the pruning at startup meets them.
TEST_F(AppPrintJournalPrune, StartUpDropsPrintRowsOlderThanThirtyDays) {
  std::vector<int64_t> ids;
  {
    auto db = Database::New(dbPath);
    ASSERT_TRUE(db.has_value());
    EventLogRepository repo(*db);
    const Timestamp now = Timestamp::now();
    // The 31-day print row must go, the 29-day print row must stay, and the 60-day order row must
    // stay because pruning reaches print rows only.
    const std::pair<const char*, int> rows[] = {{"print", 31}, {"print", 29}, {"order", 60}};
    for (auto [type, days] : rows) {
      EventLogEntry e;
      e.aggregateType = type;
      e.eventType = std::string(type) + ".x";
      e.payload = "{}";
      // Days in nanoseconds: 31 days is 31 × 86400 × 10^9 ≈ 2.7 × 10^15, well inside int64.
      e.createdAt = now.addNanos(-int64_t{days} * 24 * 3600 * 1000000000LL);
      ASSERT_TRUE(repo.Append(e).has_value());
      ids.push_back(e.id);
    }
  }
  start();
  EventLogRepository repo(app->db);
  EXPECT_FALSE(repo.Get(ids[0]).has_value());
  EXPECT_TRUE(repo.Get(ids[1]).has_value());
  EXPECT_TRUE(repo.Get(ids[2]).has_value());
}

}  // namespace
}  // namespace brivex

namespace brivex {
namespace {

// A fresh install prints nowhere: the desk's strip asks for a printer, and a
// send that reached no paper says so in the answer; once the kitchen prints,
// both go quiet. The reason of a void reaches the kitchen's ticket.
TEST_F(AppPrintJournal, NoPrinterSetUpIsToldAndAVoidTicketCarriesItsReason) {
  // Stations of type "none", disabled, are how a new installation looks.
  for (const char* s : {"kitchen", "bar", "receipt"}) ok("ConfigurePrinterStation", {s, "none", "", false, true});
  EXPECT_EQ(ok("GetPrinterSetup", json::array())["any_enabled"], false);
  ok("AddOrderItem", {orderId, kofte, 1, "", user["id"]});
  json sent = ok("SendToKitchen", json::array({orderId}));
  // The warning is added to the answer; the order itself is still returned.
  EXPECT_EQ(sent.value("print_warning", ""), "Yazıcı kurulmadı — mutfak fişi basılmadı");
  EXPECT_EQ(sent["id"], orderId) << "the answer is still the order";

  ok("ConfigurePrinterStation", {"kitchen", "file", kitchenFile, true, true});
  EXPECT_EQ(ok("GetPrinterSetup", json::array())["any_enabled"], true);
  json line = ok("AddOrderItem", {orderId, kofte, 1, "", user["id"]})["items"].back();
  sent = ok("SendToKitchen", json::array({orderId}));
  // Once one station is enabled and printing, the answer carries no warning key at all.
  EXPECT_FALSE(sent.contains("print_warning")) << sent.dump();
  ASSERT_TRUE(app->waitBackgroundIdle(std::chrono::seconds(20)));

  // Cancelling a sent line with a reason prints a void ticket in the background, so the file is
  // read after waiting.
  ok("CancelOrderItem", {line["id"], "Müşteri vazgeçti"});
  ASSERT_TRUE(app->waitBackgroundIdle(std::chrono::seconds(20)));
  const std::string paper = readFile(kitchenFile);
  const size_t voidAt = paper.find("PTAL");  // "İPTAL" in the code page
  ASSERT_NE(voidAt, std::string::npos) << paper;
  // The search starts at the void marker, so the reason must be found on the void ticket and not
  // in earlier text.
  EXPECT_NE(paper.find("vazge", voidAt), std::string::npos) << "the reason is on the void ticket";
}

}  // namespace
}  // namespace brivex
