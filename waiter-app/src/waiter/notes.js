// Quick notes for a line: the restaurant's usual requests plus the ones this
// phone used recently, so a waiter seldom has to type.

export const QUICK_NOTES = ['Acısız', 'Az acılı', 'Az pişmiş', 'İyi pişmiş', 'Soğansız', 'Buzsuz', 'Şekersiz', 'Paket'];
const RECENT_KEY = 'brivex.waiter.recentNotes';
const RECENT_MAX = 6;

/** The chips to offer: recent notes first (newest first), then the usual ones, without repeats. */
export function noteChips(recent = []) {
  const seen = new Set();
  const out = [];
  for (const n of [...recent, ...QUICK_NOTES]) {
    const t = String(n ?? '').trim();
    const k = t.toLocaleLowerCase('tr');
    if (!t || seen.has(k)) continue;
    seen.add(k);
    out.push(t);
  }
  return out;
}

/** Chip tapped: add it to the note, or take it out when it is already there. */
export function toggleChip(note, chip) {
  const parts = String(note ?? '').split(',').map((s) => s.trim()).filter(Boolean);
  const k = chip.toLocaleLowerCase('tr');
  const i = parts.findIndex((p) => p.toLocaleLowerCase('tr') === k);
  if (i >= 0) parts.splice(i, 1);
  else parts.push(chip);
  return parts.join(', ');
}

export function loadRecent(ls = globalThis.localStorage) {
  try {
    const v = JSON.parse(ls.getItem(RECENT_KEY) ?? '[]');
    return Array.isArray(v) ? v.filter((x) => typeof x === 'string') : [];
  } catch {
    return [];
  }
}

/** Remembers the parts of a used note that are not among the usual ones. */
export function rememberNote(note, ls = globalThis.localStorage) {
  const usual = new Set(QUICK_NOTES.map((n) => n.toLocaleLowerCase('tr')));
  const parts = String(note ?? '').split(',').map((s) => s.trim()).filter((p) => p && !usual.has(p.toLocaleLowerCase('tr')));
  if (!parts.length) return;
  const recent = [...parts, ...loadRecent(ls).filter((r) => !parts.includes(r))].slice(0, RECENT_MAX);
  try {
    ls.setItem(RECENT_KEY, JSON.stringify(recent));
  } catch {
    // Only a convenience: a full storage keeps the old list.
  }
}
