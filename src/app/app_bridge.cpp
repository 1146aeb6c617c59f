// The desktop bridge: every operation the interface calls, in one table.
#include "app/app.hpp"
#include "app/bridge_dispatcher.hpp"
#include "core/text_clean.hpp"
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

// The actor handed to the order, check and day commands, read from the desk session object anew on
// each call rather than cached.
Actor App::desktopActor() const { return desk->actor(); }

// Runs `change` and, only when it succeeds, fills the audit entry with the key and the
// before/after values the caller supplies. Callers read the current value as an argument, so it is
// taken before `change` runs. For example, SetGdiBold(true) with bold currently off records
// {"key":"SetGdiBold","before":false,"after":true}.
Status App::changeSetting(const std::string& subject, const std::string& key, nlohmann::ordered_json before,
                          nlohmann::ordered_json after, const std::function<Status()>& change) {
  return recordedChange(*db, *audit, deskActor(), [&](AuditEntry& e) -> Status {
    // A failing change returns its status at once, leaving the entry's fields unset.
    if (auto st = change(); !st) return st;
    e.kind = "settings";
    e.subjectId = subject;
    e.action = "settings.changed";
    e.details = {{"key", key}, {"before", std::move(before)}, {"after", std::move(after)}};
    return {};
  });
}

