// The payment dialog's rules: which lines can be paid, the amounts derived
// from the cashier's choices, and the steps that record a payment.
import { parseMoney } from './money.js';
import { lineDue, lineTax } from './tax.js';
import { toastError } from './toast.js';

/** Open lines of an order (neither cancelled nor paid), all fully selected. */
export function buildLines(order) {
  return (order?.items ?? [])
    .filter((i) => i.status !== 'cancelled' && i.status !== 'paid')
    .map((i) => ({
      id: i.id,
      name: i.name,
      note: i.note ?? '',
      unitPrice: i.unit_price ?? 0,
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
    const part = l.unitPrice * l.toPay;
    selected += lineDue(part, l.taxRate, pricesIncludeTax);
    selectedTax += lineTax(part, l.taxRate, pricesIncludeTax);
    open += lineDue(l.unitPrice * l.quantity, l.taxRate, pricesIncludeTax);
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

/** The pay button's label. */
export function payLabel(d, method, processing, formatMoney) {
  if (processing) return 'İşleniyor...';
  if (d.partial) return method === 'card' ? 'Kartla Kısmi Öde' : `Kısmi Öde — ${formatMoney(d.tendered)}`;
  return method === 'card' ? 'Kartla Öde' : `Nakit Öde — ${formatMoney(d.tendered)}`;
}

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
 * Records a payment: splits part-paid lines one after another, pays the
 * collected line ids, then asks for the receipt text (whose failure only
 * leaves the receipt empty). Resolves with {result, receiptLines, partial,
 * change}; rejects with "Ödeme başarısız" when a split or the payment fails.
 */
export async function pay({ api, orderId, lines, method, typed, userId, pricesIncludeTax = true }) {
  const d = derive(lines, method, typed, pricesIncludeTax);
  const ids = [];
  let result;
  try {
    for (const line of lines) {
      if (line.toPay <= 0) continue;
      if (line.toPay < line.quantity) {
        const part = await api.SplitItemForPayment(line.id, line.toPay);
        ids.push(part.id);
      } else {
        ids.push(line.id);
      }
    }
    const amount = method === 'card' ? d.selected : d.tendered;
    result = await api.ProcessPaymentForItems(orderId, ids, method, amount, userId ?? '');
  } catch (err) {
    toastError('Ödeme başarısız', err);
    throw PAYMENT_FAILED;
  }
  let receiptLines = [];
  try {
    const receipt = await api.GeneratePartialReceipt(orderId, ids);
    receiptLines = Array.isArray(receipt?.lines) ? receipt.lines : [];
  } catch {
    receiptLines = [];
  }
  return { result, receiptLines, partial: !result?.is_closed, change: d.change, ids };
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
