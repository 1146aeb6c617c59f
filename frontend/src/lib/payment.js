// The payment dialog's rules: which lines can be paid, the amounts derived
// from the cashier's choices, and the steps that record a payment.
import { toastError } from './toast.js';

/** Open lines of an order (neither cancelled nor paid), all fully selected. */
export function buildLines(order) {
  return (order?.items ?? [])
    .filter((i) => i.status !== 'cancelled' && i.status !== 'paid')
    .map((i) => ({
      id: i.id,
      name: i.name,
      unitPrice: i.unit_price ?? 0,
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

/** The typed digits as kuruş: "5000" → 5000 (50,00 ₺); empty → 0. */
export function typedAmount(typed) {
  if (!typed) return 0;
  const n = Number.parseInt(typed, 10);
  return Number.isFinite(n) ? n : 0;
}

/** Everything the dialog shows that follows from lines, method and typed digits. */
export function derive(lines, method, typed) {
  let selected = 0;
  let open = 0;
  let allSelected = true;
  let anySelected = false;
  for (const l of lines) {
    selected += l.unitPrice * l.toPay;
    open += l.unitPrice * l.quantity;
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

// Past 15 digits a number no longer holds every kuruş exactly, so the amount
// sent would differ from the one typed; further digits are ignored.
export const TYPED_MAX_DIGITS = 15;

/** Cash keypad: "C" clears, "⌫" drops the last digit, a digit is appended. */
export function pressKey(typed, key) {
  if (key === 'C') return '';
  if (key === '⌫') return typed.slice(0, -1);
  if (/^[0-9]$/.test(key) && typed.length < TYPED_MAX_DIGITS) return typed + key;
  return typed;
}

export const PAYMENT_FAILED = 'Ödeme başarısız';

/**
 * Records a payment: splits part-paid lines one after another, pays the
 * collected line ids, then asks for the receipt text (whose failure only
 * leaves the receipt empty). Resolves with {result, receiptLines, partial,
 * change}; rejects with "Ödeme başarısız" when a split or the payment fails.
 */
export async function pay({ api, orderId, lines, method, typed, userId }) {
  const d = derive(lines, method, typed);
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
