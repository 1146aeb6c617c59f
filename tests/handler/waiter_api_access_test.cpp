// Login, the authentication step, method and body rules, /ws refusals,
// static serving and start-up of the waiter API.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "waiter_api_fixture.hpp"

namespace brivex {
namespace {

using testing::httpRequest;
using testing::HttpReply;

// Adds nothing to the shared fixture, so every test below runs against the same server, the
// fixture's cashier user and its ready-made bearer token.
class WaiterAPIAccess : public testing::WaiterAPIFixture {};

// Every route that must refuse a request without a valid token; the OPTIONS test walks all of them
// to show preflight is answered before that check.
const char* kAuthRoutes[] = {
    "/api/categories",   "/api/menu-items",         "/api/tables",          "/api/tables/sections",
    "/api/orders",       "/api/orders/open",        "/api/orders/by-table", "/api/orders/add-item",
    "/api/orders/update-qty", "/api/orders/remove-item", "/api/orders/send-to-kitchen",
    "/api/orders/cancel", "/api/orders/my",         "/api/orders/item-status", "/api/orders/cancel-item",
    "/api/orders/move-table", "/api/settings/tax",
};

// The subset of the protected routes that accept only POST; the method test sends every other verb
// to each of these.
const char* kPostRoutes[] = {
    "/api/orders/add-item",    "/api/orders/update-qty",  "/api/orders/remove-item", "/api/orders/send-to-kitchen",
    "/api/orders/cancel",      "/api/orders/item-status", "/api/orders/cancel-item", "/api/orders/move-table",
};

// Each case checks the status, the JSON content type and the login route's own allowed-methods
// list, which is narrower than the list the protected routes send. The PIN is read only from a
// JSON string field: a query string, a form body or a numeric pin is never used. A PIN that breaks
// the format rule ("12") gets the same 401 text as a wrong one ("0000"), so a caller cannot tell
// the two apart.
TEST_F(WaiterAPIAccess, LoginTakesThePinOnlyFromTheBodyAndHidesTheCause) {
  struct Case {
    std::string name;
    std::string method;
    std::string target;
    std::string body;
    int status;
    // An empty text marks the one success case; any other text is compared against the whole error
    // body.
    std::string error;  // empty: success
  } cases[] = {
      {"json body", "POST", "/api/auth/login", R"({"pin":"2468","extra":1})", 200, ""},
      {"no form fallback", "POST", "/api/auth/login?pin=2468", "pin=2468", 400, "PIN gerekli"},
      {"never from the query", "POST", "/api/auth/login?pin=2468", "", 400, "PIN gerekli"},
      {"PIN outside the rule", "POST", "/api/auth/login", R"({"pin":"12"})", 401, "Geçersiz PIN"},
      {"wrong pin", "POST", "/api/auth/login", R"({"pin":"0000"})", 401, "Geçersiz PIN"},
      {"empty pin", "POST", "/api/auth/login", R"({"pin":""})", 400, "PIN gerekli"},
      {"no pin key", "POST", "/api/auth/login", R"({})", 400, "PIN gerekli"},
      {"valid JSON ignores the query", "POST", "/api/auth/login?pin=2468", R"({"x":1})", 400, "PIN gerekli"},
      {"number pin is undecodable", "POST", "/api/auth/login", R"({"pin":2468})", 400, "PIN gerekli"},
      {"GET", "GET", "/api/auth/login?pin=2468", "", 405, "method not allowed"},
  };
  for (const auto& c : cases) {
    auto r = httpRequest(port, c.method, c.target, c.body);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.header("Content-Type"), "application/json") << c.name;
    EXPECT_EQ(r.header("Access-Control-Allow-Methods"), "POST, OPTIONS") << c.name;
    if (!c.error.empty()) {
      // Refusals are a one-key JSON object plus a newline, for example {"error":"PIN gerekli"}
      // followed by a line break.
      EXPECT_EQ(r.body, nlohmann::json({{"error", c.error}}).dump() + "\n") << c.name;
      continue;
    }
    auto j = json(r);
    // The fixture's user has the cashier role, and the reply echoes only id, name and role.
    EXPECT_EQ(j["user"], (nlohmann::json{{"id", waiter.id}, {"name", "Ayşe"}, {"role", "cashier"}})) << c.name;
    // The token is checked by the fixture's own AuthService, which proves it was signed with the
    // server's secret.
    auto claims = auth->ValidateToken(j["access_token"].get<std::string>());
    ASSERT_TRUE(claims.has_value()) << c.name;
    EXPECT_EQ(claims->userId, waiter.id);
    // The reply's expires_at must be the exact expiry claim inside the access token.
    EXPECT_EQ(j["expires_at"].get<int64_t>(), *claims->expiresAt);
    EXPECT_FALSE(j["refresh_token"].get<std::string>().empty());
  }
  // The preflight needs no PIN and gets an empty 200.
  auto options = httpRequest(port, "OPTIONS", "/api/auth/login");
  EXPECT_EQ(options.status, 200);
  EXPECT_EQ(options.body, "");
}

TEST_F(WaiterAPIAccess, ProtectedRoutesRefuseMissingOrBadTokens) {
  // A token signed with another secret is well formed but fails the signature check, which gives
  // the invalid-token text and not the missing-header one.
  config::JWTConfig otherSecret{"some-other-secret", testing::kHour, testing::kHour};
  std::string forged = AuthService(users, otherSecret).generateTokenPair(waiter)->accessToken;
  // A negative access lifetime makes the token already expired when it is issued, which is the
  // only way to reach the separate expiry message.
  config::JWTConfig expiredCfg{testing::kSecret, -testing::kHour, testing::kHour};
  std::string expired = AuthService(users, expiredCfg).generateTokenPair(waiter)->accessToken;
  struct Case {
    std::string name;
    std::optional<std::string> header;
    std::string error;
  } cases[] = {
      {"no header", std::nullopt, "Yetkilendirme gerekli"},
      {"lower-case scheme", "bearer " + token, "Yetkilendirme gerekli"},
      {"no blank", "Bearer" + token, "Yetkilendirme gerekli"},
      {"empty token", "Bearer ", "Yetkilendirme gerekli"},
      {"other scheme", "Basic " + token, "Yetkilendirme gerekli"},
      {"forged", "Bearer " + forged, "Geçersiz token"},
      {"expired", "Bearer " + expired, "oturum süresi doldu"},
      {"garbage", "Bearer abc.def.ghi", "Geçersiz token"},
      {"two blanks", "Bearer  " + token, "Geçersiz token"},
  };
  // The scheme must be exactly "Bearer" followed by one blank. Any other prefix counts as no
  // header at all. An extra blank passes the prefix check and leaves " <token>", which then fails
  // validation as an invalid token.
  for (const auto& c : cases) {
    testing::HeaderList headers;
    if (c.header) headers.emplace_back("Authorization", *c.header);
    auto r = httpRequest(port, "GET", "/api/tables", "", headers);
    EXPECT_EQ(r.status, 401) << c.name;
    EXPECT_EQ(r.body, nlohmann::json({{"error", c.error}}).dump() + "\n") << c.name;
    // Refusals carry no allow-origin header, just like successful answers.
    EXPECT_FALSE(r.has("Access-Control-Allow-Origin")) << c.name;
  }
  // This control request sends the fixture's valid token, so the 401s above come from the header
  // and not from the route.
  EXPECT_EQ(call("GET", "/api/tables").status, 200);
}

// Every protected route answers the preflight with no token, an empty body and the shared
// allowed-headers and allowed-methods lists, but never with an allow-origin header.
TEST_F(WaiterAPIAccess, OptionsIsAnsweredWithoutTokenOnEveryAuthRoute) {
  for (const char* route : kAuthRoutes) {
    auto r = httpRequest(port, "OPTIONS", route);
    EXPECT_EQ(r.status, 200) << route;
    EXPECT_EQ(r.body, "") << route;
    EXPECT_FALSE(r.has("Access-Control-Allow-Origin")) << route;
    EXPECT_EQ(r.header("Access-Control-Allow-Headers"), "Content-Type, Authorization") << route;
    EXPECT_EQ(r.header("Access-Control-Allow-Methods"), "GET, POST, PUT, DELETE, OPTIONS") << route;
  }
}

TEST_F(WaiterAPIAccess, PostRoutesRefuseOtherMethodsAfterAuth) {
  for (const char* route : kPostRoutes) {
    for (const char* method : {"GET", "PUT", "DELETE"}) {
      auto r = call(method, route);
      EXPECT_EQ(r.status, 405) << method << " " << route;
      EXPECT_EQ(r.body, "{\"error\":\"method not allowed\"}\n") << method << " " << route;
    }
    // Without a token, GET gets 401 rather than 405, which shows the token is checked before the
    // method.
    EXPECT_EQ(httpRequest(port, "GET", route).status, 401) << route;  // auth comes first
  }
}

// Empty bodies, broken JSON, an array at the top level and fields of the wrong JSON type all get
// one 400 text. The wrong-type cases are a string or fractional quantity, a numeric id, a boolean
// status and an id given as an array.
TEST_F(WaiterAPIAccess, UndecodableBodiesAreBadRequests) {
  struct Case {
    std::string route;
    std::string body;
  } cases[] = {
      {"/api/orders", ""},
      {"/api/orders", "{"},
      {"/api/orders", R"({"table_id": 5})"},
      {"/api/orders", "[1,2]"},
      {"/api/orders/add-item", R"({"order_id":"x","menu_item_id":"y","quantity":"2"})"},
      {"/api/orders/add-item", R"({"order_id":"x","menu_item_id":"y","quantity":1.5})"},
      {"/api/orders/update-qty", R"({"order_item_id":"x","quantity":"3"})"},
      {"/api/orders/remove-item", "not json"},
      {"/api/orders/send-to-kitchen", R"({"order_id":7})"},
      {"/api/orders/cancel", ""},
      {"/api/orders/item-status", R"({"order_item_id":"x","status":true})"},
      {"/api/orders/cancel-item", R"({"order_item_id":["x"]})"},
  };
  for (const auto& c : cases) {
    auto r = call("POST", c.route, c.body);
    EXPECT_EQ(r.status, 400) << c.route << " " << c.body;
    EXPECT_EQ(r.body, "{\"error\":\"Geçersiz istek\"}\n") << c.route << " " << c.body;
  }
  // The move-table route is checked on its own because its error text starts with a lower-case
  // letter.
  auto move = call("POST", "/api/orders/move-table", R"({"order_id":1})");
  EXPECT_EQ(move.status, 400);
  EXPECT_EQ(move.body, "{\"error\":\"geçersiz istek\"}\n");
  // None of the refused requests left an open order behind.
  EXPECT_EQ(orderService->GetOpenOrders()->size(), 0u);  // nothing half-done
}

TEST_F(WaiterAPIAccess, WebSocketRefusalsArePlainText) {
  struct Case {
    std::string target;
    std::string body;
  } cases[] = {
      {"/ws", "token gerekli\n"},
      {"/ws?token=", "token gerekli\n"},
      {"/ws?token=abc", "geçersiz token\n"},
  };
  // A missing or empty token query parameter gives one text and an unparseable token gives
  // another, both as plain text rather than JSON.
  for (const auto& c : cases) {
    auto r = httpRequest(port, "GET", c.target);
    EXPECT_EQ(r.status, 401) << c.target;
    EXPECT_EQ(r.body, c.body) << c.target;
    EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8") << c.target;

    testing::WsClient ws;
    testing::HttpReply refusal;
    // The same targets are tried as a real WebSocket handshake. Here a true result goes with the
    // refusal, while the health test asserts false for a handshake that succeeds; the 401 reply is
    // captured in refusal.
    EXPECT_TRUE(ws.connect(port, c.target, &refusal)) << c.target;
    EXPECT_EQ(refusal.status, 401) << c.target;
  }
  // A valid token on a plain request: the upgrade fails and is logged.
  auto plain = httpRequest(port, "GET", "/ws?token=" + token);
  EXPECT_EQ(plain.status, 400);
  EXPECT_TRUE(logged("WebSocket upgrade hatası: "));
  EXPECT_EQ(hub->ClientCount(), 0);
}

// Any path outside /api/ that names no file falls back to the app's HTML, sent with no-cache
// headers. A missing file under /assets/ gets a plain 404 instead. "/api" without a trailing slash
// is not under the /api/ prefix, so it is served the app.
TEST_F(WaiterAPIAccess, StaticAppWithSinglePageFallback) {
  struct Case {
    std::string target;
    int status;
    std::string body;
    bool noCache;
  } cases[] = {
      {"/", 200, "<html>garson</html>", true},
      {"/tables/5", 200, "<html>garson</html>", true},
      {"/orders?x=1", 200, "<html>garson</html>", true},
      {"/assets/app.js", 200, "console.log('garson')", false},
      {"/assets/missing.js", 404, "404 page not found\n", false},
      {"/api/unknown", 401, "{\"error\":\"Yetkilendirme gerekli\"}\n", false},
      {"/api/", 401, "{\"error\":\"Yetkilendirme gerekli\"}\n", false},
      {"/api", 200, "<html>garson</html>", true},  // not under /api/
  };
  for (const auto& c : cases) {
    auto r = httpRequest(port, "GET", c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.body, c.body) << c.target;
    // Only the fallback HTML is expected to carry the no-cache value; real assets and refusals
    // carry none.
    EXPECT_EQ(r.header("Cache-Control"), c.noCache ? "no-cache, no-store, must-revalidate" : "") << c.target;
    EXPECT_FALSE(r.has("Access-Control-Allow-Origin")) << c.target;
  }
  auto js = httpRequest(port, "GET", "/assets/app.js");
  EXPECT_EQ(js.header("Content-Type"), "text/javascript; charset=utf-8");
  // Sending back the ETag of the first reply as If-None-Match must give 304 Not Modified.
  EXPECT_EQ(httpRequest(port, "GET", "/assets/app.js", "", {{"If-None-Match", js.header("ETag")}}).status, 304);
  // Byte ranges are inclusive, so bytes=0-6 is 7 bytes: "console".
  auto part = httpRequest(port, "GET", "/assets/app.js", "", {{"Range", "bytes=0-6"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, "console");
  // The asset is 21 bytes long, so a range starting at byte 500 cannot be satisfied and gets 416.
  EXPECT_EQ(httpRequest(port, "GET", "/assets/app.js", "", {{"Range", "bytes=500-"}}).status, 416);
}

// A path under /api/ that no route serves: a stranger learns only that a
// token is needed, a logged-in device that there is no such route; /ws and
// the app's own paths are not touched by it.
TEST_F(WaiterAPIAccess, UnknownApiPathsAreRefusedNotAnsweredEmpty) {
  struct Case {
    const char* method;
    const char* target;
    bool withToken;
    int status;
    const char* error;
  } cases[] = {
      {"GET", "/api/unknown", false, 401, "Yetkilendirme gerekli"},
      {"POST", "/api/orders/delete-everything", false, 401, "Yetkilendirme gerekli"},
      {"OPTIONS", "/api/unknown", false, 401, "Yetkilendirme gerekli"},
      {"GET", "/api/unknown", true, 404, "bulunamadı"},
      {"POST", "/api/orders/", true, 404, "bulunamadı"},
      {"DELETE", "/api/users", true, 404, "bulunamadı"},
      {"GET", "/api/", true, 404, "bulunamadı"},
  };
  // Without a token every unknown path gets 401, OPTIONS included, because preflight is answered
  // only on known routes. With a valid token the same paths get 404. A trailing slash
  // ("/api/orders/") does not match the route without one.
  for (const auto& c : cases) {
    testing::HeaderList headers;
    if (c.withToken) headers.emplace_back("Authorization", "Bearer " + token);
    auto r = httpRequest(port, c.method, c.target, "", headers);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(r.body, nlohmann::json({{"error", c.error}}).dump() + "\n") << c.method << " " << c.target;
    EXPECT_FALSE(r.has("Access-Control-Allow-Origin")) << c.target;
  }
  // A forged token is no better than none.
  EXPECT_EQ(httpRequest(port, "GET", "/api/unknown", "", {{"Authorization", "Bearer abc.def.ghi"}}).status, 401);
  // /ws keeps its own refusal and app paths keep the fallback; the unknown-path rule does not
  // reach them.
  EXPECT_EQ(httpRequest(port, "GET", "/ws").status, 401);
  EXPECT_EQ(httpRequest(port, "GET", "/tables/5").status, 200);
}

// The app is served from this server: no origin elsewhere may read answers,
// on any kind of route, whatever Origin the request names.
TEST_F(WaiterAPIAccess, NoOriginIsAllowedIn) {
  // A foreign Origin is sent together with a valid token, so the route itself is reached and only
  // the CORS answer is under test.
  const testing::HeaderList evil = {{"Origin", "http://192.168.1.66"}, {"Authorization", "Bearer " + token}};
  for (const auto& [method, target] : std::vector<std::pair<std::string, std::string>>{
           {"GET", "/api/tables"}, {"GET", "/api/health"}, {"OPTIONS", "/api/orders/add-item"},
           {"POST", "/api/auth/login"}, {"GET", "/"}, {"GET", "/assets/app.js"}}) {
    auto r = httpRequest(port, method, target, "", evil);
    // Any status below 500 shows the request was handled; the login call with an empty body, for
    // instance, is a plain 400.
    EXPECT_LT(r.status, 500) << method << " " << target;
    EXPECT_FALSE(r.has("Access-Control-Allow-Origin")) << method << " " << target;
  }
}

TEST_F(WaiterAPIAccess, StaticServingNeverLeavesTheAppFolder) {
  // These are literal and percent-encoded dot-dot segments in either letter case, with encoded
  // slashes as well. Each must fail and must not return the marker text checked for below.
  for (const char* target : {"/../secret.txt", "/%2e%2e/secret.txt", "/assets/%2E%2E/%2e%2e/secret.txt",
                             "/..%2fsecret.txt", "/assets%2f..%2f..%2fsecret.txt", "/.%2e/secret.txt"}) {
    auto r = httpRequest(port, "GET", target);
    EXPECT_NE(r.status, 200) << target;
    EXPECT_EQ(r.body.find("TOP SECRET"), std::string::npos) << target;
  }
}

TEST_F(WaiterAPIAccess, HealthCountsWebSocketClients) {
  auto r = httpRequest(port, "GET", "/api/health");
  // The exact body, with the client count at zero before any socket connects.
  EXPECT_EQ(r.body, "{\"status\":\"ok\",\"version\":\"0.3.0-mvp\",\"clients\":0}\n");
  testing::WsClient ws;
  ASSERT_FALSE(ws.connect(port, "/ws?token=" + token));
  // The hub registers a client only after the handshake, so the test polls rather than reading the
  // count at once.
  ASSERT_TRUE(waitUntil([&] { return hub->ClientCount() == 1; }));
  // Health also answers POST, and its count now includes the open socket.
  EXPECT_EQ(json(httpRequest(port, "POST", "/api/health"))["clients"], 1);
  EXPECT_EQ(httpRequest(port, "OPTIONS", "/api/health").body, "");
}

// Order routes without the shared commands would each fail at their first
// request; the wiring is refused at once instead.
TEST_F(WaiterAPIAccess, ConstructionWithoutCommandsIsRefused) {
  // Here Services is given five members, without commands; the valid wiring in the port test
  // passes six.
  EXPECT_THROW(WaiterAPI(WaiterAPI::Services{auth, menu, tableService, orderService, payment}, hub),
               std::invalid_argument);
}

TEST_F(WaiterAPIAccess, PortInUseIsLoggedAndNotFatal) {
  // Something else already listens on every interface at this port.
  using tcp = boost::asio::ip::tcp;
  boost::asio::io_context ioc;
  // Binding port 0 lets the OS pick a free port, and keeping this acceptor open holds that port
  // busy.
  tcp::acceptor blocker(ioc, tcp::endpoint(tcp::v4(), 0));
  int busy = blocker.local_endpoint().port();
  WaiterAPI second(WaiterAPI::Services{auth, menu, tableService, orderService, payment, commands}, hub);
  // A failed bind comes back as an error value; it is neither thrown nor fatal.
  auto st = second.ListenAndServe(busy);
  ASSERT_FALSE(st.has_value());
  std::string expected = "Garson API hatası: listen tcp :" + std::to_string(busy) + ": bind: address already in use";
  EXPECT_TRUE(logged(expected)) << expected;
  // No start-up line is logged for the port that failed to bind.
  EXPECT_FALSE(logged("Garson API başlatıldı: http://0.0.0.0:" + std::to_string(busy)));
  // The running API is unaffected.
  EXPECT_EQ(call("GET", "/api/tables").status, 200);
  // The fixture's server had logged its own start-up line, and it keeps serving.
  EXPECT_TRUE(logged("Garson API başlatıldı: http://0.0.0.0:" + std::to_string(port)));
}

}  // namespace
}  // namespace brivex
