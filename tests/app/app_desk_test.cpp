// The desk's own operations: the waiter server's health and port change
// while running, the end-of-day slip, and per-station print modes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/bridge_dispatcher.hpp"
#include "app_fixture.hpp"
#include "core/timestamp.hpp"

namespace brivex {
namespace {

using nlohmann::json;

// Reads the whole file as raw bytes; a missing file yields an empty string, so the later find
// checks fail instead of throwing.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A loopback listener that holds a port for the test's lifetime.
class PortHolder {
 public:
  // Binding to port 0 lets the kernel pick a free port, and getsockname then reads back which one
  // it chose; listen puts the socket in the listening state, so anything else binding that port
  // fails while this object lives.
  PortHolder() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = 0;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(fd_, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~PortHolder() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The holder closes its socket on return, so the port the kernel picked is released and can be
// handed to the app.
int freePort() {
  PortHolder h;
  return h.port();
}

// Reports whether a TCP connect to the port on loopback succeeds; the socket is closed either way,
// so repeated probes leak nothing.
bool accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

class AppDesk : public testing::AppFixture {
 protected:
  // The variable is cleared only after the fixture's own teardown, so the next test starts without
  // a waiter port unless it sets one.
  void TearDown() override {
    AppFixture::TearDown();
    ::unsetenv("BRIVEX_WAITER_PORT");
  }
  // Starts with the waiter server on `port` (the fixture's start() has none).
  void startWithWaiter(int port) {
    ::setenv("BRIVEX_WAITER_PORT", std::to_string(port).c_str(), 1);
    // Builds the app by hand rather than through start(), so the waiter port from the environment
    // is read at startup.
    App::Options options;
    app = std::make_unique<App>(std::move(options));
    ctx = std::make_shared<ShellContext>(ShellContext::Emitter{});
    app->startup(ctx);
    ASSERT_TRUE(app->ready());
    app->registerBridge(bridge);
    // The desk's operations need a signed-in admin.
    (void)bridge.call("Login", R"(["1357"])");
  }
  // Starts without a waiter port and wires the bridge, so the desk operations below go through the
  // same dispatcher the page uses.
  void startPlain() {
    start();
    app->registerBridge(bridge);
  }
  // Expects success and returns the parsed JSON; on failure it records the op, its arguments and
  // the error, and returns null JSON so the test carries on.
  json ok(const std::string& op, json args) {
    auto r = bridge.call(op, args.dump());
    EXPECT_TRUE(r.has_value()) << op << " " << args.dump() << ": " << (r ? "" : r.error().message());
    return r ? json::parse(*r) : json();
  }
  // The opposite of ok: expects the call to fail and returns its message, or an empty string if it
  // succeeded.
  std::string refused(const std::string& op, json args) {
    auto r = bridge.call(op, args.dump());
    EXPECT_FALSE(r.has_value()) << op << " " << args.dump() << " succeeded: " << (r ? *r : "");
    return r ? "" : r.error().message();
  }

  BridgeDispatcher bridge;
};

TEST_F(AppDesk, BusyWaiterPortIsReportedAndAnotherPortStartsItWithoutRestart) {
  // Holding the port for the whole test makes the server's first bind fail, so it starts in the
  // failed state.
  PortHolder busy;
  startWithWaiter(busy.port());
  json status = ok("GetWaiterServerStatus", json::array());
  EXPECT_EQ(status["state"], "failed");
  EXPECT_EQ(status["message"], "Garson sunucusu başlatılamadı: " + std::to_string(busy.port()) + " portu kullanımda");

  // Moving to a free port must bring the server up without a restart, and the system info must
  // report the new port.
  const int next = freePort();
  status = ok("SetWaiterPort", json::array({next}));
  EXPECT_EQ(status["state"], "running");
  EXPECT_EQ(status["port"], next);
  EXPECT_TRUE(accepts(next));
  EXPECT_EQ(ok("GetSystemInfo", json::array())["waiter_api_port"], next);

  // Moving again: the new port serves, the old one is closed.
  const int third = freePort();
  ok("SetWaiterPort", json::array({third}));
  EXPECT_TRUE(accepts(third));
  // After a second move the previous port refuses connections, so the old listener was closed
  // rather than left beside the new one.
  EXPECT_FALSE(accepts(next));
}

TEST_F(AppDesk, MovingToABusyPortKeepsTheRunningServer) {
  const int first = freePort();
  startWithWaiter(first);
  ASSERT_EQ(ok("GetWaiterServerStatus", json::array())["state"], "running");
  PortHolder busy;
  // A refused move leaves the running server on its first port, still accepting.
  EXPECT_EQ(refused("SetWaiterPort", json::array({busy.port()})),
            "Garson sunucusu başlatılamadı: " + std::to_string(busy.port()) + " portu kullanımda");
  json status = ok("GetWaiterServerStatus", json::array());
  EXPECT_EQ(status["state"], "running");
  EXPECT_EQ(status["port"], first);
  EXPECT_TRUE(accepts(first));
  // Zero, a negative number and one past 65535 are all refused with the same message naming the
  // bad value.
  for (int bad : {0, -1, 65536}) {
    EXPECT_EQ(refused("SetWaiterPort", json::array({bad})), "geçersiz port: " + std::to_string(bad)) << bad;
  }
}

TEST_F(AppDesk, ChosenPortIsUsedAtTheNextStartUnlessTheEnvironmentNamesOne) {
  const int chosen = freePort();
  startWithWaiter(freePort());
  ok("SetWaiterPort", json::array({chosen}));
  // Ending the shell context, waiting for the shutdown report and resetting the app shuts the
  // first instance down before a second one opens the same data.
  ctx->end();
  app->waitShutdownReport(std::chrono::seconds(5));
  app.reset();
  // A fresh dispatcher drops the operations the destroyed app registered.
  bridge = BridgeDispatcher();

  ::unsetenv("BRIVEX_WAITER_PORT");
  // With the environment variable cleared, the port stored by SetWaiterPort is the one the new app
  // listens on.
  app = std::make_unique<App>(App::Options{});
  ctx = std::make_shared<ShellContext>(ShellContext::Emitter{});
  app->startup(ctx);
  EXPECT_EQ(app->GetWaiterServerStatus().port, chosen);
  EXPECT_TRUE(accepts(chosen));
}

class AppEndOfDay : public AppDesk {
 protected:
  void SetUp() override {
    AppDesk::SetUp();
    startPlain();
    receiptFile = dir + "/receipt.bin";
    // The receipt station writes to a file in the test directory, so what would be printed can be
    // read back.
    ok("ConfigurePrinterStation", {"receipt", "file", receiptFile, true, false});
    ok("SetStationCharMode", {"receipt", "utf8v3"});
    json cat = ok("CreateCategory", {"Izgara", "#111", "none", 90});
    kebap = ok("CreateMenuItem", {cat["id"], "Adana Kebap", 25000, 10, 1})["id"];
    ayran = ok("CreateMenuItem", {cat["id"], "Ayran", 3000, 1, 2})["id"];
    user = ok("GetAllUsers", json::array())[0]["id"];
    tables = ok("GetTables", json::array());
  }
  // One order on table i: lines as (menu item, quantity), paid by `method`.
  void sell(int i, std::vector<std::pair<std::string, int>> lines, const std::string& method) {
    // Each AddOrderItem returns the whole order, so o ends with the final grand_total, which the
    // payment then settles exactly.
    json o = ok("CreateOrder", {tables[i]["id"], user, "dine_in"});
    for (const auto& [item, qty] : lines) o = ok("AddOrderItem", {o["id"], item, qty, "", user});
    ok("ProcessPayment", {o["id"], method, o["grand_total"], user});
  }
  std::string receiptFile, kebap, ayran, user;
  json tables;
};

TEST_F(AppEndOfDay, SummaryHasTheDaysFiguresAndPrintsOnTheReceiptStation) {
  sell(0, {{kebap, 2}, {ayran, 2}}, "cash");  // 560,00
  sell(1, {{kebap, 1}}, "card");              // 250,00
  // A third order whose only line is sent to the kitchen and then cancelled: it must add to
  // cancel_value but not to sales or order_count.
  json o = ok("CreateOrder", {tables[2]["id"], user, "dine_in"});
  o = ok("AddOrderItem", {o["id"], ayran, 1, "", user});
  ok("SendToKitchen", json::array({o["id"]}));
  ok("CancelOrderItem", json::array({o["items"][0]["id"]}));

  // An empty date asks for today, matched against the local date.
  json s = ok("GetEndOfDay", json::array({""}));
  EXPECT_EQ(s["date"], Timestamp::now().localDate());
  // Prices are in kuruş: 2 × 25000 + 2 × 3000 = 56000 cash plus 25000 card gives 81000.
  EXPECT_EQ(s["gross_sales"], 81000);
  EXPECT_EQ(s["order_count"], 2);
  EXPECT_EQ(s["cash_total"], 56000);
  EXPECT_EQ(s["card_total"], 25000);
  EXPECT_EQ(s["other_total"], 0);
  EXPECT_EQ(s["cancel_value"], 3000);
  // The two tax rates come from the two menu items, listed with the lower rate first.
  ASSERT_EQ(s["taxes"].size(), 2u) << s.dump();
  EXPECT_EQ(s["taxes"][0]["rate"], 1);
  EXPECT_EQ(s["taxes"][1]["rate"], 10);
  ASSERT_GE(s["top_products"].size(), 2u);
  EXPECT_EQ(s["top_products"][0]["name"], "Adana Kebap");
  EXPECT_EQ(s["top_products"][0]["quantity"], 3);

  ok("PrintEndOfDay", json::array({""}));
  const std::string printed = readFile(receiptFile);
  // The slip shows amounts with a dot and two decimals: 81000 kuruş prints as 810.00 TL.
  for (const char* text : {"GÜN SONU RAPORU", "Brüt Satış", "810.00 TL", "Nakit", "560.00 TL", "Kredi Kartı",
                           "250.00 TL", "KDV %10", "KDV %1", "Sipariş Sayısı", "İptal Tutarı", "30.00 TL",
                           "3x Adana Kebap"}) {
    EXPECT_NE(printed.find(text), std::string::npos) << text << "\n" << printed;
  }
}

TEST_F(AppEndOfDay, RefusalsAreSaidNotSwallowed) {
  // A date in day.month.year form is refused; the message names the YYYY-AA-GG form it expects.
  EXPECT_EQ(refused("GetEndOfDay", json::array({"15.12.2026"})), "geçersiz tarih: 15.12.2026 (YYYY-AA-GG bekleniyor)");
  // Saving the station with its enabled flag off makes the print refuse, and no file is created.
  ok("ConfigurePrinterStation", {"receipt", "file", receiptFile, false, false});
  EXPECT_EQ(refused("PrintEndOfDay", json::array({""})), "Kasa yazıcısı kapalı: Ayarlar → Yazıcı bölümünden açın");
  EXPECT_FALSE(std::ifstream(receiptFile).good());
  // A day without sales still prints, with zeros.
  ok("ConfigurePrinterStation", {"receipt", "file", receiptFile, true, false});
  // A day with no sales still prints, and the slip shows the date in day.month.year form.
  ok("PrintEndOfDay", json::array({"2001-01-01"}));
  EXPECT_NE(readFile(receiptFile).find("01.01.2001"), std::string::npos);
}

TEST_F(AppDesk, AStationsOwnModeLetsAFilePrinterPrintWhileTheGlobalModeIsRaster) {
  startPlain();
  const std::string file = dir + "/kitchen.bin";
  // The global mode starts as gdi, so a file station without a mode of its own cannot print.
  ASSERT_EQ(ok("GetPrinterCharMode", json::array()), "gdi");
  ok("ConfigurePrinterStation", {"kitchen", "file", file, true, true});
  EXPECT_NE(refused("TestPrintStation", json::array({"kitchen"})).find("görüntü modunda (GDI) yazdıramaz"), std::string::npos);

  // A station's own mode cannot be gdi when it is not a system printer; an unknown mode name and
  // an unknown station are refused with their own messages.
  EXPECT_EQ(refused("SetStationCharMode", {"kitchen", "gdi"}),
            "Görüntü modu yalnızca sistem (Windows) yazıcılarında çalışır; bu bağlantı için bir ESC/POS modu seçin");
  EXPECT_EQ(refused("SetStationCharMode", {"kitchen", "bogus"}), "bilinmeyen yazdırma modu: bogus");
  EXPECT_EQ(refused("SetStationCharMode", {"lobby", "utf8"}), "tanımsız yazıcı noktası: lobby");

  ok("SetStationCharMode", {"kitchen", "win1254"});
  ok("TestPrintStation", json::array({"kitchen"}));
  const std::string bytes = readFile(file);
  ASSERT_GE(bytes.size(), 2u);
  // In win1254 the file starts with the two bytes the test expects and names its mode in the text.
  EXPECT_EQ(bytes.substr(0, 2), std::string("\x1b\x40"));
  EXPECT_NE(bytes.find("Mod: win1254"), std::string::npos);

  // Saving the station again keeps its mode; the stored table carries it.
  ok("ConfigurePrinterStation", {"kitchen", "file", file, true, false});
  // Saving the station again must not clear its own mode; the other station, which has none, has
  // no char_mode key at all.
  json stations = ok("GetAllPrinterStations", json::array());
  EXPECT_EQ(stations[1]["char_mode"], "win1254") << stations.dump();
  EXPECT_EQ(stations[0].contains("char_mode"), false) << stations.dump();
}

}  // namespace
}  // namespace brivex
