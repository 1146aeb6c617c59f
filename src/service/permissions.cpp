#include "service/permissions.hpp"

#include <array>
#include <utility>

#include "domain/enums.hpp"

namespace brivex::perm {
namespace {

using C = Capability;

struct OpRule {
  std::string_view op;
  Capability need;
};

// Every desktop operation and what it needs. A new operation goes here too;
// a test fails for any registered operation missing from this table.
constexpr std::array kBridgeOps = std::to_array<OpRule>({
    // Login screen and session
    {"Login", C::kPublic},
    {"GetSystemInfo", C::kPublic},
    {"GetAnnouncements", C::kPublic},
    {"GetReadAnnouncementIDs", C::kPublic},
    {"GetSessionSettings", C::kPublic},
    {"Logout", C::kSession},
    {"GetCurrentUser", C::kSession},
    {"GetSession", C::kSession},
    {"MarkAnnouncementRead", C::kSession},
    {"GetBusinessInfo", C::kSession},
    {"GetWaiterServerStatus", C::kSession},
    // Catalogue reads
    {"GetCategories", C::kMenuRead},
    {"GetCategoriesWithItems", C::kMenuRead},
    {"GetMenuItemsByCategory", C::kMenuRead},
    {"GetAllMenuItems", C::kMenuRead},
    {"GetTaxDepartments", C::kMenuRead},
    {"GetPriceIncludesTax", C::kMenuRead},
    // Tables
    {"GetTables", C::kTables},
    {"GetTableSections", C::kTables},
    // Order reads
    {"GetOrder", C::kOrderRead},
    {"GetOrderByTable", C::kOrderRead},
    {"GetOpenOrders", C::kOrderRead},
    {"GetOrderBalance", C::kOrderRead},
    {"GetOrderPayments", C::kOrderRead},
    // Order taking
    {"CreateOrder", C::kOrderTaking},
    {"AddOrderItem", C::kOrderTaking},
    {"UpdateOrderItemQuantity", C::kOrderTaking},
    {"RemoveOrderItem", C::kOrderTaking},
    {"UpdateOrderItemNote", C::kOrderTaking},
    {"ReleaseEmptyOrder", C::kOrderTaking},
    {"SendToKitchen", C::kOrderTaking},
    {"MoveOrderToTable", C::kOrderTaking},
    {"GenerateKitchenTicket", C::kOrderTaking},
    {"PrintKitchenTicket", C::kOrderTaking},
    {"GenerateReceipt", C::kOrderTaking},
    {"PrintReceipt", C::kOrderTaking},
    // Cancels (the order rules add the manager check for sent lines)
    {"CancelOrderItem", C::kCancel},
    {"CancelOrder", C::kCancel},
    // Payments
    {"ProcessPayment", C::kPayments},
    {"ProcessPaymentForItems", C::kPayments},
    {"SplitItemForPayment", C::kPayments},
    {"GeneratePartialReceipt", C::kPayments},
    // Orders board / kitchen
    {"UpdateOrderItemStatus", C::kOrderRead},  // which state: allowsLineStatus
    // Reports and end of day
    {"GetDailySummary", C::kReports},
    {"GetSalesReport", C::kReports},
    {"GetProductReport", C::kReports},
    {"GetCategoryReport", C::kReports},
    {"GetWaiterReport", C::kReports},
    {"GetHourlyReport", C::kReports},
    {"GetPaymentMethodReport", C::kReports},
    {"GetCancellationReport", C::kReports},
    {"ExportSalesCSV", C::kReports},
    {"ExportProductCSV", C::kReports},
    {"GetEndOfDay", C::kReports},
    {"GenerateEndOfDay", C::kReports},
    {"PrintEndOfDay", C::kReports},
    // Settings: menu
    {"CreateCategory", C::kSettings},
    {"UpdateCategory", C::kSettings},
    {"DeleteCategory", C::kSettings},
    {"CreateMenuItem", C::kSettings},
    {"UpdateMenuItem", C::kSettings},
    {"DeleteMenuItem", C::kSettings},
    {"QuickUpdatePrice", C::kSettings},
    {"ExportMenuCSV", C::kSettings},
    {"ImportMenuCSV", C::kSettings},
    {"ImportMenuCSVReport", C::kSettings},
    {"SetTaxDepartments", C::kSettings},
    // Settings: tables
    {"AddTableSection", C::kSettings},
    {"RenameTableSection", C::kSettings},
    {"DeleteTableSection", C::kSettings},
    {"CreateTable", C::kSettings},
    {"UpdateTable", C::kSettings},
    {"DeleteTable", C::kSettings},
    // Settings: staff
    {"GetAllUsers", C::kSettings},
    {"CreateUser", C::kSettings},
    {"UpdateUser", C::kSettings},
    {"DeleteUser", C::kSettings},
    {"SetSessionSettings", C::kSettings},
    // Settings: printers, business, pricing, cloud
    {"ConfigurePrinterStation", C::kSettings},
    {"GetPrinterStationConfig", C::kSettings},
    {"GetAllPrinterStations", C::kSettings},
    {"GetWindowsPrinters", C::kSettings},
    {"TestPrintStation", C::kSettings},
    {"ListPrintJobs", C::kOrderTaking},
    {"CountFailedPrintJobs", C::kOrderTaking},
    {"ReprintJob", C::kOrderTaking},
    {"ReprintReceipt", C::kOrderTaking},
    {"GetPrinterCharMode", C::kSettings},
    {"SetPrinterCharMode", C::kSettings},
    {"GetGdiFontScale", C::kSettings},
    {"SetGdiFontScale", C::kSettings},
    {"GetGdiBold", C::kSettings},
    {"SetGdiBold", C::kSettings},
    {"SetStationCharMode", C::kSettings},
    {"SetWaiterPort", C::kSettings},
    {"UpdateBusinessInfo", C::kSettings},
    {"SetPriceIncludesTax", C::kSettings},
    {"GetFirebaseConfig", C::kSettings},
    {"SetFirebaseConfig", C::kSettings},
    // Audit trail
    {"GetAuditLog", C::kAudit},
    {"ExportAuditCSV", C::kAudit},
});

// A waiter route and what it needs. `method` empty: every method; a path that
// both reads and writes has a POST rule before its read rule.
struct RouteRule {
  std::string_view path;
  Capability need;
  std::string_view method = {};
};

constexpr std::array kRoutes = std::to_array<RouteRule>({
    {"/api/health", C::kPublic},
    {"/api/auth/login", C::kPublic},
    {"/api/auth/refresh", C::kPublic},
    {"/ws", C::kSession},
    {"/api/users/names", C::kSession},
    {"/api/categories", C::kMenuRead},
    {"/api/menu-items", C::kMenuRead},
    {"/api/settings/tax", C::kMenuRead},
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
});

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
});

}  // namespace

