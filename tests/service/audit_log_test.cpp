#include <gtest/gtest.h>

#include "core/clock.hpp"
#include "core/timestamp.hpp"
#include "service/audit_log.hpp"
#include "support/database_fixture.hpp"

namespace brivex {
namespace {

class AuditLogTest : public testing::DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    audit = std::make_unique<AuditLog>(db, clock);
  }
  AuditEntry priceChange(const std::string& who, int64_t before, int64_t after) {
    AuditEntry e;
    e.kind = "menu";
    e.subjectId = "item-1";
    e.action = "menu.price_changed";
    e.details["name"] = "Adana Kebap";
    e.details["before"] = {{"price", before}};
    e.details["after"] = {{"price", after}};
    e.actor = AuditActor{who, who == "u1" ? "Ayşe" : "Mehmet", "admin", "desktop", ""};
    return e;
  }
  std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(*Timestamp::parse("2025-03-01 10:00:00+03:00"));
  std::unique_ptr<AuditLog> audit;
};

TEST_F(AuditLogTest, RecordsWhoAndWhatAndListsNewestFirst) {
  ASSERT_TRUE(audit->Record(priceChange("u1", 25000, 100)).has_value());
  AuditEntry cancel;
  cancel.kind = "order";
  cancel.subjectId = "order-9";
  cancel.action = "order.item_cancelled";
  cancel.details["reason"] = "müşteri vazgeçti";
  cancel.actor = AuditActor{"u2", "Mehmet", "waiter", "waiter", "10.0.0.7:5123"};
  cancel.approver = Approver{"u1", "Ayşe"};
  ASSERT_TRUE(audit->Record(cancel).has_value());

  auto all = audit->List({});
  ASSERT_TRUE(all.has_value()) << all.error().message();
  ASSERT_EQ(all->size(), 2u);
  const auto& c = (*all)[0];
  EXPECT_EQ(c.action, "order.item_cancelled");
  EXPECT_EQ(c.userId, "u2");
  EXPECT_EQ(c.userName, "Mehmet");
  EXPECT_EQ(c.terminal, "waiter");
  EXPECT_EQ(c.address, "10.0.0.7:5123");
  EXPECT_EQ(c.approverId, "u1");
  EXPECT_EQ(c.approverName, "Ayşe");
  EXPECT_EQ(c.details["reason"], "müşteri vazgeçti");
  const auto& p = (*all)[1];
  EXPECT_EQ(p.details["before"]["price"], 25000);
  EXPECT_EQ(p.details["after"]["price"], 100);
  EXPECT_EQ(p.userName, "Ayşe");

  // The stored row keeps the columns the journal's other readers know.
  int64_t n = 0;
  ASSERT_TRUE(db->Query("SELECT COUNT(*) FROM event_logs WHERE aggregate_type='order' AND aggregate_id='order-9' "
                        "AND user_id='u2' AND terminal_id='waiter'",
                        {}, [&](const Row& r) { n = r.int64(0); })
                  .has_value());
  EXPECT_EQ(n, 1);
}

TEST_F(AuditLogTest, FiltersByKindUserAndDateAndLeavesPrintRowsOut) {
  ASSERT_TRUE(audit->Record(priceChange("u1", 1, 2)).has_value());
  // The last second of the next day: the day bound is the local date.
  clock->set(*Timestamp::parse("2025-03-02 23:59:59+03:00"));
  ASSERT_TRUE(audit->Record(priceChange("u2", 2, 3)).has_value());
  EventLogRepository raw(db);
  EventLogEntry print;
  print.aggregateType = "print";
  print.eventType = "print.job";
  ASSERT_TRUE(raw.Append(print).has_value());

  struct Case {
    AuditQuery q;
    size_t rows;
  };
  const std::vector<Case> cases = {
      {{}, 2},
      {{.kind = "menu"}, 2},
      {{.kind = "order"}, 0},
      {{.userId = "u2"}, 1},
      {{.from = "2025-03-02", .to = "2025-03-02"}, 1},
      {{.from = "2025-03-01", .to = "2025-03-01"}, 1},
      {{.from = "2025-03-03"}, 0},
      {{.to = "2025-03-02"}, 2},
  };
  for (const auto& c : cases) {
    auto r = audit->List(c.q);
    ASSERT_TRUE(r.has_value()) << c.q.kind << c.q.from << c.q.to << c.q.userId;
    EXPECT_EQ(r->size(), c.rows) << "kind=" << c.q.kind << " from=" << c.q.from << " to=" << c.q.to
                                 << " user=" << c.q.userId;
  }
  auto bad = audit->List({.from = "01.03.2025"});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "geçersiz tarih");
  auto badKind = audit->List({.kind = "print"});
  ASSERT_FALSE(badKind.has_value());
  EXPECT_EQ(badKind.error().message(), "geçersiz işlem türü");
}

