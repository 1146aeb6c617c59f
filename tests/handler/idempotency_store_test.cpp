// The stored answers behind Idempotency-Key: replay, mismatch, expiry, the
// per-user scope, the memory bounds, a repeat racing its first request, and
// the database copy that outlives the program.
#include <gtest/gtest.h>

#include <future>

#include "core/clock.hpp"
#include "handler/idempotency_store.hpp"
#include "repository/idempotency_repo.hpp"
#include "support/temp_database.hpp"

namespace brivex {
namespace {

using namespace std::chrono_literals;
using Outcome = IdempotencyStore::Outcome;

struct FakeClock {
  std::chrono::steady_clock::time_point now{};
  IdempotencyStore::Clock fn() {
    return [this] { return now; };
  }
};

IdempotencyStore::Stored answer(int status, std::string body) {
  return {status, std::move(body), "application/json"};
}

TEST(IdempotencyStore, RepeatReplaysTheStoredAnswerAndOtherBodiesAreRefused) {
  FakeClock clock;
  IdempotencyStore store({}, clock.fn());
  ASSERT_EQ(store.Begin("u1", "k1", "POST /a\n{}").outcome, Outcome::kProceed);
  store.Complete("u1", "k1", answer(200, "{\"id\":1}\n"));

  auto again = store.Begin("u1", "k1", "POST /a\n{}");
  EXPECT_EQ(again.outcome, Outcome::kReplay);
  EXPECT_EQ(again.stored.status, 200);
  EXPECT_EQ(again.stored.body, "{\"id\":1}\n");
  EXPECT_EQ(again.stored.contentType, "application/json");

  // The same key for another request (body or path) is the client's mistake.
  EXPECT_EQ(store.Begin("u1", "k1", "POST /a\n{\"x\":1}").outcome, Outcome::kMismatch);
  EXPECT_EQ(store.Begin("u1", "k1", "POST /b\n{}").outcome, Outcome::kMismatch);
  // A refusal is an answer too and is replayed as such.
  ASSERT_EQ(store.Begin("u1", "k2", "POST /a\n{}").outcome, Outcome::kProceed);
  store.Complete("u1", "k2", answer(400, "{\"error\":\"x\"}\n"));
  EXPECT_EQ(store.Begin("u1", "k2", "POST /a\n{}").stored.status, 400);
}

TEST(IdempotencyStore, KeysArePerUser) {
  IdempotencyStore store;
  ASSERT_EQ(store.Begin("ayse", "same", "POST /a\n1").outcome, Outcome::kProceed);
  store.Complete("ayse", "same", answer(200, "ayse"));
  // Another waiter's identical key is a new request, not Ayşe's answer.
  EXPECT_EQ(store.Begin("mehmet", "same", "POST /a\n2").outcome, Outcome::kProceed);
  store.Complete("mehmet", "same", answer(200, "mehmet"));
  EXPECT_EQ(store.Begin("ayse", "same", "POST /a\n1").stored.body, "ayse");
  EXPECT_EQ(store.Begin("mehmet", "same", "POST /a\n2").stored.body, "mehmet");
  // A user id cannot be forged into another user's key by a line feed.
  EXPECT_EQ(store.Begin("ayse\nsame", "", "POST /a\n1").outcome, Outcome::kProceed);
}

TEST(IdempotencyStore, AnswersExpireTenMinutesAfterTheyWereGiven) {
  FakeClock clock;
  IdempotencyStore store({}, clock.fn());
  ASSERT_EQ(store.Begin("u", "k", "f").outcome, Outcome::kProceed);
  clock.now += 30s;  // the work took a while
  store.Complete("u", "k", answer(200, "ok"));
  clock.now += 599s;
  EXPECT_EQ(store.Begin("u", "k", "f").outcome, Outcome::kReplay);
  clock.now += 1s;
  EXPECT_EQ(store.Begin("u", "k", "f").outcome, Outcome::kProceed);
  store.Abandon("u", "k");
  EXPECT_EQ(store.size(), 0u);
  EXPECT_EQ(store.bytes(), 0u);
}

TEST(IdempotencyStore, AbandonedKeyRunsAgain) {
  IdempotencyStore store;
  ASSERT_EQ(store.Begin("u", "k", "f").outcome, Outcome::kProceed);
  store.Abandon("u", "k");
  EXPECT_EQ(store.Begin("u", "k", "f").outcome, Outcome::kProceed);
}

TEST(IdempotencyStore, StaysWithinEntryAndByteBoundsDroppingOldestFirst) {
  IdempotencyStore::Limits limits;
  limits.maxEntries = 3;
  limits.maxBytes = 4096;
  IdempotencyStore store(limits);
  for (int i = 0; i < 5; ++i) {
    std::string key = "k" + std::to_string(i);
    ASSERT_EQ(store.Begin("u", key, "f").outcome, Outcome::kProceed) << key;
    store.Complete("u", key, answer(200, "x"));
  }
  EXPECT_EQ(store.size(), 3u);
  EXPECT_EQ(store.Begin("u", "k0", "f").outcome, Outcome::kProceed);  // evicted
  store.Abandon("u", "k0");
  EXPECT_EQ(store.Begin("u", "k4", "f").outcome, Outcome::kReplay);

  // Large answers push older ones out by bytes before the count is reached.
  IdempotencyStore small({.maxEntries = 100, .maxBytes = 3000});
  for (int i = 0; i < 4; ++i) {
    std::string key = "big" + std::to_string(i);
    ASSERT_EQ(small.Begin("u", key, "f").outcome, Outcome::kProceed);
    small.Complete("u", key, answer(200, std::string(1000, 'a')));
    EXPECT_LE(small.bytes(), 3000u) << key;
  }
  EXPECT_EQ(small.Begin("u", "big3", "f").outcome, Outcome::kReplay);
  EXPECT_EQ(small.Begin("u", "big0", "f").outcome, Outcome::kProceed);
  small.Abandon("u", "big0");

  // An answer bigger than the whole budget is not kept at all.
  ASSERT_EQ(small.Begin("u", "huge", "f").outcome, Outcome::kProceed);
  small.Complete("u", "huge", answer(200, std::string(5000, 'a')));
  EXPECT_EQ(small.Begin("u", "huge", "f").outcome, Outcome::kProceed);
  EXPECT_LE(small.bytes(), 3000u);
}

TEST(IdempotencyStore, RepeatWhileTheFirstRunsWaitsForItsAnswer) {
  IdempotencyStore store;
  ASSERT_EQ(store.Begin("u", "k", "f").outcome, Outcome::kProceed);
  auto repeat = std::async(std::launch::async, [&] { return store.Begin("u", "k", "f"); });
  EXPECT_EQ(repeat.wait_for(50ms), std::future_status::timeout);
  store.Complete("u", "k", answer(201, "first"));
  auto got = repeat.get();
  EXPECT_EQ(got.outcome, Outcome::kReplay);
  EXPECT_EQ(got.stored.body, "first");

  // A different request with a running key does not wait.
  ASSERT_EQ(store.Begin("u", "k2", "f").outcome, Outcome::kProceed);
  EXPECT_EQ(store.Begin("u", "k2", "other").outcome, Outcome::kMismatch);

  // The first one never finishing: the repeat gives up after its wait.
  IdempotencyStore quick({.waitForFirst = 20ms});
  ASSERT_EQ(quick.Begin("u", "k", "f").outcome, Outcome::kProceed);
  EXPECT_EQ(quick.Begin("u", "k", "f").outcome, Outcome::kInProgress);
}

// A store with the database behind it; "restarting" is building a new store
// over the same file, with nothing in memory.
class PersistentIdempotency : public ::testing::Test {
 protected:
  std::shared_ptr<IdempotencyRepository> repo(int64_t ttlSeconds = IdempotencyRepository::kDefaultTTLSeconds) {
    return std::make_shared<IdempotencyRepository>(tmp.db(), wall, ttlSeconds);
  }
  std::unique_ptr<IdempotencyStore> restart(IdempotencyStore::Limits limits = {}) {
    return std::make_unique<IdempotencyStore>(limits, steady.fn(), repo());
  }
  int64_t rows() {
    int64_t n = -1;
    EXPECT_TRUE(tmp.db()->Query("SELECT count(*) FROM idempotency_keys", {}, [&](const Row& r) { n = r.int64(0); }));
    return n;
  }
  testing::TempDB tmp;
  FakeClock steady;
  std::shared_ptr<FixedClock> wall = std::make_shared<FixedClock>(*Timestamp::parse("2025-03-01 10:00:00+03:00"));
};

TEST_F(PersistentIdempotency, AnswerOutlivesARestartAndItsMemoryWindow) {
  auto first = restart();
  ASSERT_EQ(first->Begin("ayse", "add-1", "POST /a\n{}").outcome, Outcome::kProceed);
  ASSERT_TRUE(first->Complete("ayse", "add-1", answer(200, "{\"id\":1}\n")).has_value());
  first.reset();

  auto second = restart();
  auto again = second->Begin("ayse", "add-1", "POST /a\n{}");
  ASSERT_EQ(again.outcome, Outcome::kReplay);
  EXPECT_EQ(again.stored.status, 200);
  EXPECT_EQ(again.stored.body, "{\"id\":1}\n");
  EXPECT_EQ(again.stored.contentType, "application/json");
  // Another body under the key, or another user with it, after the restart.
  EXPECT_EQ(restart()->Begin("ayse", "add-1", "POST /a\n{\"q\":2}").outcome, Outcome::kMismatch);
  EXPECT_EQ(restart()->Begin("mehmet", "add-1", "POST /a\n{}").outcome, Outcome::kProceed);

  // Past the memory's ten minutes, an hour later, the database still answers.
  steady.now += 1h;
  wall->advance(3600LL * 1000000000LL);
  EXPECT_EQ(second->Begin("ayse", "add-1", "POST /a\n{}").outcome, Outcome::kReplay);
}

TEST_F(PersistentIdempotency, AnswersAboveTheLimitAreNotKeptAndRepeatsAreDuplicates) {
  IdempotencyStore::Limits limits;
  limits.maxAnswerBytes = 1000;
  auto store = restart(limits);
  ASSERT_EQ(store->Begin("u", "big", "f").outcome, Outcome::kProceed);
  ASSERT_TRUE(store->Complete("u", "big", answer(200, std::string(1001, 'a'))).has_value());
  EXPECT_EQ(store->Begin("u", "big", "f").outcome, Outcome::kDuplicate);
  auto after = restart(limits);
  EXPECT_EQ(after->Begin("u", "big", "f").outcome, Outcome::kDuplicate);
  EXPECT_EQ(after->Begin("u", "big", "other").outcome, Outcome::kMismatch);
  std::string body = "?";
  ASSERT_TRUE(tmp.db()->Query("SELECT body FROM idempotency_keys", {}, [&](const Row& r) { body = r.text(0); }));
  EXPECT_EQ(body, "") << "the large answer is not stored";

  // At the limit it is kept.
  ASSERT_EQ(store->Begin("u", "edge", "f").outcome, Outcome::kProceed);
  ASSERT_TRUE(store->Complete("u", "edge", answer(200, std::string(1000, 'a'))).has_value());
  EXPECT_EQ(restart(limits)->Begin("u", "edge", "f").stored.body.size(), 1000u);
}

TEST_F(PersistentIdempotency, RowsExpireAfterADayAndArePruned) {
  auto store = restart();
  ASSERT_EQ(store->Begin("u", "old", "f").outcome, Outcome::kProceed);
  ASSERT_TRUE(store->Complete("u", "old", answer(200, "old")).has_value());
  wall->advance(24LL * 3600 * 1000000000LL - 1000000000LL);
  EXPECT_EQ(restart()->Begin("u", "old", "f").outcome, Outcome::kReplay);
  wall->advance(1000000000LL);
  auto later = restart();
  EXPECT_EQ(later->Begin("u", "old", "f").outcome, Outcome::kProceed) << "a day later the key is new again";
  // Completing any key sweeps the expired rows out.
  ASSERT_TRUE(later->Complete("u", "old", answer(201, "new")).has_value());
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(restart()->Begin("u", "old", "f").stored.body, "new");
}

TEST_F(PersistentIdempotency, ARepeatWaitsForTheFirstEvenWhileTheDatabaseIsAsked) {
  auto store = restart();
  ASSERT_EQ(store->Begin("u", "k", "f").outcome, Outcome::kProceed);
  auto repeat = std::async(std::launch::async, [&] { return store->Begin("u", "k", "f"); });
  EXPECT_EQ(repeat.wait_for(50ms), std::future_status::timeout);
  // The first completes while holding the database, as a command would.
  ASSERT_TRUE(tmp.db()->Transaction([&] { return store->Complete("u", "k", answer(200, "first")); }).has_value());
  EXPECT_EQ(repeat.get().stored.body, "first");
}

}  // namespace
}  // namespace brivex
