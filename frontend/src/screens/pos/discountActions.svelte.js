// The order panel's discount and ikram actions: which line's menu is open,
// which dialog is up, the restaurant's reasons, and the calls behind them.
// Each call returns the order, which replaces the shown one.

import { get } from 'svelte/store';

// The reasons a program without its own list starts with.
export const DEFAULT_REASONS = ['Öğrenci', 'Personel', 'Müdavim', 'Yuvarlama'];

const OPEN = (i) => i.status !== 'cancelled' && i.status !== 'paid';
// An order in any of these is over (an open one may be preparing, ready, served…).
const CLOSED = new Set(['paid', 'cancelled', 'merged', 'refunded', 'partially_refunded']);

// `onclosed(order)`: a discount or ikram left nothing to pay after earlier
// payments, so the program closed the order.
export function createDiscountActions({ api, currentOrder, toastError, onclosed = () => {} }) {
  const s = $state({ menuFor: '', discountFor: null, complimentaryFor: null, reasons: DEFAULT_REASONS });
  let reasonsRead = false;

  async function readReasons() {
    if (reasonsRead) return;
    try {
      const list = await api.GetDiscountReasons();
      if (Array.isArray(list) && list.length) s.reasons = list.filter((r) => typeof r === 'string' && r);
      reasonsRead = true;
    } catch {
      // the starting list stays; asked again next time
    }
  }

  function take(result) {
    if (!result || typeof result !== 'object' || typeof result.id !== 'string') return;
    if (CLOSED.has(result.status)) onclosed(result);
    else currentOrder.set(result);
  }

  // A refusal the dialog shows: the program's own text (limit, over the due
  // amount, a closed order); a closed pad leaves the refusal standing.
  const refusal = (err) => String(err?.message ?? err);

  return {
    get menuFor() { return s.menuFor; },
    get discountFor() { return s.discountFor; },
    get complimentaryFor() { return s.complimentaryFor; },
    get reasons() { return s.reasons; },
    toggleMenu(itemId) {
      s.menuFor = s.menuFor === itemId ? '' : itemId;
    },
    openLineDiscount(item) {
      s.menuFor = '';
      readReasons();
      s.discountFor = { item };
    },
    openOrderDiscount(order) {
      if (!order) return;
      readReasons();
      s.discountFor = { item: null };
    },
    openLineComplimentary(item) {
      s.menuFor = '';
      readReasons();
      s.complimentaryFor = { item, lines: [] };
    },
    openOrderComplimentary(order) {
      if (!order) return;
      readReasons();
      const lines = (order.items ?? []).filter((i) => OPEN(i) && !i.complimentary);
      s.complimentaryFor = { item: lines.length === 1 ? lines[0] : null, lines };
    },
    close() {
      s.discountFor = null;
      s.complimentaryFor = null;
    },
    async apply(orderId, discount) {
      try {
        take(await api.ApplyDiscount(orderId, discount));
      } catch (err) {
        return refusal(err);
      }
      s.discountFor = null;
      return '';
    },
    async markComplimentary(itemId, quantity, reason) {
      try {
        take(await api.MarkItemComplimentary(itemId, quantity, reason));
      } catch (err) {
        return refusal(err);
      }
      s.complimentaryFor = null;
      return '';
    },
    async remove(discount) {
      const o = get(currentOrder);
      if (!o) return;
      try {
        take(await api.RemoveDiscount(o.id, discount.id));
      } catch (err) {
        toastError('İndirim kaldırılamadı', err);
      }
    },
  };
}
