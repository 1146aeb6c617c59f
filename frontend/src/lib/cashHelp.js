// What the payment dialog offers on top of choosing lines: quick cash
// amounts, the shortfall of a tendered amount, and even shares of what is
// left to pay. All amounts are kuruş.

const NOTES = [5000, 10000, 20000, 50000];

/**
 * "Tam tutar" first, then the next round amount at each note size above
 * the due amount (218,50 → 250, 300, 400, 500 ₺), without repeats.
 */
export function quickCashAmounts(due) {
  if (!(due > 0)) return [];
  const out = [{ label: 'Tam tutar', amount: due }];
  for (const note of NOTES) {
    // the smallest multiple of the note strictly above the due amount
    const next = Math.floor(due / note) * note + note;
    if (!out.some((o) => o.amount === next)) out.push({ label: null, amount: next });
  }
  return out;
}

/** How much is missing when `tendered` does not cover `due`; 0 otherwise. */
export function shortfall(tendered, due) {
  return tendered < due ? due - tendered : 0;
}

export const SPLIT_MIN = 2;
export const SPLIT_MAX = 20;

/** A people count for the equal split, kept within 2 … 20. */
export function clampPeople(n) {
  const v = Math.trunc(Number(n));
  if (!Number.isFinite(v)) return SPLIT_MIN;
  return Math.min(Math.max(v, SPLIT_MIN), SPLIT_MAX);
}

/**
 * `total` split among `people`: equal shares, the last one taking the odd
 * kuruş so they add up exactly (100,00 ₺ / 3 → 33,33 + 33,33 + 33,34). The
 * last guest pays whatever is left, so that is where the remainder goes.
 */
export function evenShares(total, people) {
  const n = Math.trunc(people);
  if (!(total > 0) || !(n >= 1)) return [];
  const base = Math.floor(total / n);
  return Array.from({ length: n }, (_, i) => (i === n - 1 ? total - base * (n - 1) : base));
}

/**
 * "Karışık": the first type pays `first` of what is due, the second the
 * rest. Valid only when both parts are above zero.
 */
export function mixedParts(due, first) {
  const a = Math.trunc(Number(first) || 0);
  if (!(due > 0) || !(a > 0) || a >= due) return { ok: false, first: a, rest: due > 0 ? due : 0 };
  return { ok: true, first: a, rest: due - a };
}

/** The physical keyboard on the cash keypad: the key it presses, or null. */
export function keypadKeyFor(key) {
  if (/^[0-9]$/.test(key)) return key;
  if (key === ',' || key === '.') return ',';
  if (key === 'Backspace') return '⌫';
  if (key === 'Delete' || key === 'c' || key === 'C') return 'C';
  return null;
}

/**
 * Amounts when a fixed sum is due (an even share, or the balance of an
 * order already part-paid by amount): what is tendered (the due amount
 * while nothing is typed in cash), the change, the shortfall and whether
 * the pay button may be pressed.
 */
export function deriveDue(due, kind, typedKurus, typedEmpty) {
  const cash = kind === 'cash';
  const tendered = cash && typedEmpty && due > 0 ? due : typedKurus;
  return {
    selected: due,
    tendered,
    change: cash && tendered > due ? tendered - due : 0,
    missing: cash ? shortfall(tendered, due) : 0,
    canPay: due > 0 && (!cash || tendered >= due),
    partial: false,
  };
}
