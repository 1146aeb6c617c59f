// An in-memory stand-in for the program's bridge, served through Playwright
// routing, so the interface can be exercised and looked at without the real
// program. It follows the bridge contract: POST /bridge/<Op> with a JSON
// argument array → 200 JSON, or a failure as the program answers it: the
// kind's HTTP status with {"error", "kind"[, "code"]}; events on /bridge/events.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { loginWithPin } from './program.js';
import { percentAmount, spreadLargestRemainder } from '../../frontend/src/lib/discount.js';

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
  // Items with choices and availability, beside the plain ones above.
  const seker = { id: 'og-seker', name: 'Şeker', min: 1, max: 1, options: [
    { id: 'op-sade', name: 'Sade', price_delta: 0 }, { id: 'op-orta', name: 'Orta', price_delta: 0 }, { id: 'op-sekerli', name: 'Şekerli', price_delta: 0 }] };
  const ekstra = { id: 'og-ekstra', name: 'Ekstralar', min: 0, max: 3, options: [
    { id: 'op-peynir', name: 'Ekstra peynir', price_delta: 2000 }, { id: 'op-sucuk', name: 'Sucuk', price_delta: 3500 },
    { id: 'op-acili', name: 'Acılı', price_delta: 0 }, { id: 'op-sogansiz', name: 'Soğansız', price_delta: 0 },
    { id: 'op-peynirsiz', name: 'Peynirsiz', price_delta: -1000 }, { id: 'op-lavas', name: 'Ekstra lavaş', price_delta: 1000 }] };
  const pisirme = { id: 'og-pisirme', name: 'Pişirme', min: 1, max: 1, options: [
    { id: 'op-az', name: 'Az pişmiş', price_delta: 0 }, { id: 'op-orta-p', name: 'Orta pişmiş', price_delta: 0 }, { id: 'op-iyi', name: 'İyi pişmiş', price_delta: 0 }] };
  const optionGroups = [seker, pisirme, ekstra];
  menu.c2.push(
    { id: 'm9', name: 'Urfa Kebap', price: 30000, tax_rate: 10, available: true,
      portions: [{ id: 'po-1', name: 'Porsiyon', price: 30000 }, { id: 'po-15', name: '1,5 Porsiyon', price: 42000 }], option_groups: [pisirme, ekstra] },
    { id: 'm10', name: 'Kuzu Tandır', price: 42000, tax_rate: 10, available: false },
    { id: 'm11', name: 'Künefe', price: 16000, tax_rate: 10, available: true, remaining: 5 },
  );
  menu.c3.push({ id: 'm8', name: 'Türk Kahvesi', price: 9000, tax_rate: 10, available: true, option_groups: [seker] });
  const paymentTypes = [
    ['Nakit', 'cash'], ['Kredi Kartı', 'card'], ['Multinet', 'other'], ['Pluxee', 'other'], ['Edenred', 'other'],
    ['Setcard', 'other'], ['Metropol', 'other'], ['Havale/EFT', 'other'],
  ].map(([name, kind], i) => ({ id: `pt${i + 1}`, name, kind, sort_order: i }));
  return { sections, tables, categories, menu, optionGroups, paymentTypes, orders: new Map(), orderNo: 0, printing: true,
    discountReasons: ['Öğrenci', 'Personel', 'Müdavim', 'Yuvarlama'], discountLimit: 200, tips: [], managerPin: '1234', users: { '1234': { id: 'u-admin', name: 'Admin', role: 'admin' }, '5678': { id: 'u-cash', name: 'Kasiyer', role: 'cashier' } } };
}

