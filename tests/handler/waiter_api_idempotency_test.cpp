// Idempotency-Key on the mutating waiter routes, and the waiter application
// compiled into the program when no folder is on disk.
#include <gtest/gtest.h>

#include "handler/waiter_app_assets.hpp"
#include "waiter_api_fixture.hpp"

namespace brivex {
namespace {

using testing::httpRequest;
using testing::HttpReply;
using namespace std::chrono_literals;

// Counts kitchen print jobs through the onPrintSent hook, which customize() sets before the server
// starts. keyed() sends a POST with an Idempotency-Key, using the fixture's token unless another
// bearer is given.
class WaiterAPIIdempotency : public testing::WaiterAPIFixture {
 protected:
  void customize() override {
    // The counter is atomic and is read with waitUntil, because the print may land after the HTTP
    // answer.
    onPrintSent = [this](const Order&, const LineIDs&, const Actor&) { ++kitchenPrints; };
  }

  HttpReply keyed(const std::string& target, const nlohmann::json& body, const std::string& key,
                  const std::string& bearer = "") {
    return httpRequest(port, "POST", target, body.dump(),
                       {{"Authorization", "Bearer " + (bearer.empty() ? token : bearer)},
                        {"Content-Type", "application/json"},
                        {"Idempotency-Key", key}});
  }

  std::atomic<int> kitchenPrints{0};
};

TEST_F(WaiterAPIIdempotency, RetriedAddIsDoneOnceAndNotBroadcastAgain) {
  testing::WsClient ws;
  // connect() returns an error value, so false means it connected. Waiting until the hub counts
  // the client makes sure the events of the first request are not sent before the socket is
  // registered.
  ASSERT_FALSE(ws.connect(port, "/ws?token=" + token));
  ASSERT_TRUE(waitUntil([&] { return hub->ClientCount() == 1; }));

  auto created = keyed("/api/orders", {{"table_id", masa1}}, "create-1");
  ASSERT_EQ(created.status, 200) << created.body;
  std::string orderId = json(created)["id"];
  nlohmann::json add = {{"order_id", orderId}, {"menu_item_id", kebap}, {"quantity", 1}, {"note", "acısız"}};
  auto first = keyed("/api/orders/add-item", add, "add-1");
  ASSERT_EQ(first.status, 200) << first.body;
  // A request that was actually run carries no replay header.
  EXPECT_FALSE(first.has("Idempotent-Replayed"));

  // The answer was "lost": the handheld sends the very same request again.
  auto again = keyed("/api/orders/add-item", add, "add-1");
  // The replay gives back the stored answer byte for byte, with its content type and the replay
  // flag. The database still holds one line of quantity 1.
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, first.body);
  EXPECT_EQ(again.header("Content-Type"), "application/json");
  EXPECT_EQ(again.header("Idempotent-Replayed"), "true");
  auto order = orderService->GetOrderByID(orderId);
  ASSERT_TRUE(order.has_value());
  ASSERT_EQ(order->items.size(), 1u);
  EXPECT_EQ(order->items[0].quantity, 1);

  // Sending twice prints once.
  auto sent = keyed("/api/orders/send-to-kitchen", {{"order_id", orderId}}, "send-1");
  ASSERT_EQ(sent.status, 200);
  // The repeated send gets the same body. The print check below shows the kitchen was not called
  // again.
  EXPECT_EQ(keyed("/api/orders/send-to-kitchen", {{"order_id", orderId}}, "send-1").body, sent.body);

