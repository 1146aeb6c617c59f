/*
 * Checks the JSON that toJSON builds for domain types: key order, which fields are dropped when
 * empty or absent, derived fields (paid_total, balance, change, payment_type) and timestamp text.
 * ordered_json keeps insertion order, so keys() shows the exact order toJSON writes. The fixture
 * pins the process time zone to a fixed +03 offset, so local times format the same on every
 * machine.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/json_body.hpp"
#include "domain/json.hpp"

namespace brivex {
namespace {

using nlohmann::ordered_json;

std::vector<std::string> keys(const ordered_json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

class DomainJSON : public ::testing::Test {
 protected:
  void SetUp() override {
    // In a POSIX TZ string the offset sign is inverted, so "-3" means three hours ahead of UTC.
    // tzset makes the C time functions pick up the change.
    setenv("TZ", "<+03>-3", 1);
    tzset();
  }
};

TEST_F(DomainJSON, UserNeverCarriesThePIN) {
  User u{"u1", "Ayşe", "$2a$10$hashhashhash", "waiter", true, {}, {}};
  ordered_json j = toJSON(u);
  EXPECT_EQ(keys(j), (std::vector<std::string>{"id", "name", "role", "is_active", "created_at",
                                               "updated_at"}));
  EXPECT_EQ(encodeJSON(j).find("hash"), std::string::npos);
  // A default timestamp is still written, as the zero time in UTC, rather than left out.
  EXPECT_EQ(j["created_at"], "0001-01-01T00:00:00Z");
}

TEST_F(DomainJSON, OrderLeavesOutEmptyListsAndAbsentOptionals) {
  Order o;
  o.id = "o1";
  o.orderNumber = "ORD-0001";
  o.waiterId = "w";
  o.status = "open";
  o.orderType = "dine_in";
  o.createdAt = Timestamp::fromUnix(1736940612, 500000000);
  EXPECT_EQ(keys(toJSON(o)),
            (std::vector<std::string>{"id", "order_number", "waiter_id", "status", "order_type",
                                      "sub_total", "tax_total", "discount_total", "grand_total",
                                      "note", "payments", "paid_total", "balance", "created_at",
                                      "updated_at"}));
  // Money owed is always spelled out, even before anything is paid.
  EXPECT_EQ(toJSON(o)["payments"], ordered_json::array());
  // Half a second of nanoseconds is printed as ".5" with the local +03:00 offset; trailing zeros
  // are dropped.
  EXPECT_EQ(toJSON(o)["created_at"], "2025-01-15T14:30:12.5+03:00");

  o.tableId = "t1";
  // An engaged optional holding an empty string is emitted. An unset optional, like tableId before
  // this, is left out.
  o.cashierId = "";  // present though empty: kept
  o.items.push_back(OrderItem{.id = "i1", .orderId = "o1", .name = "Çay", .quantity = 2});
  o.payments.push_back(Payment{.id = "p1", .orderId = "o1", .method = "cash", .amount = 3000});
  o.table = DiningTable{.id = "t1", .name = "Masa 1"};
  o.closedAt = Timestamp::fromUnix(1736940612);
  ordered_json j = toJSON(o);
  EXPECT_EQ(keys(j), (std::vector<std::string>{
                         "id", "order_number", "table_id", "waiter_id", "cashier_id", "status",
                         "order_type", "sub_total", "tax_total", "discount_total", "grand_total",
                         "note", "items", "payments", "paid_total", "balance", "table",
                         "created_at", "updated_at", "closed_at"}));
  EXPECT_EQ(j["cashier_id"], "");
  EXPECT_EQ(j["items"][0]["name"], "Çay");
  EXPECT_FALSE(j["items"][0].contains("portion_id"));
  EXPECT_FALSE(j["table"].contains("active_order_id"));
  // With no nanoseconds, the fractional part is omitted entirely.
  EXPECT_EQ(j["closed_at"], "2025-01-15T14:30:12+03:00");
}

// What is left to pay never goes below zero, and a payment names its type
// even on rows written before types existed.
TEST_F(DomainJSON, OrderBalanceAndPaymentTypes) {
  struct Case {
    const char* what;
    int64_t grandTotal;
    std::vector<Payment> payments;
    int64_t paid, balance;
  };
  // balance is grand total minus paid, floored at zero. For example, 1000 − 1500 gives 0 in the
  // last case rather than −500.
  const Case cases[] = {
      {"nothing paid", 17000, {}, 0, 17000},
      {"half of an equal split", 17000, {Payment{.method = "cash", .amount = 8500}}, 8500, 8500},
      {"mixed kinds add up",
       17000,
       {Payment{.method = "cash", .amount = 5000}, Payment{.method = "other", .amount = 12000}},
       17000,
       0},
      {"overpaid order owes nothing", 1000, {Payment{.method = "card", .amount = 1500}}, 1500, 0},
  };
  for (const auto& c : cases) {
    Order o;
    o.grandTotal = c.grandTotal;
    o.payments = c.payments;
    ordered_json j = toJSON(o);
    EXPECT_EQ(j["paid_total"], c.paid) << c.what;
    EXPECT_EQ(j["balance"], c.balance) << c.what;
    EXPECT_EQ(j["payments"].size(), c.payments.size()) << c.what;
  }

  // Without a paymentType, the name falls back to a fixed name per method. A set paymentType
  // overrides it, even for "other".
  const std::pair<Payment, std::string> named[] = {
      {Payment{.method = "cash"}, "Nakit"},
      {Payment{.method = "card"}, "Kredi Kartı"},
      {Payment{.method = "other"}, "Diğer"},
      {Payment{.method = "other", .paymentType = "Multinet"}, "Multinet"},
  };
  for (const auto& [p, name] : named) EXPECT_EQ(toJSON(p)["payment_type"], name) << p.method;

  Payment cash{.id = "p1", .orderId = "o1", .method = "cash", .amount = 21500, .received = 25000};
  ordered_json pj = toJSON(cash);
  EXPECT_EQ(keys(pj), (std::vector<std::string>{"id", "order_id", "method", "amount", "processed_by",
                                                "created_at", "payment_type", "received", "change"}));
  // Change is received minus amount: 25000 − 21500 = 3500.
  EXPECT_EQ(pj["change"], 3500);
  // A card charge never gives change, whatever was typed as received.
  EXPECT_EQ(toJSON(Payment{.method = "card", .amount = 21500, .received = 21500})["change"], 0);
}

TEST_F(DomainJSON, CategoryAndMenuItemAssociations) {
  Category c{.id = "c1", .name = "İçecekler", .printStation = "bar", .isActive = true};
  EXPECT_FALSE(toJSON(c).contains("items"));
  MenuItem m{.id = "m1", .categoryId = "c1", .name = "Çay", .price = 1500, .taxRate = 10};
  ordered_json mj = toJSON(m);
  EXPECT_FALSE(mj.contains("portions"));
  EXPECT_FALSE(mj.contains("category"));
  c.items.push_back(m);
  ordered_json cj = toJSON(c);
  EXPECT_EQ(keys(cj), (std::vector<std::string>{"id", "name", "sort_order", "color", "icon_url",
                                                "print_station", "is_active", "items",
                                                "created_at", "updated_at"}));
  EXPECT_EQ(cj["items"][0]["price"], 1500);
  m.category = std::make_shared<Category>(Category{.id = "c1", .name = "İçecekler"});
  EXPECT_EQ(toJSON(m)["category"]["name"], "İçecekler");
}

TEST_F(DomainJSON, ReportRowsUseTheirKeys) {
  // The positional initializer gives eight values. refund_total keeps its default of 0 and is
  // still written as the last key.
  EXPECT_EQ(encodeJSON(toJSON(DailySalesRow{"2025-01-15", 2, 11800, 1800, 10000, 1800, 0, 1})),
            R"({"date":"2025-01-15","order_count":2,"grand_total":11800,"tax_total":1800,)"
            R"("cash_total":10000,"card_total":1800,"other_total":0,"cancel_count":1,"refund_total":0})");
  EXPECT_EQ(encodeJSON(toJSON(TaxBreakdownRow{1, 45, 4500, 4455})),
            R"({"tax_rate":1,"tax_total":45,"base_total":4500,"net_total":4455})");
  EXPECT_EQ(encodeJSON(toJSON(PaymentMethodRow{"other", 4500, 2, {{"Multinet", "other", 2, 4500}}})),
            R"({"method":"other","total":4500,"count":2,)"
            R"("by_type":[{"payment_type":"Multinet","kind":"other","count":2,"total":4500}]})");
  // An empty vector encodes as an empty array, not null.
  EXPECT_EQ(encodeJSON(toJSON(std::vector<HourlySalesRow>{})), "[]");
}

}  // namespace
}  // namespace brivex
