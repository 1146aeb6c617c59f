// The read-only lists are served from encoded bytes kept between requests.
// Whatever changes the data (the desktop's menu and table screens, the price
// list import, orders that occupy and free tables) must show in the very
// next response, and a write that fails must leave what is served as it was.
#include <gtest/gtest.h>

#include <string>

#include <strings.h>

#include "handler/response_cache.hpp"
#include "waiter_api_fixture.hpp"

namespace brivex {
namespace {

class WaiterAPICache : public testing::WaiterAPIFixture {
 protected:
  std::string get(const std::string& path) {
    auto r = call("GET", path);
    EXPECT_EQ(r.status, 200) << path << ": " << r.body;
    return r.body;
  }
  int64_t priceOf(const std::string& id) {
    for (const auto& item : json(call("GET", "/api/menu-items"))) {
      if (item["id"] == id) return item["price"];
    }
    ADD_FAILURE() << "no item " << id;
    return -1;
  }
  std::string statusOf(const std::string& tableId) {
    for (const auto& t : json(call("GET", "/api/tables"))) {
      if (t["id"] == tableId) return t["status"];
    }
    return "?";
  }
};

TEST_F(WaiterAPICache, RepeatedReadsServeTheSameBytes) {
  for (const char* path : {"/api/menu-items", "/api/categories", "/api/tables", "/api/tables/sections",
                           "/api/menu-items?category_id=none"}) {
    const std::string first = get(path);
    EXPECT_EQ(get(path), first) << path;
  }
  // Filtered and unfiltered lists are kept apart.
  EXPECT_NE(get("/api/menu-items?category_id=" + drinksId), get("/api/menu-items"));
  EXPECT_EQ(json(call("GET", "/api/menu-items?category_id=" + drinksId)).size(), 1u);
}

TEST_F(WaiterAPICache, EveryKindOfChangeShowsInTheNextResponse) {
  // A price changed on the desktop, read back at once.
  EXPECT_EQ(priceOf(kebap), 9000);
  ASSERT_TRUE(menu->UpdateMenuItem(kebap, "Adana Kebap", 9500, 10, 1).has_value());
  EXPECT_EQ(priceOf(kebap), 9500);
  ASSERT_TRUE(menu->QuickUpdatePrice(kebap, 9700).has_value());
  EXPECT_EQ(priceOf(kebap), 9700);

  // The price list import.
  auto csv = menu->ExportMenuCSV();
  ASSERT_TRUE(csv.has_value()) << csv.error().message();
  std::string text = *csv;
  const auto at = text.find("97.00");
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, 5, "99.50");
  auto imported = menu->ImportMenuCSV(text);
  ASSERT_TRUE(imported.has_value()) << imported.error().message();
  EXPECT_EQ(priceOf(kebap), 9950);

  // A new category, a renamed section.
  EXPECT_EQ(get("/api/categories").find("Tatlı"), std::string::npos);
  ASSERT_TRUE(menu->CreateCategory("Tatlı", "#ff0", "kitchen", 3).has_value());
  EXPECT_NE(get("/api/categories").find("Tatlı"), std::string::npos);
  EXPECT_EQ(get("/api/tables/sections").find("Teras"), std::string::npos);
  ASSERT_TRUE(tableService->UpdateTable(masa2, "Masa 2", "Teras", 4, 2).has_value());
  EXPECT_NE(get("/api/tables/sections").find("Teras"), std::string::npos);