  // Events: created, item added, sent — nothing from the repeats.
  std::vector<std::string> types;
  while (auto msg = ws.read(300ms)) types.push_back(nlohmann::json::parse(*msg)["type"]);
  // Each read waits up to 300 ms and the loop stops on the first timeout, so the list holds every
  // event broadcast so far.
  EXPECT_EQ(types, (std::vector<std::string>{"order.created", "order.item_added", "order.sent_to_kitchen"}));
  // Waits for the first print, then sleeps 100 ms to give a duplicate print time to show up before
  // counting.
  ASSERT_TRUE(waitUntil([&] { return kitchenPrints.load() == 1; }));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(kitchenPrints.load(), 1);
}

// The handheld's outbox retries after the server came back: the answer was
// kept in the database, so the add is not done a second time.
TEST_F(WaiterAPIIdempotency, AddReplayedAfterARestartAddsNothing) {
  auto created = keyed("/api/orders", {{"table_id", masa1}}, "create-r");
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string orderId = json(created)["id"];
  const nlohmann::json add = {{"order_id", orderId}, {"menu_item_id", kebap}, {"quantity", 2}};
  auto first = keyed("/api/orders/add-item", add, "add-r");
  ASSERT_EQ(first.status, 200) << first.body;

  // A new server over the same database file: nothing of the old one's memory.
  api.reset();
  // Builds a new server with only the idempotency repository over the same database and no app
  // folder. A replay can then come only from the stored rows.
  WaiterAPI::Services services{auth, menu, tableService, orderService, payment, commands};
  services.idempotencyKeys = std::make_shared<IdempotencyRepository>(db);
  api = std::make_unique<WaiterAPI>(services, hub, "/nonexistent");
  ASSERT_TRUE(api->ListenAndServe(0, "127.0.0.1").has_value());
  port = static_cast<uint16_t>(api->port());

  // Same key, same body, after the restart: the stored answer comes back and the line still has
  // quantity 2.
  auto again = keyed("/api/orders/add-item", add, "add-r");
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, first.body);
  EXPECT_EQ(again.header("Idempotent-Replayed"), "true");
  ASSERT_EQ(orderService->GetOrderByID(orderId)->items.size(), 1u);
  EXPECT_EQ(orderService->GetOrderByID(orderId)->items[0].quantity, 2);
  // The same key with another body stays refused across the restart.
  nlohmann::json other = add;
  other["quantity"] = 3;
  // Changing only the quantity makes it another request under the same key, so it gets 422 and
  // nothing is added.
  EXPECT_EQ(keyed("/api/orders/add-item", other, "add-r").status, 422);
  EXPECT_EQ(orderService->GetOrderByID(orderId)->items.size(), 1u);
}

// An answer too large to keep: its retry is told the request was a repeat
// instead of getting the work done again; small answers still replay.
class WaiterAPIIdempotencyLargeAnswers : public WaiterAPIIdempotency {
 protected:
  // Answers over 200 bytes are not kept. The add-item answer, with its whole order, is larger,
  // which the test asserts.
  void customize() override { api->setIdempotencyLimits({.maxAnswerBytes = 200}); }
};

TEST_F(WaiterAPIIdempotencyLargeAnswers, RetryOfAnUnkeptAnswerIsADuplicateNotASecondAdd) {
  auto created = keyed("/api/orders", {{"table_id", masa1}}, "create-big");
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string orderId = json(created)["id"];
  const nlohmann::json add = {{"order_id", orderId}, {"menu_item_id", kebap}, {"quantity", 1}};
  auto first = keyed("/api/orders/add-item", add, "add-big");
  ASSERT_EQ(first.status, 200);
  ASSERT_GT(first.body.size(), 200u);
  // Both retries get the fixed 409 body. The key stays marked as used even though its answer was
  // dropped, so the add is never redone.
  for (int i = 0; i < 2; ++i) {
    auto again = keyed("/api/orders/add-item", add, "add-big");
    EXPECT_EQ(again.status, 409) << again.body;
    EXPECT_EQ(again.body, "{\"error\":\"yinelenen istek\"}\n");
  }
  EXPECT_EQ(orderService->GetOrderByID(orderId)->items.size(), 1u);
  // A 400 answer fits under the 200-byte limit, so its retry is a true replay.
  auto bad = keyed("/api/orders/add-item", {{"order_id", 5}}, "bad-small");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(keyed("/api/orders/add-item", {{"order_id", 5}}, "bad-small").header("Idempotent-Replayed"), "true");
}

