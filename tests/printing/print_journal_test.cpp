// The print journal over a real database file: what goes in comes back
// byte for byte, bad rows stay listable, and failures count until their
// document has been printed again.
#include <gtest/gtest.h>

#include <filesystem>

#include "db/database.hpp"
#include "printing/print_journal.hpp"

namespace brivex {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh database file in its own mkdtemp folder, an EventLogRepository over it
// and a PrintJournal over that repository. Tests inspect both the journal and the raw repository
// rows.
class PrintJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/brivex-journal-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    auto db = Database::New(dir_ + "/brivex.db");
    ASSERT_TRUE(db.has_value()) << db.error().message();
    db_ = *db;
    repo_ = std::make_shared<EventLogRepository>(db_);
    journal_ = std::make_unique<PrintJournal>(repo_);
  }
  // The journal is released first and the database last, and only then is the folder deleted.
  void TearDown() override {
    journal_.reset();
    repo_.reset();
    db_.reset();
    fs::remove_all(dir_);
  }

  // The station ticket has every field set, so round-trip checks can compare each one.
  static PrintJob ticket(std::string orderId, std::string station = "kitchen") {
    PrintJob j;
    j.kind = print_kind::kStationTicket;
    j.orderId = std::move(orderId);
    j.orderNumber = "20250115-0007";
    j.tableName = "Bahçe 4";
    j.station = std::move(station);
    j.printerType = "network";
    j.printerAddress = "10.0.0.5:9100";
    j.charMode = "win1254";
    j.codePage = 35;
    j.lines = {"*** MUTFAK ***", "2x Köfte", "   >> az pişmiş <&>"};
    j.attempts = 3;
    j.userId = "u-1";
    j.terminalId = "waiter";
    return j;
  }
  // Returns 0 after a failed expectation, so the test can carry on.
  int64_t record(const PrintJob& job, const std::string& error = "") {
    auto id = journal_->Record(job, error);
    EXPECT_TRUE(id.has_value()) << id.error().message();
    return id.value_or(0);
  }
  // Writes a print row straight to the repository, bypassing the journal's encoding, so tests can
  // plant malformed payloads and backdated rows. createdAt is set only when one is given.
  int64_t appendRaw(const std::string& payload, const std::string& createdAt = "") {
    EventLogEntry e;
    e.aggregateType = "print";
    e.aggregateId = "order-x";
    e.eventType = "print.failed";
    e.payload = payload;
    if (!createdAt.empty()) e.createdAt = *Timestamp::parse(createdAt);
    auto id = repo_->Append(e);
    EXPECT_TRUE(id.has_value());
    return id.value_or(0);
  }

  std::string dir_;
  DB db_;
  std::shared_ptr<EventLogRepository> repo_;
  std::unique_ptr<PrintJournal> journal_;
};

TEST_F(PrintJournalTest, JobComesBackWithEveryByteAndWhoCausedIt) {
  // Every byte value, in lengths that exercise each Base64 tail.
  for (size_t len : {0u, 1u, 2u, 3u, 256u, 257u}) {
    PrintJob job = ticket("order-1");
    // i*37+11 wraps modulo 256, and since 37 is odd, 256 consecutive values of i give every byte
    // value once; for example, i=7 gives 270, stored as 14. The lengths 0, 1, 2, 3, 256 and 257
    // leave Base64 remainders of 0, 1, 2, 0, 1 and 2.
    for (size_t i = 0; i < len; ++i) job.rawBytes.push_back(static_cast<uint8_t>(i * 37 + 11));
    const int64_t id = record(job, "yazıcıya bağlanılamadı (10.0.0.5:9100): dial tcp: Connection refused");
    auto got = journal_->Get(id);
    ASSERT_TRUE(got.has_value()) << len;
    EXPECT_TRUE(got->readable) << got->problem;
    EXPECT_TRUE(got->failed);
    EXPECT_EQ(got->error, "yazıcıya bağlanılamadı (10.0.0.5:9100): dial tcp: Connection refused");
    EXPECT_EQ(got->job.rawBytes, job.rawBytes) << len;
    EXPECT_EQ(got->job.lines, job.lines);
    EXPECT_EQ(got->job.orderId, "order-1");
    EXPECT_EQ(got->job.tableName, "Bahçe 4");
    EXPECT_EQ(got->job.userId, "u-1");
    EXPECT_EQ(got->job.terminalId, "waiter");
    EXPECT_EQ(got->job.attempts, 3);
    EXPECT_FALSE(got->createdAt.isZero());
  }
  // A job recorded without an error is stored as print.done under its order id.
  auto row = repo_->Get(record(ticket("order-2")));
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->aggregateType, "print");
  EXPECT_EQ(row->aggregateId, "order-2");
  EXPECT_EQ(row->eventType, "print.done");

  // A test page with no order id is stored under the aggregate id test, yet it reads back with an
  // empty orderId.
  PrintJob test = ticket("");
  test.kind = print_kind::kTestPage;
  auto testRow = repo_->Get(record(test));
  ASSERT_TRUE(testRow.has_value());
  EXPECT_EQ(testRow->aggregateId, "test");
  EXPECT_EQ(journal_->Get(testRow->id)->job.orderId, "");
}

