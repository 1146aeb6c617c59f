// What the kitchen screen shows, worked out from the board the server sends
// (GET /api/kitchen/orders). Pure functions: the screen component only
// renders their results and calls the API.

export const STATION_FILTERS = [
  { value: 'kitchen', label: 'Mutfak' },
  { value: 'bar', label: 'Bar' },
  { value: 'all', label: 'Tümü' },
];

const STATION_NAMES = { kitchen: 'Mutfak', bar: 'Bar', receipt: 'Kasa' };

/** "Mutfak" for "kitchen"; other stations keep their own name. */
export function stationName(station) {
  return STATION_NAMES[station] ?? station ?? '';
}

/** How long a ready card stays in "Son hazırlananlar". */
export const RECALL_MS = 15 * 60 * 1000;
/** How long a finished card stays on the board before it leaves. */
export const LEAVE_DELAY_MS = 4000;

const IN_KITCHEN = new Set(['sent', 'preparing']);
const FINISHED = new Set(['ready', 'served', 'cancelled']);

export const inKitchen = (line) => IN_KITCHEN.has(line?.status);

/** Whole minutes from sentAt to now (both RFC 3339 texts or Dates); never negative. */
export function elapsedMinutes(sentAt, now) {
  const a = new Date(sentAt).getTime();
  const b = new Date(now).getTime();
  if (Number.isNaN(a) || Number.isNaN(b)) return 0;
  return Math.max(0, Math.floor((b - a) / 60000));
}

/** "fresh" below warn minutes, "warn" from warn, "late" from late. */
export function ageTone(minutes, warn = 10, late = 20) {
  if (minutes >= late) return 'late';
  if (minutes >= warn) return 'warn';
  return 'fresh';
}

/** "3 dk", "1 sa 05 dk". */
export function elapsedText(minutes) {
  if (minutes < 60) return `${minutes} dk`;
  const h = Math.floor(minutes / 60);
  return `${h} sa ${String(minutes % 60).padStart(2, '0')} dk`;
}

/** The lines of a card that belong to the chosen station ("all": every one). */
export function linesFor(order, station) {
  const lines = Array.isArray(order?.items) ? order.items : [];
  return station === 'all' ? lines : lines.filter((l) => l.station === station);
}

/**
 * Cards for the board: orders with at least one line of the station still in
 * the kitchen, or finished a moment ago and not yet gone (`leaving` holds
 * their ids). Oldest send first, as the server orders them.
 */
export function boardCards(orders, station, leaving = new Set()) {
  const out = [];
  for (const o of Array.isArray(orders) ? orders : []) {
    const lines = linesFor(o, station);
    if (lines.length === 0) continue;
    const active = lines.some(inKitchen);
    if (!active && !leaving.has(o.id)) continue;
    // The card's clock: the oldest of its lines still in the kitchen.
    const waiting = lines.filter(inKitchen).map((l) => l.sent_at).filter(Boolean).sort();
    out.push({ ...o, lines, active, sent_at: waiting[0] ?? o.sent_at });
  }
  return out.sort((a, b) => String(a.sent_at).localeCompare(String(b.sent_at)));
}

/** Every line of the card is ready, served or cancelled (and one was made). */
export function cardFinished(lines) {
  return lines.length > 0 && lines.every((l) => FINISHED.has(l.status)) && lines.some((l) => l.status !== 'cancelled');
}

/** A tap moves a line on: sent → preparing → ready; ready goes back to preparing. */
export function nextStatus(status) {
  if (status === 'sent') return 'preparing';
  if (status === 'preparing') return 'ready';
  if (status === 'ready') return 'preparing';
  return null;
}

/** Lines "Hepsi hazır" has to change. */
export function linesToFinish(lines) {
  return lines.filter(inKitchen);
}

/** Ids of kitchen lines on the board now. */
export function kitchenLineIds(orders) {
  const ids = new Set();
  for (const o of Array.isArray(orders) ? orders : []) {
    for (const l of o.items ?? []) if (inKitchen(l)) ids.add(l.id);
  }
  return ids;
}

/** Orders holding a kitchen line that was not on the board before (new tickets). */
export function arrivals(previousIds, orders) {
  const out = new Set();
  if (previousIds === null) return out; // first load: nothing is "new"
  for (const o of Array.isArray(orders) ? orders : []) {
    if ((o.items ?? []).some((l) => inKitchen(l) && !previousIds.has(l.id))) out.add(o.id);
  }
  return out;
}

/** Keeps the recall entries younger than RECALL_MS, newest first. */
export function pruneRecall(list, now) {
  const t = new Date(now).getTime();
  return (Array.isArray(list) ? list : [])
    .filter((e) => t - e.at < RECALL_MS)
    .sort((a, b) => b.at - a.at);
}

