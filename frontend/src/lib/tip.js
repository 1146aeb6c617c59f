// Bahşiş taken with a payment. A tip is kept apart from the payment: it
// never changes what the guest owes, only what changes hands — a card tip is
// added on the terminal, a cash tip is change the guest leaves.

import { percentAmount } from './discount.js';
import { parseMoney } from './money.js';

// Quick buttons: 5 % and 10 % of what is charged (tenths of a percent).
export const TIP_PERCENTS = [50, 100];

/** Tip for a quick percentage of `charged`, rounded to the kuruş, halves up. */
export const tipForPercent = (charged, tenths) => percentAmount(charged, tenths);

/** The kind a tip is booked under: cash when paid in cash, card for everything else. */
export const tipMethodFor = (paymentKind) => (paymentKind === 'cash' ? 'cash' : 'card');

/**
 * The cash left over `due` that may be kept as tip instead of handed back:
 * what was tendered beyond the bill, 0 when nothing is over.
 */
export function changeAsTip(tendered, due) {
  const t = Math.trunc(Number(tendered) || 0);
  const d = Math.trunc(Number(due) || 0);
  return t > d ? t - d : 0;
}

/**
 * What changes hands once a tip is taken: in cash the tip is paid out of
 * what was tendered, so it must be covered — {change, missing}; on a card the
 * terminal charges the bill plus the tip.
 */
export function withTip({ kind, due, tendered, tip }) {
  const t = Math.max(0, Math.trunc(Number(tip) || 0));
  if (kind === 'cash') {
    const over = Math.trunc(Number(tendered) || 0) - Math.trunc(Number(due) || 0) - t;
    return { terminal: 0, change: over > 0 ? over : 0, missing: over < 0 ? -over : 0 };
  }
  return { terminal: Math.trunc(Number(due) || 0) + t, change: 0, missing: 0 };
}

/** A typed tip → {ok, kurus}; empty means no tip. */
export function readTip(text) {
  if (String(text ?? '').trim() === '') return { ok: true, kurus: 0 };
  return parseMoney(text);
}

/**
 * The trailing `tip` argument of a payment, or undefined when there is none.
 * `method` overrides the payment's own kind (a cash tip on a card bill).
 */
export function tipArg(amount, paymentKind, waiterId = '', method = '') {
  const a = Math.trunc(Number(amount) || 0);
  if (a <= 0) return undefined;
  const m = paymentKind === 'cash' ? 'cash' : method === 'cash' || method === 'card' ? method : tipMethodFor(paymentKind);
  const tip = { amount: a, method: m };
  if (waiterId) tip.waiter_id = waiterId;
  return tip;
}
