// What the order-taking screen computes from an order by itself.

import { lineDue, taxSummary } from './tax.js';
import { sameDish } from './choice.js';
import { lineCharge } from './discount.js';

const SETTLED = new Set(['cancelled', 'paid']);

/** Item groups of the order panel, each in the order's own item order. */
export function groupItems(order) {
  const groups = { new: [], sent: [], paid: [], cancelled: [] };
  for (const item of order?.items ?? []) {
    if (item.status === 'new') groups.new.push(item);
    else if (item.status === 'paid') groups.paid.push(item);
    else if (item.status === 'cancelled') groups.cancelled.push(item);
    else groups.sent.push(item);
  }
  return groups;
}

// KDV is on what a line charges: its total less its discount. Ikram charges
// nothing and adds no tax row.
const openLines = (order) =>
  (order?.items ?? [])
    .filter((i) => !SETTLED.has(i.status) && !i.complimentary)
    .map((i) => ({ total: lineCharge(i), rate: i.tax_rate }));

/**
 * What is left to pay: the backend's `balance` (grand total less every
 * payment, by lines, amounts or shares alike). An order from a program
 * without it falls back to the lines neither cancelled nor paid, tax added
 * when prices exclude it — which misses amount payments.
 */
export function remainingTotal(order, pricesIncludeTax = true) {
  if (typeof order?.balance === 'number') return Math.max(0, order.balance);
  return taxSummary(openLines(order), pricesIncludeTax).grandTotal;
}

/**
 * What was paid so far: {count} paid lines and {total} of all payments
 * (`paid_total`; without it, what the paid lines cost).
 */
export function paidSummary(order, pricesIncludeTax = true) {
  let count = 0;
  let total = 0;
  for (const item of order?.items ?? []) {
    if (item.status === 'paid') {
      count++;
      total += lineDue(lineCharge(item), item.tax_rate, pricesIncludeTax);
    }
  }
  if (typeof order?.paid_total === 'number') total = order.paid_total;
  return { count, total };
}

// A line's state as the panel names it; a status it does not know shows as sent.
const LINE_STATES = {
  new: { label: 'Yeni', tone: 'new' },
  sent: { label: 'Gönderildi', tone: 'sent' },
  preparing: { label: 'Hazırlanıyor', tone: 'preparing' },
  ready: { label: 'Hazır', tone: 'ready' },
  served: { label: 'Servis', tone: 'served' },
  cancelled: { label: 'İptal', tone: 'cancelled' },
  paid: { label: 'Ödendi', tone: 'paid' },
};

/** {label, tone} of a line's status. */
export function lineState(status) {
  return LINE_STATES[status] ?? LINE_STATES.sent;
}

/** Ids of lines in `next` that `prev` did not have (the ones just added). */
export function addedLineIds(prev, next) {
  if (!next || !prev || prev.id !== next.id) return [];
  const had = new Set((prev.items ?? []).map((i) => i.id));
  return (next.items ?? []).filter((i) => !had.has(i.id)).map((i) => i.id);
}

/**
 * An order that holds its table for nothing: open, with no line at all
 * (every line removed before anything was sent). Leaving the screen
 * releases it.
 */
export function isEmptyOrder(order) {
  return !!order && !!order.id && (order.status ?? 'open') === 'open' && (order.items ?? []).length === 0;
}

export const NOTE_MAX = 500;

/** A line's note as typed: trimmed, at most 500 characters. */
export function checkNote(text) {
  const note = String(text ?? '').trim();
  if ([...note].length > NOTE_MAX) return { ok: false, error: `Not en fazla ${NOTE_MAX} karakter olabilir` };
  return { ok: true, note };
}

/** Tax rows [{rate, amount}] of the open lines, by the system's one tax rule. */
export function taxBreakdown(order, pricesIncludeTax) {
  return taxSummary(openLines(order), pricesIncludeTax).byRate;
}

/**
 * The first still-new line that is the same dish — same item, portion,
 * options and note — which a tap raises by one instead of adding a line. A
 * line with another note or another choice is a different dish for the
 * kitchen ("acısız" is not the plain one, "Orta" is not "Sade").
 */
export function newLineFor(order, menuItemId, note = '', portionId = '', optionIds = []) {
  const want = { menuItemId, note: note ?? '', portionId, optionIds };
  return (order?.items ?? []).find((i) => i.status === 'new' && sameDish(i, want)) ?? null;
}

/** "−" on a new line: remove it at quantity 1, else lower it. */
export function decrementAction(item) {
  const qty = (item.quantity ?? 0) - 1;
  return qty <= 0 ? { op: 'remove' } : { op: 'update', quantity: qty };
}

/** The panel shows the placeholder when there is nothing new, sent or cancelled. */
export function showsPlaceholder(order) {
  if (!order) return true;
  const g = groupItems(order);
  return g.new.length === 0 && g.sent.length === 0 && g.cancelled.length === 0;
}

/** "Ödeme" opens the dialog only for a current order with something left to pay. */
export function canOpenPayment(order) {
  return !!order && remainingTotal(order) > 0;
}

/**
 * What the screen does when the payment dialog closes:
 * "stay" with the returned order after a partial payment, "tables" after
 * any other payment, "none" when nothing was paid.
 */
export function afterPayment({ paid, partial, result }) {
  if (!paid) return { kind: 'none' };
  if (partial && result && result.order) return { kind: 'stay', order: result.order };
  return { kind: 'tables' };
}

/** The line's own discounts (not its share of the order's): [{id, …, amount}]. */
export function lineDiscounts(order, itemId) {
  return (order?.discounts ?? []).filter((d) => d.scope === 'item' && d.item_id === itemId);
}

/** The order's discounts as its panel lists them, newest last. */
export const orderDiscounts = (order) => (Array.isArray(order?.discounts) ? order.discounts : []);

/** Σ of the open lines before discounts: the "Ara Toplam" the discounts are taken from. */
export function openSubtotal(order) {
  return (order?.items ?? []).filter((i) => !SETTLED.has(i.status)).reduce((s, i) => s + (Number(i.total_price) || 0), 0);
}

/**
 * An open order its payments already cover (a reopened check left as it
 * was): nothing is left to pay, so it is closed rather than paid.
 */
export function isSettledOpen(order) {
  if (!order?.id || typeof order.balance !== 'number' || order.balance > 0) return false;
  return (order.paid_total ?? 0) > 0 && (order.paid_total ?? 0) >= (order.grand_total ?? 0);
}
