// Rules of Ayarlar → Ödeme Türleri that the page checks before asking the
// program: a name to keep, and the new order after moving one type.

export const KIND_OPTIONS = [
  { value: 'cash', label: 'Nakit' },
  { value: 'card', label: 'Kart' },
  { value: 'other', label: 'Diğer' },
];

// Dotted and dotless i fold together: a brand typed in capitals ("MULTINET")
// is the same name, whichever keyboard it came from.
const fold = (s) => String(s ?? '').trim().toLocaleLowerCase('tr-TR').replaceAll('ı', 'i');

/**
 * A typed type name: {ok, name} trimmed, or {ok: false, error}. Names
 * differing only in case are the same, since the cashier picks them by name.
 */
export function checkTypeName(text, list, exceptId = null) {
  const name = String(text ?? '').trim();
  if (name === '') return { ok: false, error: 'Ödeme türü adı boş olamaz' };
  if ([...name].length > 40) return { ok: false, error: 'Ödeme türü adı en fazla 40 karakter olabilir' };
  const taken = (Array.isArray(list) ? list : []).some((t) => t.id !== exceptId && fold(t.name) === fold(name));
  if (taken) return { ok: false, error: `"${name}" adında bir ödeme türü zaten var` };
  return { ok: true, name };
}

/** The ids in their new order after moving the one at `index` by `delta`; null when it cannot move. */
export function movedIds(list, index, delta) {
  const ids = (Array.isArray(list) ? list : []).map((t) => t.id);
  const to = index + delta;
  if (index < 0 || index >= ids.length || to < 0 || to >= ids.length) return null;
  const [id] = ids.splice(index, 1);
  ids.splice(to, 0, id);
  return ids;
}
