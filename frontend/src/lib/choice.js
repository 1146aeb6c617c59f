// A menu item's portions and options as the choosers (desk dialog, handheld
// sheet) work with them: what must be chosen, what a choice costs, whether it
// may be added, and which unsent line it is the same dish as. The server
// checks every rule again; this is what the screen shows before it asks.

const list = (v) => (Array.isArray(v) ? v : []);

/** The item's portions ([] when it has none). */
export const portionsOf = (item) => list(item?.portions);

/** The item's option groups, required ones (min ≥ 1) first, otherwise in the item's order. */
export function groupsOf(item) {
  const groups = list(item?.option_groups).map((g, i) => ({ g, i }));
  groups.sort((a, b) => (isRequired(b.g) ? 1 : 0) - (isRequired(a.g) ? 1 : 0) || a.i - b.i);
  return groups.map((x) => x.g);
}

export const isRequired = (group) => Number(group?.min) > 0;

/** Whether a tap must open the chooser instead of adding the item at once. */
export function needsChooser(item) {
  return portionsOf(item).length > 0 || list(item?.option_groups).some((g) => list(g.options).length > 0);
}

/** Whether the item can be sold now (`available` false, or none remaining, is "Tükendi"). */
export function isSoldOut(item) {
  if (!item) return false;
  if (item.available === false) return true;
  return typeof item.remaining === 'number' && item.remaining <= 0;
}

/**
 * A `menu.updated` event ({id, available, remaining}) laid over a list of
 * menu items, so tiles grey out or show their count without a reload. The
 * same list comes back when the item is not in it.
 */
export function applyAvailability(items, payload) {
  const id = payload?.id ?? payload?.menu_item_id;
  if (!Array.isArray(items) || !id || !items.some((m) => m?.id === id)) return items;
  return items.map((m) => {
    if (m?.id !== id) return m;
    const next = { ...m, available: payload.available !== false };
    if (typeof payload.remaining === 'number') next.remaining = payload.remaining;
    else delete next.remaining;
    return next;
  });
}

/** "son 5" for a counted item still on sale; '' when not counted. */
export function remainingBadge(item) {
  if (!item || typeof item.remaining !== 'number' || isSoldOut(item)) return '';
  return `son ${item.remaining}`;
}

/**
 * The starting selection: the only portion when there is one (else none), the
 * only option of a required single-choice group; nothing else ticked.
 */
export function initialChoice(item) {
  const portions = portionsOf(item);
  const optionIds = [];
  for (const g of list(item?.option_groups)) {
    const opts = list(g.options);
    if (isRequired(g) && opts.length === 1) optionIds.push(opts[0].id);
  }
  return { portionId: portions.length === 1 ? portions[0].id : '', optionIds, quantity: 1, note: '' };
}

/**
 * Ticks or unticks an option. In a group of at most one choice a tick moves
 * the choice (radio); in a larger group a tick past the maximum is ignored.
 * Returns the new list of option ids.
 */
export function toggleOption(item, optionIds, group, optionId) {
  const ids = list(optionIds);
  const inGroup = new Set(list(group?.options).map((o) => o.id));
  if (ids.includes(optionId)) {
    // A required single choice stays chosen: tapping it again is no change.
    if (Number(group?.max) === 1 && isRequired(group)) return ids;
    return ids.filter((id) => id !== optionId);
  }
  const max = Number(group?.max) || 0;
  if (max === 1) return [...ids.filter((id) => !inGroup.has(id)), optionId];
  const count = ids.filter((id) => inGroup.has(id)).length;
  if (max > 0 && count >= max) return ids;
  return [...ids, optionId];
}

/** The unit price of a choice in kuruş: the portion's price (else the item's) + the options' differences. */
export function choicePrice(item, portionId, optionIds) {
  const portion = portionsOf(item).find((p) => p.id === portionId);
  let price = portion ? Number(portion.price) || 0 : Number(item?.price) || 0;
  const chosen = new Set(list(optionIds));
  for (const g of list(item?.option_groups)) {
    for (const o of list(g.options)) if (chosen.has(o.id)) price += Number(o.price_delta) || 0;
  }
  return price;
}

/**
 * What stands between the choice and "Ekle": [{group, text}] with the texts
 * the server uses ("porsiyon seçin: …", "seçim gerekli: …", "en fazla N
 * seçim: …"); group is '' for the portion. Empty when it may be added.
 */
export function choiceProblems(item, { portionId = '', optionIds = [] } = {}) {
  const problems = [];
  const portions = portionsOf(item);
  if (portions.length > 0 && !portions.some((p) => p.id === portionId)) {
    problems.push({ group: '', text: `porsiyon seçin: ${item?.name ?? ''}` });
  }
  const chosen = new Set(list(optionIds));
  for (const g of groupsOf(item)) {
    const n = list(g.options).filter((o) => chosen.has(o.id)).length;
    const min = Number(g.min) || 0;
    const max = Number(g.max) || 0;
    if (n < min) problems.push({ group: g.id, text: min === 1 ? `seçim gerekli: ${g.name}` : `en az ${min} seçim: ${g.name}` });
    else if (max > 0 && n > max) problems.push({ group: g.id, text: `en fazla ${max} seçim: ${g.name}` });
  }
  return problems;
}

/** The chosen options as the line will carry them, in the item's group order. */
export function chosenOptions(item, optionIds) {
  const chosen = new Set(list(optionIds));
  const out = [];
  for (const g of list(item?.option_groups)) {
    for (const o of list(g.options)) if (chosen.has(o.id)) out.push({ id: o.id, name: o.name, price_delta: Number(o.price_delta) || 0, group: g.name });
  }
  return out;
}

/** "Adana Kebap (1,5 Porsiyon)" as the server names a line with a portion. */
export function lineName(item, portionId) {
  const portion = portionsOf(item).find((p) => p.id === portionId);
  return portion ? `${item.name} (${portion.name})` : (item?.name ?? '');
}

const idsKey = (ids) => [...list(ids)].map(String).sort().join('|');
const optionIdsOf = (line) => list(line?.options).map((o) => o.option_id ?? o.id);

/**
 * Whether a line is the same dish as the choice: same item, same portion, the
 * same options and the same note. Only then may a tap raise its quantity.
 */
export function sameDish(line, { menuItemId, portionId = '', optionIds = [], note = '' }) {
  return (
    line?.menu_item_id === menuItemId &&
    (line.portion_id || '') === (portionId || '') &&
    idsKey(optionIdsOf(line)) === idsKey(optionIds) &&
    (line.note ?? '') === (note ?? '')
  );
}
