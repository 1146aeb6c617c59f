/*
 * Checks the audit journal that AuditLog keeps in the event_logs table, using the shared database
 * fixture and a movable fixed clock. Entries are recorded with actor, approver and JSON details,
 * then listed newest first with kind, user and local-date filters that leave print rows out.
 * Secret keys are stripped from payloads, and auditedChange makes a change and its audit row
 * commit or roll back together. The tests also cover Turkish summaries and the semicolon CSV built
 * from the stored details, saves that changed nothing writing no row, and a standalone row that
 * fails being retried once and then reported through a callback.
 */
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
    // Unlike the admin-input fixture, this AuditLog is given the clock, so tests can move time
    // with set() between Record calls.
    audit = std::make_unique<AuditLog>(db, clock);
  }
  // A menu price change for item-1 with the given before and after prices. Any actor id other than
  // "u1" is named Mehmet.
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
  // Every Record call gets this time until a test calls set().
  std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(*Timestamp::parse("2025-03-01 10:00:00+03:00"));
  std::unique_ptr<AuditLog> audit;
};

// Both rows carry the same fixed clock time, yet the one recorded second is listed first.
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
  // The entry's kind, subject id, actor id and terminal are stored in aggregate_type,
  // aggregate_id, user_id and terminal_id.
  ASSERT_TRUE(db->Query("SELECT COUNT(*) FROM event_logs WHERE aggregate_type='order' AND aggregate_id='order-9' "
                        "AND user_id='u2' AND terminal_id='waiter'",
                        {}, [&](const Row& r) { n = r.int64(0); })
                  .has_value());
  EXPECT_EQ(n, 1);
}

// Two audited rows on different local dates, plus a print row appended straight through
// EventLogRepository. The print row is missing from every listing, even the unfiltered one that
// returns 2.
TEST_F(AuditLogTest, FiltersByKindUserAndDateAndLeavesPrintRowsOut) {
  ASSERT_TRUE(audit->Record(priceChange("u1", 1, 2)).has_value());
  // The last second of the next day: the day bound is the local date.
  clock->set(*Timestamp::parse("2025-03-02 23:59:59+03:00"));
  // Recorded after the clock move, so this row is the one dated 2025-03-02.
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
  // from and to are inclusive YYYY-MM-DD day bounds: the 2nd alone holds one row, and
  // to=2025-03-02 with no from holds both.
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
  // A day.month.year date is refused rather than read.
  auto bad = audit->List({.from = "01.03.2025"});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "geçersiz tarih");
  // "print" rows exist in the table, but "print" is not an accepted kind filter.
  auto badKind = audit->List({.kind = "print"});
  ASSERT_FALSE(badKind.has_value());
  EXPECT_EQ(badKind.error().message(), "geçersiz işlem türü");
}

// Keys named pin, approver_pin and api_key are removed at any nesting depth together with their
// values, while a sibling like keep survives.
TEST_F(AuditLogTest, SecretsNeverReachThePayload) {
  AuditEntry e = priceChange("u1", 1, 2);
  e.details["pin"] = "1357";
  e.details["nested"] = {{"approver_pin", "2468"}, {"keep", 1}, {"api_key", "AIza-secret"}};
  ASSERT_TRUE(audit->Record(e).has_value());
  std::string payload;
  // The callback overwrites payload for each row, and only one row exists here.
  ASSERT_TRUE(db->Query("SELECT payload FROM event_logs", {}, [&](const Row& r) { payload = r.text(0); }).has_value());
  for (const char* secret : {"1357", "2468", "AIza-secret", "\"pin\"", "approver_pin", "api_key"}) {
    EXPECT_EQ(payload.find(secret), std::string::npos) << secret << " in " << payload;
  }
  EXPECT_NE(payload.find("\"keep\":1"), std::string::npos) << payload;
}

// auditedChange runs the change, then builds and records its entry. In this first call the UPDATE
// matches no rows, which is still success, and the unknown kind makes the audit write fail with
// "geçersiz denetim kaydı".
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
  // The change's own value, 7, is what auditedChange returns on success.
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, 7);
  // Exactly one row: the failed call above left none.
  EXPECT_EQ(rowCount("event_logs"), 1);

  // The settings write succeeds, then the entry, which has a kind but no action, is refused. The
  // business name therefore falls back to "Lokanta" and no second row appears.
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

