// Ordering and display rules of the tables screen.

/** Digits of the name read as one number: "Masa 12" → 12, "B2-3" → 23, "Bar" → 0. */
export function tableNumber(name) {
  const digits = String(name ?? '').replace(/[^0-9]/g, '');
  if (digits === '') return 0;
  return Number.parseInt(digits, 10);
}

function byOrderNumberName(a, b, compareText) {
  const so = (a.sort_order ?? 0) - (b.sort_order ?? 0);
  if (so !== 0) return so;
  const num = tableNumber(a.name) - tableNumber(b.name);
  if (num !== 0) return num;
  return compareText(String(a.name ?? ''), String(b.name ?? ''));
}

const localeCompare = (a, b) => a.localeCompare(b);

/**
 * Tables shown for a section filter. "all": every table by the position of
 * its section in the section list (unlisted sections first), then sort
 * order, the number in the name and the name. A section name: only that
 * section's tables, by the same keys without the section position.
 */
export function orderTables(tables, sections, filter, compareText = localeCompare) {
  const list = Array.isArray(tables) ? tables : [];
  const sectionList = Array.isArray(sections) ? sections : [];
  if (filter !== 'all') {
    return list.filter((t) => t.section === filter).sort((a, b) => byOrderNumberName(a, b, compareText));
  }
  const pos = (t) => sectionList.indexOf(t.section);
  return [...list].sort((a, b) => pos(a) - pos(b) || byOrderNumberName(a, b, compareText));
}

/** Status word and colour of a table card. */
export function tableStatus(status) {
  if (status === 'available') return { label: 'Boş', color: '#2ecc71' };
  if (status === 'occupied') return { label: 'Dolu', color: '#e74c3c' };
  return { label: String(status ?? ''), color: '#666' };
}

/**
 * What choosing a table card does: "open" the existing order, "create" one
 * (the order screen opens it with the first item), or only "select" the
 * card (e.g. occupied without an order link).
 */
export function tableAction(table) {
  if (table.status === 'occupied' && table.active_order_id) return 'open';
  if (table.status === 'available') return 'create';
  return 'select';
}

/** Distinct non-empty sections in order of first appearance (move dialog tabs). */
export function sectionsInOrder(tables) {
  const seen = [];
  for (const t of Array.isArray(tables) ? tables : []) {
    if (t.section && !seen.includes(t.section)) seen.push(t.section);
  }
  return seen;
}

/** "12 dk", "1 sa 05 dk" since `since` (an ISO time); empty when unknown. */
export function orderAge(since, now = Date.now()) {
  const t = typeof since === 'string' && !since.startsWith('0001-') ? Date.parse(since) : NaN;
  if (!Number.isFinite(t)) return '';
  const minutes = Math.max(0, Math.floor((now - t) / 60000));
  if (minutes < 60) return `${minutes} dk`;
  return `${Math.floor(minutes / 60)} sa ${String(minutes % 60).padStart(2, '0')} dk`;
}

/**
 * What an occupied table's card shows of its open order: {total, paid,
 * balance, age, waiter}, or null when the table has no open order among `orders`.
 * `users` names the waiter by id; an unknown id shows no name.
 */
export function tableOrderInfo(table, orders, users, now = Date.now()) {
  if (!table?.active_order_id) return null;
  const order = (Array.isArray(orders) ? orders : []).find((o) => o.id === table.active_order_id);
  if (!order) return null;
  const waiter = (Array.isArray(users) ? users : []).find((u) => u.id === order.waiter_id);
  const total = order.grand_total ?? 0;
  const paid = typeof order.paid_total === 'number' ? order.paid_total : 0;
  // Once something is paid the card shows what is left, so nobody charges the whole bill again.
  const balance = typeof order.balance === 'number' ? Math.max(0, order.balance) : Math.max(0, total - paid);
  return { total, paid, balance, age: orderAge(order.created_at, now), waiter: waiter?.name ?? '' };
}
