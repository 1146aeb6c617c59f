// An in-memory stand-in for the program's bridge, served through Playwright
// routing, so the interface can be exercised and looked at without the real
// program. It follows the bridge contract: POST /bridge/<Op> with a JSON
// argument array → 200 JSON, or a failure as the program answers it: the
// kind's HTTP status with {"error", "kind"[, "code"]}; events on /bridge/events.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { loginWithPin } from './program.js';

const here = path.dirname(fileURLToPath(import.meta.url));
export const DIST = path.resolve(here, '../../frontend/dist');
export const ORIGIN = 'http://brivex.test';

// HTTP status of each failure kind, as the program maps them.
const STATUS = {
  not_found: 404, invalid_input: 400, failed_precondition: 409, permission_denied: 403,
  unauthenticated: 401, too_many_requests: 429, unavailable: 503, internal: 500,
};

/** A refusal to throw from an operation: `kind` decides what the page does. */
export function refusal(kind, error, code) {
  return code ? { error, kind, code } : { error, kind };
}

// A thrown refusal as it travels; any other thrown value is a program fault.
function failureReply(err) {
  const body = err && typeof err === 'object' && typeof err.kind === 'string' ? err : { error: String(err), kind: 'internal' };
  return { status: STATUS[body.kind] ?? 500, contentType: 'application/json', body: JSON.stringify(body) };
}

let seq = 0;
const uid = (p) => `${p}-${++seq}`;

export function createState() {
  const sections = ['Salon', 'Bahçe'];
  const tables = [
    ...[1, 2, 3, 4, 5, 6, 7, 8, 9, 10].map((n) => ({ id: `t${n}`, name: `Masa ${n}`, section: 'Salon', capacity: 4, status: 'available', sort_order: 0, active_order_id: '' })),
    ...[1, 2, 3].map((n) => ({ id: `b${n}`, name: `Bahçe ${n}`, section: 'Bahçe', capacity: 6, status: 'available', sort_order: 0, active_order_id: '' })),
  ];
  const categories = [
    { id: 'c1', name: 'Çorbalar', color: '#f39c12' },
    { id: 'c2', name: 'Ana Yemekler', color: '#e74c3c' },
    { id: 'c3', name: 'İçecekler', color: '#3498db' },
    { id: 'c4', name: 'Boş Kategori', color: '' },
  ];
  const menu = {
    c1: [{ id: 'm1', name: 'Mercimek Çorbası', price: 6000, tax_rate: 10 }, { id: 'm2', name: 'Ezogelin', price: 6000, tax_rate: 10 }],
    c2: [{ id: 'm3', name: 'Adana Kebap', price: 18000, tax_rate: 10 }, { id: 'm4', name: 'İskender', price: 19000, tax_rate: 10 }, { id: 'm5', name: 'Lahmacun', price: 5000, tax_rate: 10 }],
    c3: [{ id: 'm6', name: 'Ayran', price: 2500, tax_rate: 1 }, { id: 'm7', name: 'Çay', price: 1500, tax_rate: 1 }],
    c4: [],
  };
  const paymentTypes = [
    ['Nakit', 'cash'], ['Kredi Kartı', 'card'], ['Multinet', 'other'], ['Pluxee', 'other'], ['Edenred', 'other'],
    ['Setcard', 'other'], ['Metropol', 'other'], ['Havale/EFT', 'other'],
  ].map(([name, kind], i) => ({ id: `pt${i + 1}`, name, kind, sort_order: i }));
  return { sections, tables, categories, menu, paymentTypes, orders: new Map(), orderNo: 0, printing: true, users: { '1234': { id: 'u-admin', name: 'Admin', role: 'admin' }, '5678': { id: 'u-cash', name: 'Kasiyer', role: 'cashier' } } };
}

function recalc(o) {
  o.grand_total = o.items.filter((i) => i.status !== 'cancelled').reduce((s, i) => s + i.total_price, 0);
  o.payments = o.payments ?? [];
  o.paid_total = o.payments.reduce((s, p) => s + p.amount, 0);
  o.balance = Math.max(0, o.grand_total - o.paid_total);
}