// Fills the dispatcher in one pass: first the start-up gate and the per-operation authorizer, then
// each operation with the capability it needs, then the sub-tables registered by the other
// register… methods.
void App::registerBridge(BridgeDispatcher& d) {
  // The gate calls waitReady with the 60-second limit, so an operation that arrives before
  // start-up finishes is held there rather than run against an unready App.
  d.setGate([this] { return waitReady(kStartupWait); });

  // Who may run what: the desk user's role, checked per operation.
  d.setAuthorizer([this](std::string_view op, std::optional<perm::Capability> need, const nlohmann::json& args) {
    // The raw arguments go along with the operation name and its declared capability, so a
    // decision can depend on what the call carries and not only on which call it is.
    return authorizeBridge(op, need, args);
  });

  // Users, login, session settings and the audit trail
  registerSessionOps(d);

  // Menu
  d.add("GetCategories", perm::Capability::kMenuRead, [this] { return menu->GetAllCategories(); });
  // Reads go straight to the menu service under kMenuRead. Every change goes through menuCommands
  // with the desk actor and needs kSettings.
  d.add("GetCategoriesWithItems", perm::Capability::kMenuRead, [this] { return menu->GetCategoriesWithItems(); });
  d.add("CreateCategory", perm::Capability::kSettings, [this](std::string name, std::string color, std::string station, int64_t sortOrder) {
    return menuCommands->CreateCategory(deskActor(), name, color, station, sortOrder);
  });
  d.add("UpdateCategory", perm::Capability::kSettings, [this](std::string id, std::string name, std::string color, std::string station,
                                 int64_t sortOrder) {
    return menuCommands->UpdateCategory(deskActor(), id, name, color, station, sortOrder);
  });
  d.add("DeleteCategory", perm::Capability::kSettings, [this](std::string id) { return menuCommands->DeleteCategory(deskActor(), id); });
  d.add("GetMenuItemsByCategory", perm::Capability::kMenuRead, [this](std::string categoryId) { return menu->GetMenuItemsByCategory(categoryId); });
  d.add("GetAllMenuItems", perm::Capability::kMenuRead, [this] { return menu->GetAllMenuItems(); });
  d.add("CreateMenuItem", perm::Capability::kSettings, [this](std::string categoryId, std::string name, int64_t price, int64_t taxRate,
                                 int64_t sortOrder) {
    return menuCommands->CreateMenuItem(deskActor(), categoryId, name, price, taxRate, sortOrder);
  });
  // A trailing category id moves the item; older pages send none.
  d.add("UpdateMenuItem", perm::Capability::kSettings, [this](std::string id, std::string name, int64_t price, int64_t taxRate, int64_t sortOrder,
                                                              std::optional<std::string> categoryId) {
    // When a page sends no category id, the command receives an empty string.
    return menuCommands->UpdateMenuItem(deskActor(), id, name, price, taxRate, sortOrder, categoryId.value_or(""));
  });
  d.add("DeleteMenuItem", perm::Capability::kSettings, [this](std::string id) { return menuCommands->DeleteMenuItem(deskActor(), id); });
  d.add("QuickUpdatePrice", perm::Capability::kSettings, [this](std::string id, int64_t price) {
    return menuCommands->QuickUpdatePrice(deskActor(), id, price);
  });
  d.add("ExportMenuCSV", perm::Capability::kSettings, [this] { return menu->ExportMenuCSV(); });
  d.add("ImportMenuCSV", perm::Capability::kSettings, [this](std::string csv) { return menuCommands->ImportMenuCSV(deskActor(), csv); });
  d.add("ImportMenuCSVReport", perm::Capability::kSettings, [this](std::string csv) {
    return menuCommands->ImportMenuCSVReport(deskActor(), csv);
  });
  d.add("GetTaxDepartments", perm::Capability::kMenuRead, [this] { return menu->GetTaxDepartments(); });
  // The departments arrive as one JSON string and are handed to the command unparsed.
  d.add("SetTaxDepartments", perm::Capability::kSettings, [this](std::string json) { return menuCommands->SetTaxDepartments(deskActor(), json); });
  d.add("GetDefaultTaxRate", perm::Capability::kMenuRead, [this] { return menu->GetDefaultTaxRate(); });
  d.add("SetDefaultTaxRate", perm::Capability::kSettings, [this](int64_t rate) { return menuCommands->SetDefaultTaxRate(deskActor(), rate); });

  // Tables
  d.add("GetTables", perm::Capability::kTables, [this] { return table->GetAllTables(); });
  d.add("GetTableSections", perm::Capability::kTables, [this] { return table->GetSections(); });
  // Sections are addressed by name, not id: rename takes the old and new names, and delete takes
  // the name.
  d.add("AddTableSection", perm::Capability::kSettings, [this](std::string name) { return tableCommands->AddTableSection(deskActor(), name); });
  d.add("RenameTableSection", perm::Capability::kSettings, [this](std::string oldName, std::string newName) {
    return tableCommands->RenameTableSection(deskActor(), oldName, newName);
  });
  d.add("DeleteTableSection", perm::Capability::kSettings, [this](std::string name) {
    return tableCommands->DeleteTableSection(deskActor(), name);
  });
  d.add("CreateTable", perm::Capability::kSettings, [this](std::string name, std::string section, int64_t capacity, int64_t sortOrder) {
    return tableCommands->CreateTable(deskActor(), name, section, capacity, sortOrder);
  });
  d.add("UpdateTable", perm::Capability::kSettings, [this](std::string id, std::string name, std::string section, int64_t capacity,
                              int64_t sortOrder) {
    return tableCommands->UpdateTable(deskActor(), id, name, section, capacity, sortOrder);
  });
  d.add("DeleteTable", perm::Capability::kSettings, [this](std::string id) { return tableCommands->DeleteTable(deskActor(), id); });

  // Orders: every change goes through the order commands (event, print,
  // audit in one place, shared with the waiter API). The user ids the page
  // still sends (waiterId, userId, processedBy) are kept in the signatures
  // for older pages but not believed: the commands take the desk session's
  // user as who acts.
  // The order, plus "day_notice" when this sale opened the business day.
  d.add("CreateOrder", perm::Capability::kOrderTaking,
        [this](std::string tableId, std::string waiterId, std::string orderType) -> Result<nlohmann::ordered_json> {
          // Filled by CreateOrder only when this sale opened the business day. An empty string
          // means no notice.
          std::string notice;
          auto o = commands->CreateOrder(desktopActor(), tableId, waiterId, orderType, &notice);
          // The command's error is passed back to the page unchanged.
          if (!o) return std::unexpected(o.error());
          auto out = toJSON(*o);
          // The key is added only when there is a notice, so the normal reply is the plain order
          // JSON.
          if (!notice.empty()) out["day_notice"] = notice;
          return out;
        });
  d.add("GetOrder", perm::Capability::kOrderRead, [this](std::string id) { return order->GetOrderByID(id); });
  d.add("GetOrderByTable", perm::Capability::kOrderRead, [this](std::string tableId) { return order->GetOrderByTable(tableId); });
  d.add("GetOpenOrders", perm::Capability::kOrderRead, [this] { return order->GetOpenOrders(); });
  // A trailing portion id ("" or null: none) and option ids follow for an
  // item with choices; older pages send neither.
  d.add("AddOrderItem", perm::Capability::kOrderTaking, [this](std::string orderId, std::string menuItemId, int64_t quantity, std::string note,
                               std::string userId, std::optional<std::string> portionId,
                               std::optional<std::vector<std::string>> optionIds) {
    // The page's userId is copied into the request as sent. The acting user comes from
    // desktopActor() instead.
    AddItemRequest req{orderId, menuItemId, quantity, note, userId};
    // An absent portion and an empty one both leave req.portionId at its default.
    if (portionId && !portionId->empty()) req.portionId = *portionId;
    // Absent option ids become an empty list, which is the same as an item with no choices.
    req.optionIds = optionIds.value_or(std::vector<std::string>{});
    return commands->AddItem(desktopActor(), req);
  });
  d.add("UpdateOrderItemQuantity", perm::Capability::kOrderTaking, [this](std::string itemId, int64_t quantity) {
    return commands->UpdateItemQuantity(desktopActor(), itemId, quantity);
  });
  // Another user's line is removed with the right to cancel it; a manager's
  // PIN may follow for a waiter.
  d.add("RemoveOrderItem", perm::Capability::kOrderTaking, [this](std::string itemId, std::optional<std::string> approverPin) {
    // No PIN is passed on as an empty string.
    return commands->RemoveItem(desktopActor(), itemId, approverPin.value_or(""));
  });
  d.add("UpdateOrderItemNote", perm::Capability::kOrderTaking, [this](std::string itemId, std::string note) {
    return commands->UpdateItemNote(desktopActor(), itemId, note);
  });
  // The order, plus "print_warning" when the lines sent will print nowhere.
  d.add("SendToKitchen", perm::Capability::kOrderTaking, [this](std::string orderId) -> Result<nlohmann::ordered_json> {
    std::string warning;
    // An out-parameter. It stays empty when every sent line has somewhere to print.
    auto o = commands->SendToKitchen(desktopActor(), orderId, &warning);
    if (!o) return std::unexpected(o.error());
    auto out = toJSON(*o);
    if (!warning.empty()) out["print_warning"] = warning;
    return out;
  });
  // This operation needs only kOrderRead, not kOrderTaking.
  d.add("UpdateOrderItemStatus", perm::Capability::kOrderRead, [this](std::string itemId, std::string status) {
    return commands->UpdateItemStatus(desktopActor(), itemId, status);
  });
  // A manager's PIN, when a waiter voids sent work, follows the reason.
  d.add("CancelOrderItem", perm::Capability::kCancel, [this](std::string itemId, std::optional<std::string> reason,
                                  std::optional<std::string> approverPin) {
    // An absent reason and an absent PIN are both passed as empty strings.
    return commands->CancelItem(desktopActor(), itemId, reason.value_or(""), approverPin.value_or(""));
  });
  d.add("CancelOrder", perm::Capability::kCancel, [this](std::string orderId, std::optional<std::string> reason,
                              std::optional<std::string> approverPin) -> Status {
    // The cancelled order the command returns is dropped, and the page gets only success or the
    // error.
    auto o = commands->CancelOrder(desktopActor(), orderId, reason.value_or(""), approverPin.value_or(""));
    if (!o) return std::unexpected(o.error());
    return {};
  });
  d.add("ReleaseEmptyOrder", perm::Capability::kOrderTaking, [this](std::string orderId) {
    return commands->ReleaseEmptyOrder(desktopActor(), orderId);
  });
  d.add("MoveOrderToTable", perm::Capability::kOrderTaking, [this](std::string orderId, std::string newTableId) {
    return commands->MoveOrder(desktopActor(), orderId, newTableId);
  });
  // Splitting a line for payment is gated by kPayments, not kOrderTaking.
  d.add("SplitItemForPayment", perm::Capability::kPayments, [this](std::string itemId, int64_t quantity) {
    return commands->SplitItem(desktopActor(), itemId, quantity);
  });

  // Payments
  // `method` is a payment type's name (or "cash"/"card"/"other"); a trailing
  // `received` is the cash handed over when `amount` is only a share.
  // A trailing `tip` {amount, method, waiter_id?} is kept apart from the payment.
  d.add("ProcessPayment", perm::Capability::kPayments, [this](std::string orderId, std::string method, int64_t amount, std::string by,
                                 std::optional<int64_t> received, std::optional<nlohmann::json> tip) -> Result<PaymentResult> {
    // The tip is parsed first. A malformed tip rejects the whole call before any payment is
    // attempted.
    auto t = tipRequestFromJSON(tip);
    if (!t) return std::unexpected(t.error());
    // An absent `received` becomes 0.
    return commands->ProcessPayment(desktopActor(), PaymentRequest{orderId, method, amount, by, received.value_or(0), *t});
  });
  d.add("ProcessPaymentForItems", perm::Capability::kPayments, [this](std::string orderId, std::vector<std::string> itemIds, std::string method,
                                         int64_t amount, std::string by, std::optional<int64_t> received,
                                         std::optional<nlohmann::json> tip) -> Result<PaymentResult> {
    // Same tip handling as ProcessPayment. A bad tip stops the item payment before it starts.
    auto t = tipRequestFromJSON(tip);
    if (!t) return std::unexpected(t.error());
    return commands->ProcessPaymentForItems(desktopActor(),
                                            ItemPaymentRequest{orderId, itemIds, method, amount, by, received.value_or(0), *t});
  });
  d.add("GetPaymentTypes", perm::Capability::kOrderRead, [this] { return payment->types().GetPaymentTypes(); });
  d.add("CreatePaymentType", perm::Capability::kSettings, [this](std::string name, std::string kind) {
    // The entry is filled only after the type exists, because its subject is the new numeric id,
    // written as a string.
    return recordedChange(*db, *audit, deskActor(), [&](AuditEntry& e) -> Result<PaymentType> {
      auto t = payment->types().CreatePaymentType(name, kind);
      if (!t) return t;
      e.kind = "settings";
      e.subjectId = std::to_string(t->id);
      e.action = "settings.payment_type_created";
      e.details = {{"after", {{"name", t->name}, {"kind", t->kind}}}};
      return t;
    });
  });
  d.add("UpdatePaymentType", perm::Capability::kSettings, [this](int64_t id, std::string name, std::string kind) {
    return recordedChange(*db, *audit, deskActor(), [&](AuditEntry& e) -> Result<PaymentType> {
      // The list is read before the update so the old name and kind can be recorded. If that read
      // fails, the change is still recorded, with "before" left null.
      auto before = payment->types().GetPaymentTypes();
      auto t = payment->types().UpdatePaymentType(id, name, kind);
      if (!t) return t;
      // Stays null when the earlier list has no type with this id.
      nlohmann::ordered_json was = nullptr;
      if (before) {
        for (const PaymentType& b : *before) {
          if (b.id != id) continue;
          // A save that changed nothing leaves no row.
          if (b.name == t->name && b.kind == t->kind) return t;
          was = {{"name", b.name}, {"kind", b.kind}};
        }
      }
      e.kind = "settings";
      e.subjectId = std::to_string(id);
      e.action = "settings.payment_type_changed";
      e.details = {{"before", was}, {"after", {{"name", t->name}, {"kind", t->kind}}}};
      return t;
    });
  });
  d.add("DeletePaymentType", perm::Capability::kSettings, [this](int64_t id) {
    return recordedChange(*db, *audit, deskActor(), [&](AuditEntry& e) -> Status {
      // The name is looked up before deleting, since afterwards the row can no longer be found. If
      // the type is unknown or the list fails to load, "" is recorded.
      std::string name;
      if (auto all = payment->types().GetPaymentTypes()) {
        for (const PaymentType& t : *all) if (t.id == id) name = t.name;
      }
      // A failed delete returns before the entry is filled.
      if (auto st = payment->types().DeletePaymentType(id); !st) return st;
      e.kind = "settings";
      e.subjectId = std::to_string(id);
      e.action = "settings.payment_type_deleted";
      e.details = {{"name", name}};
      return {};
    });
  });
  d.add("ReorderPaymentTypes", perm::Capability::kSettings, [this](std::vector<int64_t> ids) {
    return payment->types().ReorderPaymentTypes(ids);
  });
  d.add("GetOrderBalance", perm::Capability::kOrderRead, [this](std::string orderId) { return payment->GetOrderBalance(orderId); });
  d.add("GetOrderPayments", perm::Capability::kOrderRead, [this](std::string orderId) { return payment->GetOrderPayments(orderId); });
  // Takes no date or period argument from the page.
  d.add("GetDailySummary", perm::Capability::kReports, [this] { return payment->GetDailySummary(); });

  // Reports
  d.add("GetSalesReport", perm::Capability::kReports, [this](std::string from, std::string to) { return report->GetSalesReport(from, to); });
  // Each report passes the page's from/to strings through unparsed. All of them need kReports.
  d.add("GetProductReport", perm::Capability::kReports, [this](std::string from, std::string to) { return report->GetProductReport(from, to); });
  d.add("GetCategoryReport", perm::Capability::kReports, [this](std::string from, std::string to) { return report->GetCategoryReport(from, to); });
  d.add("GetWaiterReport", perm::Capability::kReports, [this](std::string from, std::string to) { return report->GetWaiterReport(from, to); });
  d.add("GetHourlyReport", perm::Capability::kReports, [this](std::string from, std::string to) { return report->GetHourlyReport(from, to); });
  d.add("GetPaymentMethodReport", perm::Capability::kReports, [this](std::string from, std::string to) {
    return report->GetPaymentMethodReport(from, to);
  });
  d.add("GetCancellationReport", perm::Capability::kReports, [this](std::string from, std::string to) {
    return report->GetCancellationReport(from, to);
  });
  d.add("ExportSalesCSV", perm::Capability::kReports, [this](std::string from, std::string to) { return report->ExportSalesCSV(from, to); });
  d.add("ExportProductCSV", perm::Capability::kReports, [this](std::string from, std::string to) { return report->ExportProductCSV(from, to); });

  // Business details, pricing and system
  d.add("GetBusinessInfo", perm::Capability::kSession, [this] { return GetBusinessInfo(); });
  // The four texts are cleaned before any audit work begins. Input that fails cleaning therefore
  // neither changes the business details nor fills an entry.
  d.add("UpdateBusinessInfo", perm::Capability::kSettings, [this](std::string name, std::string phone, std::string address, std::string footer) {
    // Every receipt prints these: cleaned like any typed text before they are kept.
    std::array<std::string, 4> text = {name, phone, address, footer};
    // Paired with `text` by index: name, phone, address, footer.
    constexpr std::array<std::string_view, 4> kLabels = {"işletme adı", "telefon", "adres", "alt bilgi"};
    for (size_t i = 0; i < text.size(); ++i) {
      auto cleaned = text::field(text[i], kLabels[i], text::kMaxBusinessLength, false);
      // Stops at the first field that fails, so later fields are not checked. The explicit
      // Result<BusinessInfo> gives this return the same type as the recordedChange return below,
      // since the lambda's return type is deduced from both.
      if (!cleaned) return Result<BusinessInfo>(std::unexpected(cleaned.error()));
      text[i] = std::move(*cleaned);
    }
    return recordedChange(*db, *audit, deskActor(), [&](AuditEntry& e) -> Result<BusinessInfo> {
      // Read inside the recorded change, just before the update, so "before" is the value this
      // save replaced.
      const BusinessInfo before = GetBusinessInfo();
      // UpdateBusinessInfo returns the saved details directly, with no error path here.
      BusinessInfo after = UpdateBusinessInfo(text[0], text[1], text[2], text[3]);
      e.kind = "settings";
      e.subjectId = "business";
      e.action = "settings.business_changed";
      e.details = {{"before", toJSON(before)}, {"after", toJSON(after)}};
      return after;
    });
  });
  d.add("GetPriceIncludesTax", perm::Capability::kMenuRead, [this] { return receipt->GetPriceIncludesTax(); });
  d.add("SetPriceIncludesTax", perm::Capability::kSettings, [this](bool on) {
    return recordedChange(*db, *audit, deskActor(), [&](AuditEntry& e) -> Status {
      // Captured before SetPriceIncludesTax runs. A failed set leaves the entry empty.
      const bool before = order->PriceIncludesTax();
      if (auto st = SetPriceIncludesTax(on); !st) return st;
      e.kind = "settings";
      e.subjectId = "price_includes_tax";
      e.action = "settings.changed";
      e.details = {{"key", "price_includes_tax"}, {"before", before}, {"after", on}};
      return {};
    });
  });
  // kPublic, like the announcement reads below.
  d.add("GetSystemInfo", perm::Capability::kPublic, [this] { return GetSystemInfo(); });

  // Printing and printer settings
  d.add("GenerateReceipt", perm::Capability::kOrderTaking, [this](std::string orderId) { return prints->GenerateReceipt(orderId); });
  // The very document PrintReceipt sends, as text for the screen.
  d.add("GetReceiptPreview", perm::Capability::kOrderTaking, [this](std::string orderId) -> Result<nlohmann::ordered_json> {
    // Built by the same GenerateReceipt call that PrintReceipt's document comes from, then turned
    // into screen JSON.
    auto doc = prints->GenerateReceipt(orderId);
    if (!doc) return std::unexpected(doc.error());
    return toPreviewJSON(*doc);
  });
  d.add("GenerateKitchenTicket", perm::Capability::kOrderTaking, [this](std::string orderId) { return prints->GenerateKitchenTicket(orderId); });
  d.add("GeneratePartialReceipt", perm::Capability::kPayments, [this](std::string orderId, std::vector<std::string> itemIds) {
    return prints->GeneratePartialReceipt(orderId, itemIds);
  });
  d.add("PrintReceipt", perm::Capability::kOrderTaking, [this](std::string orderId) { return prints->PrintReceipt(orderId); });
  d.add("PrintKitchenTicket", perm::Capability::kOrderTaking, [this](std::string orderId) { return prints->PrintKitchenTicket(orderId); });
  d.add("ConfigurePrinterStation", perm::Capability::kSettings,
        [this](std::string station, std::string type, std::string address, bool enabled, bool autoPrint) {
          return recordedChange(*db, *audit, deskActor(), [&](AuditEntry& e) -> Status {
            // The station's current settings are read before the change, so "before" holds the old
            // values.
            const StationConfig before = printer->GetStationConfig(station);
            if (auto st = prints->ConfigurePrinterStation(station, type, address, enabled, autoPrint); !st) return st;
            e.kind = "settings";
            e.subjectId = station;
            e.action = "settings.printer_changed";
            // The same four fields on both sides, so an unchanged save compares equal.
            e.details = {{"key", station},
                         {"before",
                          {{"type", before.type},
                           {"address", before.address},
                           {"enabled", before.enabled},
                           {"auto_print", before.autoPrint}}},
                         {"after", {{"type", type}, {"address", address}, {"enabled", enabled}, {"auto_print", autoPrint}}}};
            return {};
          });
        });
  d.add("GetPrinterStationConfig", perm::Capability::kSettings, [this](std::string station) { return printer->GetStationConfig(station); });
  d.add("GetAllPrinterStations", perm::Capability::kSettings, [this] { return printer->GetAllStationConfigs(); });
  d.add("GetWindowsPrinters", perm::Capability::kSettings, [this] { return printer->GetWindowsPrinters(); });
  d.add("TestPrintStation", perm::Capability::kSettings, [this](std::string station) { return prints->TestPrintStation(station); });
  d.add("GetPrinterCharMode", perm::Capability::kSettings, [this] { return receipt->GetCharMode(); });
  d.add("SetPrinterCharMode", perm::Capability::kSettings, [this](std::string mode) {
    // The current mode is read when the arguments are evaluated, before changeSetting runs the
    // setter. Subject and key are both the operation name.
    return changeSetting("SetPrinterCharMode", "SetPrinterCharMode", receipt->GetCharMode(), mode, [&] { return prints->SetPrinterCharMode(mode); });
  });
  // Cast to int64_t, the type the setter takes, so the getter's reply and the audit "before" are
  // plain integers like "after".
  d.add("GetGdiFontScale", perm::Capability::kSettings, [this] { return static_cast<int64_t>(receipt->GetGdiFontScale()); });
  d.add("SetGdiFontScale", perm::Capability::kSettings, [this](int64_t scale) {
    return changeSetting("SetGdiFontScale", "SetGdiFontScale", static_cast<int64_t>(receipt->GetGdiFontScale()), scale, [&] { return prints->SetGdiFontScale(scale); });
  });
  d.add("GetGdiBold", perm::Capability::kSettings, [this] { return receipt->GetGdiBold(); });
  d.add("SetGdiBold", perm::Capability::kSettings, [this](bool bold) {
    // Same pattern as the mode and scale: the current value is read first, then the printing
    // service's setter runs inside changeSetting.
    return changeSetting("SetGdiBold", "SetGdiBold", receipt->GetGdiBold(), bold, [&] { return prints->SetGdiBold(bold); });
  });
  // The remaining printing operations are registered by their own method.
  registerPrintingBridge(d);

  // Cloud presence and announcements
  d.add("GetAnnouncements", perm::Capability::kPublic, [this] { return GetAnnouncements(); });
  d.add("GetReadAnnouncementIDs", perm::Capability::kPublic, [this] { return GetReadAnnouncementIDs(); });
  // Reading announcements is kPublic, but marking one read needs kSession.
  d.add("MarkAnnouncementRead", perm::Capability::kSession, [this](std::string id) { return MarkAnnouncementRead(id); });
  d.add("GetFirebaseConfig", perm::Capability::kSettings, [this] { return GetFirebaseConfig(); });
  // The cloud key is a secret: only whether it changed is recorded.
  d.add("SetFirebaseConfig", perm::Capability::kSettings, [this](std::string projectId, std::string apiKey) {
    return recordedChange(*db, *audit, deskActor(), [&](AuditEntry& e) -> Status {
      // Read before the set, so the old project id and key can be compared with the new ones.
      auto before = GetFirebaseConfig();
      if (auto st = SetFirebaseConfig(projectId, apiKey); !st) return st;
      e.kind = "settings";
      e.subjectId = "firebase";
      e.action = "settings.cloud_changed";
      e.details = {{"before", {{"project_id", before["project_id"]}}},
                   {"after", {{"project_id", projectId}}},
                   {"key_changed", before["api_key"] != apiKey}};
      return {};
    });
  });

  // The remaining tables come from their own register… methods, each adding operations to the same
  // dispatcher.
  registerDeskBridge(d);
  registerMenuChoicesBridge(d);
  // Discounts, ikram, tips
  registerDiscountBridge(d);
  // Checks that follow the guests.
  registerChecksBridge(d);
  // The business-day operations, including the period reports and the day's settings.
  registerDayBridge(d);
}

}  // namespace brivex
