// The closed-check history: its search filters, its pages, and what a
// refund of a paid check may take back.
import { parseMoney } from '../../lib/money.js';

export const PAGE_SIZE = 20;

const STATUS = {
  paid: { label: 'Ödendi', tone: 'paid' },
  refunded: { label: 'İade Edildi', tone: 'refunded' },
  partially_refunded: { label: 'Kısmi İade', tone: 'partial' },
  cancelled: { label: 'İptal', tone: 'cancelled' },
  merged: { label: 'Birleştirildi', tone: 'merged' },
  open: { label: 'Açık', tone: 'open' },
};

export const closedStatus = (status) => STATUS[status] ?? { label: status ?? '', tone: 'other' };

/** A sold check with money left to give back: it can be refunded. */
export const isSold = (order) => ['paid', 'partially_refunded'].includes(order?.status);

/** Only a paid check reopens: one with refunds keeps its history closed. */
export const mayReopen = (order) => order?.status === 'paid';

/**
 * The SearchClosedOrders argument from the filter fields, or {error} for a
 * field that cannot be read. Empty fields are left out; amounts are typed
 * in lira and sent in kuruş; pages count from 1.
 */
export function searchQuery(f, page = 1) {
  if (!f.from || !f.to) return { error: 'Tarih aralığını seçin' };
  if (f.from > f.to) return { error: 'Başlangıç tarihi bitişten sonra olamaz' };
  const q = { from: f.from, to: f.to, page };
  const number = String(f.order_number ?? '').trim();
  if (number) q.order_number = number;
  if (f.table_id) q.table_id = f.table_id;
  if (f.waiter_id) q.waiter_id = f.waiter_id;
  if (f.method) q.method = f.method;
  for (const [field, key, what] of [['min_total', 'min_total', 'En az'], ['max_total', 'max_total', 'En çok']]) {
    const text = String(f[field] ?? '').trim();
    if (!text) continue;
    const m = parseMoney(text);
    if (!m.ok) return { error: `${what} tutar: ${m.error}` };
    q[key] = m.kurus;
  }
  if (q.min_total !== undefined && q.max_total !== undefined && q.min_total > q.max_total) {
    return { error: 'En az tutar en çok tutardan büyük olamaz' };
  }
  return { query: q };
}

export const pageCount = (total, size = PAGE_SIZE) => Math.max(1, Math.ceil((Number(total) || 0) / size));

/** Payment types of the check, in the order they were taken ("Nakit + Kredi Kartı"). */
export function paymentMethods(order) {
  const names = [];
  for (const p of order?.payments ?? []) {
    const n = p.payment_type || p.method;
    if (n && !names.includes(n)) names.push(n);
  }
  return names.join(' + ');
}

export const refundedTotal = (order) => (order?.refunds ?? []).reduce((s, r) => s + (r.amount ?? 0), 0);

/** What can still be given back: what was paid less what was refunded. */
export function refundableAmount(order) {
  const paid = (order?.payments ?? []).reduce((s, p) => s + (p.amount ?? 0), 0);
  return Math.max(0, (typeof order?.paid_total === 'number' ? order.paid_total : paid) - refundedTotal(order));
}

// Units of each line already refunded, by the line's id.
function refundedUnits(order) {
  const out = new Map();
  for (const r of order?.refunds ?? []) {
    for (const it of r.items ?? []) out.set(it.order_item_id, (out.get(it.order_item_id) ?? 0) + (it.quantity ?? 0));
  }
  return out;
}

/**
 * The lines that can be refunded: sold (not cancelled, not ikram), each with
 * the units left and what one unit charged after its discount.
 */
export function refundableLines(order) {
  const done = refundedUnits(order);
  const out = [];
  for (const it of order?.items ?? []) {
    if (it.status === 'cancelled' || it.complimentary) continue;
    const left = (it.quantity ?? 0) - (done.get(it.id) ?? 0);
    if (left <= 0) continue;
    const charged = (it.total_price ?? 0) - (it.discount ?? 0);
    out.push({ id: it.id, name: it.name, quantity: it.quantity, left, charged });
  }
  return out;
}

/**
 * What the chosen units give back, as the program spreads a line's charge
 * over its units: the last units of a line take what the earlier ones left,
 * so refunding a whole line gives exactly what it charged.
 */
export function unitsAmount(line, units, alreadyRefunded = line.quantity - line.left) {
  if (units <= 0) return 0;
  const per = (n) => Math.floor((line.charged * n) / line.quantity);
  return per(alreadyRefunded + units) - per(alreadyRefunded);
}

/**
 * The RefundOrder argument, or {error}. `mode` "lines" takes the chosen
 * units ({itemId: units}); "amount" a typed sum. A reason and a method are
 * always required; more than was paid is refused here as the program would.
 */
export function refundRequest(order, { mode, units = {}, amountText = '', method, reason }) {
  const why = String(reason ?? '').trim();
  if (!why) return { error: 'İade nedenini girin' };
  if (method !== 'cash' && method !== 'card') return { error: 'İade yöntemini seçin' };
  const max = refundableAmount(order);
  if (mode === 'amount') {
    const m = parseMoney(amountText);
    if (!m.ok) return { error: m.error };
    if (m.kurus <= 0) return { error: 'İade tutarı sıfırdan büyük olmalı' };
    if (m.kurus > max) return { error: 'iade tutarı ödenen tutarı aşıyor' };
    return { refund: { amount: m.kurus, method, reason: why }, total: m.kurus };
  }
  const items = [];
  let total = 0;
  for (const line of refundableLines(order)) {
    const n = Math.min(line.left, Math.max(0, Math.floor(units[line.id] ?? 0)));
    if (n <= 0) continue;
    items.push({ item_id: line.id, quantity: n });
    total += unitsAmount(line, n);
  }
  if (items.length === 0) return { error: 'İade edilecek kalemi seçin' };
  if (total > max) return { error: 'iade tutarı ödenen tutarı aşıyor' };
  return { refund: { items, method, reason: why }, total };
}
