// The one place that talks to the shell. Every operation resolves with its
// result or rejects with the operation's error text as a plain string, in
// both the window shell (WebKit script message handler) and the browser
// shell (POST /bridge/<Operation> with the launch token).

function windowHandler() {
  const w = globalThis.window;
  return w && w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.brivex;
}

/** The launch token of the browser shell, taken from the page's own URL. */
export function launchToken() {
  const loc = globalThis.location;
  if (!loc || !loc.search) return '';
  return new URLSearchParams(loc.search).get('token') || '';
}

function errorText(err) {
  if (typeof err === 'string') return err;
  if (err && typeof err.message === 'string') return err.message;
  return String(err);
}

async function callBrowser(op, args) {
  let res;
  try {
    res = await globalThis.fetch(`/bridge/${encodeURIComponent(op)}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Brivex-Token': launchToken() },
      body: JSON.stringify(args),
    });
  } catch (err) {
    throw errorText(err);
  }
  const text = await res.text();
  let body = null;
  if (text !== '') {
    try {
      body = JSON.parse(text);
    } catch {
      body = undefined;
    }
  }
  if (res.ok) {
    if (body === undefined) throw `geçersiz yanıt: ${op}`;
    return body;
  }
  if (body && typeof body.error === 'string') throw body.error;
  throw `HTTP ${res.status}`;
}

/**
 * Calls a bridge operation by name with its arguments in order.
 * Resolves with the result (null when the operation returns none);
 * rejects with the error text as a string.
 */
export async function call(op, ...args) {
  const handler = windowHandler();
  if (handler) {
    try {
      const result = await handler.postMessage({ op, args });
      return result === undefined ? null : result;
    } catch (err) {
      throw errorText(err);
    }
  }
  return callBrowser(op, args);
}

// Users and login
export const Login = (pin) => call('Login', pin);
export const Logout = () => call('Logout');
export const GetSession = () => call('GetSession');
export const GetSessionSettings = () => call('GetSessionSettings');
export const SetSessionSettings = (idleMinutes, logoutAfterPayment, waitersTakePayments) =>
  call('SetSessionSettings', idleMinutes, logoutAfterPayment, waitersTakePayments);
export const GetAuditLog = (from, to, userId, kind) => call('GetAuditLog', from, to, userId, kind);
export const ExportAuditCSV = (from, to, userId, kind) => call('ExportAuditCSV', from, to, userId, kind);

// Asked for a manager's PIN when a void needs one (set by the approval pad;
// resolves with the PIN, or '' when cancelled).
let approvalPrompt = null;
export function setApprovalPrompt(fn) {
  approvalPrompt = fn;
}
export const MANAGER_APPROVAL = 'Yönetici onayı gerekli';
export const GetCurrentUser = (token) => call('GetCurrentUser', token);
export const GetAllUsers = () => call('GetAllUsers');
export const CreateUser = (name, pin, role) => call('CreateUser', name, pin, role);
export const UpdateUser = (id, name, pin, role) => call('UpdateUser', id, name, pin, role);
export const DeleteUser = (id) => call('DeleteUser', id);

// Menu
export const GetCategories = () => call('GetCategories');
export const GetCategoriesWithItems = () => call('GetCategoriesWithItems');
export const CreateCategory = (name, color, printStation, sortOrder) =>
  call('CreateCategory', name, color, printStation, sortOrder);
export const UpdateCategory = (id, name, color, printStation, sortOrder) =>
  call('UpdateCategory', id, name, color, printStation, sortOrder);
export const DeleteCategory = (id) => call('DeleteCategory', id);
export const GetMenuItemsByCategory = (categoryId) => call('GetMenuItemsByCategory', categoryId);
export const GetAllMenuItems = () => call('GetAllMenuItems');
export const CreateMenuItem = (categoryId, name, price, taxRate, sortOrder) =>
  call('CreateMenuItem', categoryId, name, price, taxRate, sortOrder);
export const UpdateMenuItem = (id, name, price, taxRate, sortOrder) =>
  call('UpdateMenuItem', id, name, price, taxRate, sortOrder);
export const DeleteMenuItem = (id) => call('DeleteMenuItem', id);
export const QuickUpdatePrice = (menuItemId, price) => call('QuickUpdatePrice', menuItemId, price);
export const ExportMenuCSV = () => call('ExportMenuCSV');
export const ImportMenuCSV = (csv) => call('ImportMenuCSV', csv);
export const GetTaxDepartments = () => call('GetTaxDepartments');
export const SetTaxDepartments = (json) => call('SetTaxDepartments', json);

// Tables
export const GetTables = () => call('GetTables');
export const GetTableSections = () => call('GetTableSections');
export const AddTableSection = (name) => call('AddTableSection', name);
export const RenameTableSection = (oldName, newName) => call('RenameTableSection', oldName, newName);
export const DeleteTableSection = (name) => call('DeleteTableSection', name);
export const CreateTable = (name, section, capacity, sortOrder) =>
  call('CreateTable', name, section, capacity, sortOrder);
export const UpdateTable = (id, name, section, capacity, sortOrder) =>
  call('UpdateTable', id, name, section, capacity, sortOrder);
export const DeleteTable = (id) => call('DeleteTable', id);

// Orders
export const CreateOrder = (tableId, waiterId, orderType) => call('CreateOrder', tableId, waiterId, orderType);
export const GetOrder = (orderId) => call('GetOrder', orderId);
export const GetOrderByTable = (tableId) => call('GetOrderByTable', tableId);
export const GetOpenOrders = () => call('GetOpenOrders');
export const AddOrderItem = (orderId, menuItemId, quantity, note, userId) =>
  call('AddOrderItem', orderId, menuItemId, quantity, note, userId);
export const UpdateOrderItemQuantity = (itemId, quantity) => call('UpdateOrderItemQuantity', itemId, quantity);
export const RemoveOrderItem = (itemId) => call('RemoveOrderItem', itemId);
export const SendToKitchen = (orderId) => call('SendToKitchen', orderId);
export const UpdateOrderItemStatus = (itemId, status) => call('UpdateOrderItemStatus', itemId, status);
// A void the user may not make alone asks for a manager's PIN on the spot
// and is sent again with it as the trailing argument, after the reason
// (empty when none), so the PIN can never be taken for the reason.
async function withApproval(op, id, reason) {
  try {
    return reason ? await call(op, id, reason) : await call(op, id);
  } catch (err) {
    if (err !== MANAGER_APPROVAL || !approvalPrompt) throw err;
    for (;;) {
      const pin = await approvalPrompt();
      if (!pin) throw err;
      try {
        return await call(op, id, reason, pin);
      } catch (again) {
        // A wrong PIN: the pad asks again; anything else ends it.
        if (again !== 'geçersiz PIN' && again !== MANAGER_APPROVAL) throw again;
      }
    }
  }
}
export const CancelOrderItem = (itemId) => withApproval('CancelOrderItem', itemId, '');
// The reason is sent only when given, so the one-argument form stays the same call.
export const CancelOrder = (orderId, reason = '') => withApproval('CancelOrder', orderId, reason);
export const MoveOrderToTable = (orderId, newTableId) => call('MoveOrderToTable', orderId, newTableId);
export const SplitItemForPayment = (itemId, quantity) => call('SplitItemForPayment', itemId, quantity);

// Payments
export const ProcessPayment = (orderId, method, amount, processedBy) =>
  call('ProcessPayment', orderId, method, amount, processedBy);
export const ProcessPaymentForItems = (orderId, itemIds, method, amount, processedBy) =>
  call('ProcessPaymentForItems', orderId, itemIds, method, amount, processedBy);
export const GetOrderBalance = (orderId) => call('GetOrderBalance', orderId);
export const GetOrderPayments = (orderId) => call('GetOrderPayments', orderId);
export const GetDailySummary = () => call('GetDailySummary');

// Reports (dates as "YYYY-MM-DD")
export const GetSalesReport = (from, to) => call('GetSalesReport', from, to);
export const GetProductReport = (from, to) => call('GetProductReport', from, to);
export const GetCategoryReport = (from, to) => call('GetCategoryReport', from, to);
export const GetWaiterReport = (from, to) => call('GetWaiterReport', from, to);
export const GetHourlyReport = (from, to) => call('GetHourlyReport', from, to);
export const GetPaymentMethodReport = (from, to) => call('GetPaymentMethodReport', from, to);
export const GetCancellationReport = (from, to) => call('GetCancellationReport', from, to);
export const ExportSalesCSV = (from, to) => call('ExportSalesCSV', from, to);
export const ExportProductCSV = (from, to) => call('ExportProductCSV', from, to);

// Business details, pricing and system
export const GetBusinessInfo = () => call('GetBusinessInfo');
export const UpdateBusinessInfo = (name, phone, address, footer) =>
  call('UpdateBusinessInfo', name, phone, address, footer);
export const GetPriceIncludesTax = () => call('GetPriceIncludesTax');
export const SetPriceIncludesTax = (value) => call('SetPriceIncludesTax', value);
export const GetSystemInfo = () => call('GetSystemInfo');

// Printing
export const GenerateReceipt = (orderId) => call('GenerateReceipt', orderId);
export const GenerateKitchenTicket = (orderId) => call('GenerateKitchenTicket', orderId);
export const GeneratePartialReceipt = (orderId, itemIds) => call('GeneratePartialReceipt', orderId, itemIds);
export const PrintReceipt = (orderId) => call('PrintReceipt', orderId);
export const PrintKitchenTicket = (orderId) => call('PrintKitchenTicket', orderId);
export const ConfigurePrinterStation = (station, type, address, enabled, autoPrint) =>
  call('ConfigurePrinterStation', station, type, address, enabled, autoPrint);
export const GetPrinterStationConfig = (station) => call('GetPrinterStationConfig', station);
export const GetAllPrinterStations = () => call('GetAllPrinterStations');
export const GetWindowsPrinters = () => call('GetWindowsPrinters');
export const TestPrintStation = (station) => call('TestPrintStation', station);
export const GetPrinterCharMode = () => call('GetPrinterCharMode');
export const SetPrinterCharMode = (mode) => call('SetPrinterCharMode', mode);
export const GetGdiFontScale = () => call('GetGdiFontScale');
export const SetGdiFontScale = (scale) => call('SetGdiFontScale', scale);
export const GetGdiBold = () => call('GetGdiBold');
export const SetGdiBold = (bold) => call('SetGdiBold', bold);

// Cloud presence and announcements
export const GetAnnouncements = () => call('GetAnnouncements');
export const GetReadAnnouncementIDs = () => call('GetReadAnnouncementIDs');
export const MarkAnnouncementRead = (id) => call('MarkAnnouncementRead', id);
export const GetFirebaseConfig = () => call('GetFirebaseConfig');
export const SetFirebaseConfig = (projectId, apiKey) => call('SetFirebaseConfig', projectId, apiKey);

// Orders: notes, empty orders; menu import report
export const UpdateOrderItemNote = (itemId, note) => call('UpdateOrderItemNote', itemId, note);
export const ReleaseEmptyOrder = (orderId) => call('ReleaseEmptyOrder', orderId);
export const ImportMenuCSVReport = (csvText) => call('ImportMenuCSVReport', csvText);

/** Whether a rejection says the program does not know the operation (an older build). */
export const isUnknownOperation = (err) => typeof err === 'string' && err.startsWith('bilinmeyen işlem');

// Desk: waiter server health, end of day, a station's own print mode
export const GetWaiterServerStatus = () => call('GetWaiterServerStatus');
export const SetWaiterPort = (port) => call('SetWaiterPort', port);
export const GetEndOfDay = (date) => call('GetEndOfDay', date);
export const GenerateEndOfDay = (date) => call('GenerateEndOfDay', date);
export const PrintEndOfDay = (date) => call('PrintEndOfDay', date);
export const SetStationCharMode = (station, mode) => call('SetStationCharMode', station, mode);

// Print journal
export const ListPrintJobs = (failedOnly = false, since = '', orderId = '') =>
  call('ListPrintJobs', failedOnly, since, orderId);
export const CountFailedPrintJobs = () => call('CountFailedPrintJobs');
export const ReprintJob = (jobId, station = '', userId = '') => call('ReprintJob', jobId, station, userId);
export const ReprintReceipt = (orderId, userId = '') => call('ReprintReceipt', orderId, userId);