TEST_F(AuditLogTest, SecretsNeverReachThePayload) {
  AuditEntry e = priceChange("u1", 1, 2);
  e.details["pin"] = "1357";
  e.details["nested"] = {{"approver_pin", "2468"}, {"keep", 1}, {"api_key", "AIza-secret"}};
  ASSERT_TRUE(audit->Record(e).has_value());
  std::string payload;
  ASSERT_TRUE(db->Query("SELECT payload FROM event_logs", {}, [&](const Row& r) { payload = r.text(0); }).has_value());
  for (const char* secret : {"1357", "2468", "AIza-secret", "\"pin\"", "approver_pin", "api_key"}) {
    EXPECT_EQ(payload.find(secret), std::string::npos) << secret << " in " << payload;
  }
  EXPECT_NE(payload.find("\"keep\":1"), std::string::npos) << payload;
}

TEST_F(AuditLogTest, RowCommitsOrRollsBackWithTheChange) {
  // The change fails after its audit row was written: neither stays.
  auto failed = auditedChange<int>(
      *db, audit.get(),
      [&]() -> Result<int> {
        if (auto st = db->Exec("UPDATE settings SET value='x' WHERE key='nothing'"); !st) return std::unexpected(st.error());
        return 1;
      },
      [&](const int&) -> std::optional<AuditEntry> {
        AuditEntry e = priceChange("u1", 1, 2);
        e.kind = "no-such-kind";  // the audit write itself fails
        return e;
      });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "geçersiz denetim kaydı");

  auto ok = auditedChange<int>(
      *db, audit.get(),
      [&]() -> Result<int> {
        if (auto st = settings->Set("business_name", "Lokanta", "business"); !st) return std::unexpected(st.error());
        return 7;
      },
      [&](const int&) -> std::optional<AuditEntry> { return priceChange("u1", 1, 2); });
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, 7);
  EXPECT_EQ(rowCount("event_logs"), 1);

  auto rolledBack = auditedChange<int>(
      *db, audit.get(),
      [&]() -> Result<int> {
        if (auto st = settings->Set("business_name", "Başka", "business"); !st) return std::unexpected(st.error());
        return 8;
      },
      [&](const int&) -> std::optional<AuditEntry> {
        AuditEntry e;
        e.kind = "settings";  // no action: refused
        return e;
      });
  ASSERT_FALSE(rolledBack.has_value());
  EXPECT_EQ(*settings->Get("business_name"), "Lokanta") << "the change went back with its refused audit row";
  EXPECT_EQ(rowCount("event_logs"), 1);
}

TEST_F(AuditLogTest, CsvExportQuotesAndCarriesEveryColumn) {
  AuditEntry e = priceChange("u1", 1, 2);
  e.details["name"] = "Kebap, acılı \"özel\"";
  e.approver = Approver{"u9", "Yönetici"};
  ASSERT_TRUE(audit->Record(e).has_value());
  auto csv = audit->ExportCSV({});
  ASSERT_TRUE(csv.has_value());
  EXPECT_TRUE(csv->starts_with("Tarih,Kullanıcı,Terminal,Tür,İşlem,Kayıt,Onaylayan,Ayrıntı\n")) << *csv;
  EXPECT_NE(csv->find(",Ayşe,desktop,menu,menu.price_changed,item-1,Yönetici,\""), std::string::npos) << *csv;
  EXPECT_NE(csv->find("Kebap, acılı \\\"\"özel\\\"\""), std::string::npos) << *csv;
}

// A row written on its own (a login, a logout) that cannot be stored is tried
// once more and then reported, not dropped in silence; a stored one reports
// nothing.
TEST_F(AuditLogTest, RowOutsideAChangeIsRetriedOnceThenReported) {
  std::vector<std::string> reported;
  audit->setOnWriteFailed([&](const AuditEntry& e, const Error& err) { reported.push_back(e.action + ": " + err.message()); });
  int attempts = 0;
  const int observer = db->AddRowObserver([&](const RowChange& c) {
    if (c.table() == "event_logs") ++attempts;
  });

  AuditEntry login;
  login.kind = "user";
  login.subjectId = "u1";
  login.action = "user.login";
  login.actor = AuditActor{"u1", "Ayşe", "cashier", "desktop", ""};
  EXPECT_TRUE(audit->RecordOrReport(login));
  EXPECT_EQ(attempts, 1);
  EXPECT_TRUE(reported.empty());

  // A full disk, as far as this table is concerned: every insert fails after
  // it was attempted.
  ASSERT_TRUE(db->ExecScript("CREATE TEMP TRIGGER full_disk AFTER INSERT ON event_logs "
                             "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")
                  .has_value());
  attempts = 0;
  EXPECT_FALSE(audit->RecordOrReport(login));
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(reported, std::vector<std::string>{"user.login: database or disk is full"});
  EXPECT_EQ(rowCount("event_logs"), 1);
  db->RemoveRowObserver(observer);
}

}  // namespace
}  // namespace brivex
