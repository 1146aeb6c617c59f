// Voids a waiter asked for on a handheld that wait for a manager: the bell
// lists them so a manager at the desk can approve without walking to the
// phone. The list lives in memory only: a request outlives neither the page
// nor the line it is about.
import { get, writable } from 'svelte/store';
import { tap } from '../../lib/events.js';

export const approvalRequests = writable([]);

const asObject = (p) => {
  if (typeof p !== 'string') return p && typeof p === 'object' ? p : null;
  try {
    return JSON.parse(p);
  } catch {
    return null;
  }
};

const CLOSED = new Set(['paid', 'cancelled']);

/**
 * The list after one desk event: a request is added (a repeat replaces the
 * older one), and dropped once its line is void or gone or its order closed.
 */
export function applyApprovalEvent(list, name, rawPayload) {
  const p = asObject(rawPayload);
  if (!p) return list;
  if (name === 'pos:approval.requested') {
    if (!p.item_id) return list;
    const entry = {
      item_id: p.item_id,
      order_id: p.order_id ?? '',
      table_name: p.table_name ?? '',
      item_name: p.item_name ?? '',
      quantity: p.quantity ?? 1,
      reason: p.reason ?? '',
      waiter_name: p.waiter_name ?? '',
    };
    return [entry, ...list.filter((r) => r.item_id !== p.item_id)];
  }
  if (name === 'pos:order.cancelled') {
    return list.some((r) => r.order_id === p.order_id) ? list.filter((r) => r.order_id !== p.order_id) : list;
  }
  // Any event carrying the whole order tells whether the line still waits.
  if (typeof p.id !== 'string' || !('order_number' in p)) return list;
  const items = Array.isArray(p.items) ? p.items : [];
  const next = list.filter((r) => {
    if (r.order_id !== p.id) return true;
    if (CLOSED.has(p.status)) return false;
    const line = items.find((it) => it.id === r.item_id);
    return !!line && line.status !== 'cancelled';
  });
  return next.length === list.length ? list : next;
}

/** The bell's title for a request: "Masa 5: iptal için onay bekleniyor". */
export function approvalTitle(r) {
  return `${r.table_name || 'Paket'}: iptal için onay bekleniyor`;
}

/** "2× Adana Kebap · Ali · Yanlış sipariş": what, who asked and why. */
export function approvalDetail(r) {
  const parts = [`${r.quantity}× ${r.item_name}`];
  if (r.waiter_name) parts.push(r.waiter_name);
  if (r.reason) parts.push(r.reason);
  return parts.join(' · ');
}

/** Drops one request (approved at the desk). */
export function dropApprovalRequest(itemId) {
  approvalRequests.update((list) => list.filter((r) => r.item_id !== itemId));
}

let stopTap = null;

/** Follows the desk events for the rest of the page's life; idempotent. */
export function startApprovalRequests() {
  if (stopTap) return;
  stopTap = tap((name, payload) => {
    const list = get(approvalRequests);
    const next = applyApprovalEvent(list, name, payload);
    if (next !== list) approvalRequests.set(next);
  });
}
