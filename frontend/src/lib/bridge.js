// The one place that talks to the shell. Every operation resolves with its
// result or rejects with a BridgeError, in both the window shell (WebKit
// script message handler) and the browser shell (POST /bridge/<Operation>
// with the launch token). The program answers a failure with
// {"error": text, "kind": kind[, "code": code]}: the browser shell as the
// body of the kind's HTTP status, the window shell as the rejection's text.
// The page decides on kind and code, never on the wording.

/**
 * A refused or failed call. `message` is the program's own Turkish text, to
 * be shown as it is; `kind` says what happened ("not_found",
 * "invalid_input", "failed_precondition", "permission_denied",
 * "unauthenticated", "too_many_requests", "unavailable", "internal");
 * `code` tells two refusals of one kind apart ("manager_approval",
 * "unknown_operation"), '' when none; `status` is the HTTP status (browser
 * shell only).
 */
export class BridgeError extends Error {
  constructor(message, kind = 'internal', { code = '', status } = {}) {
    super(message);
    this.name = 'BridgeError';
    this.kind = kind;
    this.code = code;
    if (status !== undefined) this.status = status;
  }

  // Screens put a failure into text ("Hata: " + err): that must read the
  // program's words, not "BridgeError: …".
  toString() {
    return this.message;
  }
}

/** Whether a rejection is a failure of this kind. */
export const isKind = (err, kind) => !!err && typeof err === 'object' && err.kind === kind;

/** Code of a refusal that stands until a manager approves it on the spot. */
export const MANAGER_APPROVAL_CODE = 'manager_approval';
export const needsApproval = (err) => isKind(err, 'permission_denied') && err.code === MANAGER_APPROVAL_CODE;

/** Whether a rejection says the program does not know the operation (an older build). */
export const isUnknownOperation = (err) => isKind(err, 'not_found') && err.code === 'unknown_operation';

// For an answer without a kind (a proxy's page, an older program).
const KIND_BY_STATUS = {
  400: 'invalid_input',
  401: 'unauthenticated',
  403: 'permission_denied',
  404: 'not_found',
  409: 'failed_precondition',
  429: 'too_many_requests',
  503: 'unavailable',
};

function failure(body, fallbackText, status) {
  const known = body && typeof body === 'object' && typeof body.error === 'string';
  const kind = known && typeof body.kind === 'string' ? body.kind : KIND_BY_STATUS[status] ?? 'internal';
  const code = known && typeof body.code === 'string' ? body.code : '';
  return new BridgeError(known ? body.error : fallbackText, kind, { code, status });
}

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

function parseOrUndefined(text) {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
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
    // The program is not reachable (stopped, restarting).
    throw new BridgeError(errorText(err), 'unavailable');
  }
  const text = await res.text();
  const body = text === '' ? null : parseOrUndefined(text);
  if (res.ok) {
    if (body === undefined) throw new BridgeError(`geçersiz yanıt: ${op}`, 'internal', { status: res.status });
    return body;
  }
  throw failure(body, `HTTP ${res.status}`, res.status);
}

async function callWindow(handler, op, args) {
  try {
    const result = await handler.postMessage({ op, args });
    return result === undefined ? null : result;
  } catch (err) {
    // The rejection's text is the failure body; anything else is a fault
    // of the shell itself.
    const text = errorText(err);
    throw failure(parseOrUndefined(text), text);
  }
}

function send(op, args) {
  const handler = windowHandler();
  return handler ? callWindow(handler, op, args) : callBrowser(op, args);
}

// Told when a call made on the desk's session is refused as unauthenticated
// (the session ended in the program: restart, user changed or removed).
let sessionExpired = null;
export function setSessionExpiredHandler(fn) {
  sessionExpired = fn;
}
// Operations that present their own credential (a typed PIN, a token): their
// "unauthenticated" is about that credential, not the session.
const CREDENTIAL_OPS = new Set(['Login', 'GetCurrentUser']);

async function callOnSession(op, args, { credential = CREDENTIAL_OPS.has(op) } = {}) {
  try {
    return await send(op, args);
  } catch (err) {
    if (!credential && isKind(err, 'unauthenticated') && sessionExpired) {
      // The PIN screen says why once; the screen that made the call need not.
      if (err && typeof err === 'object') err.sessionEnded = true;
      sessionExpired(err);
    }
    throw err;
  }
}

/**
 * Calls a bridge operation by name with its arguments in order.
 * Resolves with the result (null when the operation returns none);
 * rejects with a BridgeError.
 */
