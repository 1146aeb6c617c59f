/*
 * Tests the event log repository on a temporary database. The entry helper fills a fixed payload,
 * user and terminal, so each case differs only in aggregate, event and time. The first test
 * appends three entries and checks that List returns them newest first and narrows by each filter
 * field. The second checks that Get reports not-found for an unknown id and that PruneBefore
 * removes only old rows of the named aggregate type.
 */
#include <gtest/gtest.h>

#include "repository/event_log_repo.hpp"
#include "support/temp_database.hpp"

namespace brivex {
namespace {

using testing::TempDB;

EventLogEntry entry(std::string type, std::string id, std::string event, std::string at) {
  EventLogEntry e;
  e.aggregateType = std::move(type);
  e.aggregateId = std::move(id);
  e.eventType = std::move(event);
  e.payload = R"({"k":1})";
  e.userId = "u1";
  e.terminalId = "desktop";
  // The text must parse; the result of parse is dereferenced without a check.
  e.createdAt = *Timestamp::parse(at);
  return e;
}

TEST(EventLogRepository, AppendThenFilterByEachFieldNewestFirst) {
  TempDB t;
  EventLogRepository repo(t.db());
  // Each entry is a copy. The id check below therefore shows that Append writes the new id back
  // into the entry it was given.
  for (auto e : {entry("print", "o1", "print.done", "2025-01-15 10:00:00+03:00"),
                 entry("print", "o2", "print.failed", "2025-01-15 11:00:00+03:00"),
                 entry("order", "o1", "order.cancelled", "2025-01-16 09:00:00+03:00")}) {
    ASSERT_TRUE(repo.Append(e).has_value());
    EXPECT_GT(e.id, 0);
  }
  auto all = repo.List({});
  ASSERT_TRUE(all.has_value());
  ASSERT_EQ(all->size(), 3u);
  // Newest first: the 16 January entry leads the two from the 15th.
  EXPECT_EQ(all->front().eventType, "order.cancelled");

  struct Case {
    EventLogFilter f;
    size_t want;
  };
  // "print.*" matches both print events, so a trailing "*" acts as a prefix wildcard, while "%"
  // and "pr%*" match nothing, so "%" is taken literally. The time case keeps only the 11:00
  // print.failed entry: the 16 January 09:00 entry falls outside an until of "2025-01-16".
  for (const Case& c : {Case{{.aggregateType = "print"}, 2}, Case{{.aggregateId = "o1"}, 2},
                        Case{{.eventType = "print.*"}, 2}, Case{{.eventType = "print.failed"}, 1},
                        Case{{.eventType = "%"}, 0}, Case{{.eventType = "pr%*"}, 0},
                        Case{{.since = "2025-01-15 10:30", .until = "2025-01-16"}, 1},
                        Case{{.limit = 1}, 1}}) {
    auto got = repo.List(c.f);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->size(), c.want) << "type=" << c.f.aggregateType << " id=" << c.f.aggregateId
                                   << " event=" << c.f.eventType << " since=" << c.f.since;
  }
}

TEST(EventLogRepository, GetUnknownIsNotFoundAndPruneKeepsOtherKindsAndNewRows) {
  TempDB t;
  EventLogRepository repo(t.db());
  // On an empty log, any id is unknown.
  auto missing = repo.Get(42);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().isNotFound());

  for (auto e : {entry("print", "o1", "print.done", "2025-01-01 10:00:00+03:00"),
                 entry("print", "o2", "print.done", "2025-03-01 10:00:00+03:00"),
                 entry("order", "o1", "order.cancelled", "2025-01-01 10:00:00+03:00")}) {
    ASSERT_TRUE(repo.Append(e).has_value());
  }
  // Only the January print row is older than the cutoff and of type "print": the March print and
  // the January order both stay, hence 1 pruned and 2 left.
  auto pruned = repo.PruneBefore("print", "2025-02-01");
  ASSERT_TRUE(pruned.has_value());
  EXPECT_EQ(*pruned, 1);
  EXPECT_EQ(repo.List({})->size(), 2u);
}

}  // namespace
}  // namespace brivex
