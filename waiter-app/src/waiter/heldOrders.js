// While the outbox has an action on an order on its way, the server's copies
// of that order (from events and reloads) wait for the answer. Shown at once,
// such a copy already holds the line the phone still shows as waiting, and
// the waiter would see it twice until the answer arrived.

/** The newer of two copies of one order by updated_at (ties: the later one read). */
export function newerOrder(a, b) {
  const ta = Date.parse(a?.updated_at ?? '') || 0;
  const tb = Date.parse(b?.updated_at ?? '') || 0;
  return ta >= tb;
}

export class HeldOrders {
  /**
   * @param busyOrder () → id of the order an action is on its way to, or ''.
   * @param apply (order) → puts a copy on screen (keeps the newer one).
   */
  constructor({ busyOrder, apply }) {
    this.busyOrder = busyOrder;
    this.apply = apply;
    this.held = new Map(); // order id → newest copy read meanwhile
  }

  /** A copy read from the server: shown now, or kept until the order is free. */
  offer(order) {
    if (!order?.id || order.id !== this.busyOrder()) {
      this.apply(order);
      return;
    }
    const prev = this.held.get(order.id);
    if (!prev || newerOrder(order, prev)) this.held.set(order.id, order);
  }

  /**
   * A fresh list of open orders replacing `current`: the busy order keeps its
   * shown copy and the fresh one waits. An order missing from the list is
   * closed, and that shows at once.
   */
  mergeList(fresh, current) {
    const busy = this.busyOrder();
    if (!busy) return fresh;
    const i = fresh.findIndex((o) => o.id === busy);
    const shown = current.find((o) => o.id === busy);
    if (i < 0 || !shown) {
      this.held.delete(busy);
      return fresh;
    }
    this.offer(fresh[i]);
    const out = [...fresh];
    out[i] = shown;
    return out;
  }

  /** The order is gone (cancelled): nothing kept for it may bring it back. */
  forget(id) {
    this.held.delete(id);
  }

  /** Shows what was kept for orders no longer busy; call on every outbox change. */
  release() {
    const busy = this.busyOrder();
    for (const [id, order] of [...this.held]) {
      if (id === busy) continue;
      this.held.delete(id);
      this.apply(order);
    }
  }
}