// The details cell holds a comma and quotes, so it is double-quoted with inner quotes doubled.
// Prices 1 and 2 are hundredths, rendered 0,01 ₺ and 0,02 ₺, and the desktop terminal is labelled
// Kasa.
TEST_F(AuditLogTest, CsvExportQuotesAndCarriesEveryColumn) {
  AuditEntry e = priceChange("u1", 1, 2);
  e.details["name"] = "Kebap, acılı \"özel\"";
  e.approver = Approver{"u9", "Yönetici"};
  ASSERT_TRUE(audit->Record(e).has_value());
  auto csv = audit->ExportCSV({});
  ASSERT_TRUE(csv.has_value());
  EXPECT_TRUE(csv->starts_with("Tarih;Kullanıcı;Terminal;Tür;İşlem;Kayıt;Onaylayan;Ayrıntı\n")) << *csv;
  EXPECT_NE(csv->find("01.03.2025 10:00;Ayşe;Kasa;Menü;Fiyat değişikliği;item-1;Yönetici;"), std::string::npos)
      << *csv;
  EXPECT_NE(csv->find(";\"Kebap, acılı \"\"özel\"\": 0,01 ₺ → 0,02 ₺\"\n"), std::string::npos) << *csv;
}

// The export a manager opens in a spreadsheet: one fixture row per line,
// ";" between cells, the restaurant's local time to the minute, Turkish
// labels and readable details instead of JSON, and a typed value that looks
// like a formula kept as text.
TEST_F(AuditLogTest, CsvIsSemicolonSeparatedLocalAndReadable) {
  AuditEntry move;
  move.kind = "order";
  move.subjectId = "order-7";
  move.action = "order.moved";
  move.details = {{"order_number", "2503-0007"}, {"from_table_name", "Masa 3"}, {"to_table_name", "=Bahçe 2"}};
  move.actor = AuditActor{"u2", "Mehmet", "waiter", "waiter", "10.0.0.7"};
  ASSERT_TRUE(audit->Record(move).has_value());
  // 23:59:59.9 appears as 23:59 on the same date, so the minute is cut off rather than rounded,
  // which would have given 00:00 of the next day.
  clock->set(*Timestamp::parse("2025-03-01 23:59:59.9+03:00"));
  AuditEntry setting;
  setting.kind = "settings";
  setting.subjectId = "price_includes_tax";
  setting.action = "settings.changed";
  setting.details = {{"key", "price_includes_tax"}, {"before", true}, {"after", false}};
  setting.actor = AuditActor{"u1", "Ayşe", "admin", "desktop", ""};
  ASSERT_TRUE(audit->Record(setting).has_value());

  auto csv = audit->ExportCSV({});
  ASSERT_TRUE(csv.has_value());
  // Newest first. A waiter terminal shows "El terminali" plus the address, and an empty approver
  // leaves an empty cell between two semicolons. "=Bahçe 2" stays unguarded because the cell
  // starts with "Masa 3".
  EXPECT_EQ(*csv,
            "Tarih;Kullanıcı;Terminal;Tür;İşlem;Kayıt;Onaylayan;Ayrıntı\n"
            "01.03.2025 23:59;Ayşe;Kasa;Ayarlar;Ayar değişti;price_includes_tax;;Fiyatlara KDV dahil: Evet → Hayır\n"
            "01.03.2025 10:00;Mehmet;El terminali 10.0.0.7;Sipariş;Masa taşıma;order-7;;Masa 3 → =Bahçe 2\n");
  // A cell that starts with a formula sign is guarded, wherever it is.
  move.details["from_table_name"] = "=HYPERLINK(\"x\")";
  move.details["to_table_name"] = "Masa 1";
  // Recording the move again adds a third row, and the search only needs to find it somewhere in
  // the export.
  ASSERT_TRUE(audit->Record(move).has_value());
  csv = audit->ExportCSV({});
  ASSERT_TRUE(csv.has_value());
  EXPECT_NE(csv->find(";;\"'=HYPERLINK(\"\"x\"\") → Masa 1\"\n"), std::string::npos) << *csv;
}

