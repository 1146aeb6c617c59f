// "Ready" notices for the waiter: a line turned "ready" on an order this
// waiter looks after or on a line this waiter added (a colleague's table
// they helped at). `seen` remembers the lines already announced, so the same
// line does not buzz the phone again on the next event for that order.

/** Whether a ready line is this waiter's news: their table, or their line. */
export function concernsMe(order, item, myUserId) {
  if (!myUserId) return false;
  return order?.waiter_id === myUserId || item?.created_by === myUserId;
}

export function readyNotices(order, myUserId, seen, tableName = '') {
  if (!order || !myUserId) return [];
  const out = [];
  for (const it of order.items ?? []) {
    if (it.status !== 'ready' || seen.has(it.id) || !concernsMe(order, it, myUserId)) continue;
    seen.add(it.id);
    const table = order.table?.name || tableName || 'Masa';
    out.push({ itemId: it.id, orderId: order.id, tableId: order.table_id, table, name: it.name, text: readyText(table, [it.name]) });
  }
  return out;
}

/**
 * One toast per table: "Masa 8 · Adana Kebap hazır" for one line,
 * "3 ürün hazır: Masa 7" once several are (a "Hepsi hazır" in the kitchen
 * arrives as one event per line and must not stack a toast for each).
 */
export function readyText(table, names) {
  if (names.length === 1) return `${table} · ${names[0]} hazır`;
  return `${names.length} ürün hazır: ${table}`;
}

/**
 * Folds new notices into the groups still on screen (orderId → {table,
 * names}); returns the groups that changed, each with its toast text.
 */
export function groupReady(groups, notices) {
  const changed = new Map();
  for (const n of notices) {
    const g = groups.get(n.orderId) ?? { table: n.table, names: [] };
    g.names.push(n.name);
    groups.set(n.orderId, g);
    changed.set(n.orderId, g);
  }
  return [...changed].map(([orderId, g]) => ({ orderId, text: readyText(g.table, g.names) }));
}

/** Lines of the order waiting at the pass: the tile's "hazır" marker lasts while this is above 0. */
export function readyCount(order) {
  let n = 0;
  for (const it of order?.items ?? []) if (it.status === 'ready') n++;
  return n;
}
