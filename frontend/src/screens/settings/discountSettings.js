// Ayarlar → İndirim: the reasons offered in the discount and ikram dialogs,
// and how much a cashier may give alone.

import { parsePercent, PERCENT_ERRORS } from '../../lib/discount.js';

export const REASON_MAX = 40;
export const REASONS_MAX = 20;

/** The list with `text` added at the end, or {error} to show at the field. */
export function addReason(list, text) {
  const r = String(text ?? '').trim().replace(/\s+/g, ' ');
  if (!r) return { error: 'Neden yazın' };
  if ([...r].length > REASON_MAX) return { error: `Neden en fazla ${REASON_MAX} karakter olabilir` };
  // "Diğer" is always offered by the dialogs, with its own text field.
  if (r.toLocaleLowerCase('tr') === 'diğer') return { error: '"Diğer" her zaman sunulur' };
  if (list.some((x) => x.toLocaleLowerCase('tr') === r.toLocaleLowerCase('tr'))) return { error: 'Bu neden listede var' };
  if (list.length >= REASONS_MAX) return { error: `En fazla ${REASONS_MAX} neden` };
  return { list: [...list, r] };
}

export const removeReason = (list, index) => list.filter((_, i) => i !== index);

/** The list with entry `index` moved by `delta` places (kept inside the list). */
export function moveReason(list, index, delta) {
  const to = index + delta;
  if (index < 0 || index >= list.length || to < 0 || to >= list.length) return list;
  const out = [...list];
  const [r] = out.splice(index, 1);
  out.splice(to, 0, r);
  return out;
}

/** The cashier's limit as typed ("20", "12,5"; "0" = none without approval) → {ok, tenths} or {ok: false, error}. */
export function readLimit(text) {
  const s = String(text ?? '').trim().replace(/^%/, '');
  if (/^0+([.,]0*)?$/.test(s)) return { ok: true, tenths: 0 };
  const p = parsePercent(s);
  return p.ok ? p : { ok: false, error: p.error === PERCENT_ERRORS.empty ? 'Sınır girin' : p.error };
}
