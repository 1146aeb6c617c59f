#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace brivex::perm {

// What an operation needs. Every desktop operation declares one where it is
// registered (BridgeDispatcher::add) and every waiter route is mapped to one
// below; each role holds a fixed set of them.
enum class Capability {
  kPublic,       // reachable before login (the login screen's needs)
  kSession,      // any logged-in user (who am I, log out, notices)
  kMenuRead,     // read the catalogue and the tax flag
  kTables,       // see tables and sections
  kOrderRead,    // read orders (one, by table, open ones, balance)
  kOrderTaking,  // open orders, add/change/remove lines, send, move, notes
  kCancel,       // cancel lines or orders (a waiter: own unsent lines only; see needsManager)
  kPayments,     // take payments, split lines, receipts
  kBoard,        // orders board / kitchen screen: line states
  kReports,      // reports, end of day, daily summary
  kSettings,     // menu, tables, staff, printers, business details, cloud
  kAudit,        // the audit trail ("İşlem Geçmişi")
  kDrawer,       // the business day and its drawer: open/close, cash in/out, X and Z (admin, cashier)
};

std::string_view name(Capability c);

// Switches of the restaurant that widen a role.
struct Policy {
  // "Garsonlar ödeme alabilir": waiters take payments at the desk.
  bool waitersTakePayments = true;
};

// The role × capability table. admin: everything. cashier: tables, orders,
// cancels, payments, board, reports. waiter: tables, orders, cancels of its
// own unsent lines, payments when the policy allows. kitchen: the board and
// line states. An unknown or empty role holds only kPublic.
bool allows(std::string_view role, Capability c, const Policy& policy = {});

// Line states (the orders board, the kitchen screen): board roles set any;
// order takers may only mark a line "served".
bool allowsLineStatus(std::string_view role, std::string_view status, const Policy& policy = {});

// True when the role may void a line that was already sent, or an order that
// has sent lines, by itself (admin and cashier); everyone else needs a
// manager's PIN for that.
bool canVoidSent(std::string_view role);

// Refunds and reopening a paid check: an admin by itself; anyone else
// needs an admin's PIN on the spot.
bool canRefund(std::string_view role);

// The capability a waiter API request needs (exact path, as routed; the
// method matters where one path both reads and writes); nullopt for a path
// not in the table.
std::optional<Capability> forRoute(std::string_view method, std::string_view path);


// The error every refusal carries ("bu işlem için yetkiniz yok",
// ErrorKind::kPermissionDenied).
Error deniedError();
inline constexpr std::string_view kDeniedText = "bu işlem için yetkiniz yok";

// OK when the role holds the capability, else deniedError().
[[nodiscard]] Status check(std::string_view role, Capability c, const Policy& policy = {});

// The capabilities of a role in the order of the enum (for the page, to show
// only what the user may open).
std::vector<std::string> capabilityNames(std::string_view role, const Policy& policy = {});

}  // namespace brivex::perm