// What a manager reads in the history and the CSV, from the typed details
// each writer stores.
TEST(AuditSummary, SaysWhatChangedInTurkish) {
  using ojson = nlohmann::ordered_json;
  struct Case {
    const char* action;
    ojson details;
    std::string text;
  };
  // Amounts are hundredths in Turkish format: 125000 becomes 1.250,00 ₺. Booleans read Evet or
  // Hayır, and an empty value reads —. Where before and after are objects, only changed fields are
  // listed: unchanged name, logout_after_payment and auto_print are left out. A row with only
  // after shows just the new value.
  const std::vector<Case> cases = {
      {"settings.changed", {{"key", "price_includes_tax"}, {"before", true}, {"after", false}},
       "Fiyatlara KDV dahil: Evet → Hayır"},
      {"settings.changed", {{"key", "SetPrinterCharMode"}, {"before", "gdi"}, {"after", "win1254"}},
       "Yazdırma modu: Windows Yazıcı Sürücüsü → Windows-1254 ESC/POS"},
      {"settings.changed", {{"key", "SetWaiterPort"}, {"before", 9090}, {"after", 9091}},
       "El terminali portu: 9090 → 9091"},
      {"settings.changed", {{"key", "SetGdiBold"}, {"after", true}}, "Koyu yazı: Evet"},  // an older row
      {"settings.session_changed",
       {{"before", {{"idle_minutes", "5"}, {"logout_after_payment", "0"}, {"waiters_take_payments", "1"}}},
        {"after", {{"idle_minutes", "10"}, {"logout_after_payment", "0"}, {"waiters_take_payments", "0"}}}},
       "Otomatik çıkış (dk): 5 → 10, Garsonlar ödeme alabilir: Evet → Hayır"},
      {"settings.printer_changed",
       {{"key", "kitchen"},
        {"before", {{"type", "none"}, {"address", ""}, {"enabled", false}, {"auto_print", true}}},
        {"after", {{"type", "network"}, {"address", "192.168.1.50:9100"}, {"enabled", true}, {"auto_print", true}}}},
       "Mutfak Yazıcısı — Bağlantı: Kapalı → Ağ (TCP/IP), Adres: — → 192.168.1.50:9100, Açık: Hayır → Evet"},
      {"settings.business_changed",
       {{"before", {{"name", "Lokanta"}, {"phone", ""}}}, {"after", {{"name", "Lokanta"}, {"phone", "0212 555 00 00"}}}},
       "Telefon: — → 0212 555 00 00"},
      {"menu.price_changed",
       {{"name", "Ayran"},
        {"before", {{"price", 1500}, {"tax_rate", 10}}},
        {"after", {{"price", 125000}, {"tax_rate", 20}}}},
       "Ayran: 15,00 ₺ → 1.250,00 ₺ (KDV %10 → %20)"},
      {"user.updated",
       {{"before", {{"name", "Ali"}, {"role", "waiter"}}},
        {"after", {{"name", "Ali"}, {"role", "cashier"}}},
        {"pin_changed", true}},
       "Ali: Rol: Garson → Kasiyer, PIN değişti"},
      {"order.moved", {{"from_table_name", "Masa 3"}, {"to_table_name", "Bahçe 2"}}, "Masa 3 → Bahçe 2"},
      {"order.item_cancelled", {{"name", "Köfte"}, {"quantity", 2}, {"reason", "Yanlış sipariş"}},
       "Köfte × 2 — Neden: Yanlış sipariş"},
      {"payment.taken",
       {{"method", "other"}, {"payment_type", "Multinet"}, {"amount", 8500}, {"table_name", "Masa 5"},
        {"remaining", 8500}},
       "Masa 5 · Multinet 85,00 ₺ · Kalan 85,00 ₺"},
      {"payment.taken", {{"method", "cash"}, {"amount", 21500}, {"received", 25000}, {"change", 3500}},
       "Nakit 215,00 ₺ · Alınan 250,00 ₺ · Para üstü 35,00 ₺"},
      {"settings.tables_changed", {{"operation", "RenameTableSection"}, {"old_name", "Salon"}, {"new_name", "İç Salon"}},
       "Bölüm adı: Salon → İç Salon"},
  };
  // auditSummary and auditActionLabel are free functions. An action with no label falls back to
  // its raw string.
  for (const auto& c : cases) {
    EXPECT_EQ(auditSummary(c.action, c.details), c.text) << c.action << " " << c.details.dump();
  }
  EXPECT_EQ(auditActionLabel("order.moved"), "Masa taşıma");
  EXPECT_EQ(auditActionLabel("something.new"), "something.new");
}

