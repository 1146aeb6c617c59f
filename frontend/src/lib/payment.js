// The payment dialog's rules: which lines can be paid, the amounts derived
// from the cashier's choices, and the steps that record a payment.
import { parseMoney } from './money.js';
import { lineDue, lineTax } from './tax.js';
import { lineCharge, partDiscount } from './discount.js';
import { toastError } from './toast.js';
import { isUnknownOperation } from './bridge.js';

/** Open lines of an order (neither cancelled nor paid), all fully selected. */
export function buildLines(order) {
  return (order?.items ?? [])
    .filter((i) => i.status !== 'cancelled' && i.status !== 'paid')
    .map((i) => ({
      id: i.id,
      name: i.name,
      note: i.note ?? '',
      unitPrice: i.unit_price ?? 0,
      // kuruş taken off the whole line (its own discounts and its share of the order's)
      discount: Math.max(0, Math.min(i.discount ?? 0, i.total_price ?? 0)),
      complimentary: !!i.complimentary,
      taxRate: i.tax_rate ?? 0,
      quantity: i.quantity ?? 0,
      toPay: i.quantity ?? 0,
    }));
}

/** How many of the order's lines are already paid. */
export function paidCount(order) {
  return (order?.items ?? []).filter((i) => i.status === 'paid').length;
}

/** A copy of the lines with one line's quantity to pay clamped to 0 … its quantity. */
export function setToPay(lines, index, qty) {
  return lines.map((l, i) => (i === index ? { ...l, toPay: Math.min(Math.max(qty, 0), l.quantity) } : l));
}

export const selectAll = (lines) => lines.map((l) => ({ ...l, toPay: l.quantity }));
export const clearAll = (lines) => lines.map((l) => ({ ...l, toPay: 0 }));

/**
 * What `qty` units of a payment line charge before tax: their price less
 * their part of the line's discount (as the split-off line will carry it).
 */
export function partCharge(line, qty) {
  const q = Math.min(Math.max(Math.trunc(qty) || 0, 0), line.quantity ?? 0);
  const gross = (line.unitPrice ?? 0) * q;
  return gross - partDiscount(line.discount ?? 0, q, line.quantity ?? 0);
}

/** The typed amount in kuruş, read like every money field: "50" → 5000, "12,5" → 1250; empty → 0. */
export function typedAmount(typed) {
  if (!typed) return 0;
  const r = parseMoney(typed);
  return r.ok ? r.kurus : 0;
}

/**
 * Everything the dialog shows that follows from lines, method and typed
 * amount. What a line costs is its share of the order's grand total: its
 * total, plus its tax when prices exclude tax (the rule the backend charges).
 */
export function derive(lines, method, typed, pricesIncludeTax = true) {
  let selected = 0;
  let open = 0;
  let selectedTax = 0;
  let allSelected = true;
  let anySelected = false;
  for (const l of lines) {
    const part = partCharge(l, l.toPay);
    selected += lineDue(part, l.taxRate, pricesIncludeTax);
    selectedTax += lineTax(part, l.taxRate, pricesIncludeTax);
    open += lineDue(partCharge(l, l.quantity), l.taxRate, pricesIncludeTax);
    if (l.toPay !== l.quantity) allSelected = false;
    if (l.toPay > 0) anySelected = true;
  }
  const typedKurus = typedAmount(typed);
  const cash = method === 'cash';
  const tendered = cash && typed === '' && selected > 0 ? selected : typedKurus;
  const change = cash && tendered > selected ? tendered - selected : 0;
  const canPay = anySelected && (!cash || tendered >= selected);
  return {
    selected,
    selectedTax,
    open,
    partial: selected > 0 && selected < open,
    allSelected,
    anySelected,
    typed: typedKurus,
    tendered,
    change,
    canPay,
  };
}

/**
 * The pay button's label: the type, the amount charged and, in cash, the
 * change to hand back — never the cash received, which is not what the
 * guest pays ("Nakit Öde — 215,00 ₺ · Para üstü 35,00 ₺").
 */
export function payLabel({ charged, change = 0 }, typeName, processing, formatMoney) {
  if (processing) return 'İşleniyor...';
  const head = `${typeName} Öde — ${formatMoney(charged)}`;
  return change > 0 ? `${head} · Para üstü ${formatMoney(change)}` : head;
}

// Kinds a payment type books its takings under; reports and the cash
// drawer count by kind.
export const KIND_LABELS = { cash: 'Nakit', card: 'Kart', other: 'Diğer' };

// What a program without payment types offers: its two old methods.
export const FALLBACK_TYPES = [
  { id: '', name: 'Nakit', kind: 'cash', sort_order: 0 },
  { id: '', name: 'Kredi Kartı', kind: 'card', sort_order: 1 },
];

/** The types to offer: the program's active list in order, else the two old methods. */
export function offeredTypes(list) {
  const ok = (Array.isArray(list) ? list : []).filter(
    (t) => t && typeof t.name === 'string' && t.name !== '' && (t.kind === 'cash' || t.kind === 'card' || t.kind === 'other') && t.active !== false,
  );
  return ok.length ? ok : FALLBACK_TYPES;
}