// A payment as the program records it: the kind as `method`, the type's name apart.
function recordPayment(state, o, method, amount, received = 0) {
  const t = state.paymentTypes.find((x) => x.name === method);
  const kind = t ? t.kind : ['cash', 'card', 'other'].includes(method) ? method : 'cash';
  const typeName = t ? t.name : { cash: 'Nakit', card: 'Kredi Kartı', other: 'Diğer' }[kind];
  const p = { id: uid('p'), order_id: o.id, amount, method: kind, payment_type: typeName, received, change: Math.max(0, received - amount) };
  o.payments = [...(o.payments ?? []), p];
  recalc(o);
  return p;
}

function findItem(state, itemId) {
  for (const o of state.orders.values()) {
    const it = o.items.find((i) => i.id === itemId);
    if (it) return [o, it];
  }
  throw refusal('not_found', 'sipariş kalemi bulunamadı: record not found');
}

function orderOf(state, id) {
  const o = state.orders.get(id);
  if (!o) throw refusal('not_found', 'sipariş bulunamadı: record not found');
  return structuredClone(o);
}

function closeIfDone(state, o) {
  if (o.items.every((i) => i.status === 'paid' || i.status === 'cancelled')) {
    o.status = 'paid';
    const t = state.tables.find((x) => x.id === o.table_id);
    if (t) { t.status = 'available'; t.active_order_id = ''; }
    return true;
  }
  return false;
}

// What the program's Login answers for each role (the page shows only these).
const ORDER_CAPS = ['session', 'menu_read', 'tables', 'order_read', 'order_taking', 'cancel'];
export const ROLE_CAPABILITIES = {
  admin: ['public', ...ORDER_CAPS, 'payments', 'board', 'reports', 'settings', 'audit', 'drawer'],
  cashier: ['public', ...ORDER_CAPS, 'payments', 'board', 'reports', 'drawer'],
  waiter: ['public', ...ORDER_CAPS, 'payments'],
  kitchen: ['public', 'session', 'menu_read', 'order_read', 'board'],
};

