/*
 * Decides what each role may do. A fixed route table maps waiter API paths to a capability, and a
 * name table gives each capability its wire name in enum order. allows holds the
 * role-by-capability matrix that check, allowsLineStatus and capabilityNames all consult. Policy
 * only changes whether waiters hold kPayments, and the tables are constexpr arrays read by linear
 * scans.
 */
#include "service/permissions.hpp"

#include <array>
#include <utility>

#include "domain/enums.hpp"

namespace brivex::perm {
namespace {

using C = Capability;

// A waiter route and what it needs. `method` empty: every method; a path that
// both reads and writes has a POST rule before its read rule.
struct RouteRule {
  std::string_view path;
  Capability need;
  // An empty method matches every request method in forRoute.
  std::string_view method = {};
};

// forRoute returns the first match, so the POST rule for /api/orders must stay before its
// method-less read rule; otherwise a POST there would need only kOrderRead. Paths match exactly,
// so a path with anything appended is not found.
constexpr std::array kRoutes = std::to_array<RouteRule>({
    {"/api/health", C::kPublic},
    {"/api/auth/login", C::kPublic},
    {"/api/auth/refresh", C::kPublic},
    {"/api/auth/logout", C::kPublic},
    {"/ws", C::kSession},
    {"/api/users/names", C::kSession},
    {"/api/categories", C::kMenuRead},
    {"/api/menu-items", C::kMenuRead},
    {"/api/settings/tax", C::kMenuRead},
    {"/api/payment-types", C::kOrderRead},
    {"/api/tables", C::kTables},
    {"/api/tables/sections", C::kTables},
    {"/api/orders", C::kOrderTaking, "POST"},  // opens an order
    {"/api/orders", C::kOrderRead},            // reads one
    {"/api/orders/open", C::kOrderRead},
    {"/api/orders/by-table", C::kOrderRead},
    {"/api/orders/my", C::kOrderRead},
    {"/api/orders/add-item", C::kOrderTaking},
    {"/api/orders/update-qty", C::kOrderTaking},
    {"/api/orders/remove-item", C::kOrderTaking},
    {"/api/orders/update-note", C::kOrderTaking},
    {"/api/orders/send-to-kitchen", C::kOrderTaking},
    {"/api/orders/move-table", C::kOrderTaking},
    {"/api/orders/cancel", C::kCancel},
    {"/api/orders/cancel-item", C::kCancel},
    {"/api/orders/item-status", C::kOrderRead},  // which state: allowsLineStatus
    {"/api/orders/release-empty", C::kOrderTaking},
    {"/api/kitchen/orders", C::kBoard},
    // "Tükendi" and counts: whoever runs the board (kitchen, cashier, admin).
    {"/api/menu-items/availability", C::kBoard},
    // Discounts and ikram: the command judges the limit and the approval.
    {"/api/orders/discount", C::kOrderTaking},
    {"/api/orders/remove-discount", C::kOrderTaking},
    {"/api/orders/complimentary", C::kOrderTaking},
    {"/api/settings/discount-reasons", C::kSession},
    // Checks that follow the guests.
    {"/api/orders/merge", C::kOrderTaking},
    {"/api/orders/move-items", C::kOrderTaking},
    {"/api/orders/paket", C::kOrderRead},
    {"/api/orders/paket-state", C::kOrderTaking},
    {"/api/customers", C::kOrderTaking},
});

// Holds one row per Capability, in enum order. capabilityNames emits names in this order, and name
// returns an empty string for any value not listed here.
constexpr std::array kNames = std::to_array<std::pair<Capability, std::string_view>>({
    {C::kPublic, "public"},
    {C::kSession, "session"},
    {C::kMenuRead, "menu_read"},
    {C::kTables, "tables"},
    {C::kOrderRead, "order_read"},
    {C::kOrderTaking, "order_taking"},
    {C::kCancel, "cancel"},
    {C::kPayments, "payments"},
    {C::kBoard, "board"},
    {C::kReports, "reports"},
    {C::kSettings, "settings"},
    {C::kAudit, "audit"},
    {C::kDrawer, "drawer"},
});

}  // namespace

std::string_view name(Capability c) {
  for (const auto& [cap, text] : kNames) {
    if (cap == c) return text;
  }
  return "";
}

// kPublic is tested before the role, so even an empty or unknown role passes it. For such a role
// every other capability ends at the final false.
bool allows(std::string_view r, Capability c, const Policy& policy) {
  if (c == C::kPublic) return true;
  if (r == role::kAdmin) return true;
  // A cashier holds everything except kSettings and kAudit.
  if (r == role::kCashier) {
    switch (c) {
      case C::kSession:
      case C::kMenuRead:
      case C::kTables:
      case C::kOrderRead:
      case C::kOrderTaking:
      case C::kCancel:
      case C::kPayments:
      case C::kBoard:
      case C::kReports:
      case C::kDrawer:
        return true;
      default:
        return false;
    }
  }
  if (r == role::kWaiter) {
    switch (c) {
      case C::kSession:
      case C::kMenuRead:
      case C::kTables:
      case C::kOrderRead:
      case C::kOrderTaking:
      case C::kCancel:
        return true;
      // This is the only cell that depends on the policy: with waitersTakePayments false, a waiter
      // is refused payments.
      case C::kPayments:
        return policy.waitersTakePayments;
      default:
        return false;
    }
  }
  if (r == role::kKitchen) {
    switch (c) {
      case C::kSession:
      case C::kMenuRead:
      case C::kOrderRead:
      case C::kBoard:
        return true;
      default:
        return false;
    }
  }
  return false;
}

// Example: a waiter asking for "ready" fails both kBoard and the "served" test, so it is refused;
// asking for "served" passes through kOrderTaking. Kitchen, admin and cashier pass through kBoard
// for any status.
bool allowsLineStatus(std::string_view r, std::string_view status, const Policy& policy) {
  if (allows(r, C::kBoard, policy)) return true;
  // Whoever takes orders may mark a line served at the table.
  return status == "served" && allows(r, C::kOrderTaking, policy);
}

bool canVoidSent(std::string_view r) { return r == role::kAdmin || r == role::kCashier; }

bool canRefund(std::string_view r) { return r == role::kAdmin; }

// Example: "POST" on /api/orders gives kOrderTaking. "GET" skips the POST rule and gets
// kOrderRead.
std::optional<Capability> forRoute(std::string_view method, std::string_view path) {
  for (const auto& rule : kRoutes) {
    if (rule.path == path && (rule.method.empty() || rule.method == method)) return rule.need;
  }
  return std::nullopt;
}

Error deniedError() { return Error(ErrorKind::kPermissionDenied, std::string(kDeniedText)); }

Status check(std::string_view r, Capability c, const Policy& policy) {
  if (allows(r, c, policy)) return {};
  return std::unexpected(deniedError());
}

// Example: a waiter under the default policy gets public, session, menu_read, tables, order_read,
// order_taking, cancel and payments.
std::vector<std::string> capabilityNames(std::string_view r, const Policy& policy) {
  std::vector<std::string> out;
  for (const auto& [cap, text] : kNames) {
    if (allows(r, cap, policy)) out.emplace_back(text);
  }
  return out;
}

}  // namespace brivex::perm