/** Adds (or refreshes) an entry for a card that left the board. */
export function addRecall(list, card, now) {
  const at = new Date(now).getTime();
  const entry = {
    id: card.id,
    order_number: card.order_number,
    table_name: card.table_name,
    order_type: card.order_type,
    customer_name: card.customer_name,
    lines: (card.lines ?? []).filter((l) => l.status === 'ready').map((l) => ({ id: l.id, name: l.name, quantity: l.quantity })),
    at,
  };
  return pruneRecall([entry, ...(list ?? []).filter((e) => e.id !== card.id)], now);
}

/** Banner text of a failed print on a station. */
export function printerBanner(station) {
  return `Yazıcı hatası: ${stationName(station)} — kağıt/bağlantı kontrol edin`;
}

/** Short order number: the daily sequence after the date ("20250115-0007" → "0007"). */
export function shortNumber(orderNumber) {
  const s = String(orderNumber ?? '');
  const i = s.lastIndexOf('-');
  return i >= 0 ? s.slice(i + 1) : s;
}

// The board is laid out for a 1280-wide tablet and grows with the screen, so a
// TV across the kitchen shows bigger cards and type instead of narrow cards
// and empty space.
export const BASE_WIDTH = 1280;
export const BASE_CARD_PX = 290;
const GAP_PX = 14;
const PAD_PX = 32;

/**
 * {scale, columns} for a screen `width` px wide showing `cardCount` cards:
 * type and cards scale with the width (1 on the tablet, 1.5 on a 1920 TV),
 * and there are as many columns as fit, but never more than the cards need
 * once three are shown, so a few cards share the whole width.
 */
export function boardLayout(width, cardCount) {
  const w = Number(width) > 0 ? Number(width) : BASE_WIDTH;
  const scale = Math.min(2, Math.max(1, w / BASE_WIDTH));
  const card = BASE_CARD_PX * scale;
  const fit = Math.max(1, Math.floor((w - PAD_PX + GAP_PX) / (card + GAP_PX)));
  const columns = Math.min(fit, Math.max(3, cardCount));
  return { scale: Math.round(scale * 100) / 100, columns };
}

// Sound on a screen nobody touches: browsers start audio only after a tap
// unless the browser is set to allow autoplay for the site.
export const SOUND_BLOCKED_TEXT =
  'Ses kapalı: tarayıcı izin vermedi. Ekrana bir kez dokunun ya da TV tarayıcısının ayarlarından bu adres için otomatik oynatmaya izin verin.';

/** What the header says about sound: {state: "off" | "on" | "blocked", text}. */
export function soundStatus(wanted, contextState) {
  if (!wanted) return { state: 'off', text: 'Ses kapalı' };
  if (contextState === 'running') return { state: 'on', text: 'Ses açık' };
  return { state: 'blocked', text: SOUND_BLOCKED_TEXT };
}

/**
 * The "Tükendi" list: every item of the menu with its state, those out or
 * counted first (what the kitchen is watching), then by category and name.
 * `query` narrows by name (Turkish case-insensitive).
 */
export function availabilityRows(items, categories = [], query = '') {
  const catOrder = new Map((Array.isArray(categories) ? categories : []).map((c, i) => [c.id, i]));
  const catName = new Map((Array.isArray(categories) ? categories : []).map((c) => [c.id, c.name]));
  const q = String(query ?? '').trim().toLocaleLowerCase('tr');
  const rank = (m) => (m.available === false ? 0 : typeof m.remaining === 'number' ? 1 : 2);
  return (Array.isArray(items) ? items : [])
    .filter((m) => !q || String(m.name ?? '').toLocaleLowerCase('tr').includes(q))
    .map((m) => ({
      id: m.id,
      name: m.name,
      category: catName.get(m.category_id) ?? '',
      available: m.available !== false && !(typeof m.remaining === 'number' && m.remaining <= 0),
      remaining: typeof m.remaining === 'number' ? m.remaining : null,
      rank: rank(m),
      cat: catOrder.get(m.category_id) ?? 1e9,
    }))
    .sort((a, b) => a.rank - b.rank || a.cat - b.cat || String(a.name).localeCompare(String(b.name), 'tr'));
}

/** A typed count: '' is "not counted" (null); else a whole number 0…9999, or {error}. */
export function parseRemaining(text) {
  const t = String(text ?? '').trim();
  if (t === '') return { value: null };
  if (!/^\d{1,4}$/.test(t)) return { error: 'Adet 0 ile 9999 arasında bir tam sayı olmalı' };
  return { value: Number(t) };
}

/** The lines a kitchen line prints under it: "+ Ekstra peynir" for each chosen option. */
export function optionLines(line) {
  return (Array.isArray(line?.options) ? line.options : []).map((o) => `+ ${o.name}`);
}