std::string_view name(Capability c) {
  for (const auto& [cap, text] : kNames) {
    if (cap == c) return text;
  }
  return "";
}

bool allows(std::string_view r, Capability c, const Policy& policy) {
  if (c == C::kPublic) return true;
  if (r == role::kAdmin) return true;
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

bool allowsLineStatus(std::string_view r, std::string_view status, const Policy& policy) {
  if (allows(r, C::kBoard, policy)) return true;
  // Whoever takes orders may mark a line served at the table.
  return status == "served" && allows(r, C::kOrderTaking, policy);
}

bool canVoidSent(std::string_view r) { return r == role::kAdmin || r == role::kCashier; }

std::optional<Capability> forBridgeOp(std::string_view op) {
  for (const auto& rule : kBridgeOps) {
    if (rule.op == op) return rule.need;
  }
  return std::nullopt;
}

std::optional<Capability> forRoute(std::string_view method, std::string_view path) {
  for (const auto& rule : kRoutes) {
    if (rule.path == path && (rule.method.empty() || rule.method == method)) return rule.need;
  }
  return std::nullopt;
}

std::vector<std::string> knownBridgeOps() {
  std::vector<std::string> out;
  out.reserve(kBridgeOps.size());
  for (const auto& rule : kBridgeOps) out.emplace_back(rule.op);
  return out;
}

Error deniedError() { return Error(ErrorKind::kPermissionDenied, std::string(kDeniedText)); }

Status check(std::string_view r, Capability c, const Policy& policy) {
  if (allows(r, c, policy)) return {};
  return std::unexpected(deniedError());
}

std::vector<std::string> capabilityNames(std::string_view r, const Policy& policy) {
  std::vector<std::string> out;
  for (const auto& [cap, text] : kNames) {
    if (allows(r, cap, policy)) out.emplace_back(text);
  }
  return out;
}

}  // namespace brivex::perm