export function call(op, ...args) {
  return callOnSession(op, args);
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
// A category id, when given, moves the item; without one the call is as before.
export const UpdateMenuItem = (id, name, price, taxRate, sortOrder, categoryId = '') =>
  categoryId
    ? call('UpdateMenuItem', id, name, price, taxRate, sortOrder, categoryId)
    : call('UpdateMenuItem', id, name, price, taxRate, sortOrder);
export const DeleteMenuItem = (id) => call('DeleteMenuItem', id);
export const QuickUpdatePrice = (menuItemId, price) => call('QuickUpdatePrice', menuItemId, price);
export const ExportMenuCSV = () => call('ExportMenuCSV');
export const ImportMenuCSV = (csv) => call('ImportMenuCSV', csv);
export const GetTaxDepartments = () => call('GetTaxDepartments');
export const SetTaxDepartments = (json) => call('SetTaxDepartments', json);
export const GetDefaultTaxRate = () => call('GetDefaultTaxRate');
export const SetDefaultTaxRate = (rate) => call('SetDefaultTaxRate', rate);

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
export const SendToKitchen = (orderId) => call('SendToKitchen', orderId);
export const UpdateOrderItemStatus = (itemId, status) => call('UpdateOrderItemStatus', itemId, status);
// A void the user may not make alone asks for a manager's PIN on the spot
// and is sent again with it as the trailing argument (after the reason of a
// cancel, empty when none, so the PIN can never be taken for the reason).
// `saysWhy`: the pad shows the refusal's own text (a discount's limit).
async function withApproval(op, args, argsWithPin, saysWhy = false) {
  try {
    return await call(op, ...args);
  } catch (err) {
    if (!needsApproval(err) || !approvalPrompt) throw err;
    // The pad is told why it is asked again, so a wrong PIN is never
    // cleared without a word.
    let why = '';
    for (;;) {
      const pin = await approvalPrompt(why, saysWhy ? err?.message ?? '' : '');
      if (!pin) throw err;
      try {
        // The call carries the manager's PIN: its "unauthenticated" is that
        // PIN being wrong, not the desk's session ending.
        return await callOnSession(op, argsWithPin(pin), { credential: true });
      } catch (again) {
        // A wrong PIN, or one that is not a manager's: the pad asks again;
        // anything else (throttled, the line already gone) ends it.
        if (!isKind(again, 'unauthenticated') && !needsApproval(again)) throw again;
        why = again?.message || "Geçersiz yönetici PIN'i";
      }
    }
  }
}
// As with CancelOrder, the reason goes only when given.
export const CancelOrderItem = (itemId, reason = '') =>
  withApproval('CancelOrderItem', reason ? [itemId, reason] : [itemId], (pin) => [itemId, reason, pin]);
// The reason is sent only when given, so the one-argument form stays the same call.
export const CancelOrder = (orderId, reason = '') =>
  withApproval('CancelOrder', reason ? [orderId, reason] : [orderId], (pin) => [orderId, reason, pin]);
// Taking away another waiter's unsent line needs the same right as voiding it.
export const RemoveOrderItem = (itemId) => withApproval('RemoveOrderItem', [itemId], (pin) => [itemId, pin]);
export const MoveOrderToTable = (orderId, newTableId) => call('MoveOrderToTable', orderId, newTableId);
export const SplitItemForPayment = (itemId, quantity) => call('SplitItemForPayment', itemId, quantity);

// Payments
// `method` is a payment type's name (or "cash"/"card"/"other"); `received`,
// the cash handed over, is sent only when known so the short form stays.
// A tip {amount, method, waiter_id?} goes last, after `received` (null when none).
export const ProcessPayment = (orderId, method, amount, processedBy, received = 0, tip = undefined) =>
  tip
    ? call('ProcessPayment', orderId, method, amount, processedBy, received > 0 ? received : null, tip)
    : received > 0
      ? call('ProcessPayment', orderId, method, amount, processedBy, received)
      : call('ProcessPayment', orderId, method, amount, processedBy);
export const ProcessPaymentForItems = (orderId, itemIds, method, amount, processedBy, received = 0, tip = undefined) =>
  tip
    ? call('ProcessPaymentForItems', orderId, itemIds, method, amount, processedBy, received > 0 ? received : null, tip)
    : received > 0
      ? call('ProcessPaymentForItems', orderId, itemIds, method, amount, processedBy, received)
      : call('ProcessPaymentForItems', orderId, itemIds, method, amount, processedBy);
export const GetOrderBalance = (orderId) => call('GetOrderBalance', orderId);
export const GetOrderPayments = (orderId) => call('GetOrderPayments', orderId);
export const GetDailySummary = () => call('GetDailySummary');

// Payment types (Ayarlar → Ödeme Türleri); kind is "cash", "card" or "other"
export const GetPaymentTypes = () => call('GetPaymentTypes');
export const CreatePaymentType = (name, kind) => call('CreatePaymentType', name, kind);
export const UpdatePaymentType = (id, name, kind) => call('UpdatePaymentType', id, name, kind);
export const DeletePaymentType = (id) => call('DeletePaymentType', id);
export const ReorderPaymentTypes = (ids) => call('ReorderPaymentTypes', ids);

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
// The receipt exactly as it prints: {text, lines}
export const GetReceiptPreview = (orderId) => call('GetReceiptPreview', orderId);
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


// Desk: waiter server health, end of day, a station's own print mode
export const GetWaiterServerStatus = () => call('GetWaiterServerStatus');
export const SetWaiterPort = (port) => call('SetWaiterPort', port);
export const GetEndOfDay = (date) => call('GetEndOfDay', date);
// A business day's id, when given, makes the slip that day's X or its Z (KOPYA).
export const GenerateEndOfDay = (date, periodId = '') =>
  periodId ? call('GenerateEndOfDay', date, periodId) : call('GenerateEndOfDay', date);
export const PrintEndOfDay = (date, periodId = '') =>
  periodId ? call('PrintEndOfDay', date, periodId) : call('PrintEndOfDay', date);
export const SetStationCharMode = (station, mode) => call('SetStationCharMode', station, mode);

// Print journal
export const ListPrintJobs = (failedOnly = false, since = '', orderId = '') =>
  call('ListPrintJobs', failedOnly, since, orderId);
export const CountFailedPrintJobs = () => call('CountFailedPrintJobs');
export const GetPrinterSetup = () => call('GetPrinterSetup');
export const ReprintJob = (jobId, station = '', userId = '') => call('ReprintJob', jobId, station, userId);
export const ReprintReceipt = (orderId, userId = '') => call('ReprintReceipt', orderId, userId);

// Menu: portions, option groups, availability ("Tükendi"); options report
export const SaveMenuItemPortions = (menuItemId, portions) => call('SaveMenuItemPortions', menuItemId, portions);
export const GetOptionGroups = () => call('GetOptionGroups');
export const SaveOptionGroup = (group) => call('SaveOptionGroup', group);
export const DeleteOptionGroup = (id) => call('DeleteOptionGroup', id);
export const SetMenuItemOptionGroups = (menuItemId, groupIds) => call('SetMenuItemOptionGroups', menuItemId, groupIds);
// remaining: a count, or null for an item that is not counted
export const SetMenuItemAvailability = (menuItemId, available, remaining = null) =>
  call('SetMenuItemAvailability', menuItemId, available, remaining);
// A line with a portion or options; without them the call is the plain AddOrderItem.
export const AddOrderItemWithChoice = (orderId, menuItemId, quantity, note, userId, portionId = '', optionIds = []) =>
  portionId || optionIds.length
    ? call('AddOrderItem', orderId, menuItemId, quantity, note, userId, portionId, optionIds)
    : call('AddOrderItem', orderId, menuItemId, quantity, note, userId);
export const GetOptionsReport = (from, to) => call('GetOptionsReport', from, to);
// Discounts, ikram and tips. Giving more than the user may alone asks for a
// manager's PIN on the same pad as a void; the refusal's own text ("indirim
// yetkiniz yok: en fazla %20") says on the pad why it is asked.
// discount: {scope: "order"|"item", item_id?, kind: "percent"|"amount", value, reason}
export const ApplyDiscount = (orderId, discount) =>
  withApproval('ApplyDiscount', [orderId, discount], (pin) => [orderId, discount, pin], true);
export const RemoveDiscount = (orderId, discountId) =>
  withApproval('RemoveDiscount', [orderId, discountId], (pin) => [orderId, discountId, pin], true);
export const MarkItemComplimentary = (itemId, quantity, reason) =>
  withApproval('MarkItemComplimentary', [itemId, quantity, reason], (pin) => [itemId, quantity, reason, pin], true);
export const GetDiscountReasons = () => call('GetDiscountReasons');
export const SetDiscountReasons = (reasons) => call('SetDiscountReasons', reasons);
// {cashier, admin}: tenths of a percent of an order given alone; null = unlimited.
export const GetDiscountLimits = () => call('GetDiscountLimits');
export const SetDiscountLimits = (limits) => call('SetDiscountLimits', limits);
export const GetDiscountReport = (from, to) => call('GetDiscountReport', from, to);
export const GetTipsReport = (from, to) => call('GetTipsReport', from, to);
export const ExportDiscountCSV = (from, to) => call('ExportDiscountCSV', from, to);
export const ExportTipsCSV = (from, to) => call('ExportTipsCSV', from, to);
// Paket orders, merging, moving lines, closed checks, refunds and reopening.
export const CreatePaketOrder = (paket) => call('CreatePaketOrder', paket);
export const SetPaketState = (orderId, state) => call('SetPaketState', orderId, state);
export const GetPaketOrders = () => call('GetPaketOrders');
export const FindCustomers = (phonePrefix) => call('FindCustomers', phonePrefix);
export const MergeOrders = (sourceOrderId, targetOrderId) => call('MergeOrders', sourceOrderId, targetOrderId);
// A null table moves the lines to a new paket order.
export const MoveOrderItems = (orderId, items, targetTableId = null) =>
  call('MoveOrderItems', orderId, items, targetTableId);
export const SearchClosedOrders = (query) => call('SearchClosedOrders', query);
export const GetClosedOrderDetail = (orderId) => call('GetClosedOrderDetail', orderId);
// The receipt again, framed as a copy.
export const PrintReceiptCopy = (orderId) => call('PrintReceiptCopy', orderId);
export const GetRefundReport = (from, to) => call('GetRefundReport', from, to);
export const GetRefundSlip = (orderId, refundId = '') =>
  refundId ? call('GetRefundSlip', orderId, refundId) : call('GetRefundSlip', orderId);
// A cashier's refund or reopen is refused until a manager's PIN comes with it.
export const RefundOrder = (orderId, refund) =>
  withApproval('RefundOrder', [orderId, refund], (pin) => [orderId, refund, pin]);
export const ReopenOrder = (orderId, reason) =>
  withApproval('ReopenOrder', [orderId, reason], (pin) => [orderId, reason, pin]);
// Closes an open check its payments already cover (a reopened one left as it was).
export const CloseSettledOrder = (orderId) => call('CloseSettledOrder', orderId);
// The business day and the cash drawer (amounts in kuruş). Optional
// trailing arguments go only when given, so the short forms stay the calls
// the program knows.
export const GetCurrentWorkPeriod = () => call('GetCurrentWorkPeriod');
export const OpenWorkPeriod = (openingCash, note = '') =>
  note ? call('OpenWorkPeriod', openingCash, note) : call('OpenWorkPeriod', openingCash);
// movement: {kind: "in"|"out", amount, reason}
export const AddCashMovement = (movement) => call('AddCashMovement', movement);
export const GetXReport = () => call('GetXReport');
export const PrintXReport = () => call('PrintXReport');
// close: {counted_cash, counted_card, note?, carry_open_orders?}. Carrying
// open orders into the next day may need a manager: the PIN follows the
// object as its trailing argument.
export const CloseWorkPeriod = (close) =>
  withApproval('CloseWorkPeriod', [close], (pin) => [close, pin]);
export const ListWorkPeriods = (from, to) => call('ListWorkPeriods', from, to);
export const GetZReport = (periodId) => call('GetZReport', periodId);
export const PrintZReport = (periodId) => call('PrintZReport', periodId);
// The Z as a file: "Alan;Değer" CSV rows, or the printed slip as text.
export const ExportZReportCSV = (periodId) => call('ExportZReportCSV', periodId);
export const ExportZReportText = (periodId) => call('ExportZReportText', periodId);
// The slips exactly as they print: {text, lines}.
export const GetXReportPreview = () => call('GetXReportPreview');
export const GetZReportPreview = (periodId) => call('GetZReportPreview', periodId);
// The open day's movements when no period is given.
export const ListCashMovements = (periodId = '') => (periodId ? call('ListCashMovements', periodId) : call('ListCashMovements'));
// Whether the kept Z records are untouched: {ok, message}.
export const VerifyZReports = () => call('VerifyZReports');
// {sell_without_open_day, cash_difference_note_threshold (kuruş)}
export const GetWorkPeriodSettings = () => call('GetWorkPeriodSettings');
export const SetWorkPeriodSettings = (sellWithoutOpenDay, threshold) =>
  call('SetWorkPeriodSettings', sellWithoutOpenDay, threshold);
// Reports of one business day (same answers as their date-range namesakes).
export const GetSalesReportForPeriod = (periodId) => call('GetSalesReportForPeriod', periodId);
export const GetProductReportForPeriod = (periodId) => call('GetProductReportForPeriod', periodId);
export const GetCategoryReportForPeriod = (periodId) => call('GetCategoryReportForPeriod', periodId);
export const GetWaiterReportForPeriod = (periodId) => call('GetWaiterReportForPeriod', periodId);
export const GetHourlyReportForPeriod = (periodId) => call('GetHourlyReportForPeriod', periodId);
export const GetPaymentMethodReportForPeriod = (periodId) => call('GetPaymentMethodReportForPeriod', periodId);
export const GetCancellationReportForPeriod = (periodId) => call('GetCancellationReportForPeriod', periodId);
// The business days a reports-only role may choose from (newest first).
export const ListWorkPeriodsForReports = (from, to) => call('ListWorkPeriodsForReports', from, to);
