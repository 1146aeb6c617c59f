// The desktop bridge: every operation the interface calls, in one table.
#include "app/app.hpp"
#include "app/bridge_dispatcher.hpp"
#include "domain/json.hpp"
#include "repository/category_repo.hpp"
#include "repository/menuitem_repo.hpp"
#include "repository/order_repo.hpp"
#include "repository/payment_repo.hpp"
#include "repository/table_repo.hpp"

namespace brivex {

namespace {

// How long a call that arrives during start-up waits for it. The cloud
// report alone may take 10 s; a slow disk adds to that.
constexpr std::chrono::seconds kStartupWait{60};

}  // namespace

Actor App::desktopActor(const std::string& userId) const {
  Actor a;
  a.userId = userId;
  a.terminal = "desktop";
  return a;
}

Result<Order> App::SendToKitchen(const std::string& orderId) {
  return commands->SendToKitchen(desktopActor(), orderId);
}

Result<Order> App::CancelOrderItem(const std::string& itemId) {
  return commands->CancelItem(desktopActor(), itemId);
}

Result<PaymentResult> App::ProcessPayment(const std::string& orderId, const std::string& method, int64_t amount,
                                          const std::string& processedBy) {
  return commands->ProcessPayment(desktopActor(processedBy), PaymentRequest{orderId, method, amount, processedBy});
}

Result<PaymentResult> App::ProcessPaymentForItems(const std::string& orderId, const std::vector<std::string>& itemIds,
                                                  const std::string& method, int64_t amount,
                                                  const std::string& processedBy) {
  return commands->ProcessPaymentForItems(desktopActor(processedBy),
                                          ItemPaymentRequest{orderId, itemIds, method, amount, processedBy});
}

void App::registerBridge(BridgeDispatcher& d) {
  d.setGate([this] { return waitReady(kStartupWait); });

  // Who may run what: the desk user's role, checked per operation.
  d.setAuthorizer([this](std::string_view op, const nlohmann::json& args) { return authorizeBridge(op, args); });

  // Users, login, session settings and the audit trail
  registerSessionOps(d);

  // Menu
  d.add("GetCategories", [this] { return categoryRepo->GetAll(); });
  d.add("GetCategoriesWithItems", [this] { return categoryRepo->GetWithItems(); });
  d.add("CreateCategory", [this](std::string name, std::string color, std::string station, int64_t sortOrder) {
    return menuCommands->CreateCategory(deskActor(), name, color, station, sortOrder);
  });
  d.add("UpdateCategory", [this](std::string id, std::string name, std::string color, std::string station,
                                 int64_t sortOrder) {
    return menuCommands->UpdateCategory(deskActor(), id, name, color, station, sortOrder);
  });
  d.add("DeleteCategory", [this](std::string id) { return menuCommands->DeleteCategory(deskActor(), id); });
  d.add("GetMenuItemsByCategory", [this](std::string categoryId) { return menuItemRepo->GetByCategory(categoryId); });
  d.add("GetAllMenuItems", [this] { return menuItemRepo->GetAll(); });
  d.add("CreateMenuItem", [this](std::string categoryId, std::string name, int64_t price, int64_t taxRate,
                                 int64_t sortOrder) {
    return menuCommands->CreateMenuItem(deskActor(), categoryId, name, price, taxRate, sortOrder);
  });
  d.add("UpdateMenuItem", [this](std::string id, std::string name, int64_t price, int64_t taxRate, int64_t sortOrder) {
    return menuCommands->UpdateMenuItem(deskActor(), id, name, price, taxRate, sortOrder);
  });
  d.add("DeleteMenuItem", [this](std::string id) { return menuCommands->DeleteMenuItem(deskActor(), id); });
  d.add("QuickUpdatePrice", [this](std::string id, int64_t price) {
    return menuCommands->QuickUpdatePrice(deskActor(), id, price);
  });
  d.add("ExportMenuCSV", [this] { return menu->ExportMenuCSV(); });
  d.add("ImportMenuCSV", [this](std::string csv) { return menuCommands->ImportMenuCSV(deskActor(), csv); });
  d.add("ImportMenuCSVReport", [this](std::string csv) {
    return menuCommands->ImportMenuCSVReport(deskActor(), csv);
  });
  d.add("GetTaxDepartments", [this] { return menu->GetTaxDepartments(); });
  d.add("SetTaxDepartments", [this](std::string json) { return menuCommands->SetTaxDepartments(deskActor(), json); });

  // Tables
  d.add("GetTables", [this] { return tableRepo->GetAll(); });
  d.add("GetTableSections", [this] { return table->GetSections(); });
  d.add("AddTableSection", [this](std::string name) { return tableCommands->AddTableSection(deskActor(), name); });
  d.add("RenameTableSection", [this](std::string oldName, std::string newName) {
    return tableCommands->RenameTableSection(deskActor(), oldName, newName);
  });
  d.add("DeleteTableSection", [this](std::string name) {
    return tableCommands->DeleteTableSection(deskActor(), name);
  });
  d.add("CreateTable", [this](std::string name, std::string section, int64_t capacity, int64_t sortOrder) {
    return tableCommands->CreateTable(deskActor(), name, section, capacity, sortOrder);
  });
  d.add("UpdateTable", [this](std::string id, std::string name, std::string section, int64_t capacity,
                              int64_t sortOrder) {
    return tableCommands->UpdateTable(deskActor(), id, name, section, capacity, sortOrder);
  });
  d.add("DeleteTable", [this](std::string id) { return tableCommands->DeleteTable(deskActor(), id); });

  // Orders: every change goes through the order commands (event, print,
  // audit in one place, shared with the waiter API).
  d.add("CreateOrder", [this](std::string tableId, std::string waiterId, std::string orderType) {
    return commands->CreateOrder(desktopActor(waiterId), tableId, waiterId, orderType);
  });
  d.add("GetOrder", [this](std::string id) { return orderRepo->GetByID(id); });
  d.add("GetOrderByTable", [this](std::string tableId) { return orderRepo->GetByTable(tableId); });
  d.add("GetOpenOrders", [this] { return orderRepo->GetOpenOrders(); });
  d.add("AddOrderItem", [this](std::string orderId, std::string menuItemId, int64_t quantity, std::string note,
                               std::string userId) {
    return commands->AddItem(desktopActor(userId), AddItemRequest{orderId, menuItemId, quantity, note, userId});
  });
  d.add("UpdateOrderItemQuantity", [this](std::string itemId, int64_t quantity) {
    return commands->UpdateItemQuantity(desktopActor(), itemId, quantity);
  });
  d.add("RemoveOrderItem", [this](std::string itemId) { return commands->RemoveItem(desktopActor(), itemId); });
  d.add("UpdateOrderItemNote", [this](std::string itemId, std::string note) {
    return commands->UpdateItemNote(desktopActor(), itemId, note);
  });
  d.add("SendToKitchen", [this](std::string orderId) { return SendToKitchen(orderId); });
  d.add("UpdateOrderItemStatus", [this](std::string itemId, std::string status) {
    return commands->UpdateItemStatus(desktopActor(), itemId, status);
  });
  d.add("CancelOrderItem", [this](std::string itemId, std::optional<std::string> reason) {
    return commands->CancelItem(desktopActor(), itemId, reason.value_or(""));
  });
  d.add("CancelOrder", [this](std::string orderId, std::optional<std::string> reason) -> Status {
    auto o = commands->CancelOrder(desktopActor(), orderId, reason.value_or(""));
    if (!o) return std::unexpected(o.error());
    return {};
  });
  d.add("ReleaseEmptyOrder", [this](std::string orderId) {
    return commands->ReleaseEmptyOrder(desktopActor(), orderId);
  });
  d.add("MoveOrderToTable", [this](std::string orderId, std::string newTableId) {
    return commands->MoveOrder(desktopActor(), orderId, newTableId);
  });
  d.add("SplitItemForPayment", [this](std::string itemId, int64_t quantity) {
    return commands->SplitItem(desktopActor(), itemId, quantity);
  });

  // Payments
  d.add("ProcessPayment", [this](std::string orderId, std::string method, int64_t amount, std::string by) {
    return ProcessPayment(orderId, method, amount, by);
  });
  d.add("ProcessPaymentForItems", [this](std::string orderId, std::vector<std::string> itemIds, std::string method,
                                         int64_t amount, std::string by) {
    return ProcessPaymentForItems(orderId, itemIds, method, amount, by);
  });
  d.add("GetOrderBalance", [this](std::string orderId) { return payment->GetOrderBalance(orderId); });
  d.add("GetOrderPayments", [this](std::string orderId) { return paymentRepo->GetByOrderID(orderId); });
  d.add("GetDailySummary", [this] { return payment->GetDailySummary(); });

  // Reports
  d.add("GetSalesReport", [this](std::string from, std::string to) { return report->GetSalesReport(from, to); });
  d.add("GetProductReport", [this](std::string from, std::string to) { return report->GetProductReport(from, to); });
  d.add("GetCategoryReport", [this](std::string from, std::string to) { return report->GetCategoryReport(from, to); });
  d.add("GetWaiterReport", [this](std::string from, std::string to) { return report->GetWaiterReport(from, to); });
  d.add("GetHourlyReport", [this](std::string from, std::string to) { return report->GetHourlyReport(from, to); });
  d.add("GetPaymentMethodReport", [this](std::string from, std::string to) {
    return report->GetPaymentMethodReport(from, to);
  });
  d.add("GetCancellationReport", [this](std::string from, std::string to) {
    return report->GetCancellationReport(from, to);
  });
  d.add("ExportSalesCSV", [this](std::string from, std::string to) { return report->ExportSalesCSV(from, to); });
  d.add("ExportProductCSV", [this](std::string from, std::string to) { return report->ExportProductCSV(from, to); });

  // Business details, pricing and system
  d.add("GetBusinessInfo", [this] { return GetBusinessInfo(); });
  d.add("UpdateBusinessInfo", [this](std::string name, std::string phone, std::string address, std::string footer) {
    return UpdateBusinessInfo(name, phone, address, footer);
  });
  d.add("GetPriceIncludesTax", [this] { return receipt->GetPriceIncludesTax(); });
  d.add("SetPriceIncludesTax", [this](bool on) { return SetPriceIncludesTax(on); });
  d.add("GetSystemInfo", [this] { return GetSystemInfo(); });

  // Printing and printer settings
  d.add("GenerateReceipt", [this](std::string orderId) { return GenerateReceipt(orderId); });
  d.add("GenerateKitchenTicket", [this](std::string orderId) { return GenerateKitchenTicket(orderId); });
  d.add("GeneratePartialReceipt", [this](std::string orderId, std::vector<std::string> itemIds) {
    return GeneratePartialReceipt(orderId, itemIds);
  });
  d.add("PrintReceipt", [this](std::string orderId) { return PrintReceipt(orderId); });
  d.add("PrintKitchenTicket", [this](std::string orderId) { return PrintKitchenTicket(orderId); });
  d.add("ConfigurePrinterStation", [this](std::string station, std::string type, std::string address, bool enabled,
                                          bool autoPrint) {
    return ConfigurePrinterStation(station, type, address, enabled, autoPrint);
  });
  d.add("GetPrinterStationConfig", [this](std::string station) { return printer->GetStationConfig(station); });
  d.add("GetAllPrinterStations", [this] { return printer->GetAllStationConfigs(); });
  d.add("GetWindowsPrinters", [this] { return printer->GetWindowsPrinters(); });
  d.add("TestPrintStation", [this](std::string station) { return TestPrintStation(station); });
  d.add("GetPrinterCharMode", [this] { return receipt->GetCharMode(); });
  d.add("SetPrinterCharMode", [this](std::string mode) { return SetPrinterCharMode(mode); });
  d.add("GetGdiFontScale", [this] { return static_cast<int64_t>(receipt->GetGdiFontScale()); });
  d.add("SetGdiFontScale", [this](int64_t scale) { return SetGdiFontScale(scale); });
  d.add("GetGdiBold", [this] { return receipt->GetGdiBold(); });
  d.add("SetGdiBold", [this](bool bold) { return SetGdiBold(bold); });
  registerPrintingBridge(d);

  // Cloud presence and announcements
  d.add("GetAnnouncements", [this] { return GetAnnouncements(); });
  d.add("GetReadAnnouncementIDs", [this] { return GetReadAnnouncementIDs(); });
  d.add("MarkAnnouncementRead", [this](std::string id) { return MarkAnnouncementRead(id); });
  d.add("GetFirebaseConfig", [this] { return GetFirebaseConfig(); });
  d.add("SetFirebaseConfig", [this](std::string projectId, std::string apiKey) {
    return SetFirebaseConfig(projectId, apiKey);
  });

  registerDeskBridge(d);

  // Last: wraps operations registered above.
  registerAuditDecorators(d);
}

}  // namespace brivex