TEST_F(PrintJournalTest, UnknownIdAndForeignRowsAreNotFound) {
  EventLogEntry audit;
  audit.aggregateType = "order";
  audit.eventType = "order.cancelled";
  audit.payload = "{}";
  ASSERT_TRUE(repo_->Append(audit).has_value());
  // Id 999 was never written, and the audit row is not a print row; both must give the same
  // not-found error.
  for (int64_t id : {int64_t{999}, audit.id}) {
    auto got = journal_->Get(id);
    ASSERT_FALSE(got.has_value()) << id;
    EXPECT_EQ(got.error().message(), "yazdırma kaydı bulunamadı: record not found") << id;
    EXPECT_TRUE(got.error().isNotFound());
  }
}

TEST_F(PrintJournalTest, UnreadablePayloadsAreListedAsUnreadable) {
  struct Case {
    std::string payload, problem;
  } cases[] = {
      {"not json", "kayıt okunamadı: geçersiz JSON"},
      {"[1,2]", "kayıt okunamadı: JSON nesnesi değil"},
      {R"({"station":"kitchen","lines":"2x Köfte"})", "kayıt okunamadı: lines: beklenmeyen değer türü"},
      {R"({"station":"kitchen","raw_bytes":"@@@@"})", "kayıt okunamadı: raw_bytes: geçersiz Base64 karakteri"},
      {R"({"station":"kitchen","raw_bytes":"QUJD="})", "kayıt okunamadı: raw_bytes: geçersiz Base64 uzunluğu"},
      {R"({"kind":"receipt"})", "kayıt okunamadı: station: eksik"},
  };
  // One good row is written first so the listing below can show that it survives beside the bad
  // ones.
  record(ticket("order-1"));
  for (const auto& c : cases) {
    const int64_t id = appendRaw(c.payload);
    auto got = journal_->Get(id);
    ASSERT_TRUE(got.has_value()) << c.payload;
    EXPECT_FALSE(got->readable) << c.payload;
    EXPECT_EQ(got->problem, c.problem) << c.payload;
    EXPECT_EQ(toJSON(*got)["error"], c.problem) << c.payload;
    // Even an unreadable row keeps its order id, because the id comes from the row itself
    // (order-x, set by appendRaw) and not from the payload.
    EXPECT_EQ(got->job.orderId, "order-x");
  }
  auto all = journal_->List({});
  ASSERT_TRUE(all.has_value());
  // Six bad rows plus the one good row.
  EXPECT_EQ(all->size(), std::size(cases) + 1);
  EXPECT_TRUE(all->back().readable);  // the good row is still there, oldest last
}

TEST_F(PrintJournalTest, ListFiltersNewestFirst) {
  const int64_t a = record(ticket("order-1"));
  const int64_t b = record(ticket("order-2"), "kağıt yok");
  const int64_t c = record(ticket("order-1"), "kağıt yok");
  auto ids = [&](PrintJobFilter f) {
    std::vector<int64_t> out;
    auto listed = journal_->List(f);
    EXPECT_TRUE(listed.has_value());
    for (const auto& r : listed.value_or(std::vector<PrintJobRecord>{})) out.push_back(r.id);
    return out;
  };
  // a, b and c were recorded in that order, and lists come newest first. Only b and c carry an
  // error, so failedOnly drops a. A since value one hour ahead matches nothing, and limit 1 keeps
  // only the newest.
  EXPECT_EQ(ids({}), (std::vector<int64_t>{c, b, a}));
  EXPECT_EQ(ids({.failedOnly = true}), (std::vector<int64_t>{c, b}));
  EXPECT_EQ(ids({.orderId = "order-1"}), (std::vector<int64_t>{c, a}));
  EXPECT_EQ(ids({.failedOnly = true, .orderId = "order-1"}), (std::vector<int64_t>{c}));
  EXPECT_EQ(ids({.since = Timestamp::now().addNanos(3600LL * 1000000000).toStored()}), std::vector<int64_t>{});
  EXPECT_EQ(ids({.limit = 1}), (std::vector<int64_t>{c}));
}