TEST_F(WaiterAPIIdempotency, KeyReusedForAnotherBodyIsRefused) {
  auto created = keyed("/api/orders", {{"table_id", masa1}}, "k");
  ASSERT_EQ(created.status, 200);
  std::string orderId = json(created)["id"];
  nlohmann::json add = {{"order_id", orderId}, {"menu_item_id", ayran}, {"quantity", 1}};
  auto first = keyed("/api/orders/add-item", add, "add");
  ASSERT_EQ(first.status, 200);
  add["quantity"] = 2;
  auto other = keyed("/api/orders/add-item", add, "add");
  // Reusing a key with another body gets 422 with an error that asks for a new key per operation.
  EXPECT_EQ(other.status, 422);
  EXPECT_EQ(json(other)["error"],
            "Bu Idempotency-Key başka bir istekte kullanıldı; her işlem için yeni bir anahtar gönderin");
  // The same key on another route is another request too.
  EXPECT_EQ(keyed("/api/orders/send-to-kitchen", {{"order_id", orderId}}, "add").status, 422);
  EXPECT_EQ(orderService->GetOrderByID(orderId)->items.size(), 1u);
}

TEST_F(WaiterAPIIdempotency, KeysArePerUserAndRefusalsAreReplayedButServerErrorsAreNot) {
  User other = *auth->CreateUser("Mehmet", "1357", "waiter");
  std::string otherToken = auth->generateTokenPair(other)->accessToken;
  auto mine = keyed("/api/orders", {{"table_id", masa1}}, "shared-key");
  // Two users send the same key and get two different orders. Keys are kept per user, and the
  // second order belongs to Mehmet.
  auto theirs = keyed("/api/orders", {{"table_id", masa2}}, "shared-key", otherToken);
  ASSERT_EQ(mine.status, 200);
  ASSERT_EQ(theirs.status, 200) << theirs.body;
  EXPECT_NE(json(mine)["id"], json(theirs)["id"]);
  EXPECT_EQ(json(theirs)["waiter_id"], other.id);

  // A refusal (undecodable body) is an answer: replayed, not redone.
  auto bad = httpRequest(port, "POST", "/api/orders/add-item", "{",
                         {{"Authorization", "Bearer " + token}, {"Idempotency-Key", "bad"}});
  // A body of "{" cannot be parsed, so the answer is 400. The retry with the same key is replayed,
  // not parsed again.
  EXPECT_EQ(bad.status, 400);
  auto badAgain = httpRequest(port, "POST", "/api/orders/add-item", "{",
                              {{"Authorization", "Bearer " + token}, {"Idempotency-Key", "bad"}});
  EXPECT_EQ(badAgain.header("Idempotent-Replayed"), "true");

  // A service failure (500, unknown order) is not kept: the retry runs again.
  nlohmann::json add = {{"order_id", "missing"}, {"menu_item_id", ayran}, {"quantity", 1}};
  auto failed = keyed("/api/orders/add-item", add, "fail");
  ASSERT_GE(failed.status, 400);
  auto retried = keyed("/api/orders/add-item", add, "fail");
  // The test does not fix the status for an unknown order. A 5xx must run again on retry, and any
  // 4xx must be replayed.
  if (failed.status >= 500) {
    EXPECT_FALSE(retried.has("Idempotent-Replayed")) << failed.status;
  } else {
    EXPECT_EQ(retried.header("Idempotent-Replayed"), "true") << failed.status;
  }
}

TEST_F(WaiterAPIIdempotency, MalformedKeysAndReadsAreHandledPlainly) {
  // The keys tried are empty, 256 characters, one with a space, and one non-ASCII letter. All fall
  // outside 1–255 visible ASCII characters and are refused with 400.
  for (const std::string& key : {std::string(""), std::string(256, 'a'), std::string("bir anahtar"),
                                std::string("ç")}) {
    auto r = keyed("/api/orders", {{"table_id", masa1}}, key);
    EXPECT_EQ(r.status, 400) << "key '" << key << "'";
    EXPECT_EQ(json(r)["error"], "Geçersiz Idempotency-Key: 1–255 görünür ASCII karakter olmalı") << key;
  }
  // No refused key created an order.
  EXPECT_TRUE(orderService->GetOpenOrders()->empty());
  // Reads ignore the header: every GET answers afresh.
  auto a = httpRequest(port, "GET", "/api/tables", "", {{"Authorization", "Bearer " + token}, {"Idempotency-Key", "r"}});
  auto b = httpRequest(port, "GET", "/api/tables", "", {{"Authorization", "Bearer " + token}, {"Idempotency-Key", "r"}});
  EXPECT_EQ(a.status, 200);
  // The second identical GET is answered afresh, without the replay header.
  EXPECT_FALSE(b.has("Idempotent-Replayed"));
  // Without a valid token nothing is stored or replayed.
  auto noAuth = httpRequest(port, "POST", "/api/orders", "{}", {{"Idempotency-Key", "x"}});
  // Without a token the request stops at 401, before any key is stored.
  EXPECT_EQ(noAuth.status, 401);
}

