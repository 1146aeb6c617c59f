/*
 * Tests the order repository and, through the same fixture, payments and tables. Each test gets a
 * fresh temporary database with local time set to +03:00 and a table "t1" already stored. The
 * helpers create orders on t1 and priced lines through the repository. The tests pin down create
 * defaults and constraint errors, and which related rows each read attaches and in what order.
 * They also check that Update writes order columns but never lines, and that a failing transaction
 * leaves nothing behind. The rest covers how order-number sequences are parsed, the text form of
 * stored times, and how payment totals follow the local day of an injected clock.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "repository/order_repo.hpp"
#include "repository/payment_repo.hpp"
#include "repository/table_repo.hpp"
#include "repository/user_repo.hpp"
#include "support/temp_database.hpp"

namespace brivex {
namespace {

using testing::TempDB;

// 2025-01-15 14:30:12 at +03:00.
constexpr int64_t kNoon = 1736940612;

class OrderRepo : public ::testing::Test {
 protected:
  void SetUp() override {
    // The time zone is set before any timestamp is written, so stored text carries +03:00 and
    // "today" is a local date.
    testing::useTurkeyTime();
    DiningTable tb{.id = "t1", .name = "Masa 1"};
    // Every order made by the helper names t1; the foreign key needs this row to exist first.
    ASSERT_TRUE(tables.Create(tb));
  }

  // EXPECT rather than ASSERT, because a helper that returns a value cannot use ASSERT; a failed
  // create is still reported with its id.
  Order order(const std::string& id, const std::string& number, const std::string& status = "open",
              int64_t createdAt = kNoon) {
    Order o{.id = id, .orderNumber = number, .tableId = "t1", .waiterId = "w1", .status = status};
    o.createdAt = Timestamp::fromUnix(createdAt);
    EXPECT_TRUE(orders.Create(o)) << id;
    return o;
  }

  // The line total is the unit price times the quantity: a quantity of 2 gives 200.
  OrderItem item(const std::string& id, const std::string& orderId, const std::string& name,
                 int64_t qty = 1) {
    OrderItem i{.id = id, .orderId = orderId, .menuItemId = "m", .name = name,
                .quantity = qty, .unitPrice = 100, .totalPrice = 100 * qty, .createdBy = "w1"};
    EXPECT_TRUE(orders.AddItem(i)) << id;
    return i;
  }

  TempDB t;
  OrderRepository orders{t.db()};
  TableRepository tables{t.db()};
  PaymentRepository payments{t.db()};
};

TEST_F(OrderRepo, CreateFillsDefaultsAndStoresNoTableAsNull) {
  // No table, status or type is given: Create writes the defaults back into the caller's order,
  // including its createdAt, which the read below must match exactly.
  Order o{.id = "o1", .orderNumber = "ORD-0001", .waiterId = "w1"};
  ASSERT_TRUE(orders.Create(o));
  EXPECT_EQ(o.status, "open");
  EXPECT_EQ(o.orderType, "dine_in");
  auto got = orders.GetByID("o1");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_FALSE(got->tableId.has_value());
  EXPECT_FALSE(got->table.has_value());
  EXPECT_FALSE(got->closedAt.has_value());
  EXPECT_EQ(got->createdAt, o.createdAt);

  // A repeated order number is refused, and the database's own constraint message reaches the
  // caller unchanged.
  Order dup{.id = "o2", .orderNumber = "ORD-0001", .waiterId = "w1"};
  auto st = orders.Create(dup);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "UNIQUE constraint failed: orders.order_number");

  // An unknown table id fails the foreign key rather than being stored.
  Order badTable{.id = "o3", .orderNumber = "ORD-0003", .tableId = "nope", .waiterId = "w1"};
  EXPECT_EQ(orders.Create(badTable).error().message(), "FOREIGN KEY constraint failed");
}

TEST_F(OrderRepo, GetByIDAttachesItemsPaymentsAndTable) {
  order("o1", "ORD-0001");
  item("i1", "o1", "Çay");
  item("i2", "o1", "Simit", 2);
  // Lines come back in insertion order: "i0" sorts first by id but is read last.
  item("i0", "o1", "Su");  // insertion order, not id order
  Payment p{.id = "p1", .orderId = "o1", .method = "cash", .amount = 300, .processedBy = "c"};
  ASSERT_TRUE(payments.Create(p));

  auto got = orders.GetByID("o1");
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->items.size(), 3u);
  EXPECT_EQ(got->items[0].name, "Çay");
  EXPECT_EQ(got->items[1].name, "Simit");
  EXPECT_EQ(got->items[1].quantity, 2);
  EXPECT_EQ(got->items[2].name, "Su");
  EXPECT_EQ(got->items[0].status, "new");
  ASSERT_EQ(got->payments.size(), 1u);
  EXPECT_EQ(got->payments[0].amount, 300);
  ASSERT_TRUE(got->table.has_value());
  EXPECT_EQ(got->table->name, "Masa 1");

  auto missing = orders.GetByID("none");
  ASSERT_FALSE(missing.has_value());
  // A missing order yields the Turkish not-found text wrapping the generic "record not found".
  EXPECT_EQ(missing.error().message(), "sipariş bulunamadı: record not found");
}

TEST_F(OrderRepo, GetByTableFindsTheOpenOrderWithTheSmallerID) {
  auto none = orders.GetByTable("t1");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), "sipariş bulunamadı: record not found");

  // Orders b and c are both open on t1, and the paid order a is skipped. Of the open ones, b wins
  // by its smaller id. GetByTable attaches lines and payments but not the table row.
  order("b", "ORD-0002");
  order("a", "ORD-0001", "paid");
  order("c", "ORD-0003");
  item("i1", "b", "Çay");
  Payment p{.id = "p1", .orderId = "b", .method = "cash", .amount = 1, .processedBy = "c"};
  ASSERT_TRUE(payments.Create(p));
  auto got = orders.GetByTable("t1");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->id, "b");
  EXPECT_EQ(got->items.size(), 1u);
  EXPECT_EQ(got->payments.size(), 1u);  // the balance shown needs them
  EXPECT_FALSE(got->table.has_value());
}

TEST_F(OrderRepo, OpenOrdersNewestFirstWithoutClosedOnes) {
  // Only open, preparing and ready count as open. By creation time, newest first: o6 (+240), o2
  // (+60), o5 (+30), o1 (0). The paid o3 and the cancelled o4 are dropped, while o6, which has no
  // table, is kept.
  order("o1", "ORD-0001", "open", kNoon);
  order("o2", "ORD-0002", "preparing", kNoon + 60);
  order("o3", "ORD-0003", "paid", kNoon + 120);
  order("o4", "ORD-0004", "cancelled", kNoon + 180);
  order("o5", "ORD-0005", "ready", kNoon + 30);
  Order other{.id = "o6", .orderNumber = "ORD-0006", .waiterId = "w2"};
  other.createdAt = Timestamp::fromUnix(kNoon + 240);
  ASSERT_TRUE(orders.Create(other));
  item("i1", "o2", "Çay");
  item("i2", "o1", "Su");

  auto open = orders.GetOpenOrders();
  ASSERT_TRUE(open.has_value());
  std::vector<std::string> ids;
  for (const auto& o : *open) ids.push_back(o.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"o6", "o2", "o5", "o1"}));
  EXPECT_EQ((*open)[1].items.size(), 1u);
  EXPECT_EQ((*open)[3].items[0].name, "Su");
  // Orders on t1 carry their table, and the tableless o6 has none.
  EXPECT_TRUE((*open)[1].table.has_value());
  EXPECT_FALSE((*open)[0].table.has_value());

  // Waiter w1 has five orders, but only the three open ones are listed, newest (o2) first.
  auto mine = orders.GetByWaiter("w1");
  ASSERT_TRUE(mine.has_value());
  ASSERT_EQ(mine->size(), 3u);
  EXPECT_EQ((*mine)[0].id, "o2");
}

TEST_F(OrderRepo, UpdateWritesOrderColumnsOnly) {
  Order o = order("o1", "ORD-0001");
  item("i1", "o1", "Çay");
  o.status = "paid";
  o.grandTotal = 4500;
  o.cashierId = "c1";
  o.closedAt = Timestamp::fromUnix(kNoon + 600);
  // The changed line list is ignored: Update must neither delete i1 nor insert the ghost line.
  o.items.clear();  // must not delete stored lines
  o.items.push_back(OrderItem{.id = "ghost", .orderId = "o1", .name = "Hayalet"});
  ASSERT_TRUE(orders.Update(o));
  auto got = orders.GetByID("o1");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->status, "paid");
  EXPECT_EQ(got->grandTotal, 4500);
  EXPECT_EQ(got->cashierId, std::optional<std::string>("c1"));
  EXPECT_EQ(got->closedAt, Timestamp::fromUnix(kNoon + 600));
  EXPECT_EQ(got->createdAt, Timestamp::fromUnix(kNoon));
  ASSERT_EQ(got->items.size(), 1u);
  EXPECT_EQ(got->items[0].id, "i1");

  DiningTable t2{.id = "t2", .name = "Masa 2"};
  ASSERT_TRUE(tables.Create(t2));
  // Moving an order to another table needs that table to exist; an unknown id fails the foreign
  // key.
  ASSERT_TRUE(orders.UpdateTableID("o1", "t2"));
  EXPECT_EQ(orders.GetByID("o1")->table->name, "Masa 2");
  EXPECT_EQ(orders.UpdateTableID("o1", "nope").error().message(), "FOREIGN KEY constraint failed");
}

// An update writes only the columns that changed: each change, to a value
// or back to NULL, is stored; unchanged indexed columns cost no page.
TEST_F(OrderRepo, UpdateStoresEachChangeAndWritesNoUnchangedIndex) {
  DiningTable t2{.id = "t2", .name = "Masa 2"};
  ASSERT_TRUE(tables.Create(t2));
  Order o = order("o1", "ORD-0001");
  struct Step {
    const char* what;
    std::function<void(Order&)> change;
  };
  // The steps apply in turn to the same order, so each builds on the last. Setting an optional
  // column and resetting it to NULL must both round-trip. The last step stores an unchanged order.
  const std::vector<Step> steps = {
      {"total", [](Order& x) { x.grandTotal = 12550; }},
      {"table", [](Order& x) { x.tableId = "t2"; }},
      {"no table", [](Order& x) { x.tableId.reset(); }},
      {"cashier and close", [](Order& x) {
         x.cashierId = "c1";
         x.closedAt = Timestamp::fromUnix(kNoon + 60);
         x.status = "paid";
       }},
      {"reopened", [](Order& x) {
         x.cashierId.reset();
         x.closedAt.reset();
         x.status = "open";
       }},
      {"note", [](Order& x) { x.note = "Acısız, İçecekler önce"; }},
      {"nothing", [](Order&) {}},
  };
  for (const auto& step : steps) {
    step.change(o);
    ASSERT_TRUE(orders.Update(o)) << step.what;
    auto got = orders.GetByID("o1");
    ASSERT_TRUE(got.has_value()) << step.what;
    EXPECT_EQ(got->grandTotal, o.grandTotal) << step.what;
    EXPECT_EQ(got->tableId, o.tableId) << step.what;
    EXPECT_EQ(got->cashierId, o.cashierId) << step.what;
    EXPECT_EQ(got->closedAt, o.closedAt) << step.what;
    EXPECT_EQ(got->status, o.status) << step.what;
    EXPECT_EQ(got->note, o.note) << step.what;
    EXPECT_EQ(got->orderNumber, "ORD-0001") << step.what;
    EXPECT_EQ(got->createdAt, Timestamp::fromUnix(kNoon)) << step.what;
  }

  // A new total touches the order's row alone, not its seven indexes.
  int64_t frames = -1;
  // Column 1 of SQLite's wal_checkpoint result is the number of frames in the write-ahead log.
  auto walFrames = [&](const char* mode) {
    EXPECT_TRUE(t.db()->Query(std::string("PRAGMA wal_checkpoint(") + mode + ")", {}, [&](const Row& r) {
                    frames = r.int64(1);
                  }).has_value());
    return frames;
  };
  // TRUNCATE empties the log first, so the PASSIVE count after the update counts only the frames
  // that one update wrote.
  walFrames("TRUNCATE");
  o.grandTotal += 100;
  ASSERT_TRUE(orders.Update(o));
  EXPECT_LE(walFrames("PASSIVE"), 2) << "pages written for a new total";
  EXPECT_EQ(orders.GetByID("o1")->grandTotal, o.grandTotal);
}

TEST_F(OrderRepo, ItemWritesAndTheForeignKey) {
  order("o1", "ORD-0001");
  OrderItem i{.id = "i1", .orderId = "o1", .menuItemId = "m", .name = "Çay", .unitPrice = 100,
              .totalPrice = 100, .createdBy = "w"};
  // AddItem fills in a default quantity of 1, the status "new" and a creation time, and writes
  // them back into i.
  ASSERT_TRUE(orders.AddItem(i));
  EXPECT_EQ(i.quantity, 1);
  EXPECT_EQ(i.status, "new");
  EXPECT_FALSE(i.createdAt.isZero());

  i.quantity = 3;
  i.totalPrice = 300;
  i.status = "sent";
  i.portionId = "p1";
  // UpdateItem changes quantity, price, status and portion but must keep the stored creation time.
  ASSERT_TRUE(orders.UpdateItem(i));
  auto got = orders.GetByID("o1");
  ASSERT_EQ(got->items.size(), 1u);
  EXPECT_EQ(got->items[0].quantity, 3);
  EXPECT_EQ(got->items[0].status, "sent");
  EXPECT_EQ(got->items[0].portionId, std::optional<std::string>("p1"));
  EXPECT_EQ(got->items[0].createdAt, i.createdAt);

  ASSERT_TRUE(orders.RemoveItem("i1"));
  // Removing a line that is already gone still succeeds.
  ASSERT_TRUE(orders.RemoveItem("i1"));  // already gone: no error
  EXPECT_TRUE(orders.GetByID("o1")->items.empty());

  // Lines and payments on an unknown order both fail the foreign key.
  OrderItem orphan{.id = "x", .orderId = "none", .menuItemId = "m", .name = "X", .createdBy = "w"};
  EXPECT_EQ(orders.AddItem(orphan).error().message(), "FOREIGN KEY constraint failed");
  Payment p{.id = "p", .orderId = "none", .method = "cash", .amount = 1, .processedBy = "c"};
  EXPECT_EQ(payments.Create(p).error().message(), "FOREIGN KEY constraint failed");
}

TEST_F(OrderRepo, SplittingALineInATransactionIsAllOrNothing) {
  order("o1", "ORD-0001");
  OrderItem line = item("i1", "o1", "Çay", 3);
  // The second write fails (duplicate id): the first must not stay.
  auto st = t.db()->Transaction([&]() -> Status {
    line.quantity = 1;
    line.totalPrice = 100;
    if (auto s = orders.UpdateItem(line); !s) return s;
    OrderItem copy = line;
    copy.quantity = 2;
    copy.totalPrice = 200;
    return orders.AddItem(copy);  // same id as the line: refused
  });
  ASSERT_FALSE(st.has_value());
  auto got = orders.GetByID("o1");
  ASSERT_EQ(got->items.size(), 1u);
  EXPECT_EQ(got->items[0].quantity, 3);
}

TEST_F(OrderRepo, MaxSequence) {
  struct Case {
    std::vector<std::string> numbers;
    std::string prefix;
    int64_t want;
  };
  // The sequence is read from the digits after prefix and "-". Leading digits count ("0012abc"
  // gives 12), and none give 0. Values compare as numbers, so 10000 beats 9999. Longer prefixes
  // such as "ORD25011" and "25011", and neighbours such as "2502", are not matched.
  const Case cases[] = {
      {{}, "ORD2501", 0},
      {{"ORD2501-0001", "ORD2501-0007", "ORD2412-0099"}, "ORD2501", 7},
      {{"ORD2501-9999", "ORD2501-10000"}, "ORD2501", 10000},
      {{"ORD2501-9999", "ORD2501-10000", "ORD2501-10001"}, "ORD2501", 10001},
      {{"ORD2501-0012abc"}, "ORD2501", 12},
      {{"ORD2501-abc"}, "ORD2501", 0},
      {{"A-B-0005"}, "A-B", 0},      // the prefix itself has a "-"
      {{"ORD2501-0003-2"}, "ORD2501", 0},
      {{"ord2501-0004"}, "ORD2501", 4},  // LIKE ignores ASCII case
      {{"ORD25011-0009", "ORD2501-0002"}, "ORD2501", 2},
      // Digit-only prefixes (the real form, "2501") take the index range.
      {{"2501-9999", "2501-10000"}, "2501", 10000},
      {{"2501-0003", "25011-0009", "2502-0001", "2500-0004", "2501.-0008"}, "2501", 3},
      {{"2501-0003-1", "2501-0002"}, "2501", 2},
      {{"2501-"}, "2501", 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A fresh database per case, so numbers from earlier cases cannot raise the maximum.
    TempDB fresh;
    OrderRepository repo(fresh.db());
    for (const auto& number : c.numbers) {
      Order o{.id = "o" + std::to_string(++n), .orderNumber = number, .waiterId = "w"};
      ASSERT_TRUE(repo.Create(o)) << number;
    }
    auto got = repo.GetMaxSequence(c.prefix);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.want) << c.prefix << " over " << ::testing::PrintToString(c.numbers);
  }
}

TEST_F(OrderRepo, TimestampsAreStoredAsLocalTextAndReadBackExactly) {
  order("o1", "ORD-0001");
  Payment p{.id = "p", .orderId = "o1", .method = "cash", .amount = 1, .processedBy = "c"};
  // Half a second in nanoseconds, which must show up as ".5" in the stored text.
  p.createdAt = Timestamp::fromUnix(kNoon, 500000000);
  ASSERT_TRUE(payments.Create(p));
  std::string stored;
  (void)t.db()->Query("SELECT created_at FROM payments WHERE id = 'p'", {},
                      [&](const Row& r) { stored = r.text(0); });
  // Stored as local time with a space separator and the offset; toJSON below uses "T" instead.
  EXPECT_EQ(stored, "2025-01-15 14:30:12.5+03:00");
  auto back = payments.GetByOrderID("o1");
  ASSERT_EQ(back->size(), 1u);
  EXPECT_EQ((*back)[0].createdAt, p.createdAt);
  EXPECT_EQ((*back)[0].createdAt.toJSON(), "2025-01-15T14:30:12.5+03:00");
}

TEST_F(OrderRepo, PaymentSums) {
  order("o1", "ORD-0001");
  // With no payments, the sum is 0, not an error.
  EXPECT_EQ(*payments.SumByOrderID("o1"), 0);
  Payment a{.id = "a", .orderId = "o1", .method = "cash", .amount = 1000, .processedBy = "c"};
  Payment b{.id = "b", .orderId = "o1", .method = "card", .amount = 250, .processedBy = "c"};
  a.createdAt = Timestamp::fromUnix(kNoon + 10);
  b.createdAt = Timestamp::fromUnix(kNoon);
  ASSERT_TRUE(payments.Create(a));
  ASSERT_TRUE(payments.Create(b));
  EXPECT_EQ(*payments.SumByOrderID("o1"), 1250);
  auto list = payments.GetByOrderID("o1");
  ASSERT_EQ(list->size(), 2u);
  // Oldest first by creation time: b (kNoon) comes before a (kNoon+10), although a was written
  // first.
  EXPECT_EQ((*list)[0].id, "b");  // oldest first
  EXPECT_EQ((*list)[1].createdAt, Timestamp::fromUnix(kNoon + 10));
}

TEST_F(OrderRepo, TodayTotalsUseTheLocalDate) {
  order("o1", "ORD-0001", "paid");
  // Local 2025-01-16 00:30 (+03:00) is still 2025-01-15 in UTC.
  const int64_t justAfterMidnight = 1736976600;
  // "Today" is the day of the repository's clock, at 01:30 local.
  PaymentRepository atNight(t.db(), std::make_shared<FixedClock>(Timestamp::fromUnix(justAfterMidnight + 3600)));

  Payment other{.id = "p0", .orderId = "o1", .method = "other", .amount = 999,
                .processedBy = "c"};
  other.createdAt = Timestamp::fromUnix(justAfterMidnight);
  ASSERT_TRUE(atNight.Create(other));
  // A payment of the "other" method counts in neither the cash nor the card total.
  auto onlyOther = atNight.GetTodayTotals();
  ASSERT_TRUE(onlyOther.has_value());
  EXPECT_EQ(onlyOther->cash, 0);
  EXPECT_EQ(onlyOther->card, 0);

  struct P {
    const char* id;
    const char* method;
    int64_t amount;
    int64_t at;
  };
  const P list[] = {
      {"p1", "cash", 1000, justAfterMidnight},           // today, 00:30 local
      {"p2", "cash", 500, justAfterMidnight + 600},      // today
      {"p3", "card", 700, justAfterMidnight + 60},       // today
      {"p4", "cash", 4000, justAfterMidnight - 3600},    // yesterday 23:30 local
      {"p5", "Cash", 123, justAfterMidnight},            // not exactly "cash"
  };
  // Both p1 (00:30 local, 21:30 UTC on the 15th) and p4 (23:30 local on the 15th) fall on 15
  // January in UTC. Only the local date tells them apart, so cash is 1000 + 500 = 1500. The method
  // must match exactly, so "Cash" is left out.
  for (const P& p : list) {
    Payment pay{.id = p.id, .orderId = "o1", .method = p.method, .amount = p.amount,
                .processedBy = "c"};
    pay.createdAt = Timestamp::fromUnix(p.at);
    ASSERT_TRUE(atNight.Create(pay)) << p.id;
  }
  auto totals = atNight.GetTodayTotals();
  ASSERT_TRUE(totals.has_value());
  EXPECT_EQ(totals->cash, 1500);
  EXPECT_EQ(totals->card, 700);
}

}  // namespace
}  // namespace brivex

namespace brivex {
namespace {

// Every read of an order (one, by table, the open list, a waiter's list)
// carries its payments, so the balance shown anywhere is the real one, and
// each line names who added it.
TEST_F(OrderRepo, EveryReadCarriesPaymentsAndTheAdderName) {
  // The first line's adder w1 gets this name; the second line's adder "gone" has no user row, so
  // its name reads empty.
  User ayse{.id = "w1", .name = "Ayşe", .pin = "h", .role = "waiter"};
  ASSERT_TRUE(UserRepository(t.db()).Create(ayse));
  Order o = order("o1", "ORD-0001");
  // The total is 17000 and 8500 is paid, so every read must show 8500 paid and 8500 still owed.
  o.grandTotal = 17000;
  ASSERT_TRUE(orders.Update(o));
  item("i1", "o1", "Kebap");
  OrderItem ghost{.id = "i2", .orderId = "o1", .menuItemId = "m", .name = "Çay", .quantity = 1,
                  .unitPrice = 100, .totalPrice = 100, .createdBy = "gone"};
  ASSERT_TRUE(orders.AddItem(ghost));
  Payment half{.id = "p1", .orderId = "o1", .method = "other", .amount = 8500, .processedBy = "c"};
  half.paymentType = "Multinet";
  ASSERT_TRUE(payments.Create(half));

  // The ASSERTs inside the lambda end only the lambda, so the remaining reads are still checked
  // after a failure.
  auto check = [](const Result<Order>& got, const char* read) {
    ASSERT_TRUE(got.has_value()) << read << ": " << got.error().message();
    ASSERT_EQ(got->payments.size(), 1u) << read;
    EXPECT_EQ(got->payments[0].paymentType, "Multinet") << read;
    EXPECT_EQ(got->paidTotal(), 8500) << read;
    EXPECT_EQ(got->balance(), 8500) << read;
    ASSERT_EQ(got->items.size(), 2u) << read;
    EXPECT_EQ(got->items[0].createdByName, "Ayşe") << read;
    EXPECT_EQ(got->items[1].createdByName, "") << read;
  };
  check(orders.GetByID("o1"), "by id");
  check(orders.GetByTable("t1"), "by table");
  auto open = orders.GetOpenOrders();
  ASSERT_TRUE(open.has_value());
  ASSERT_EQ(open->size(), 1u);
  check(open->front(), "open list");
  auto mine = orders.GetByWaiter("w1");
  ASSERT_TRUE(mine.has_value());
  ASSERT_EQ(mine->size(), 1u);
  check(mine->front(), "waiter's list");
}

}  // namespace
}  // namespace brivex
