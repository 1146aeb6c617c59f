// "Ready" notices for the waiter: a line of one of my orders turned "ready".
// `seen` remembers the lines already announced, so the same line does not
// buzz the phone again on the next event for that order.

export function readyNotices(order, myUserId, seen, tableName = '') {
  if (!order || !myUserId || order.waiter_id !== myUserId) return [];
  const out = [];
  for (const it of order.items ?? []) {
    if (it.status !== 'ready' || seen.has(it.id)) continue;
    seen.add(it.id);
    const table = order.table?.name || tableName || 'Masa';
    out.push({ itemId: it.id, orderId: order.id, tableId: order.table_id, text: `${table} · ${it.name} hazır` });
  }
  return out;
}