/** Operation handlers; each returns [result, eventName?]. */
export function operations(state) {
  const ops = {
    Login: (pin) => {
      const u = state.users[pin];
      if (!u) throw refusal('unauthenticated', 'geçersiz PIN');
      return [{ user: u, tokens: { access_token: 'a', refresh_token: 'r' }, capabilities: ROLE_CAPABILITIES[u.role] ?? [] }];
    },
    // No auto-logout here: tests run the page clock minutes ahead.
    GetSessionSettings: () => [{ idle_minutes: 0, logout_after_payment: false, waiters_take_payments: true }],
    Logout: () => [null],
    GetSystemInfo: () => [{ version: '0.5.0-mvp', waiter_api_port: 9090, connected_users: 2 }],
    GetTables: () => [state.tables],
    GetTableSections: () => [state.sections],
    GetCategories: () => [state.categories],
    GetMenuItemsByCategory: (cid) => [state.menu[cid] ?? []],
    GetAllMenuItems: () => [Object.values(state.menu).flat()],
    GetAllUsers: () => [Object.values(state.users)],
    GetOpenOrders: () => [[...state.orders.values()].filter((o) => o.status !== 'paid' && o.status !== 'cancelled').map((o) => structuredClone(o))],
    GetPriceIncludesTax: () => [true],
    GetAnnouncements: () => [[]],
    GetReadAnnouncementIDs: () => [[]],
    CreateOrder: (tableId, waiterId) => {
      // one open order per table: a second open returns the first
      const open = [...state.orders.values()].find((x) => x.table_id === tableId && x.status === 'open');
      if (open) return [structuredClone(open)];
      const t = state.tables.find((x) => x.id === tableId);
      const o = { id: uid('o'), order_number: `20250115-${String(++state.orderNo).padStart(4, '0')}`, table_id: tableId, waiter_id: waiterId, status: 'open', items: [], grand_total: 0, payments: [], paid_total: 0, balance: 0, table: t ? { name: t.name, section: t.section } : null };
      state.orders.set(o.id, o);
      if (t) { t.status = 'occupied'; t.active_order_id = o.id; }
      return [structuredClone(o), 'order.created'];
    },
    GetOrder: (id) => [orderOf(state, id)],
    GetOrderByTable: (tid) => { const o = [...state.orders.values()].find((x) => x.table_id === tid && x.status === 'open'); if (!o) throw refusal('not_found', 'record not found'); return [structuredClone(o)]; },
    AddOrderItem: (orderId, menuItemId, qty, note = '') => {
      const o = state.orders.get(orderId);
      if (!o) throw refusal('not_found', 'sipariş bulunamadı: record not found');
      const m = Object.values(state.menu).flat().find((x) => x.id === menuItemId);
      o.items.push({ id: uid('i'), menu_item_id: m.id, name: m.name, quantity: qty, unit_price: m.price, total_price: m.price * qty, tax_rate: m.tax_rate, status: 'new', note, created_by_name: 'Admin' });
      recalc(o);
      return [structuredClone(o), 'order.item_added'];
    },
    UpdateOrderItemQuantity: (itemId, qty) => { const [o, it] = findItem(state, itemId); it.quantity = qty; it.total_price = it.unit_price * qty; recalc(o); return [structuredClone(o), 'order.updated']; },
    RemoveOrderItem: (itemId) => { const [o, it] = findItem(state, itemId); o.items = o.items.filter((x) => x !== it); recalc(o); return [structuredClone(o), 'order.updated']; },
    SendToKitchen: (orderId) => {
      const o = state.orders.get(orderId);
      for (const i of o.items) if (i.status === 'new') i.status = 'sent';
      const out = structuredClone(o);
      if (!state.printing) out.print_warning = 'Yazıcı kurulmadı — mutfak fişi basılmadı';
      return [out, 'order.sent_to_kitchen'];
    },
    GetPrinterSetup: () => [{ any_enabled: !!state.printing, stations: [] }],
    CancelOrderItem: (itemId) => { const [o, it] = findItem(state, itemId); if (state.failCancel) throw refusal('failed_precondition', 'iptal edilemez'); it.status = 'cancelled'; recalc(o); return [structuredClone(o), 'order.item_cancelled']; },
    CancelOrder: (orderId, reason = '') => {
      const o = state.orders.get(orderId);
      if (!o || o.status !== 'open') throw refusal('failed_precondition', 'sipariş iptal edilemedi: sipariş açık değil');
      if (o.items.some((i) => i.status === 'paid')) throw refusal('failed_precondition', 'ödemesi alınmış sipariş iptal edilemez');
      o.status = 'cancelled';
      o.cancel_reason = reason;
      for (const i of o.items) if (i.status !== 'cancelled') i.status = 'cancelled';
      const t = state.tables.find((x) => x.id === o.table_id);
      if (t) { t.status = 'available'; t.active_order_id = ''; }
      return [null, 'order.cancelled'];
    },
    ReleaseEmptyOrder: (orderId) => {
      const o = state.orders.get(orderId);
      if (!o || o.status !== 'open' || o.items.length > 0) return [null];
      o.status = 'cancelled';
      const t = state.tables.find((x) => x.id === o.table_id);
      if (t) { t.status = 'available'; t.active_order_id = ''; }
      return [null, 'order.cancelled'];
    },
    UpdateOrderItemNote: (itemId, note) => {
      const [o, it] = findItem(state, itemId);
      if (it.status !== 'new') throw refusal('failed_precondition', 'yalnızca yeni kalemin notu değiştirilebilir');
      if ([...note].length > 500) throw refusal('invalid_input', 'not en fazla 500 karakter olabilir');
      it.note = note;
      return [structuredClone(o), 'order.updated'];
    },
    MoveOrderToTable: (orderId, tid) => {
      if (state.failMove) throw refusal('failed_precondition', 'masa dolu');
      const o = state.orders.get(orderId);
      const from = state.tables.find((x) => x.id === o.table_id);
      const to = state.tables.find((x) => x.id === tid);
      from.status = 'available'; from.active_order_id = '';
      to.status = 'occupied'; to.active_order_id = o.id;
      o.table_id = tid; o.table = { name: to.name, section: to.section };
      return [structuredClone(o), 'order.updated'];
    },
    SplitItemForPayment: (itemId, qty) => {
      const [o, it] = findItem(state, itemId);
      if (qty <= 0 || qty >= it.quantity) throw refusal('invalid_input', 'geçersiz miktar');
      it.quantity -= qty; it.total_price = it.unit_price * it.quantity;
      const part = { ...it, id: uid('i'), quantity: qty, total_price: it.unit_price * qty };
      o.items.splice(o.items.indexOf(it) + 1, 0, part);
      return [structuredClone(part)];
    },
    ProcessPaymentForItems: (orderId, ids, method, amount, _by, received = 0) => {
      if (state.failPay) throw 'ödeme kaydedilemedi';
      const o = state.orders.get(orderId);
      const due = o.items.filter((i) => ids.includes(i.id)).reduce((s, i) => s + i.total_price, 0);
      if (method === 'cash' && amount < due) throw refusal('invalid_input', 'yetersiz tutar');
      for (const i of o.items) if (ids.includes(i.id)) i.status = 'paid';
      recordPayment(state, o, method, due, received);
      const closed = closeIfDone(state, o);
      const remaining = o.items.filter((i) => i.status !== 'paid' && i.status !== 'cancelled').reduce((s, i) => s + i.total_price, 0);
      return [{ payment: { id: uid('p'), amount: due, method }, order: structuredClone(o), change: Math.max(0, amount - due), remaining, is_closed: closed }, closed ? 'payment.completed' : 'order.updated'];
    },
    ProcessPayment: (orderId, method, amount, _by, received = 0) => {
      if (state.failPay) throw 'ödeme kaydedilemedi';
      const o = state.orders.get(orderId);
      if (!o || o.status !== 'open') throw refusal('failed_precondition', 'sipariş zaten kapatılmış');
      const p = recordPayment(state, o, method, Math.min(amount, o.balance), received);
      let closed = false;
      if (o.balance === 0) {
        for (const i of o.items) if (i.status !== 'cancelled') i.status = 'paid';
        closed = closeIfDone(state, o);
      }
      return [{ payment: p, order: structuredClone(o), change: p.change, remaining: o.balance, is_closed: closed }, closed ? 'payment.completed' : 'payment.received'];
    },
    GetOrderBalance: (orderId) => { const o = orderOf(state, orderId); return [{ total: o.grand_total, paid: o.paid_total ?? 0, remaining: o.balance ?? o.grand_total }]; },
    GetPaymentTypes: () => [state.paymentTypes.map((t) => ({ ...t }))],
    CreatePaymentType: (name, kind) => {
      if (state.paymentTypes.some((t) => t.name === name)) throw refusal('invalid_input', 'bu adda bir ödeme türü var');
      const t = { id: uid('pt'), name, kind, sort_order: state.paymentTypes.length };
      state.paymentTypes.push(t);
      return [t];
    },
    UpdatePaymentType: (id, name, kind) => { const t = state.paymentTypes.find((x) => x.id === id); if (!t) throw refusal('not_found', 'ödeme türü bulunamadı'); Object.assign(t, { name, kind }); return [t]; },
    DeletePaymentType: (id) => { state.paymentTypes = state.paymentTypes.filter((x) => x.id !== id); return [null]; },
    ReorderPaymentTypes: (ids) => {
      state.paymentTypes = ids.map((id) => state.paymentTypes.find((x) => x.id === id)).filter(Boolean);
      state.paymentTypes.forEach((t, i) => { t.sort_order = i; });
      return [null];
    },
    // The receipt text as the program prints it (a short stand-in layout).
    GetReceiptPreview: (orderId) => {
      const o = orderOf(state, orderId);
      const money = (k) => `${(k / 100).toFixed(2).replace('.', ',')} TL`;
      const lines = ['          BRIVEX RESTORAN', '------------------------------------------'];
      for (const i of o.items.filter((x) => x.status !== 'cancelled')) lines.push(`${i.quantity} x ${i.name}`.padEnd(30) + money(i.total_price).padStart(12));
      lines.push('------------------------------------------', 'TOPLAM'.padEnd(30) + money(o.grand_total).padStart(12));
      for (const p of o.payments ?? []) {
        lines.push(p.payment_type.padEnd(30) + money(p.amount).padStart(12));
        if (p.received > 0) lines.push('Alınan'.padEnd(30) + money(p.received).padStart(12), 'Para üstü'.padEnd(30) + money(p.change).padStart(12));
      }
      if (o.balance > 0) lines.push('Kalan'.padEnd(30) + money(o.balance).padStart(12), '** KISMİ ÖDEME **');
      return [{ text: lines.join('\n'), lines }];
    },
    GeneratePartialReceipt: (orderId, ids) => {
      const o = state.orders.get(orderId);
      const lines = ['          BRIVEX RESTORAN', '------------------------------------------'];
      for (const i of o.items.filter((x) => ids.includes(x.id))) lines.push(`${i.quantity} x ${i.name}`.padEnd(32) + `${(i.total_price / 100).toFixed(2)} TL`.padStart(10));
      lines.push('------------------------------------------');
      return [{ lines }];
    },
  };
  // The business day and the drawer: one open period at most, its figures
  // from the payments taken while it was open, numbered Z reports.
  // A desk in mid-service has its day open; tests of the day itself set `day.open = null` before login.
  const now = () => new Date().toISOString();
  const day = (state.day ??= {
    open: { id: 'wp-0', opened_at: now(), opened_by_name: 'Admin', opening_cash: 0, note: '', auto_opened: false },
    closed: [], movements: [], zNo: 0, threshold: 5000, autoOpen: true,
  });
  const openOrdersList = () => [...state.orders.values()].filter((o) => o.status === 'open' && o.items.length > 0);
  const openDay = (cash, note, auto) => {
    day.open = { id: uid('wp'), opened_at: now(), opened_by_name: 'Admin', opening_cash: cash, note: note ?? '', auto_opened: auto };
    day.movements = [];
    return structuredClone(day.open);
  };
  const figures = () => {
    const pid = day.open.id;
    const pays = [...state.orders.values()].flatMap((o) => o.payments ?? []).filter((p) => p.period_id === pid);
    const by = { cash: 0, card: 0, other: 0 };
    for (const p of pays) by[p.method] += p.amount;
    const sold = [...state.orders.values()].filter((o) => o.status === 'paid' && (o.payments ?? []).some((p) => p.period_id === pid));
    const net = sold.reduce((s, o) => s + o.grand_total, 0);
    const cashIn = day.movements.filter((m) => m.kind === 'in').reduce((s, m) => s + m.amount, 0);
    const cashOut = day.movements.filter((m) => m.kind === 'out').reduce((s, m) => s + m.amount, 0);
    const base = Math.round(net / 1.1);
    return {
      opened_at: day.open.opened_at, closed_at: '', opening_cash: day.open.opening_cash,
      gross_sales: net, discount_total: 0, complimentary_total: 0, refund_total: 0, net_sales: net,
      tax_by_rate: net ? [{ rate: 10, base, tax: net - base }] : [], payments_by_method: by, tip_total: 0,
      cash_in: cashIn, cash_out: cashOut, expected_cash: day.open.opening_cash + by.cash + cashIn - cashOut,
      expected_card: by.card, check_count: sold.length, cancel_count: 0, cancel_total: 0,
      cash_movements: structuredClone(day.movements),
    };
  };
  const needDay = () => { if (!day.open) throw refusal('failed_precondition', 'gün açık değil'); };
  // The first sale of a closed day opens one and says so.
  for (const op of ['CreateOrder', 'ProcessPayment', 'ProcessPaymentForItems']) {
    const base = ops[op];
    ops[op] = (...args) => {
      if (!day.open) {
        if (!day.autoOpen) throw refusal('failed_precondition', 'gün açık değil');
        const p = openDay(0, '', true);
        (state.events ??= []).push(['workperiod.opened', { ...p, notice: 'Gün açık değildi: ilk satışla 0,00 ₺ açılış kasasıyla açıldı' }]);
      }
      const out = base(...args);
      for (const o of state.orders.values()) for (const p of o.payments ?? []) p.period_id ??= day.open.id;
      return out;
    };
  }
  Object.assign(ops, {
    GetCurrentWorkPeriod: () => [day.open ? structuredClone(day.open) : null],
    OpenWorkPeriod: (cash, note = '') => {
      if (day.open) throw refusal('failed_precondition', 'gün zaten açık');
      if (!(cash >= 0)) throw refusal('invalid_input', 'açılış kasası negatif olamaz');
      const p = openDay(cash, note, false);
      return [p, 'workperiod.opened'];
    },
    AddCashMovement: ({ kind, amount, reason }) => {
      needDay();
      if (!(amount > 0)) throw refusal('invalid_input', 'tutar sıfırdan büyük olmalı');
      const m = { id: uid('cm'), kind, amount, reason, user_name: 'Admin', created_at: now() };
      day.movements.push(m);
      return [structuredClone(m), 'cash.movement'];
    },
    GetXReport: () => { needDay(); return [figures()]; },
    PrintXReport: () => { needDay(); state.printed = [...(state.printed ?? []), 'X']; return [null]; },
    CloseWorkPeriod: ({ counted_cash, counted_card, note = '', carry_open_orders = false, cash_count = [] }) => {
      needDay();
      const open = openOrdersList();
      if (open.length && !carry_open_orders) {
        const names = open.map((o) => o.table?.name ?? `Paket #${o.order_number}`).join(', ');
        throw refusal('failed_precondition', `${open.length} açık sipariş var: ${names}`, 'open_orders');
      }
      const f = figures();
      const cashDiff = counted_cash - f.expected_cash;
      const cardDiff = counted_card - f.expected_card;
      if ((Math.abs(cashDiff) > day.threshold || Math.abs(cardDiff) > day.threshold) && !note.trim()) {
        throw refusal('invalid_input', 'kasa farkı için not gerekli');
      }
      const z = {
        ...f, id: uid('z'), work_period_id: day.open.id, number: `Z-${String(++day.zNo).padStart(4, '0')}`, closed_at: now(),
        counted_cash, cash_difference: cashDiff, counted_card, card_difference: cardDiff, close_note: note,
        cash_count: cash_count.map((e) => ({ ...e, total: e.value * e.count })),
      };
      day.closed.unshift(z);
      day.open = null;
      return [structuredClone(z), 'workperiod.closed'];
    },
    ListWorkPeriods: () => [[...(day.open ? [{ ...structuredClone(day.open), is_open: true, closed_at: null, z_number: null }] : []), ...day.closed.map((z) => ({ id: z.work_period_id, z_number: z.number, opened_at: z.opened_at, closed_at: z.closed_at, counted_cash: z.counted_cash, cash_difference: z.cash_difference, card_difference: z.card_difference }))]],
    ListWorkPeriodsForReports: (from, to) => ops.ListWorkPeriods(from, to),
    ListCashMovements: () => [day.open ? structuredClone(day.movements) : []],
    VerifyZReports: () => [day.tampered ? { ok: false, message: day.tampered } : { ok: true, message: '' }],
    GetWorkPeriodSettings: () => [{ sell_without_open_day: day.autoOpen, cash_difference_note_threshold: day.threshold }],
    SetWorkPeriodSettings: (sell, threshold) => { day.autoOpen = sell; day.threshold = threshold; return [null]; },
    GetZReportPreview: (id) => { const z = day.closed.find((x) => x.work_period_id === id); return [{ text: '', lines: ['Z RAPORU', z?.number ?? '', `Kasa Farkı ${z?.cash_difference}`] }]; },
    GetZReport: (id) => { const z = day.closed.find((x) => x.work_period_id === id); if (!z) throw refusal('not_found', 'Z raporu bulunamadı'); return [structuredClone(z)]; },
    PrintZReport: (id) => { state.printed = [...(state.printed ?? []), `${day.closed.find((x) => x.work_period_id === id)?.number} KOPYA`]; return [null]; },
  });
  return ops;
}

