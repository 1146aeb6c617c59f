// Choosing lines (and units of a line) to move to another table or to a
// new paket order, and the tables an order can be merged with.

const MOVABLE = (i) => i.status !== 'paid' && i.status !== 'cancelled';

/** The lines that may move: a paid or cancelled one stays where it was paid or voided. */
export const movableLines = (order) => (order?.items ?? []).filter(MOVABLE);

/** A whole line in or out of the selection ({itemId: units}). */
export function toggleLine(selection, line) {
  const next = { ...selection };
  if (next[line.id]) delete next[line.id];
  else next[line.id] = line.quantity;
  return next;
}

/** Units of a line, kept within 0 … its quantity; 0 takes it out. */
export function setUnits(selection, line, units) {
  const next = { ...selection };
  const n = Math.max(0, Math.min(line.quantity, Math.floor(Number(units) || 0)));
  if (n === 0) delete next[line.id];
  else next[line.id] = n;
  return next;
}

/** The MoveOrderItems list for the lines of `order` in the selection. */
export function moveRequest(order, selection) {
  const out = [];
  for (const line of movableLines(order)) {
    const n = selection[line.id];
    if (n > 0) out.push({ item_id: line.id, quantity: Math.min(n, line.quantity) });
  }
  return out;
}

/** Units chosen in all. */
export const chosenUnits = (order, selection) => moveRequest(order, selection).reduce((s, r) => s + r.quantity, 0);

/** Tables a line can move to: every other one (a free table gets a new order). */
export const moveTargets = (tables, order) => (tables ?? []).filter((t) => t.id !== order?.table_id);

/** Tables whose open order can be merged with this one: every other occupied table. */
export const mergeTargets = (tables, order) =>
  (tables ?? []).filter((t) => t.id !== order?.table_id && t.status === 'occupied' && t.active_order_id && t.active_order_id !== order?.id);

/**
 * The MergeOrders arguments. "in": the other table's order comes into this
 * one; "out": this order goes into the other table's.
 */
export function mergeArgs(order, table, direction) {
  return direction === 'out'
    ? { source: order.id, target: table.active_order_id }
    : { source: table.active_order_id, target: order.id };
}
