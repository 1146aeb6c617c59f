// Discounts and ikram as the page shows them before the program confirms
// them. The figures follow the program's own rule (checked against the shared
// cases the backend's tests read), so the amount the dialog announces is the
// amount that lands on the check:
//   - a percentage is given in tenths (125 = %12,5) and taken of the amount it
//     applies to, rounded to the nearest kuruş, halves up;
//   - an order discount is spread over the open lines in proportion to what
//     they charge, by largest remainder, so the parts add up to the kuruş.

import { parseMoney } from './money.js';

// BigInt: a large total times a percentage in tenths must not lose kuruş.
function big(value) {
  const n = Math.trunc(Number(value));
  return Number.isFinite(n) ? BigInt(n) : 0n;
}

/** `base` kuruş × `tenths`/1000, to the nearest kuruş, halves up. */
export function percentAmount(base, tenths) {
  const b = big(base);
  const t = big(tenths);
  if (b <= 0n || t <= 0n) return 0;
  return Number((b * t + 500n) / 1000n);
}

/**
 * `amount` kuruş spread over lines charging `weights` kuruş each, in
 * proportion, by largest remainder: every line first takes the whole kuruş
 * of its exact share, then the kuruş left over go one each to the lines with
 * the largest fractions (ties to the earlier line). The parts add up to
 * `amount` whenever it is at most the sum of the weights; no part exceeds
 * its line.
 */
export function spreadLargestRemainder(amount, weights) {
  const w = (weights ?? []).map((x) => (big(x) > 0n ? big(x) : 0n));
  const total = w.reduce((a, b) => a + b, 0n);
  let a = big(amount);
  if (a <= 0n || total <= 0n) return w.map(() => 0);
  if (a > total) a = total;
  const parts = w.map((x) => (a * x) / total);
  const rest = w.map((x, i) => ({ i, frac: (a * x) % total }));
  let left = a - parts.reduce((s, p) => s + p, 0n);
  rest.sort((p, q) => (q.frac > p.frac ? 1 : q.frac < p.frac ? -1 : p.i - q.i));
  for (const r of rest) {
    if (left <= 0n) break;
    if (parts[r.i] < w[r.i]) {
      parts[r.i] += 1n;
      left -= 1n;
    }
  }
  return parts.map(Number);
}

/**
 * The part of a line's `discount` that `part` of its `quantity` units carry
 * when they are split off to be paid: in proportion, to the nearest kuruş,
 * halves up; the units left keep the rest.
 */
export function partDiscount(discount, part, quantity) {
  const d = big(discount);
  const p = big(part);
  const q = big(quantity);
  if (d <= 0n || p <= 0n || q <= 0n) return 0;
  if (p >= q) return Number(d);
  return Number((d * p * 2n + q) / (2n * q));
}

/** What a line charges before tax: its total less what was taken off it (0 for ikram). */
export function lineCharge(item) {
  const total = Number(item?.total_price) || 0;
  const off = Number(item?.discount) || 0;
  return Math.max(0, total - Math.min(Math.max(off, 0), total));
}

const OPEN = (i) => i && i.status !== 'cancelled' && i.status !== 'paid';

/**
 * The amount a new discount applies to: a line's charge, or for the whole
 * order what its open lines still charge.
 */
export function discountBase(order, scope, itemId = '') {
  const items = order?.items ?? [];
  if (scope === 'item') {
    const it = items.find((i) => i.id === itemId);
    return OPEN(it) && !it.complimentary ? lineCharge(it) : 0;
  }
  return items.filter((i) => OPEN(i) && !i.complimentary).reduce((s, i) => s + lineCharge(i), 0);
}

/** Kuruş a discount {kind, value} takes off `base`: never more than the base. */
export function discountAmount({ kind, value }, base) {
  const b = Math.max(0, Math.trunc(Number(base) || 0));
  const v = Math.max(0, Math.trunc(Number(value) || 0));
  const off = kind === 'percent' ? percentAmount(b, v) : v;
  return Math.min(off, b);
}

/** Tenths of a percent as the page writes them: 100 → "%10", 125 → "%12,5". */
export function formatPercent(tenths) {
  const t = Math.max(0, Math.trunc(Number(tenths) || 0));
  const whole = Math.floor(t / 10);
  const frac = t % 10;
  return frac ? `%${whole},${frac}` : `%${whole}`;
}

/** The discount's line under the total: "İndirim %10 Müdavim", "İndirim Yuvarlama". */
export function discountLabel(d) {
  const head = d?.kind === 'percent' ? `İndirim ${formatPercent(d.value)}` : 'İndirim';
  return d?.reason ? `${head} ${d.reason}` : head;
}

export const PERCENT_ERRORS = {
  empty: 'Oran girin',
  characters: 'Geçersiz oran: yalnızca rakam ve virgül (ör. 12,5)',
  decimals: 'Oran en fazla bir ondalık basamak olabilir',
  range: 'Oran %0 ile %100 arasında olmalı',
};

