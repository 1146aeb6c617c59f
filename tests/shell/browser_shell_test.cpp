// The real program in browser mode, driven over HTTP and the events socket
// exactly as the interface drives it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <thread>

#include "platform/http_client.hpp"
#include "program_under_test.hpp"
#include "ws_test_client.hpp"

namespace brivex {
namespace {

using nlohmann::json;
using testing::ProgramUnderTest;
using testing::WsTestClient;

// Asks the kernel for an unused loopback TCP port by binding to port 0 (the zeroed sin_port) and
// reading back the number it assigned. The socket is closed before returning, so the port is only
// known to be free at this moment; the program binds it later itself.
uint16_t freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  socklen_t len = sizeof(addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  // getsockname fills sin_port in network byte order, hence ntohs.
  return ntohs(addr.sin_port);
}

// Reads the whole file as raw bytes. A missing file gives an empty string, which waitForGrowth
// treats as size zero.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits until the file has grown past `size` (printing runs in the background).
std::string waitForGrowth(const std::string& path, size_t size) {
  // Polls every 20 ms for up to 250 rounds, roughly five seconds. On time-out it returns whatever
  // the file holds, so the caller's content checks fail instead of hanging.
  for (int i = 0; i < 250; ++i) {
    std::string data = readFile(path);
    // The comparison is strict. With size 0 the first non-empty content counts; with ticket.size()
    // only bytes appended by a later print job do.
    if (data.size() > size) {
      // Let a ticket being written finish.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return readFile(path);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return readFile(path);
}

// Each test starts its own program in browser mode with a fresh temporary directory and database.
// It learns the UI port and the session token from the program's first line of standard output.
class BrowserShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the six X characters in place, so tmpl then holds the created directory's
    // path.
    char tmpl[] = "/tmp/brivex-browser-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // Empty values make ProgramUnderTest unset those variables in the child, so the program starts
    // with no display and without the two project settings. The PIN 4321 is the one the tests log
    // in with as admin.
    std::map<std::string, std::string> env{
        {"BRIVEX_DB_PATH", dir + "/brivex.db"},
        {"BRIVEX_WAITER_PORT", std::to_string(freePort())},
        {"BRIVEX_ADMIN_PIN", "4321"},
        {"BRIVEX_FIREBASE_PROJECT_ID", ""},
        {"BRIVEX_FIREBASE_API_KEY", ""},
        {"DISPLAY", ""},
        {"WAYLAND_DISPLAY", ""},
    };
    program = std::make_unique<ProgramUnderTest>(BRIVEX_PROGRAM, std::vector<std::string>{"--shell=browser"}, env,
                                                 dir + "/stderr.log");
    // An empty line (time-out or EOF within 60 s) fails the regex, and the assertion then prints
    // the captured standard error.
    const std::string line = program->readLine(std::chrono::seconds(60));
    std::smatch m;
    static const std::regex form(R"(^UI: http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{64})$)");
    ASSERT_TRUE(std::regex_match(line, m, form)) << "line: '" << line << "'\n" << readFile(dir + "/stderr.log");
    // This is the UI server's port, which is distinct from the BRIVEX_WAITER_PORT passed in the
    // environment.
    port = static_cast<uint16_t>(std::stoi(m[1]));
    token = m[2];
  }

  // A clean exit is required: anything but status 0, including -1 when SIGTERM is not honoured
  // within 20 s, fails the test. Removal errors land in ec and are ignored.
  void TearDown() override {
    if (program) {
      EXPECT_EQ(program->terminate(std::chrono::seconds(20)), 0);
      program.reset();
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Sends one bridge operation as POST /bridge/<op> with the JSON argument array as the body. An
  // empty tok omits the header, which is how a missing token is tested. A transport failure is
  // recorded as a test failure and yields a default HttpResponse so the caller continues.
  HttpResponse post(const std::string& op, const json& args, const std::string& tok) {
    HttpRequest req;
    req.method = "POST";
    req.url = "http://127.0.0.1:" + std::to_string(port) + "/bridge/" + op;
    req.headers.emplace_back("Content-Type", "application/json");
    if (!tok.empty()) req.headers.emplace_back("X-Brivex-Token", tok);
    req.body = args.dump();
    req.timeout = std::chrono::seconds(70);
    auto r = HttpClient::send(req);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    return r ? *r : HttpResponse{};
  }

  // A successful call's result.
  json call(const std::string& op, const json& args = json::array()) {
    // A non-200 status is a non-fatal failure. parse with exceptions off returns a discarded value
    // instead of throwing on a non-JSON body.
    HttpResponse r = post(op, args, token);
    EXPECT_EQ(r.status, 200) << op << " " << args.dump() << " → " << r.body;
    return json::parse(r.body, nullptr, false);
  }

  // Temporary directory holding the database, the stderr log and the printer output files.
  std::string dir;
  std::unique_ptr<ProgramUnderTest> program;
  uint16_t port = 0;
  std::string token;
};

// Covers the token gate, the status and body of each failure kind, the static page and its assets,
// and the token check on the events socket.
TEST_F(BrowserShellTest, BridgeContractForTokensErrorsAndFiles) {
  // Missing or wrong token.
  EXPECT_EQ(post("GetSystemInfo", json::array(), "").status, 403);
  // A well-formed 64-character token that is not the session's is refused too, so the check is on
  // the value, not just the shape.
  EXPECT_EQ(post("GetSystemInfo", json::array(), std::string(64, '0')).status, 403);

  json info = call("GetSystemInfo");
  EXPECT_EQ(info["version"], "0.5.0-mvp");
  EXPECT_EQ(info["connected_users"], 0);

  // Failures answer their kind's status; the body names the kind (and, for
  // an unknown operation, the code the page falls back on).
  HttpResponse unknown = post("NoSuchOperation", json::array(), token);
  EXPECT_EQ(unknown.status, 404);
  // Compared as an exact string, so key order and spacing of error, kind and code all matter.
  EXPECT_EQ(unknown.body, R"({"error":"bilinmeyen işlem: NoSuchOperation","kind":"not_found","code":"unknown_operation"})");

  // Login takes one argument; two give 400 invalid_input, with both counts echoed in the text.
  HttpResponse badArgs = post("Login", json::array({"1", "2"}), token);
  EXPECT_EQ(badArgs.status, 400);
  EXPECT_EQ(json::parse(badArgs.body),
            json({{"error", "geçersiz argüman sayısı: Login 1 argüman bekler, 2 verildi"}, {"kind", "invalid_input"}}));

  // The token is right but the PIN is not, so this 401 comes from the operation itself, unlike the
  // 403 from the token gate.
  HttpResponse wrongPin = post("Login", json::array({"0000"}), token);
  EXPECT_EQ(wrongPin.status, 401);
  EXPECT_EQ(json::parse(wrongPin.body), json({{"error", "geçersiz PIN"}, {"kind", "unauthenticated"}}));

  // A wrong token is refused before any operation, in the same form.
  HttpResponse tokenless = post("GetSystemInfo", json::array(), "");
  EXPECT_EQ(json::parse(tokenless.body), json({{"error", "yetkisiz"}, {"kind", "permission_denied"}}));

  // The page itself, without any token.
  HttpRequest page;
  page.url = "http://127.0.0.1:" + std::to_string(port) + "/";
  auto r = HttpClient::send(page);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->status, 200);
  EXPECT_NE(r->body.find("<html"), std::string::npos);
  // Every script or style sheet the page names is served with its type.
  std::smatch asset;
  std::string rest = r->body;
  int assets = 0;
  // Matches src or href values into assets/ with or without a leading dot; e.g.
  // src="./assets/index.js" captures "assets/index.js".
  static const std::regex ref(R"((?:src|href)="\.?/(assets/[^"]+))");
  // Each round searches only the suffix after the previous match, so every reference on the page
  // is fetched in turn.
  while (std::regex_search(rest, asset, ref)) {
    HttpRequest get;
    get.url = "http://127.0.0.1:" + std::to_string(port) + "/" + asset[1].str();
    auto a = HttpClient::send(get);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->status, 200) << asset[1];
    EXPECT_FALSE(a->body.empty()) << asset[1];
    ++assets;
    rest = asset.suffix();
  }
  HttpRequest missing;
  // A path under assets/ that matches no file must answer 404, not the page.
  missing.url = "http://127.0.0.1:" + std::to_string(port) + "/assets/none.js";
  auto m404 = HttpClient::send(missing);
  ASSERT_TRUE(m404.has_value());
  EXPECT_EQ(m404->status, 404);

  // Events socket needs the token too.
  WsTestClient noToken;
  // connect returns the handshake's HTTP status: 403 here, 101 when the upgrade is accepted.
  EXPECT_EQ(noToken.connect(port, "/bridge/events?token=bad"), 403);
}

// Every refusal a page meets, through the real program: the status is the
// kind's, the body is {"error", "kind"} in that order with the text unchanged.
TEST_F(BrowserShellTest, RefusalsAnswerTheirKindsStatusAndBody) {
  // One expected refusal: a label for failure output, the operation, its arguments, and the
  // expected status, kind and exact error text.
  struct Refusal {
    std::string what;
    std::string op;
    json args;
    int status;
    std::string kind;
    std::string error;
  };
  // Builds the expected body with ordered_json so dump() keeps error before kind. Comparing dumps
  // therefore checks key order as well as content, and a non-JSON body (a discarded value) never
  // matches.
  auto check = [&](const Refusal& c) {
    HttpResponse r = post(c.op, c.args, token);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    nlohmann::ordered_json want;
    want["error"] = c.error;
    want["kind"] = c.kind;
    auto got = nlohmann::ordered_json::parse(r.body, nullptr, false);
    EXPECT_EQ(got.dump(), want.dump()) << c.what;
  };

  // Before any Login the session has no user, so even a read is refused with 401.
  check({"not logged in", "GetTables", json::array(), 401, "unauthenticated", "oturum açılmamış"});

  // As admin, opens one order on the first table, then adds an item to a second order and cancels
  // it to get a closed order. It also creates a kitchen user with PIN 5678 for the permission
  // case.
  const std::string adminId = call("Login", json::array({"4321"}))["user"]["id"];
  json cat = call("CreateCategory", json::array({"Izgara", "#e67e22", "kitchen", 1}));
  const std::string itemId = call("CreateMenuItem", json::array({cat["id"], "Köfte", 15000, 10, 1}))["id"];
  json tables = call("GetTables");
  // Two tables are needed so the open and the closed order sit on different tables.
  ASSERT_GE(tables.size(), 2u);
  const std::string openId = call("CreateOrder", json::array({tables[0]["id"], adminId, "dine_in"}))["id"];
  const std::string closedId = call("CreateOrder", json::array({tables[1]["id"], adminId, "dine_in"}))["id"];
  call("AddOrderItem", json::array({closedId, itemId, 1, "", adminId}));
  call("CancelOrder", json::array({closedId}));
  call("CreateUser", json::array({"Mutfak", "5678", "kitchen"}));

  // Cases: an unknown id gives 404; 1000 is one above the stated limit of 999; adding to the
  // cancelled order gives 409; a number where text is expected gives 400, and the message names
  // the argument's position and given type.
  for (const Refusal& c : {
           Refusal{"unknown order", "GetOrder", json::array({"no-such-order"}), 404, "not_found",
                   "sipariş bulunamadı: record not found"},
           Refusal{"quantity over the limit", "AddOrderItem", json::array({openId, itemId, 1000, "", adminId}), 400,
                   "invalid_input", "adet en fazla 999 olabilir"},
           Refusal{"closed order", "AddOrderItem", json::array({closedId, itemId, 1, "", adminId}), 409,
                   "failed_precondition", "kapalı siparişe ürün eklenemez"},
           Refusal{"wrong argument type", "GetOrder", json::array({5}), 400, "invalid_input",
                   "geçersiz argüman: GetOrder işleminin 1. argümanı metin olmalı (sayı verildi)"},
       }) {
    check(c);
  }

  // Logging in as the kitchen user switches the session's role. GetAllUsers is then refused with
  // 403 while the session is still authenticated.
  call("Logout");
  call("Login", json::array({"5678"}));
  check({"role without the right", "GetAllUsers", json::array(), 403, "permission_denied",
         "bu işlem için yetkiniz yok"});
  // After logout even the existing open order gives 401, not the order.
  call("Logout");
  check({"after logout", "GetOrder", json::array({openId}), 401, "unauthenticated", "oturum açılmamış"});
}

// Drives one order from creation to full payment. It checks printed bytes on file-backed stations,
// running balances, and the exact set of events pushed over the socket.
TEST_F(BrowserShellTest, OrderToPaymentPrintsTicketsAndSendsEvents) {
  WsTestClient events;
  // Opened before any change so no event is missed; 101 means the upgrade was accepted.
  ASSERT_EQ(events.connect(port, "/bridge/events?token=" + token), 101);

  json login = call("Login", json::array({"4321"}));
  const std::string userId = login["user"]["id"];
  ASSERT_FALSE(userId.empty());
  EXPECT_FALSE(login["tokens"]["access_token"].get<std::string>().empty());
  // The access token returned by Login must resolve to the same user id.
  EXPECT_EQ(call("GetCurrentUser", json::array({login["tokens"]["access_token"]}))["id"], userId);

  const std::string kitchenFile = dir + "/kitchen.bin";
  const std::string receiptFile = dir + "/receipt.bin";
  // Points the kitchen and receipt stations at files in the temporary directory so their bytes can
  // be inspected. Success returns JSON null.
  EXPECT_TRUE(call("ConfigurePrinterStation", json::array({"kitchen", "file", kitchenFile, true, true})).is_null());
  EXPECT_TRUE(call("ConfigurePrinterStation", json::array({"receipt", "file", receiptFile, true, true})).is_null());
  // The byte checks below expect the single-byte encoding this mode selects, not UTF-8.
  call("SetPrinterCharMode", json::array({"win1254"}));

  // The drinks category routes to "none", so Ayran stays off the kitchen ticket. Prices are
  // integers: 15000, 6000 and 2500.
  json kitchenCat = call("CreateCategory", json::array({"Izgara", "#e67e22", "kitchen", 90}));
  json drinksCat = call("CreateCategory", json::array({"Soğuk", "#3498db", "none", 91}));
  json kofte = call("CreateMenuItem", json::array({kitchenCat["id"], "Köfte Şiş", 15000, 10, 1}));
  json corba = call("CreateMenuItem", json::array({kitchenCat["id"], "Mercimek Çorbası", 6000, 10, 2}));
  json ayran = call("CreateMenuItem", json::array({drinksCat["id"], "Ayran", 2500, 10, 3}));

  json tables = call("GetTables");
  ASSERT_FALSE(tables.empty());
  const std::string tableId = tables[0]["id"];
  json order = call("CreateOrder", json::array({tableId, userId, "dine_in"}));
  const std::string orderId = order["id"];
  call("AddOrderItem", json::array({orderId, kofte["id"], 2, "", userId}));
  call("AddOrderItem", json::array({orderId, corba["id"], 1, "", userId}));
  // The last AddOrderItem returns the whole order, from which the line ids are taken.
  order = call("AddOrderItem", json::array({orderId, ayran["id"], 1, "", userId}));
  ASSERT_EQ(order["items"].size(), 3u);
  std::map<std::string, std::string> itemOf;
  // Maps each line's name to its order-item id, used to cancel and to pay specific lines.
  for (const auto& it : order["items"]) itemOf[it["name"]] = it["id"];

  // Every line is marked sent, including the drink whose category prints nowhere.
  order = call("SendToKitchen", json::array({orderId}));
  for (const auto& it : order["items"]) EXPECT_EQ(it["status"], "sent");

  // One kitchen ticket, in win1254, with both kitchen lines and no drink.
  const std::string ticket = waitForGrowth(kitchenFile, 0);
  ASSERT_FALSE(ticket.empty());
  EXPECT_EQ(ticket.substr(0, 2), "\x1b\x40");  // printer reset first
  EXPECT_NE(ticket.find("*** MUTFAK ***"), std::string::npos);
  // Quantity prefix, then the name in the selected single-byte encoding.
  EXPECT_NE(ticket.find("2x K\xF6"
                        "fte \xDEi\xFE"),
            std::string::npos);
  EXPECT_NE(ticket.find("1x Mercimek \xC7orbas\xFD"), std::string::npos);
  EXPECT_EQ(ticket.find("Ayran"), std::string::npos);
  EXPECT_EQ(ticket.find("\xC3"), std::string::npos);  // no UTF-8 lead bytes leaked

  // Cancelling a sent line prints a cancellation ticket on its station.
  call("CancelOrderItem", json::array({itemOf["Mercimek Çorbası"]}));
  // Only the bytes appended after the first ticket make up the cancellation ticket.
  const std::string afterCancel = waitForGrowth(kitchenFile, ticket.size());
  const std::string cancelTicket = afterCancel.substr(ticket.size());
  EXPECT_NE(cancelTicket.find("\xDDPTAL: 1x Mercimek \xC7orbas\xFD"), std::string::npos) << cancelTicket;

  // Paying the drink alone: a partial receipt, the order stays open.
  json partial = call("ProcessPaymentForItems", json::array({orderId, json::array({itemOf["Ayran"]}), "cash", 3000,
                                                             userId}));
  // 3000 cash against the 2500 drink gives change 500; the order stays open.
  EXPECT_EQ(partial["is_closed"], false);
  EXPECT_EQ(partial["change"], 500);
  const std::string receipt1 = waitForGrowth(receiptFile, 0);
  ASSERT_FALSE(receipt1.empty());
  EXPECT_NE(receipt1.find("Ayran"), std::string::npos);
  EXPECT_EQ(receipt1.find("K\xF6"
                          "fte"),
            std::string::npos);

  // The total was 2×15000 + 6000 + 2500 = 38500. Cancelling the soup (6000) and paying the drink
  // (2500) leaves 30000.
  json balance = call("GetOrderBalance", json::array({orderId}));
  EXPECT_EQ(balance["remaining"], 30000);

  // The rest closes the order and prints the customer receipt.
  json full = call("ProcessPayment", json::array({orderId, "card", 30000, userId}));
  // A card payment of exactly the remaining 30000 closes the order.
  EXPECT_EQ(full["is_closed"], true);
  // The second receipt is whatever was appended after the partial one.
  const std::string receipts = waitForGrowth(receiptFile, receipt1.size());
  const std::string receipt2 = receipts.substr(receipt1.size());
  EXPECT_NE(receipt2.find("K\xF6"
                          "fte \xDEi\xFE"),
            std::string::npos)
      << receipt2;
  // A closed, fully paid order reports nothing remaining.
  EXPECT_EQ(call("GetOrderBalance", json::array({orderId}))["remaining"], 0);

  // Every change arrived on the events socket as "pos:" + type. Print jobs
  // announce themselves too (print.done/print.failed); they are counted apart.
  std::multiset<std::string> names;
  // Filled from the order.created payload and compared with the id CreateOrder returned.
  std::string createdPayloadId;
  int orderEvents = 0;
  // Eight order events are expected: 1 created, 3 item_added, 1 sent_to_kitchen, 1 item_cancelled,
  // 1 updated, 1 payment.completed. Each read waits up to 5 s, and an empty read fails the test.
  while (orderEvents < 8) {
    const std::string msg = events.readText(std::chrono::seconds(5));
    ASSERT_FALSE(msg.empty()) << "after " << names.size() << " events";
    json ev = json::parse(msg);
    const std::string name = ev["name"].get<std::string>();
    // Print outcomes and the business day the first order opened are not order events.
    if (name.starts_with("pos:print.") || name.starts_with("pos:workperiod.")) continue;
    ++orderEvents;
    names.insert(name);
    // Keeps the id of the created order's payload.
    if (ev["name"] == "pos:order.created") createdPayloadId = ev["payload"]["id"];
  }
  EXPECT_EQ(names.count("pos:order.created"), 1u);
  EXPECT_EQ(names.count("pos:order.item_added"), 3u);
  EXPECT_EQ(names.count("pos:order.sent_to_kitchen"), 1u);
  EXPECT_EQ(names.count("pos:order.item_cancelled"), 1u);
  EXPECT_EQ(names.count("pos:order.updated"), 1u);  // the item payment left the order open
  EXPECT_EQ(names.count("pos:payment.completed"), 1u);
  // Neither payment produced payment.received; the item payment yielded order.updated and the
  // closing one payment.completed.
  EXPECT_EQ(names.count("pos:payment.received"), 0u);
  EXPECT_EQ(createdPayloadId, orderId);
  // No further order event is pending.
  for (std::string msg; !(msg = events.readText(std::chrono::milliseconds(300))).empty();) {
    EXPECT_TRUE(json::parse(msg)["name"].get<std::string>().starts_with("pos:print.")) << msg;
  }
}

// The database path lies inside directories that were never created, so start-up fails. Headless
// mode must exit with status 1 within 30 s and log the database failure to stderr.
TEST(BrowserShellStart, UnopenableDatabaseEndsWithStatusOne) {
  char tmpl[] = "/tmp/brivex-fatal-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  ProgramUnderTest program(BRIVEX_PROGRAM, {"--shell=headless"},
                           {{"BRIVEX_DB_PATH", dir + "/missing/dir/brivex.db"}, {"DISPLAY", ""}},
                           dir + "/stderr.log");
  EXPECT_EQ(program.wait(std::chrono::seconds(30)), 1);
  EXPECT_NE(readFile(dir + "/stderr.log").find("Veritabanı başlatılamadı: "), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brivex
