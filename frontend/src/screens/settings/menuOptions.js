// The item dialog's portions and the option-group editor: what is typed
// (money as text, counts as text) turned into what the bridge takes, with
// the first mistake named. The program checks again and has the last word.

import { moneyInputText, parseMoney } from '../../lib/money.js';

/** A price difference as typed: "20", "+20,00", "-10" or "−10" (the minus sign) → kuruş. */
export function parseDelta(text) {
  const s = String(text ?? '').trim().replace(/\s/g, '');
  if (s === '') return { ok: true, kurus: 0 };
  const negative = s.startsWith('-') || s.startsWith('\u2212');
  const body = negative || s.startsWith('+') ? s.slice(1) : s;
  const parsed = parseMoney(body);
  if (!parsed.ok) return parsed;
  return { ok: true, kurus: negative ? -parsed.kurus : parsed.kurus };
}

/** A difference for its field: 2000 → "20,00", -1000 → "-10,00", 0 → "". */
export function deltaInputText(kurus) {
  const n = Math.round(Number(kurus) || 0);
  if (n === 0) return '';
  return `${n < 0 ? '-' : ''}${moneyInputText(Math.abs(n))}`;
}

/** The item's portions as dialog rows [{id, name, price (text)}]. */
export const portionRows = (item) =>
  (Array.isArray(item?.portions) ? item.portions : []).map((p) => ({ id: p.id ?? '', name: p.name ?? '', price: moneyInputText(p.price ?? 0) }));

/**
 * Rows → [{id?, name, price}] for SaveMenuItemPortions, or {error}. Blank
 * rows are dropped; names must differ (the line name carries the portion).
 */
export function portionsToSave(rows) {
  const out = [];
  const seen = new Set();
  for (const r of rows ?? []) {
    const name = String(r.name ?? '').trim();
    if (!name && String(r.price ?? '').trim() === '') continue;
    if (!name) return { error: 'Porsiyon adı girin' };
    const key = name.toLocaleLowerCase('tr');
    if (seen.has(key)) return { error: `Aynı adda iki porsiyon var: ${name}` };
    seen.add(key);
    const price = parseMoney(r.price);
    if (!price.ok) return { error: `${name}: ${price.error}` };
    out.push(r.id ? { id: r.id, name, price: price.kurus } : { name, price: price.kurus });
  }
  return { portions: out };
}

/** A group as the editor's form: counts and differences as text. */
export function groupForm(group) {
  return {
    id: group?.id ?? '',
    name: group?.name ?? '',
    min: String(group?.min ?? 0),
    max: String(group?.max ?? 1),
    options: (Array.isArray(group?.options) ? group.options : []).map((o) => ({ id: o.id ?? '', name: o.name ?? '', delta: deltaInputText(o.price_delta) })),
  };
}

const wholeNumber = (t) => (/^\d{1,3}$/.test(String(t ?? '').trim()) ? Number(String(t).trim()) : NaN);

/**
 * The form → {group} for SaveOptionGroup ({id?, name, min, max, options:
 * [{id?, name, price_delta}]}), or {error}.
 */
export function groupToSave(form) {
  const name = String(form?.name ?? '').trim();
  if (!name) return { error: 'Grup adı girin' };
  const options = [];
  const seen = new Set();
  for (const o of form.options ?? []) {
    const oname = String(o.name ?? '').trim();
    if (!oname && String(o.delta ?? '').trim() === '') continue;
    if (!oname) return { error: 'Seçenek adı girin' };
    const key = oname.toLocaleLowerCase('tr');
    if (seen.has(key)) return { error: `Aynı adda iki seçenek var: ${oname}` };
    seen.add(key);
    const d = parseDelta(o.delta);
    if (!d.ok) return { error: `${oname}: ${d.error}` };
    options.push(o.id ? { id: o.id, name: oname, price_delta: d.kurus } : { name: oname, price_delta: d.kurus });
  }
  if (options.length === 0) return { error: 'En az bir seçenek girin' };
  const min = wholeNumber(form.min);
  const max = wholeNumber(form.max);
  if (Number.isNaN(min) || Number.isNaN(max)) return { error: 'En az ve en fazla birer tam sayı olmalı' };
  if (max < 1) return { error: 'En fazla en az 1 olmalı' };
  if (min > max) return { error: 'En az, en fazladan büyük olamaz' };
  if (min > options.length) return { error: `En az ${min} seçim için ${min} seçenek gerekli` };
  const group = { name, min, max, options };
  if (form.id) group.id = form.id;
  return { group };
}

/** "zorunlu, 1 seçim" / "isteğe bağlı, en fazla 3" for a group's summary. */
export function groupSummary(g) {
  const min = Number(g?.min) || 0;
  const max = Number(g?.max) || 0;
  const n = Array.isArray(g?.options) ? g.options.length : 0;
  const rule = min > 0 ? (min === max ? `zorunlu, ${min} seçim` : `zorunlu, ${min}–${max} seçim`) : `isteğe bağlı, en fazla ${max}`;
  return `${rule} · ${n} seçenek`;
}

/** Moves the entry at `index` one place up (-1) or down (+1) in a copy of the list. */
export function moved(list, index, step) {
  const to = index + step;
  if (to < 0 || to >= list.length) return list;
  const next = [...list];
  [next[index], next[to]] = [next[to], next[index]];
  return next;
}
