/*
 * Checks the perm functions against written-out expectations. These cover which of the four roles
 * each capability allows and how the policy switch for waiter payments changes that. They also
 * cover which line statuses each role may set, who may void sent lines, and which capability a
 * method and path map to. A role name outside the four exact spellings is granted only the public
 * capability.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "service/permissions.hpp"

namespace brivex {
namespace {

using perm::Capability;

// The whole role × capability table, written out: a change to who may do
// what has to change this table too.
TEST(Permissions, RoleCapabilityTable) {
  struct Row {
    Capability cap;
    bool admin, cashier, waiter, kitchen;
  };
  // Admin has every row and cashier has all but settings and audit. Waiter also loses board and
  // reports. Kitchen keeps only public, session, menu reading, order reading and the board.
  const std::vector<Row> table = {
      {Capability::kPublic, true, true, true, true},
      {Capability::kSession, true, true, true, true},
      {Capability::kMenuRead, true, true, true, true},
      {Capability::kTables, true, true, true, false},
      {Capability::kOrderRead, true, true, true, true},
      {Capability::kOrderTaking, true, true, true, false},
      {Capability::kCancel, true, true, true, false},
      {Capability::kPayments, true, true, true, false},
      {Capability::kBoard, true, true, false, true},
      {Capability::kReports, true, true, false, false},
      {Capability::kSettings, true, false, false, false},
      {Capability::kAudit, true, false, false, false},
  };
  for (const auto& r : table) {
    // The capability's name labels each failure message.
    const auto n = perm::name(r.cap);
    EXPECT_EQ(perm::allows("admin", r.cap), r.admin) << "admin " << n;
    EXPECT_EQ(perm::allows("cashier", r.cap), r.cashier) << "cashier " << n;
    EXPECT_EQ(perm::allows("waiter", r.cap), r.waiter) << "waiter " << n;
    EXPECT_EQ(perm::allows("kitchen", r.cap), r.kitchen) << "kitchen " << n;
    // Unknown, empty or differently spelt roles get nothing past the login screen.
    for (const char* stranger : {"", "Admin", "owner", "admin "}) {
      EXPECT_EQ(perm::allows(stranger, r.cap), r.cap == Capability::kPublic) << stranger << " " << n;
    }
  }
}

TEST(Permissions, WaiterPaymentsFollowTheRestaurantSwitch) {
  // With waitersTakePayments off only the waiter loses payments. A default Policy still lets the
  // waiter take them.
  perm::Policy off{.waitersTakePayments = false};
  EXPECT_FALSE(perm::allows("waiter", Capability::kPayments, off));
  EXPECT_TRUE(perm::allows("cashier", Capability::kPayments, off));
  EXPECT_TRUE(perm::allows("waiter", Capability::kPayments, perm::Policy{}));
  // Where allows gives false, check returns an error carrying the permission-denied kind and a
  // fixed message.
  auto st = perm::check("waiter", Capability::kPayments, off);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "bu işlem için yetkiniz yok");
  EXPECT_EQ(st.error().kind(), ErrorKind::kPermissionDenied);
}

TEST(Permissions, LineStatesBelongToTheBoardButOrderTakersMayServe) {
  struct Case {
    const char* role;
    const char* status;
    bool allowed;
  };
  // Kitchen may set preparing, ready and served, a cashier may set ready, and a waiter only
  // served. An empty status or an empty role is refused.
  for (const auto& c : std::vector<Case>{{"kitchen", "preparing", true}, {"kitchen", "ready", true},
                                         {"kitchen", "served", true}, {"cashier", "ready", true},
                                         {"waiter", "served", true}, {"waiter", "ready", false},
                                         {"waiter", "preparing", false}, {"waiter", "", false},
                                         {"", "served", false}}) {
    EXPECT_EQ(perm::allowsLineStatus(c.role, c.status), c.allowed) << c.role << " " << c.status;
  }
}

TEST(Permissions, OnlyAdminAndCashierVoidSentLines) {
  EXPECT_TRUE(perm::canVoidSent("admin"));
  EXPECT_TRUE(perm::canVoidSent("cashier"));
  EXPECT_FALSE(perm::canVoidSent("waiter"));
  EXPECT_FALSE(perm::canVoidSent("kitchen"));
  EXPECT_FALSE(perm::canVoidSent(""));
}

TEST(Permissions, RoutesMapToTheirCapability) {
  // Routes map by method and exact path. The same path gives order taking for POST and order
  // reading for GET, and a trailing slash matches no route.
  EXPECT_EQ(perm::forRoute("POST", "/api/orders"), Capability::kOrderTaking);
  EXPECT_EQ(perm::forRoute("GET", "/api/orders"), Capability::kOrderRead);
  EXPECT_EQ(perm::forRoute("POST", "/api/orders/cancel"), Capability::kCancel);
  EXPECT_EQ(perm::forRoute("POST", "/api/orders/item-status"), Capability::kOrderRead);
  EXPECT_EQ(perm::forRoute("GET", "/api/tables"), Capability::kTables);
  EXPECT_FALSE(perm::forRoute("GET", "/api/tables/").has_value());
}

}  // namespace
}  // namespace brivex