/** A typed percentage ("10", "12,5", "%7.5") → {ok, tenths} or {ok: false, error}. */
export function parsePercent(text) {
  const s = String(text ?? '').trim().replace(/^%/, '').trim();
  if (s === '') return { ok: false, error: PERCENT_ERRORS.empty };
  if (!/^\d+([.,]\d*)?$/.test(s)) return { ok: false, error: PERCENT_ERRORS.characters };
  const [whole, frac = ''] = s.split(/[.,]/);
  if (frac.length > 1) return { ok: false, error: PERCENT_ERRORS.decimals };
  const tenths = Number(whole) * 10 + Number(frac || '0');
  if (!(tenths > 0) || tenths > 1000) return { ok: false, error: PERCENT_ERRORS.range };
  return { ok: true, tenths };
}

// The program's own words for a discount beyond what is left to pay.
export const OVER_DUE = 'indirim ödenecek tutarı aşıyor';
export const REASON_NEEDED = 'İndirim nedeni seçin veya yazın';
export const OTHER_REASON = 'Diğer';

/**
 * The discount dialog's answer read into the bridge's argument, or the error
 * to show at the dialog: {ok, discount: {scope, item_id?, kind, value, reason},
 * amount} where amount is what it will take off `base`.
 */
export function readDiscountForm({ scope, itemId = '', kind, text, reason, otherText = '' }, base) {
  let value;
  if (kind === 'percent') {
    const p = parsePercent(text);
    if (!p.ok) return p;
    value = p.tenths;
  } else {
    const m = parseMoney(text);
    if (!m.ok) return m;
    if (m.kurus <= 0) return { ok: false, error: 'Tutar sıfırdan büyük olmalı' };
    if (m.kurus > base) return { ok: false, error: OVER_DUE };
    value = m.kurus;
  }
  const why = reason === OTHER_REASON ? String(otherText ?? '').trim() : String(reason ?? '').trim();
  if (!why) return { ok: false, error: REASON_NEEDED };
  const amount = discountAmount({ kind, value }, base);
  if (amount <= 0) return { ok: false, error: 'Bu indirim tutarı sıfır ediyor' };
  const discount = { scope, kind, value, reason: why };
  if (scope === 'item') discount.item_id = itemId;
  return { ok: true, discount, amount };
}

/** Ikram value of the order: the list price of every complimentary unit not cancelled. */
export function complimentaryTotal(order) {
  return (order?.items ?? [])
    .filter((i) => i.complimentary && i.status !== 'cancelled')
    .reduce((s, i) => s + (Number(i.list_price) || 0) * (Number(i.quantity) || 0), 0);
}

/** Sum of the order's discounts (what the program stores as discount_total). */
export function discountsTotal(order) {
  if (typeof order?.discount_total === 'number') return order.discount_total;
  return (order?.discounts ?? []).reduce((s, d) => s + (Number(d.amount) || 0), 0);
}

const takesDiscount = (l) => l.status !== 'cancelled' && l.status !== 'paid' && !l.complimentary;

/**
 * An order's discounts applied oldest first to its open lines, each to what
 * the earlier ones left (the program's rule, so the page can show a
 * discount's effect before asking). Lines [{id, total, status?, discount?
 * (kept by a paid line), complimentary?}], discounts [{scope, item_id?, kind,
 * value, paid_amount?}]. Resolves with {lineDiscounts: {id: kuruş},
 * discountAmounts: [kuruş per discount]}; a cancelled or ikram line has 0.
 */
export function allocateDiscounts(lines, discounts) {
  const rest = lines.map((l) => (takesDiscount(l) ? Math.max(0, Math.trunc(Number(l.total) || 0)) : 0));
  const amounts = [];
  for (const d of discounts ?? []) {
    const paid = Math.max(0, Math.trunc(Number(d.paid_amount) || 0));
    const toTake = Math.max(0, (Math.trunc(Number(d.value) || 0)) - paid);
    let took = 0;
    if (d.scope === 'item') {
      lines.forEach((l, i) => {
        if (l.id !== d.item_id || !takesDiscount(l)) return;
        const cut = d.kind === 'percent' ? percentAmount(rest[i], d.value) : Math.min(toTake, rest[i]);
        rest[i] -= cut;
        took += cut;
      });
    } else {
      const base = rest.reduce((s, r) => s + r, 0);
      const cut = d.kind === 'percent' ? percentAmount(base, d.value) : Math.min(toTake, base);
      const parts = spreadLargestRemainder(cut, rest);
      parts.forEach((p, i) => { rest[i] -= p; });
      took = parts.reduce((s, p) => s + p, 0);
    }
    amounts.push(paid + took);
  }
  const lineDiscounts = {};
  lines.forEach((l, i) => {
    if (l.status === 'paid' && !l.complimentary) lineDiscounts[l.id] = Math.max(0, Math.trunc(Number(l.discount) || 0));
    else if (takesDiscount(l)) lineDiscounts[l.id] = Math.max(0, Math.trunc(Number(l.total) || 0)) - rest[i];
    else lineDiscounts[l.id] = 0;
  });
  return { lineDiscounts, discountAmounts: amounts };
}
