// Turkish display formats. Amounts are integer kuruş everywhere; only the
// display divides by 100, and it does so on integers so no float rounding
// can show 0,29 for 30 kuruş.

function groupThousands(digits) {
  let out = '';
  for (let i = 0; i < digits.length; i++) {
    if (i > 0 && (digits.length - i) % 3 === 0) out += '.';
    out += digits[i];
  }
  return out;
}

/** 250075 → "2.500,75 ₺"; 0 → "0,00 ₺"; -150 → "-1,50 ₺". Non-numbers count as 0. */
export function formatMoney(kurus) {
  let n = Number(kurus);
  if (!Number.isFinite(n)) n = 0;
  n = Math.round(n);
  const negative = n < 0;
  const abs = Math.abs(n);
  const lira = Math.floor(abs / 100);
  const frac = String(abs % 100).padStart(2, '0');
  return `${negative ? '-' : ''}${groupThousands(String(lira))},${frac} ₺`;
}

/**
 * An option's price difference: 2000 → "+20,00 ₺", -1000 → "−10,00 ₺" (a
 * true minus sign, so it reads as a difference, not a dash); 0 → ''.
 */
export function formatDelta(kurus) {
  const n = Math.round(Number(kurus) || 0);
  if (n === 0) return '';
  return `${n > 0 ? '+' : '\u2212'}${formatMoney(Math.abs(n))}`;
}

function toDate(value) {
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? null : value;
  if (typeof value !== 'string' || value === '' || value.startsWith('0001-01-01')) return null;
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? null : d;
}

const pad = (n) => String(n).padStart(2, '0');

/** "15.01.2025" in the page's local time; empty for an unset or unreadable time. */
export function formatDate(value) {
  const d = toDate(value);
  return d ? `${pad(d.getDate())}.${pad(d.getMonth() + 1)}.${d.getFullYear()}` : '';
}

/** "14:30"; empty for an unset or unreadable time. */
export function formatTime(value) {
  const d = toDate(value);
  return d ? `${pad(d.getHours())}:${pad(d.getMinutes())}` : '';
}

/** "15.01.2025 14:30"; empty for an unset or unreadable time. */
export function formatDateTime(value) {
  const d = toDate(value);
  return d ? `${formatDate(d)} ${formatTime(d)}` : '';
}

/** The local calendar date as "YYYY-MM-DD" (what report operations take). */
export function isoDate(date = new Date()) {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}
