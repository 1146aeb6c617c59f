// Counting the drawer at the close of the day: pieces per denomination, or
// one typed figure, summed in kuruş, and the difference against what the
// program expects. Everything here is integer kuruş.

/** Notes and coins of the lira, largest first, as the cashier lays them out. */
export const DENOMINATIONS = [
  { value: 20000, label: '200 ₺', kind: 'note' },
  { value: 10000, label: '100 ₺', kind: 'note' },
  { value: 5000, label: '50 ₺', kind: 'note' },
  { value: 2000, label: '20 ₺', kind: 'note' },
  { value: 1000, label: '10 ₺', kind: 'note' },
  { value: 500, label: '5 ₺', kind: 'note' },
  { value: 100, label: '1 ₺', kind: 'coin' },
  { value: 50, label: '50 kr', kind: 'coin' },
  { value: 25, label: '25 kr', kind: 'coin' },
  { value: 10, label: '10 kr', kind: 'coin' },
  { value: 5, label: '5 kr', kind: 'coin' },
];

// More pieces of one kind than a drawer can hold is a typing slip.
export const MAX_PIECES = 99999;

const KNOWN = new Set(DENOMINATIONS.map((d) => d.value));

/** A piece count as typed: whole, 0 … MAX_PIECES; anything else reads as 0. */
export function pieceCount(value) {
  const text = String(value ?? '').trim();
  if (!/^\d+$/.test(text)) return 0;
  return Math.min(Number(text), MAX_PIECES);
}

/** {value: pieces} with every denomination at 0. */
export function emptyCount() {
  return Object.fromEntries(DENOMINATIONS.map((d) => [d.value, 0]));
}

/** The counts with one denomination moved by `delta` pieces, never below 0. */
export function step(counts, value, delta) {
  if (!KNOWN.has(Number(value))) return counts;
  const now = pieceCount(counts[value]);
  return { ...counts, [value]: Math.min(Math.max(now + delta, 0), MAX_PIECES) };
}

/** The counts with one denomination set to a typed piece count. */
export function setPieces(counts, value, typed) {
  if (!KNOWN.has(Number(value))) return counts;
  return { ...counts, [value]: pieceCount(typed) };
}

/** What the pieces add up to, in kuruş; unknown denominations are ignored. */
export function countTotal(counts) {
  let sum = 0;
  for (const d of DENOMINATIONS) sum += pieceCount(counts?.[d.value]) * d.value;
  return sum;
}

/** The notes' and the coins' totals apart, for the two columns of the screen. */
export function subtotals(counts) {
  let notes = 0;
  let coins = 0;
  for (const d of DENOMINATIONS) {
    const v = pieceCount(counts?.[d.value]) * d.value;
    if (d.kind === 'note') notes += v;
    else coins += v;
  }
  return { notes, coins };
}

/** Counted minus expected: negative when money is missing from the drawer. */
export const difference = (expected, counted) => Math.round(Number(counted) || 0) - Math.round(Number(expected) || 0);

function lira(abs) {
  const whole = String(Math.floor(abs / 100)).replace(/\B(?=(\d{3})+(?!\d))/g, '.');
  return `${whole},${String(abs % 100).padStart(2, '0')} ₺`;
}

/**
 * A difference as the screen and the Z say it: "−200,00 ₺" (a true minus
 * sign), "+15,50 ₺", "0,00 ₺".
 */
export function signedMoney(kurus) {
  const n = Math.round(Number(kurus) || 0);
  if (n === 0) return lira(0);
  return `${n < 0 ? '\u2212' : '+'}${lira(Math.abs(n))}`;
}

/** "Kasa farkı: −200,00 ₺". */
export const cashDifferenceText = (kurus) => `Kasa farkı: ${signedMoney(kurus)}`;
/** "Kart farkı: +10,00 ₺". */
export const cardDifferenceText = (kurus) => `Kart farkı: ${signedMoney(kurus)}`;

/** Whether a difference beyond the threshold (either way) needs the cashier's note. */
export function needsNote(diff, threshold) {
  const t = Number(threshold);
  if (!Number.isFinite(t) || t < 0) return false;
  return Math.abs(Math.round(Number(diff) || 0)) > t;
}

/** The count as the close sends it and the Z keeps it: [{value, count}] of the pieces there, largest first. */
export function countList(counts) {
  return DENOMINATIONS.map((d) => ({ value: d.value, count: pieceCount(counts?.[d.value]) })).filter((e) => e.count > 0);
}

/** "200 ₺" / "50 kr" for a denomination in kuruş (one the program kept, maybe not in our list). */
export function denominationLabel(value) {
  const known = DENOMINATIONS.find((d) => d.value === Number(value));
  if (known) return known.label;
  const v = Math.round(Number(value) || 0);
  return v % 100 === 0 ? `${v / 100} ₺` : `${v} kr`;
}