// A save that changed nothing leaves no row; one with a change, or with a
// flag that says something happened (a new PIN), does.
TEST_F(AuditLogTest, SaveThatChangedNothingWritesNoRow) {
  struct Case {
    const char* name;
    const char* kind;
    const char* action;
    nlohmann::ordered_json details;
    bool written;
  };
  // A row is skipped when before equals after and no flag such as pin_changed is true. An entry
  // with no before is always written.
  const std::vector<Case> cases = {
      {"same setting", "settings", "settings.changed", {{"key", "SetGdiBold"}, {"before", true}, {"after", true}}, false},
      {"changed setting", "settings", "settings.changed", {{"key", "SetGdiBold"}, {"before", true}, {"after", false}},
       true},
      {"same item", "menu", "menu.item_updated",
       {{"name", "Ayran"}, {"before", {{"price", 1500}}}, {"after", {{"price", 1500}}}}, false},
      {"same user, no new PIN", "user", "user.updated",
       {{"before", {{"name", "Ali"}}}, {"after", {{"name", "Ali"}}}, {"pin_changed", false}}, false},
      {"same user, new PIN", "user", "user.updated",
       {{"before", {{"name", "Ali"}}}, {"after", {{"name", "Ali"}}}, {"pin_changed", true}}, true},
      {"created (no before)", "menu", "menu.item_created", {{"name", "Kola"}, {"after", {{"price", 3500}}}}, true},
  };
  for (const auto& c : cases) {
    // Emptying the table first makes the count reflect only this case.
    ASSERT_TRUE(db->Exec("DELETE FROM event_logs").has_value());
    AuditEntry e;
    e.kind = c.kind;
    e.subjectId = "s";
    e.action = c.action;
    e.details = c.details;
    // Record reports success even when it decides to write nothing.
    ASSERT_TRUE(audit->Record(e).has_value()) << c.name;
    EXPECT_EQ(rowCount("event_logs"), c.written ? 1 : 0) << c.name;
  }
}

// A row written on its own (a login, a logout) that cannot be stored is tried
// once more and then reported, not dropped in silence; a stored one reports
// nothing.
TEST_F(AuditLogTest, RowOutsideAChangeIsRetriedOnceThenReported) {
  std::vector<std::string> reported;
  // Collects each reported failure as "action: message" so the exact report can be compared.
  audit->setOnWriteFailed([&](const AuditEntry& e, const Error& err) { reported.push_back(e.action + ": " + err.message()); });
  int attempts = 0;
  // Counts insert attempts on event_logs. The later expected count of 2 shows the observer sees
  // each insert even when the trigger then aborts it.
  const int observer = db->AddRowObserver([&](const RowChange& c) {
    if (c.table() == "event_logs") ++attempts;
  });

  AuditEntry login;
  login.kind = "user";
  login.subjectId = "u1";
  login.action = "user.login";
  login.actor = AuditActor{"u1", "Ayşe", "cashier", "desktop", ""};
  // A stored row returns true after a single attempt and reports nothing.
  EXPECT_TRUE(audit->RecordOrReport(login));
  EXPECT_EQ(attempts, 1);
  EXPECT_TRUE(reported.empty());

  // A full disk, as far as this table is concerned: every insert fails after
  // it was attempted.
  ASSERT_TRUE(db->ExecScript("CREATE TEMP TRIGGER full_disk AFTER INSERT ON event_logs "
                             "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")
                  .has_value());
  // Reset so that only the attempts of the failing call are counted.
  attempts = 0;
  // Returns false after exactly two attempts, with one report carrying the database's error text.
  EXPECT_FALSE(audit->RecordOrReport(login));
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(reported, std::vector<std::string>{"user.login: database or disk is full"});
  // Only the earlier login row remains, since both aborted inserts left nothing.
  EXPECT_EQ(rowCount("event_logs"), 1);
  // Removed before the test ends, because the observer's lambda refers to the local attempts
  // counter.
  db->RemoveRowObserver(observer);
}

}  // namespace
}  // namespace brivex