/**
 * The `method` argument of a payment: a type's name, or its kind for the
 * fallback types, which an older program knows only by kind.
 */
export const methodArg = (type) => (type?.id ? type.name : type?.kind ?? 'cash');

// Lira digits before the comma; more would be no cash anyone hands over,
// and the amount stays an exact number of kuruş.
export const TYPED_MAX_DIGITS = 9;

/**
 * Cash keypad, typing lira as on a price tag: "C" clears, "⌫" drops the last
 * character, "," (or ".") starts the kuruş, a digit is appended. Keys that
 * would make an amount parseMoney refuses (a second comma, a third kuruş
 * digit) are ignored, so the shown amount is always the one typed.
 */
export function pressKey(typed, key) {
  if (key === 'C') return '';
  if (key === '⌫') return typed.slice(0, -1);
  const comma = typed.indexOf(',');
  if (key === ',' || key === '.') {
    if (comma >= 0) return typed;
    return (typed === '' ? '0' : typed) + ',';
  }
  if (!/^[0-9]$/.test(key)) return typed;
  if (comma >= 0) return typed.length - comma - 1 < 2 ? typed + key : typed;
  if (typed === '0') return key;
  return typed.length < TYPED_MAX_DIGITS ? typed + key : typed;
}

export const PAYMENT_FAILED = 'Ödeme başarısız';

/**
 * The receipt as the printer gets it, one text for preview and print. An
 * older program without the preview falls back to its partial receipt of
 * the paid lines. Resolves with '' when neither can be read.
 */
export async function receiptText(api, orderId, ids = []) {
  try {
    const r = await api.GetReceiptPreview(orderId);
    if (typeof r?.text === 'string') return r.text;
    if (Array.isArray(r?.lines)) return r.lines.join('\n');
  } catch (err) {
    if (!isUnknownOperation(err) || ids.length === 0) return '';
  }
  try {
    const r = await api.GeneratePartialReceipt(orderId, ids);
    return Array.isArray(r?.lines) ? r.lines.join('\n') : '';
  } catch {
    return '';
  }
}

/**
 * Records a payment of lines: splits part-paid lines one after another,
 * pays the collected line ids with the type (and, in cash, what was
 * received), then reads the receipt (whose failure only leaves it empty).
 * Resolves with {result, receipt, partial, change, ids}; rejects with
 * "Ödeme başarısız" when a split or the payment fails.
 */
export async function pay({ api, orderId, lines, type, typed, userId, pricesIncludeTax = true, tip = undefined, received = undefined }) {
  const kind = type?.kind ?? 'cash';
  const d = derive(lines, kind, typed, pricesIncludeTax);
  const ids = [];
  let result;
  try {
    let split = false;
    for (const line of lines) {
      if (line.toPay <= 0) continue;
      if (line.toPay < line.quantity) {
        const part = await api.SplitItemForPayment(line.id, line.toPay);
        ids.push(part.id);
        split = true;
      } else {
        ids.push(line.id);
      }
    }
    const cash = kind === 'cash';
    // A cash tip is handed over with the bill: `received` then says so.
    const tendered = cash && received > 0 ? received : d.tendered;
    const amount = cash ? tendered : d.selected;
    // Split-off units carry their discount as the program divides it, which
    // the dialog could only foresee: a cash tip is held to what is really over.
    if (tip && cash && split) tip = await cashTipAfterSplit(api, orderId, ids, tip, tendered, pricesIncludeTax);
    result = tip
      ? await api.ProcessPaymentForItems(orderId, ids, methodArg(type), amount, userId ?? '', cash ? tendered : 0, tip)
      : await api.ProcessPaymentForItems(orderId, ids, methodArg(type), amount, userId ?? '', cash ? tendered : 0);
  } catch (err) {
    toastError('Ödeme başarısız', err);
    throw PAYMENT_FAILED;
  }
  const receipt = await receiptText(api, orderId, ids);
  return { result, receipt, partial: !result?.is_closed, change: d.change, ids };
}

/** What the lines `ids` of `order` charge, tax added when prices exclude it. */
export function dueOfLines(order, ids, pricesIncludeTax = true) {
  return (order?.items ?? [])
    .filter((i) => ids.includes(i.id))
    .reduce((s, i) => s + lineDue(lineCharge(i), i.tax_rate, pricesIncludeTax), 0);
}

async function cashTipAfterSplit(api, orderId, ids, tip, tendered, pricesIncludeTax) {
  let order;
  try {
    order = await api.GetOrder(orderId);
  } catch {
    return tip; // the program refuses a tip above the change itself
  }
  const over = Math.max(0, tendered - dueOfLines(order, ids, pricesIncludeTax));
  return over >= tip.amount ? tip : over > 0 ? { ...tip, amount: over } : undefined;
}

/**
 * The order to continue with after "Kalan Ürünleri Öde": read afresh, else
 * the payment result's order, else the one the dialog had.
 */
export async function reloadForRest({ api, orderId, result, current }) {
  try {
    const fresh = await api.GetOrder(orderId);
    if (fresh) return fresh;
  } catch {
    /* fall back below */
  }
  return result?.order ?? current;
}