  // An order occupies its table, and cancelling it frees the table.
  EXPECT_EQ(statusOf(masa1), "available");
  auto created = post("/api/orders", {{"table_id", masa1}});
  ASSERT_EQ(created.status, 200) << created.body;
  EXPECT_EQ(statusOf(masa1), "occupied");
  auto cancelled = post("/api/orders/cancel", {{"order_id", json(created)["id"]}, {"reason", "yanlış masa"}});
  ASSERT_EQ(cancelled.status, 200) << cancelled.body;
  EXPECT_EQ(statusOf(masa1), "available");
}

TEST_F(WaiterAPICache, AFailedWriteLeavesWhatIsServedAsItWas) {
  const std::string before = get("/api/menu-items");
  // A change written and then rolled back with the rest of its transaction.
  auto st = db->Transaction([&]() -> Status {
    auto r = db->Exec("UPDATE menu_items SET price = 1 WHERE id = ?", {kebap});
    if (!r) return std::unexpected(r.error());
    return fail("yazılamadı");
  });
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(get("/api/menu-items"), before);
  EXPECT_EQ(priceOf(kebap), 9000);
}

// A hit is answered from the server's I/O thread by a second code path; it
// must give the full route's bytes and refuse whatever the full route
// refuses, however hot the cache is.
TEST_F(WaiterAPICache, AnswersFromMemoryMatchTheFullRouteAndStillCheckTheToken) {
  auto headersOf = [](const testing::HttpReply& r) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [name, value] : r.headers) {
      if (strcasecmp(name.c_str(), "Date") != 0) out.emplace_back(name, value);
    }
    return out;
  };
  for (const char* path : {"/api/menu-items", "/api/categories", "/api/tables", "/api/tables/sections",
                           "/api/settings/tax", "/api/menu-items?category_id=none"}) {
    ASSERT_TRUE(menu->QuickUpdatePrice(kebap, 9100).has_value());  // a miss first
    auto built = call("GET", path);
    auto hit = call("GET", path);
    EXPECT_EQ(hit.status, 200) << path;
    EXPECT_EQ(hit.body, built.body) << path;
    EXPECT_EQ(headersOf(hit), headersOf(built)) << path;
    // What the quick form declines, the full route still answers.
    auto options = call("OPTIONS", path);
    EXPECT_EQ(options.status, 200) << path;
    EXPECT_EQ(options.body, "") << path;
  }

  // The kitchen may not read the tables, hot cache or not.
  auto kitchen = auth->CreateUser("Mutfak", "3579", "kitchen");
  ASSERT_TRUE(kitchen.has_value());
  const std::string kitchenToken = auth->generateTokenPair(*kitchen)->accessToken;
  auto asKitchen = [&](const std::string& path) {
    return testing::httpRequest(port, "GET", path, "", {{"Authorization", "Bearer " + kitchenToken}});
  };
  EXPECT_EQ(call("GET", "/api/tables").status, 200);
  EXPECT_EQ(asKitchen("/api/tables").status, 403);
  EXPECT_EQ(asKitchen("/api/menu-items").status, 200);
  // A token with a bad signature, and one of a user who left.
  EXPECT_EQ(testing::httpRequest(port, "GET", "/api/menu-items", "", {{"Authorization", "Bearer " + token + "x"}}).status,
            401);
  ASSERT_TRUE(auth->DeleteUser(kitchen->id).has_value());
  EXPECT_EQ(asKitchen("/api/menu-items").status, 401);
  // A changed PIN ends the old token at once.
  ASSERT_TRUE(auth->UpdateUser(waiter.id, waiter.name, "8642", waiter.role).has_value());
  EXPECT_EQ(call("GET", "/api/menu-items").status, 401);
}

// The cache itself: a body built while a write lands is never served later,
// and a failed build stores nothing.
TEST(ResponseCache, ServesOnlyBodiesBuiltAtTheCurrentVersion) {
  int64_t version = 1;
  int builds = 0;
  ResponseCache cache([&] { return version; });
  auto build = [&](std::string text) {
    return [&builds, text]() -> std::optional<std::string> {
      ++builds;
      return text;
    };
  };
  EXPECT_EQ(**cache.get("k", build("a")), "a");
  EXPECT_EQ(**cache.get("k", build("b")), "a");  // served from the cache
  EXPECT_EQ(builds, 1);

  // A write lands while the body is being built: stored under the old
  // version, rebuilt by the next request.
  version = 2;
  EXPECT_EQ(**cache.get("k", [&]() -> std::optional<std::string> {
    ++builds;
    version = 3;
    return std::string("c");
  }),
            "c");
  EXPECT_EQ(**cache.get("k", build("d")), "d");
  EXPECT_EQ(builds, 3);

  // A failed build stores nothing and leaves the last good body unserved
  // once the version moved.
  version = 4;
  EXPECT_FALSE(cache.get("k", [] { return std::optional<std::string>(); }).has_value());
  EXPECT_EQ(**cache.get("k", build("e")), "e");

  // State outside the database: invalidate() forces a rebuild.
  cache.invalidate();
  EXPECT_EQ(**cache.get("k", build("f")), "f");
}

}  // namespace
}  // namespace brivex