TEST_F(WaiterAPIIdempotency, UserNamesListGivesOnlyIdsAndNames) {
  auto r = call("GET", "/api/users/names");
  ASSERT_EQ(r.status, 200) << r.body;
  bool found = false;
  for (const auto& u : json(r)) {
    // Each entry holds exactly two fields, id and name.
    EXPECT_EQ(u.size(), 2u) << u.dump();  // no role, PIN hash or flags
    if (u["id"] == waiter.id) found = u["name"] == "Ayşe";
  }
  EXPECT_TRUE(found) << r.body;
  // The names list also needs a token.
  EXPECT_EQ(httpRequest(port, "GET", "/api/users/names").status, 401);
}

// The program serves its own copy of the waiter app when the folder is absent.
TEST_F(WaiterAPIIdempotency, EmbeddedAppIsServedWhenNoFolderExists) {
  // The folder does not exist, so the server falls back to the files compiled into the program.
  // This server is separate from the fixture's api and is stopped at the end of the test.
  WaiterAPI embedded(WaiterAPI::Services{auth, menu, tableService, orderService, payment, commands}, hub,
                     "/nonexistent/brivex/waiter-app/dist");
  ASSERT_TRUE(embedded.ListenAndServe(0, "127.0.0.1").has_value());
  auto p = static_cast<uint16_t>(embedded.port());
  auto files = waiter_app::embeddedFiles();
  ASSERT_FALSE(files.empty());
  std::string index;
  std::string other;  // some file besides the start page
  std::string otherBody;
  for (const auto& f : files) {
    if (f.path == "/index.html") index = std::string(f.bytes);
    else if (other.empty() && f.bytes.size() > 8) {
      other = std::string(f.path);
      otherBody = std::string(f.bytes);
    }
  }
  ASSERT_FALSE(index.empty());

  // The start page and any unknown app route are all answered with index.html, marked never to be
  // cached.
  for (const char* target : {"/", "/tables/5", "/order?table=1"}) {
    auto r = httpRequest(p, "GET", target);
    EXPECT_EQ(r.status, 200) << target;
    EXPECT_EQ(r.body, index) << target;
    EXPECT_EQ(r.header("Content-Type"), "text/html; charset=utf-8") << target;
    EXPECT_EQ(r.header("Cache-Control"), "no-cache, no-store, must-revalidate") << target;
  }
  // A missing asset gets a plain 404 instead of the start page.
  auto missing = httpRequest(p, "GET", "/assets/missing.js");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "404 page not found\n");
  // An unknown /api path without a token gets 401. It does not fall through to the app.
  EXPECT_EQ(httpRequest(p, "GET", "/api/unknown").status, 401);

  if (!other.empty()) {
    auto r = httpRequest(p, "GET", other);
    ASSERT_EQ(r.status, 200) << other;
    EXPECT_EQ(r.body, otherBody);
    // Other files carry no Cache-Control but do carry an ETag. A matching If-None-Match gets 304.
    EXPECT_EQ(r.header("Cache-Control"), "") << other;
    ASSERT_FALSE(r.header("ETag").empty());
    EXPECT_EQ(httpRequest(p, "GET", other, "", {{"If-None-Match", r.header("ETag")}}).status, 304);
    // The range is inclusive: bytes 2 to 5 are four bytes, substr(2, 4). A start past the end gets
    // 416.
    auto part = httpRequest(p, "GET", other, "", {{"Range", "bytes=2-5"}});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, otherBody.substr(2, 4));
    EXPECT_EQ(httpRequest(p, "GET", other, "", {{"Range", "bytes=99999999-"}}).status, 416);
  }
  // The start page itself honours its entity tag too.
  auto first = httpRequest(p, "GET", "/");
  // The start page also answers a matching ETag with 304.
  EXPECT_EQ(httpRequest(p, "GET", "/", "", {{"If-None-Match", first.header("ETag")}}).status, 304);
  embedded.Stop();
}

}  // namespace
}  // namespace brivex
