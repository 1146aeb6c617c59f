// Discounts and ikram through the handheld's door, over real loopback HTTP:
// a waiter needs a manager's PIN (the pad opens on the code), the limit is
// the desk's, and the audit row names the manager.
#include "waiter_api_fixture.hpp"

namespace brivex::testing {
namespace {

class WaiterDiscounts : public WaiterAPIFixture {
 protected:
  // Creates a user with the given role and returns a fresh access token for it. The tests assign
  // it to `token`, so every later call() and post() goes out as that user instead of the fixture's
  // cashier.
  std::string tokenFor(const std::string& name, const std::string& pin, const std::string& role) {
    auto u = auth->CreateUser(name, pin, role);
    EXPECT_TRUE(u.has_value());
    return auth->generateTokenPair(*u)->accessToken;
  }
  // An order of one Adana (90,00) and two Ayran (2 × 15,00) opened on the phone.
  nlohmann::json openOrder() {
    // Opens the order on masa1, then adds the kebap and two ayran. The last add's answer carries
    // the whole order, so its id, lines and totals come back in hundredths: 9000 + 2 × 1500 =
    // 12000.
    auto o = post("/api/orders", {{"table_id", masa1}});
    EXPECT_EQ(o.status, 200) << o.body;
    const std::string id = json(o)["id"];
    EXPECT_EQ(post("/api/orders/add-item", {{"order_id", id}, {"menu_item_id", kebap}, {"quantity", 1}}).status, 200);
    auto last = post("/api/orders/add-item", {{"order_id", id}, {"menu_item_id", ayran}, {"quantity", 2}});
    EXPECT_EQ(last.status, 200) << last.body;
    return json(last);
  }
};

TEST_F(WaiterDiscounts, AWaitersDiscountAndIkramNeedAManagersPin) {
  (void)auth->CreateUser("Müdür", "1357", "admin");
  // With a waiter's token the discount and complimentary routes ask for a manager's PIN. The admin
  // created just above holds 1357.
  token = tokenFor("Garson", "8642", "waiter");
  const nlohmann::json order = openOrder();
  const std::string id = order["id"];
  std::string ayranLine;
  // Keeps the ayran line's id for the complimentary call further down. If several lines matched,
  // the last one would win.
  for (const auto& i : order["items"])
    if (i["menu_item_id"] == ayran) ayranLine = i["id"];

  // A missing PIN and a wrong PIN both get 403 with the same code, "manager_approval". Only the
  // error text tells them apart.
  struct Case {
    const char* pin;
    int status;
    const char* error;
  } cases[] = {
      {"", 403, "Yönetici onayı gerekli"},
      {"0000", 403, "Geçersiz yönetici PIN'i"},
  };
  for (const auto& c : cases) {
    auto r = post("/api/orders/discount", {{"order_id", id}, {"scope", "order"}, {"kind", "percent"}, {"value", 100},
                                           {"reason", "Müdavim"}, {"approver_pin", c.pin}});
    EXPECT_EQ(r.status, c.status) << c.pin << " " << r.body;
    EXPECT_EQ(json(r).value("error", ""), c.error) << r.body;
    EXPECT_EQ(json(r).value("code", ""), "manager_approval") << r.body;
  }
  // The percent value is in tenths of a percent, so 100 means 10 %. That gives 12000 × 10 % = 1200
  // off and 12000 − 1200 = 10800 to pay.
  auto ok = post("/api/orders/discount", {{"order_id", id}, {"scope", "order"}, {"kind", "percent"}, {"value", 100},
                                          {"reason", "Müdavim"}, {"approver_pin", "1357"}});
  ASSERT_EQ(ok.status, 200) << ok.body;
  const auto j = json(ok);
  ASSERT_EQ(j["discounts"].size(), 1u);
  EXPECT_EQ(j["discounts"][0]["amount"], 1200);
  EXPECT_EQ(j["discount_total"], 1200);
  EXPECT_EQ(j["grand_total"], 10800);
  // The approved discount records who approved it. The audit check below names that manager.
  EXPECT_TRUE(j["discounts"][0].contains("approved_by"));

  // Gives one of the two ayran units. The other unit on the line is still charged.
  auto gift = post("/api/orders/complimentary",
                   {{"order_item_id", ayranLine}, {"quantity", 1}, {"reason", "bizden"}, {"approver_pin", "1357"}});
  ASSERT_EQ(gift.status, 200) << gift.body;
  int gifts = 0;
  const auto after = json(gift);
  // Counts the gifted lines. A gifted unit keeps its list price of 1500, but nothing is charged
  // for it.
  for (const auto& i : after["items"]) {
    if (i.value("complimentary", false)) {
      ++gifts;
      EXPECT_EQ(i["list_price"], 1500);
      EXPECT_EQ(i["total_price"], 0);
    }
  }
  EXPECT_EQ(gifts, 1) << gift.body;
  // 90,00 + 15,00 charged, less 10 % of them spread again.
  EXPECT_EQ(json(gift)["grand_total"], 10500 - 1050);

  // Reads the audit rows for orders and looks only at the discount and complimentary actions. Each
  // must name the waiter as user and the manager as approver, come from the "waiter" terminal, and
  // keep the PIN out of its details.
  auto rows = audit->List(AuditQuery{"", "", "", "order"});
  ASSERT_TRUE(rows.has_value());
  int seen = 0;
  for (const auto& r : *rows) {
    if (r.action != "order.discount_applied" && r.action != "order.complimentary") continue;
    ++seen;
    EXPECT_EQ(r.userName, "Garson") << r.action;
    EXPECT_EQ(r.approverName, "Müdür") << r.action;
    EXPECT_EQ(r.terminal, "waiter") << r.action;
    EXPECT_EQ(r.details.dump().find("1357"), std::string::npos) << "the PIN reached the journal";
  }
  // Exactly two rows: one for the discount and one for the gift.
  EXPECT_EQ(seen, 2);

  // The waiter takes back its own discount without a PIN; the order is whole
  // again and carries no discount list.
  auto removed = post("/api/orders/remove-discount",
                      {{"order_id", id}, {"discount_id", j["discounts"][0]["id"]}});
  ASSERT_EQ(removed.status, 200) << removed.body;
  const auto back = json(removed);
  // After removal the "discounts" key is absent rather than an empty list.
  EXPECT_FALSE(back.contains("discounts")) << removed.body;
  EXPECT_EQ(back["discount_total"], 0);
  // The total is 10500 and not 12000, because the gifted ayran stays free after the discount goes.
  EXPECT_EQ(back["grand_total"], 10500);
}

TEST_F(WaiterDiscounts, ACashierOnThePhoneKeepsTheDesksLimitAndMalformedBodiesAre400) {
  token = tokenFor("Kasa", "1470", "cashier");
  const std::string id = openOrder()["id"];
  // 250 tenths is 25 %, over the cashier's 20 % limit. That is refused as a permission matter
  // (403), not as a malformed request.
  auto over = post("/api/orders/discount",
                   {{"order_id", id}, {"scope", "order"}, {"kind", "percent"}, {"value", 250}, {"reason", "Müdavim"}});
  EXPECT_EQ(over.status, 403) << over.body;
  EXPECT_EQ(json(over).value("error", ""), "indirim yetkiniz yok: en fazla %20");
  // An amount of 12001 is one more than the 12000 payable, so it fails as a bad request (400).
  auto tooMuch = post("/api/orders/discount",
                      {{"order_id", id}, {"scope", "order"}, {"kind", "amount"}, {"value", 12001}, {"reason", "Yuvarlama"}});
  EXPECT_EQ(tooMuch.status, 400) << tooMuch.body;
  EXPECT_EQ(json(tooMuch).value("error", ""), "indirim ödenecek tutarı aşıyor");
  // Scope, kind and reason are missing and the value is not a number, so the request is refused
  // with 400.
  auto bad = post("/api/orders/discount", {{"order_id", id}, {"value", "on"}});
  EXPECT_EQ(bad.status, 400) << bad.body;
  auto kitchen = tokenFor("Mutfak", "3579", "kitchen");
  token = kitchen;
  // The reasons the line menu offers, for any logged-in handheld.
  auto reasons = call("GET", "/api/settings/discount-reasons");
  ASSERT_EQ(reasons.status, 200) << reasons.body;
  // The kitchen may read the reasons list. The order of the four reasons is part of the answer.
  EXPECT_EQ(json(reasons), nlohmann::json::array({"Öğrenci", "Personel", "Müdavim", "Yuvarlama"}));
  // The answer is 403 and not a lookup failure, even though "x" names no line. So the kitchen's
  // role is refused before the line is looked up.
  auto refused = post("/api/orders/complimentary", {{"order_item_id", "x"}, {"quantity", 1}, {"reason", "bizden"}});
  EXPECT_EQ(refused.status, 403) << refused.body;
}

}  // namespace
}  // namespace brivex::testing
