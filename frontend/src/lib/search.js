// Menu search as a cashier types it: no capitals, no Turkish marks ("cay"
// finds "Çay", "sis" finds "Şiş Kebap", "ICLI" finds "İçli Köfte").

// Turkish letters whose plain form a keyboard without the layout gives.
// Both i's fold to "i" so "ı" and "i" typed either way match.
const TURKISH = { ç: 'c', ğ: 'g', ı: 'i', İ: 'i', ö: 'o', ş: 's', ü: 'u', Ç: 'c', Ğ: 'g', I: 'i', Ö: 'o', Ş: 's', Ü: 'u' };

/** Lower-case text without diacritics and with runs of spaces collapsed. */
export function foldText(text) {
  const s = String(text ?? '').replace(/[çğıİöşüÇĞIÖŞÜ]/g, (ch) => TURKISH[ch] ?? ch);
  return s
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/\s+/g, ' ')
    .trim();
}

/**
 * Items whose folded name holds every word of the folded query (in any
 * order), names that start with the query first, otherwise in the given
 * order. An empty query matches nothing (the grid shows the category then).
 */
export function searchMenu(items, query) {
  const words = foldText(query).split(' ').filter(Boolean);
  if (words.length === 0) return [];
  const whole = words.join(' ');
  const starts = [];
  const rest = [];
  for (const item of Array.isArray(items) ? items : []) {
    const name = foldText(item?.name);
    if (!words.every((w) => name.includes(w))) continue;
    (name.startsWith(whole) ? starts : rest).push(item);
  }
  return [...starts, ...rest];
}