/**
 * Serves the built interface and the mocked bridge on ORIGIN for one page.
 * Returns {state, emit(name, payload)} to change data and push events.
 */
export async function installMock(page, state = createState()) {
  const ops = operations(state);
  const sockets = new Set();
  const emit = (type, payload) => {
    for (const ws of sockets) ws.send(JSON.stringify({ name: `pos:${type}`, payload }));
  };
  await page.route(`${ORIGIN}/**`, async (route) => {
    const url = new URL(route.request().url());
    if (url.pathname.startsWith('/bridge/')) {
      const op = decodeURIComponent(url.pathname.slice('/bridge/'.length));
      if (route.request().headers()['x-brivex-token'] !== 'mock') return route.fulfill(failureReply(refusal('permission_denied', 'yetkisiz')));
      const args = JSON.parse(route.request().postData() || '[]');
      state.calls = state.calls ?? [];
      state.calls.push({ op, args });
      if (!ops[op]) return route.fulfill(failureReply(refusal('not_found', `bilinmeyen işlem: ${op}`, 'unknown_operation')));
      try {
        const [result, event] = ops[op](...args);
        // events an operation caused besides its own (the day opened by a sale)
        for (const [name, payload] of state.events?.splice(0) ?? []) emit(name, payload);
        if (event) emit(event, result);
        return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(result ?? null) });
      } catch (err) {
        return route.fulfill(failureReply(err));
      }
    }
    const rel = url.pathname === '/' ? 'index.html' : url.pathname.slice(1);
    const file = path.join(DIST, rel);
    if (!file.startsWith(DIST) || !fs.existsSync(file)) return route.fulfill({ status: 404, body: 'not found' });
    const type = file.endsWith('.js') ? 'text/javascript' : file.endsWith('.css') ? 'text/css' : 'text/html';
    return route.fulfill({ status: 200, contentType: `${type}; charset=utf-8`, body: fs.readFileSync(file) });
  });
  await page.routeWebSocket(`ws://brivex.test/bridge/events**`, (ws) => {
    sockets.add(ws);
    ws.onClose(() => sockets.delete(ws));
  });
  return { state, emit, url: `${ORIGIN}/?token=mock` };
}