TEST_F(PrintJournalTest, FailureCountsUntilItsDocumentIsPrintedAgain) {
  // Start is one second back, so every row this test writes falls after it.
  const std::string start = Timestamp::now().addNanos(-1000000000).toStored();
  const int64_t failed = record(ticket("order-1"), "bağlantı yok");
  const int64_t other = record(ticket("order-2"), "bağlantı yok");
  EXPECT_EQ(journal_->CountUnresolvedFailures(start).value(), 2);

  // A reprint that fails as well resolves nothing.
  PrintJob again = ticket("order-1", "bar");
  // The reprint goes to another station, bar, but still refers to the first kitchen failure
  // through reprintOf.
  again.reprintOf = failed;
  const int64_t failedAgain = record(again, "kağıt yok");
  EXPECT_EQ(journal_->CountUnresolvedFailures(start).value(), 3);

  // The first successful reprint settles the document and every failed try of it.
  again.reprintOf = failed;
  // This reprint succeeds. failed and failedAgain both point at the same document, so both are
  // settled and only order-2's failure remains, taking the count from 3 to 1.
  record(again);
  EXPECT_EQ(journal_->CountUnresolvedFailures(start).value(), 1);
  for (int64_t id : {failed, failedAgain}) EXPECT_TRUE(journal_->Get(id)->resolved) << id;
  EXPECT_FALSE(journal_->Get(other)->resolved);

  // Only failures since the given start count.
  EXPECT_EQ(journal_->CountUnresolvedFailures(Timestamp::now().addNanos(1000000000).toStored()).value(), 0);
}

// A test page is tried again as a fresh page: once one reaches the station,
// the failed pages before it stop counting; a failure after it, or on another
// station, still counts.
TEST_F(PrintJournalTest, ATestPageThatLaterPrintsSettlesTheFailedOnesBefore) {
  const std::string start = Timestamp::now().addNanos(-1000000000).toStored();
  const auto page = [](const std::string& station) {
    PrintJob job;
    job.kind = std::string(print_kind::kTestPage);
    job.station = station;
    job.lines = {"TEST"};
    return job;
  };
  // First, the first kitchen page and the bar page fail, giving a count of 2. The kitchen page
  // that then prints settles first, giving 1. The later kitchen page fails after it, giving 2
  // again. The bar page stays unresolved because it belongs to another station.
  const int64_t first = record(page("kitchen"), "Adres 'IP:port' biçiminde olmalı, örn. 192.168.1.50:9100");
  const int64_t bar = record(page("bar"), "bağlantı yok");
  EXPECT_EQ(journal_->CountUnresolvedFailures(start).value(), 2);
  record(page("kitchen"));
  const int64_t later = record(page("kitchen"), "kağıt yok");
  EXPECT_EQ(journal_->CountUnresolvedFailures(start).value(), 2);
  EXPECT_TRUE(journal_->Get(first)->resolved);
  EXPECT_FALSE(journal_->Get(later)->resolved) << "failed after the page that printed";
  EXPECT_FALSE(journal_->Get(bar)->resolved) << "another station";
}

TEST_F(PrintJournalTest, PruneDropsOnlyOldPrintRows) {
  const Timestamp now = Timestamp::now();
  // Whole days are converted to nanoseconds before the shift; for example, 40 days is
  // 40*24*3600*1e9.
  const auto daysAgo = [&](int d) { return now.addNanos(-int64_t{d} * 24 * 3600 * 1000000000LL).toStored(); };
  const int64_t old = appendRaw("{}", daysAgo(40));
  const int64_t recent = appendRaw("{}", daysAgo(29));
  EventLogEntry audit;
  audit.aggregateType = "order";
  audit.eventType = "order.cancelled";
  audit.createdAt = *Timestamp::parse(daysAgo(40));
  ASSERT_TRUE(repo_->Append(audit).has_value());

  // The cutoff is 30 days back. The 40-day print row is removed, while the 29-day print row and
  // the 40-day order row stay, so exactly one row is pruned.
  auto pruned = journal_->PruneBefore(now.addNanos(-30LL * 24 * 3600 * 1000000000LL));
  ASSERT_TRUE(pruned.has_value()) << pruned.error().message();
  EXPECT_EQ(*pruned, 1);
  EXPECT_FALSE(repo_->Get(old).has_value());
  EXPECT_TRUE(repo_->Get(recent).has_value());
  EXPECT_TRUE(repo_->Get(audit.id).has_value());  // other journals are not the printer's to prune
}

}  // namespace
}  // namespace brivex
