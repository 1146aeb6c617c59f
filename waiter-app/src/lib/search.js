// Menu search that forgives what phone keyboards make hard: letter case and
// Turkish letters typed without their marks ("cay" finds "Çay", "sis" finds
// "Şiş Kebap", "IZGARA" finds "ızgara").

/** Lower-cased, mark-free text for comparing. */
export function fold(text) {
  // "İ" and "I" both become "i" before the generic lower-casing, which would
  // turn "İ" into "i" plus a combining dot.
  const s = String(text ?? '').replace(/[İI]/g, 'i').toLowerCase();
  // Decomposing splits ç ş ğ ö ü â î û into a letter and a mark; only the
  // dotless ı has no decomposition.
  return s
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/ı/g, 'i')
    .replace(/\s+/g, ' ')
    .trim();
}

/** Every word of the query occurs in the name (in any order). */
export function matches(name, query) {
  const words = fold(query).split(' ').filter(Boolean);
  if (words.length === 0) return true;
  const hay = fold(name);
  return words.every((w) => hay.includes(w));
}

/**
 * Items whose name matches, those starting with the query first, then by
 * their menu order.
 */
export function searchItems(items, query) {
  const q = fold(query);
  if (!q) return [...(items ?? [])];
  return (items ?? [])
    .map((item, index) => ({ item, index }))
    .filter(({ item }) => matches(item.name, q))
    .sort((a, b) => {
      const as = fold(a.item.name).startsWith(q) ? 0 : 1;
      const bs = fold(b.item.name).startsWith(q) ? 0 : 1;
      return as - bs || a.index - b.index;
    })
    .map(({ item }) => item);
}