// Line discounts: a line's own, then each order discount spread over the
// open lines by what they still charge (largest remainder).
function spreadDiscounts(o) {
  const live = (i) => i.status !== 'cancelled' && !i.complimentary;
  for (const i of o.items) i.discount = 0;
  for (const d of o.discounts ?? []) {
    if (d.scope === 'item') {
      const it = o.items.find((i) => i.id === d.item_id);
      if (it) it.discount = Math.min(it.total_price, it.discount + d.amount);
    }
  }
  for (const d of o.discounts ?? []) {
    if (d.scope !== 'order') continue;
    const lines = o.items.filter((i) => live(i) && i.status !== 'paid');
    const parts = spreadLargestRemainder(d.amount, lines.map((i) => i.total_price - i.discount));
    lines.forEach((i, k) => { i.discount += parts[k]; });
  }
  if (!(o.discounts ?? []).length) delete o.discounts;
}

function recalc(o) {
  spreadDiscounts(o);
  o.discount_total = o.items.filter((i) => i.status !== 'cancelled').reduce((s, i) => s + (i.discount ?? 0), 0);
  o.grand_total = o.items.filter((i) => i.status !== 'cancelled').reduce((s, i) => s + i.total_price - (i.discount ?? 0), 0);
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
      state.role = u.role;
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
    GetOpenOrders: () => [[...state.orders.values()].filter((o) => o.status === 'open').map((o) => structuredClone(o))],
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
    AddOrderItem: (orderId, menuItemId, qty, note = '', _userId = '', portionId = '', optionIds = []) => {
      const o = state.orders.get(orderId);
      if (!o) throw refusal('not_found', 'sipariş bulunamadı: record not found');
      const m = Object.values(state.menu).flat().find((x) => x.id === menuItemId);
      if (m.available === false) throw refusal('failed_precondition', `ürün tükendi: ${m.name}`);
      if (typeof m.remaining === 'number' && m.remaining < qty) throw refusal('failed_precondition', `yalnızca ${m.remaining} adet kaldı: ${m.name}`);
      const portion = (m.portions ?? []).find((p) => p.id === portionId);
      if ((m.portions ?? []).length && !portion) throw refusal('invalid_input', `porsiyon seçin: ${m.name}`);
      const opts = [];
      for (const g of m.option_groups ?? []) {
        const chosen = g.options.filter((x) => (optionIds ?? []).includes(x.id));
        if (chosen.length < g.min) throw refusal('invalid_input', `seçim gerekli: ${g.name}`);
        if (chosen.length > g.max) throw refusal('invalid_input', `en fazla ${g.max} seçim: ${g.name}`);
        opts.push(...chosen.map((x) => ({ id: x.id, name: x.name, price_delta: x.price_delta })));
      }
      const unit = (portion ? portion.price : m.price) + opts.reduce((a, x) => a + x.price_delta, 0);
      const line = { id: uid('i'), menu_item_id: m.id, name: portion ? `${m.name} (${portion.name})` : m.name, quantity: qty, unit_price: unit, total_price: unit * qty, tax_rate: m.tax_rate, status: 'new', note, created_by_name: 'Admin' };
      if (portion) line.portion_id = portion.id;
      if (opts.length) line.options = opts;
      if (typeof m.remaining === 'number') { m.remaining -= qty; if (m.remaining === 0) m.available = false; }
      o.items.push(line);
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
    GetOptionGroups: () => [structuredClone(state.optionGroups)],
    SaveOptionGroup: (g) => {
      const group = { ...g, id: g.id || uid('og'), options: (g.options ?? []).map((o) => ({ ...o, id: o.id || uid('op') })) };
      const i = state.optionGroups.findIndex((x) => x.id === group.id);
      if (i >= 0) state.optionGroups[i] = group; else state.optionGroups.push(group);
      return [structuredClone(group)];
    },
    DeleteOptionGroup: (id) => { state.optionGroups = state.optionGroups.filter((g) => g.id !== id); return [null]; },
    SaveMenuItemPortions: (itemId, portions) => {
      const m = Object.values(state.menu).flat().find((x) => x.id === itemId);
      m.portions = portions.map((p) => ({ ...p, id: p.id || uid('po') }));
      return [structuredClone(m)];
    },
    SetMenuItemOptionGroups: (itemId, ids) => {
      const m = Object.values(state.menu).flat().find((x) => x.id === itemId);
      m.option_groups = ids.map((id) => state.optionGroups.find((g) => g.id === id)).filter(Boolean);
      return [structuredClone(m)];
    },
    SetMenuItemAvailability: (itemId, available, remaining = null) => {
      const m = Object.values(state.menu).flat().find((x) => x.id === itemId);
      m.available = available;
      if (remaining === null) delete m.remaining; else m.remaining = remaining;
      const p = { id: m.id, available: m.available };
      if (typeof m.remaining === 'number') p.remaining = m.remaining;
      return [structuredClone(m), ['menu.updated', p]];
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
    ProcessPaymentForItems: (orderId, ids, method, amount, _by, received = 0, tip = null) => {
      if (tip) state.tips.push({ order_id: orderId, ...tip });
      if (state.failPay) throw 'ödeme kaydedilemedi';
      const o = state.orders.get(orderId);
      const due = o.items.filter((i) => ids.includes(i.id)).reduce((s, i) => s + i.total_price - (i.discount ?? 0), 0);
      if (method === 'cash' && amount < due) throw refusal('invalid_input', 'yetersiz tutar');
      for (const i of o.items) if (ids.includes(i.id)) i.status = 'paid';
      recordPayment(state, o, method, due, received);
      const closed = closeIfDone(state, o);
      const remaining = o.items.filter((i) => i.status !== 'paid' && i.status !== 'cancelled').reduce((s, i) => s + i.total_price - (i.discount ?? 0), 0);
      const tipped = method === 'cash' || state.paymentTypes.find((t) => t.name === method)?.kind === 'cash' ? tip?.amount ?? 0 : 0;
      return [{ payment: { id: uid('p'), amount: due, method }, order: structuredClone(o), change: Math.max(0, amount - due - tipped), remaining, is_closed: closed }, closed ? 'payment.completed' : 'order.updated'];
    },
    ProcessPayment: (orderId, method, amount, _by, received = 0, tip = null) => {
      if (tip) state.tips.push({ order_id: orderId, ...tip });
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
      for (const i of o.items.filter((x) => x.status !== 'cancelled')) {
        lines.push(`${i.quantity} x ${i.name}`.padEnd(30) + (i.complimentary ? 'İkram' : money(i.total_price)).padStart(12));
      }
      for (const d of o.discounts ?? []) lines.push(`İndirim ${d.kind === 'percent' ? `%${d.value / 10} ` : ''}${d.reason}`.padEnd(30) + `-${money(d.amount)}`.padStart(12));
      lines.push('------------------------------------------', 'TOPLAM'.padEnd(30) + money(o.grand_total).padStart(12));
      for (const p of o.payments ?? []) {
        lines.push(p.payment_type.padEnd(30) + money(p.amount).padStart(12));
        if (p.received > 0) lines.push('Alınan'.padEnd(30) + money(p.received).padStart(12), 'Para üstü'.padEnd(30) + money(p.change).padStart(12));
      }
      if (o.balance > 0) lines.push('Kalan'.padEnd(30) + money(o.balance).padStart(12), '** KISMİ ÖDEME **');
      return [{ text: lines.join('\n'), lines }];
    },
    // Discounts, ikram and tips as the program answers them. A cashier may
    // give up to the limit of the order; more needs the admin's PIN.
    GetDiscountReasons: () => [state.discountReasons],
    SetDiscountReasons: (list) => { state.discountReasons = list; return [null]; },
    GetDiscountLimits: () => [{ cashier: state.discountLimit, admin: null }],
    SetDiscountLimits: (l) => { state.discountLimit = l.cashier; return [{ cashier: l.cashier, admin: l.admin ?? null }]; },
    ApplyDiscount: (orderId, d, pin = '') => {
      const o = state.orders.get(orderId);
      if (!o || o.status !== 'open') throw refusal('failed_precondition', 'sipariş açık değil');
      recalc(o);
      const open = o.items.filter((i) => i.status !== 'cancelled' && i.status !== 'paid' && !i.complimentary);
      const it = d.scope === 'item' ? o.items.find((i) => i.id === d.item_id) : null;
      const base = it ? it.total_price - (it.discount ?? 0) : open.reduce((s, i) => s + i.total_price - (i.discount ?? 0), 0);
      const amount = d.kind === 'percent' ? percentAmount(base, d.value) : d.value;
      if (amount > base) throw refusal('invalid_input', 'indirim ödenecek tutarı aşıyor');
      const orderBase = open.reduce((s, i) => s + i.total_price, 0);
      const given = (o.discounts ?? []).reduce((s, x) => s + x.amount, 0) + amount;
      if (state.role !== 'admin' && given * 1000 > orderBase * state.discountLimit) {
        if (!pin) throw refusal('permission_denied', `indirim yetkiniz yok: en fazla %${state.discountLimit / 10}`, 'manager_approval');
        if (pin !== state.managerPin) throw refusal('unauthenticated', "Geçersiz yönetici PIN'i");
      }
      o.discounts = [...(o.discounts ?? []), { id: uid('d'), ...d, amount, user_id: 'u-cash', ...(pin ? { approved_by: 'u-admin' } : {}) }];
      recalc(o);
      return [structuredClone(o), 'order.updated'];
    },
    RemoveDiscount: (orderId, discountId) => {
      const o = state.orders.get(orderId);
      o.discounts = (o.discounts ?? []).filter((x) => x.id !== discountId);
      recalc(o);
      return [structuredClone(o), 'order.updated'];
    },
    MarkItemComplimentary: (itemId, qty, reason) => {
      const [o, it] = findItem(state, itemId);
      let line = it;
      if (qty < it.quantity) {
        it.quantity -= qty; it.total_price = it.unit_price * it.quantity;
        line = { ...it, id: uid('i'), quantity: qty };
        o.items.splice(o.items.indexOf(it) + 1, 0, line);
      }
      Object.assign(line, { complimentary: true, complimentary_reason: reason, list_price: it.unit_price, unit_price: 0, total_price: 0 });
      recalc(o);
      return [structuredClone(o), 'order.updated'];
    },
    GetSalesReport: () => [{
      overview: { total_revenue: 1254000, order_count: 48, avg_order_value: 26125, cash_total: 504000, card_total: 750000, tax_total: 114000, discount_total: 18450, complimentary_total: 9500, tip_total: 42500 },
      daily_sales: [], tax_breakdown: [],
    }],
    GetDiscountReport: () => [state.discountReport ?? { discount_total: 0, discount_count: 0, complimentary_total: 0, complimentary_quantity: 0, by_reason: [], by_user: [] }],
    GetTipsReport: () => [state.tipsReport ?? { total: 0, cash_total: 0, card_total: 0, by_waiter: [] }],
    ExportDiscountCSV: () => ['Tür;Neden;Kullanıcı;Adet;Tutar\n'],
    ExportTipsCSV: () => ['Garson;Nakit;Kart;Toplam;Adet\n'],
    GeneratePartialReceipt: (orderId, ids) => {
      const o = state.orders.get(orderId);
      const lines = ['          BRIVEX RESTORAN', '------------------------------------------'];
      for (const i of o.items.filter((x) => ids.includes(x.id))) lines.push(`${i.quantity} x ${i.name}`.padEnd(32) + `${(i.total_price / 100).toFixed(2)} TL`.padStart(10));
      lines.push('------------------------------------------');
      return [{ lines }];
    },
    // Paket orders, merging, moving lines, closed checks, refunds, reopening.
    ...paketAndHistoryOps(state),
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

const SOLD = ['paid', 'refunded', 'partially_refunded'];

function newOrder(state, fields) {
  const o = { id: uid('o'), order_number: `20250115-${String(++state.orderNo).padStart(4, '0')}`, status: 'open', items: [], grand_total: 0, payments: [], paid_total: 0, balance: 0, created_at: new Date().toISOString(), order_type: 'dine_in', ...fields };
  state.orders.set(o.id, o);
  return o;
}

function openOrderOfTable(state, tableId) {
  let o = [...state.orders.values()].find((x) => x.table_id === tableId && x.status === 'open');
  if (!o) {
    const t = state.tables.find((x) => x.id === tableId);
    o = newOrder(state, { table_id: tableId, table: { name: t.name, section: t.section } });
    t.status = 'occupied'; t.active_order_id = o.id;
  }
  return o;
}

function freeTable(state, o) {
  const t = state.tables.find((x) => x.id === o.table_id);
  if (t && t.active_order_id === o.id) { t.status = 'available'; t.active_order_id = ''; }
}

function paketAndHistoryOps(state) {
  state.customers = state.customers ?? [];
  state.closed = state.closed ?? [];
  return {
    CreatePaketOrder: (paket) => {
      if (!paket?.customer?.name) throw refusal('invalid_input', 'müşteri adı gerekli');
      const o = newOrder(state, { order_type: paket.order_type, table_id: null, table: null, customer: { ...paket.customer }, paket_state: 'hazırlanıyor' });
      return [structuredClone(o), 'order.created'];
    },
    SetPaketState: (id, st) => {
      const o = state.orders.get(id);
      if (!o) throw refusal('not_found', 'sipariş bulunamadı: record not found');
      o.paket_state = st;
      return [structuredClone(o), 'order.paket_state'];
    },
    GetPaketOrders: () => [[...state.orders.values()].filter((o) => o.order_type !== 'dine_in' && (o.status === 'open' || (SOLD.includes(o.status) && o.paket_state !== 'teslim edildi'))).map((o) => structuredClone(o))],
    FindCustomers: (prefix) => [state.customers.filter((c) => c.phone.startsWith(prefix))],
    MergeOrders: (src, tgt) => {
      const s = state.orders.get(src);
      const t = state.orders.get(tgt);
      if (src === tgt) throw refusal('failed_precondition', 'sipariş kendisiyle birleştirilemez');
      if (!t || t.status !== 'open') throw refusal('failed_precondition', 'kapalı siparişe birleştirilemez');
      t.items.push(...s.items);
      t.payments.push(...(s.payments ?? []));
      s.items = [];
      s.status = 'merged';
      freeTable(state, s);
      recalc(t);
      return [structuredClone(t), 'order.merged'];
    },
    MoveOrderItems: (id, items, tableId) => {
      const s = state.orders.get(id);
      const target = tableId ? openOrderOfTable(state, tableId) : newOrder(state, { order_type: 'takeaway', table_id: null, table: null, customer: { name: `#${s.order_number}` }, paket_state: 'hazırlanıyor' });
      for (const { item_id: itemId, quantity } of items) {
        const it = s.items.find((x) => x.id === itemId);
        if (it.status === 'paid') throw refusal('failed_precondition', 'ödenmiş kalem taşınamaz');
        if (quantity >= it.quantity) {
          s.items = s.items.filter((x) => x !== it);
          target.items.push(it);
        } else {
          it.quantity -= quantity; it.total_price = it.unit_price * it.quantity;
          target.items.push({ ...it, id: uid('i'), quantity, total_price: it.unit_price * quantity });
        }
      }
      recalc(s); recalc(target);
      return [{ source: structuredClone(s), target: structuredClone(target) }, 'order.items_moved'];
    },
    SearchClosedOrders: (q) => {
      const all = [...state.closed, ...[...state.orders.values()].filter((o) => o.status !== 'open')]
        .filter((o) => (o.closed_at ?? '').slice(0, 10) >= q.from && (o.closed_at ?? '').slice(0, 10) <= q.to)
        .filter((o) => !q.order_number || o.order_number.includes(q.order_number))
        .filter((o) => !q.table_id || o.table_id === q.table_id)
        .sort((a, b) => String(b.closed_at).localeCompare(String(a.closed_at)));
      const page = q.page ?? 1;
      return [{ orders: all.slice((page - 1) * 20, page * 20).map((o) => structuredClone(o)), total: all.length }];
    },
    GetClosedOrderDetail: (id) => {
      const o = state.closed.find((x) => x.id === id) ?? state.orders.get(id);
      if (!o) throw refusal('not_found', 'sipariş bulunamadı: record not found');
      return [{ order: structuredClone(o), audit: state.audit?.[id] ?? [] }];
    },
    PrintReceiptCopy: (id) => { state.copies = [...(state.copies ?? []), id]; return [{ id: uid('job'), status: 'printed', copy: true }]; },
    GetRefundSlip: (id, refundId) => {
      const o = state.closed.find((x) => x.id === id) ?? state.orders.get(id);
      const r = (o.refunds ?? []).find((x) => x.id === refundId) ?? o.refunds?.at(-1);
      const lines = ['          İADE', `Adisyon #${o.order_number}`, ...r.items.map((i) => `${i.quantity} x ${i.name}`), `TOPLAM İADE ${(r.amount / 100).toFixed(2).replace('.', ',')} TL`];
      return [{ text: lines.join('\n'), lines }];
    },
    GetRefundReport: (from, to) => {
      const refunds = [...state.closed, ...state.orders.values()].flatMap((o) => (o.refunds ?? []).map((r) => ({ ...r, order_number: o.order_number, table_name: o.table?.name ?? '', user_name: 'Admin' })));
      const total = refunds.reduce((s, r) => s + r.amount, 0);
      const by = ['cash', 'card'].map((m) => ({ method: m, total: refunds.filter((r) => r.method === m).reduce((s, r) => s + r.amount, 0), count: refunds.filter((r) => r.method === m).length })).filter((b) => b.count);
      return [{ refunds, count: refunds.length, total_amount: total, total_tax: 0, by_method: by }];
    },
    RefundOrder: (id, refund, pin) => {
      const o = state.closed.find((x) => x.id === id) ?? state.orders.get(id);
      if (state.refundNeedsPin && pin !== '9999') throw refusal('permission_denied', 'Yönetici onayı gerekli', 'manager_approval');
      const items = (refund.items ?? []).map(({ item_id: itemId, quantity }) => {
        const it = o.items.find((x) => x.id === itemId);
        return { order_item_id: itemId, name: it.name, quantity, amount: Math.floor(((it.total_price - (it.discount ?? 0)) * quantity) / it.quantity) };
      });
      const amount = refund.amount ?? items.reduce((s, i) => s + i.amount, 0);
      const done = (o.refunds ?? []).reduce((s, r) => s + r.amount, 0);
      if (amount + done > o.paid_total) throw refusal('invalid_input', 'iade tutarı ödenen tutarı aşıyor');
      o.refunds = [...(o.refunds ?? []), { id: uid('r'), method: refund.method, amount, reason: refund.reason, created_at: new Date().toISOString(), items }];
      o.status = amount + done === o.paid_total ? 'refunded' : 'partially_refunded';
      return [structuredClone(o), 'order.refunded'];
    },
    CloseSettledOrder: (id) => {
      const o = state.orders.get(id);
      if (o.balance > 0) throw refusal('failed_precondition', 'ödenmemiş tutar var');
      o.status = 'paid';
      freeTable(state, o);
      return [structuredClone(o), 'payment.completed'];
    },
    ReopenOrder: (id, reason) => {
      const o = state.closed.find((x) => x.id === id) ?? state.orders.get(id);
      if (o.table_id && [...state.orders.values()].some((x) => x.table_id === o.table_id && x.status === 'open')) throw refusal('failed_precondition', 'masada açık sipariş var');
      o.status = 'open';
      o.reopen_reason = reason;
      state.closed = state.closed.filter((x) => x !== o);
      state.orders.set(o.id, o);
      return [structuredClone(o), 'order.reopened'];
    },
  };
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
        // an event is its name (its payload is the result) or [name, payload]
        if (Array.isArray(event)) emit(event[0], event[1]);
        else if (event) emit(event, result);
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
