// What the order screen shows: the server's order with the waiter's not yet
// confirmed changes from the outbox laid over it, so an entered item is on
// screen at once (marked as waiting) and stays there through a reload.

import { remainingTotal } from '../../../frontend/src/lib/order.js';
import { isLocalRef } from '../lib/outbox.js';
import { sameDish } from '../../../frontend/src/lib/choice.js';

/** Item status → the word the screens show. */
export const STATUS_WORDS = {
  new: 'yeni',
  sent: 'mutfakta',
  preparing: 'mutfakta',
  ready: 'hazır',
  served: 'servis edildi',
  cancelled: 'iptal',
  paid: 'ödendi',
};

export function statusWord(status) {
  return STATUS_WORDS[status] ?? String(status ?? '');
}

/** Entries of the outbox that act on this order (by server id or local reference). */
export function entriesFor(entries, { orderId, localRef }, resolve = (x) => x) {
  return entries.filter((e) => {
    const ref = e.meta?.orderRef ?? e.body?.order_id;
    if (!ref) return false;
    if (localRef && ref === localRef) return true;
    return !!orderId && resolve(ref) === orderId;
  });
}

/**
 * The order as the screen shows it. `order` may be null (a free table whose
 * first item is still on its way). Each line gains:
 *   pending: null | "add" | "qty" | "note" | "remove" | "cancel" | "status" | "send"
 *   key: the outbox key for lines that exist only locally.
 */
export function viewOrder(order, entries) {
  const items = (order?.items ?? []).map((it) => ({ ...it, pending: null }));
  const byId = new Map(items.map((it) => [it.id, it]));
  for (const e of entries) {
    const target = byId.get(e.body?.order_item_id);
    switch (e.kind) {
      case 'add': {
        const quantity = Number(e.body.quantity) || 1;
        const price = Number(e.meta.price) || 0;
        items.push({
          id: e.key,
          key: e.key,
          menu_item_id: e.body.menu_item_id,
          name: e.meta.name ?? '',
          quantity,
          unit_price: price,
          total_price: price * quantity,
          tax_rate: Number(e.meta.taxRate) || 0,
          status: 'new',
          note: e.body.note ?? '',
          created_by: e.userId,
          pending: 'add',
          // the choice as the server will keep it, so the same dish is found again
          ...(e.body.portion_id ? { portion_id: e.body.portion_id } : {}),
          ...(Array.isArray(e.meta.options) && e.meta.options.length ? { options: e.meta.options } : {}),
        });
        break;
      }
      case 'qty':
        if (target) {
          target.quantity = Number(e.body.quantity);
          target.total_price = target.unit_price * target.quantity;
          target.pending = 'qty';
        }
        break;
      case 'remove':
        if (target) target.pending = 'remove';
        break;
      case 'note':
        if (target) {
          target.note = e.body.note ?? '';
          target.pending = 'note';
        }
        break;
      case 'cancelItem':
        if (target) target.pending = 'cancel';
        break;
      case 'complimentary':
        if (target) target.pending = 'complimentary';
        break;
      case 'discount':
        if (e.body.scope === 'item') {
          const line = byId.get(e.body.item_id);
          if (line) line.pending = 'discount';
        }
        break;
      case 'status':
        if (target) {
          target.pending = 'status';
          target.pendingStatus = e.body.status;
        }
        break;
      case 'send':
        for (const it of items) {
          if (it.status === 'new' && !it.pending) it.pending = 'send';
        }
        break;
      default:
        break;
    }
  }
  // A line on its way out no longer counts toward the totals.
  const counted = items.filter((it) => it.pending !== 'remove');
  return { ...(order ?? {}), items, counted: { ...(order ?? {}), items: counted } };
}

/**
 * What the bar shows: {due, paid}. `due` is the server's balance (which knows
 * every payment: by line, by amount, by equal split) with the waiter's
 * unconfirmed changes laid over it, so an added line raises it at once.
 * Without a server balance (an older program, a table still opening) it is
 * what the open lines cost.
 */
export function phoneMoney(order, view, pricesIncludeTax = true) {
  const linesDue = (o) => remainingTotal({ ...o, balance: undefined }, pricesIncludeTax);
  const local = linesDue(view.counted);
  const paid = typeof order?.paid_total === 'number' ? order.paid_total : 0;
  if (typeof order?.balance !== 'number') return { due: local, paid };
  return { due: Math.max(0, order.balance + local - linesDue(order)), paid };
}

/** Lines that "Mutfağa Gönder" would send: new, not being removed. */
export function newLineCount(view) {
  return view.items.filter((it) => it.status === 'new' && it.pending !== 'remove' && it.pending !== 'send').length;
}

/**
 * Where a tap (or a chooser's "Ekle") goes: raise the quantity of a new line
 * that is the same dish — same item, portion, options and note — by `by`, or
 * add a line.
 */
export function addPlan(view, menuItemId, note = '', portionId = '', optionIds = [], by = 1) {
  const want = { menuItemId, note, portionId, optionIds };
  const same = view.items.find(
    (it) => it.status === 'new' && it.pending !== 'remove' && it.pending !== 'send' && sameDish(it, want),
  );
  if (!same) return { op: 'add' };
  if (same.pending === 'add') return { op: 'amend', key: same.key, quantity: same.quantity + by };
  return { op: 'qty', itemId: same.id, quantity: same.quantity + by };
}

/** "12 dk", "1 sa 5 dk" since the order opened; "" for an unset time. */
export function elapsed(createdAt, now = Date.now()) {
  if (!createdAt || String(createdAt).startsWith('0001-')) return '';
  const t = new Date(createdAt).getTime();
  if (Number.isNaN(t)) return '';
  const min = Math.max(0, Math.floor((now - t) / 60000));
  if (min < 60) return `${min} dk`;
  return `${Math.floor(min / 60)} sa ${min % 60} dk`;
}

export { isLocalRef };