/**
 * The stand-in with some operations answered by the test itself: `handlers`
 * maps an operation name to a function of its arguments (a thrown
 * refusal() becomes that failure, any other thrown value an "internal" one
 * with its text); the rest falls through to the stand-in. Opens the
 * page and, unless `login` is false, logs in as the admin and clicks the
 * `nav` test id when given. `clock` installs Playwright's clock and
 * `fixedTime` pins it, both before the page loads.
 * Returns {mock, calls, count(op), last(op)} over the handled calls.
 */
export async function withBridge(page, handlers, { clock = false, fixedTime, login = true, nav } = {}) {
  if (fixedTime) await page.clock.setFixedTime(fixedTime);
  if (clock) await page.clock.install();
  const mock = await installMock(page);
  const calls = [];
  await page.route(`${ORIGIN}/bridge/**`, async (route) => {
    const op = decodeURIComponent(new URL(route.request().url()).pathname.slice('/bridge/'.length));
    const handler = handlers[op];
    if (!handler) return route.fallback();
    const args = JSON.parse(route.request().postData() || '[]');
    calls.push({ op, args });
    try {
      return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify((await handler(...args)) ?? null) });
    } catch (err) {
      return route.fulfill(failureReply(err));
    }
  });
  await page.goto(mock.url);
  if (login) await loginWithPin(page, '1234');
  if (nav) await page.getByTestId(nav).click();
  return {
    mock,
    calls,
    count: (op) => calls.filter((c) => c.op === op).length,
    last: (op) => calls.filter((c) => c.op === op).at(-1),
  };
}
