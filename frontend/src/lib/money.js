// Amounts typed by people, read the way a Turkish reader means them. Every
// money field of the page goes through parseMoney, so "12,5" can never be
// saved as 125 in one form and as 12,50 in another.
//
//   "12,5" "12,50" "12.50"  → 12,50 ₺   (one separator followed by 1–2 digits is the decimal one)
//   "1.250,00" "1.250"      → 1.250,00 ₺ (dots before a comma, or dots followed by three digits, group thousands)
//   "1250"                  → 1.250,00 ₺ (whole lira)
// Anything else is refused with a message for the field; nothing is rescaled.

export const MONEY_ERRORS = {
  empty: 'Tutar girin',
  negative: 'Tutar negatif olamaz',
  characters: 'Geçersiz tutar: yalnızca rakam, virgül ve nokta kullanın (ör. 12,50)',
  commas: 'Geçersiz tutar: birden fazla virgül var',
  decimals: 'Kuruş en fazla iki basamak olabilir',
  grouping: 'Geçersiz tutar: binlik ayırıcı yanlış yerde (ör. 1.250,00)',
  tooLarge: 'Tutar çok büyük',
};

// Twelve lira digits keep every kuruş an exact integer in a JS number.
const MAX_LIRA_DIGITS = 12;

const fail = (key) => ({ ok: false, error: MONEY_ERRORS[key] });

// "1.250.000" → "1250000" when the dots sit between groups of three; else null.
function ungroup(text) {
  if (!text.includes('.')) return text;
  return /^\d{1,3}(\.\d{3})+$/.test(text) ? text.replaceAll('.', '') : null;
}

function build(whole, fraction) {
  const lira = whole.replace(/^0+(?=\d)/, '');
  if (lira.length > MAX_LIRA_DIGITS) return fail('tooLarge');
  const kurus = Number(lira || '0') * 100 + Number((fraction + '00').slice(0, 2));
  return { ok: true, kurus };
}

/**
 * Reads a typed amount. Resolves to {ok: true, kurus} or {ok: false, error}
 * with a Turkish message to show at the field. Surrounding spaces and a
 * trailing "₺" or "TL" (as the page displays amounts) are allowed.
 */
export function parseMoney(text) {
  let s = String(text ?? '').trim();
  s = s.replace(/\s*(₺|TL)$/i, '').trim();
  if (s === '') return fail('empty');
  if (s.startsWith('-')) return fail('negative');
  if (!/^[0-9.,]+$/.test(s)) return fail('characters');
  if (!/[0-9]/.test(s)) return fail('characters');

  const commas = s.split(',').length - 1;
  if (commas > 1) return fail('commas');
  if (commas === 1) {
    const [head, fraction] = s.split(',');
    if (fraction.includes('.')) return fail('grouping');
    if (fraction.length > 2) return fail('decimals');
    const whole = head === '' ? '' : ungroup(head);
    if (whole === null) return fail('grouping');
    return build(whole, fraction);
  }

  const dots = s.split('.').length - 1;
  if (dots === 0) return build(s, '');
  if (dots === 1) {
    const [head, tail] = s.split('.');
    // A decimal point, as in the exported price list and many keyboards.
    if (tail.length <= 2) return build(head, tail);
    if (tail.length === 3 && /^\d{1,3}$/.test(head)) return build(head + tail, '');
    return fail('decimals');
  }
  const whole = ungroup(s);
  if (whole === null) return fail('grouping');
  return build(whole, '');
}

/** Kuruş as text for an edit field that parseMoney reads back: 125000 → "1250,00". */
export function moneyInputText(kurus) {
  const n = Math.max(0, Math.round(Number(kurus) || 0));
  return `${Math.floor(n / 100)},${String(n % 100).padStart(2, '0')}`;
}
