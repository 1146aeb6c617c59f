// Keeping the order on screen true to the backend while other devices (a
// handheld, a second desk) change it.
import { isKind } from './bridge.js';

export const CLOSED_ELSEWHERE = 'Bu sipariş başka bir cihazdan kapatıldı';

// Merged into another order, or refunded after it was paid: closed as well.
const CLOSED = new Set(['paid', 'cancelled', 'merged', 'refunded', 'partially_refunded']);

/** Paid, cancelled or merged away: nothing more can be done on it at the desk. */
export function isClosedOrder(order) {
  return CLOSED.has(order?.status);
}

/**
 * Whether an event payload may concern the order with this id. Payloads
 * name their order as `order_id`, as an order object (`id` with an
 * `order_number`) or under `order`; anything else might concern it.
 */
export function concernsOrder(payload, orderId) {
  if (!payload || typeof payload !== 'object') return true;
  if (typeof payload.order_id === 'string') return payload.order_id === orderId;
  if (typeof payload.id === 'string' && 'order_number' in payload) return payload.id === orderId;
  if (payload.order && typeof payload.order.id === 'string') return payload.order.id === orderId;
  return true;
}


/**
 * Reads the order again: {kind: "update", order} for an open order,
 * {kind: "closed"} when it was paid, cancelled or is gone, {kind: "keep"}
 * when the read failed for another reason (a later event reads again).
 */
export async function readShownOrder(api, orderId) {
  try {
    const fresh = await api.GetOrder(orderId);
    if (!fresh || typeof fresh !== 'object' || typeof fresh.id !== 'string') return { kind: 'keep' };
    return isClosedOrder(fresh) ? { kind: 'closed', order: fresh } : { kind: 'update', order: fresh };
  } catch (err) {
    return isKind(err, 'not_found') ? { kind: 'closed' } : { kind: 'keep' };
  }
}
