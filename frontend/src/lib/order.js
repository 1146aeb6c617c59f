// What the order-taking screen computes from an order by itself.

const SETTLED = new Set(['cancelled', 'paid']);

/** Item groups of the order panel, each in the order's own item order. */
export function groupItems(order) {
  const groups = { new: [], sent: [], paid: [], cancelled: [] };
  for (const item of order?.items ?? []) {
    if (item.status === 'new') groups.new.push(item);
    else if (item.status === 'paid') groups.paid.push(item);
    else if (item.status === 'cancelled') groups.cancelled.push(item);
    else groups.sent.push(item);
  }
  return groups;
}

/** "Kalan Toplam": what is neither cancelled nor paid. */
export function remainingTotal(order) {
  let sum = 0;
  for (const item of order?.items ?? []) {
    if (!SETTLED.has(item.status)) sum += item.total_price ?? 0;
  }
  return sum;
}

/** Paid lines: their number and the sum of their totals. */
export function paidSummary(order) {
  let count = 0;
  let total = 0;
  for (const item of order?.items ?? []) {
    if (item.status === 'paid') {
      count++;
      total += item.total_price ?? 0;
    }
  }
  return { count, total };
}

// round(num / den) with halves up, on integers so 95.5 cannot become 95.4999….
function divRoundHalfUp(num, den) {
  return Math.floor((2 * num + den) / (2 * den));
}

/** Tax in kuruş of one line of total price P at rate r %. */
export function itemTax(price, rate, pricesIncludeTax) {
  if (pricesIncludeTax) return price - divRoundHalfUp(price * 100, 100 + rate);
  return divRoundHalfUp(price * rate, 100);
}

/**
 * Display-only tax rows [{rate, amount}], one per rate in ascending order,
 * over the open lines with a non-zero rate.
 */
export function taxBreakdown(order, pricesIncludeTax) {
  const perRate = new Map();
  for (const item of order?.items ?? []) {
    if (SETTLED.has(item.status)) continue;
    const rate = Number(item.tax_rate);
    if (!rate) continue;
    const tax = itemTax(item.total_price ?? 0, rate, pricesIncludeTax);
    perRate.set(rate, (perRate.get(rate) ?? 0) + tax);
  }
  return [...perRate.entries()].sort((a, b) => a[0] - b[0]).map(([rate, amount]) => ({ rate, amount }));
}

/** The first still-new line of the menu item, which a click raises by one instead of adding a line. */
export function newLineFor(order, menuItemId) {
  return (order?.items ?? []).find((i) => i.menu_item_id === menuItemId && i.status === 'new') ?? null;
}

/** "−" on a new line: remove it at quantity 1, else lower it. */
export function decrementAction(item) {
  const qty = (item.quantity ?? 0) - 1;
  return qty <= 0 ? { op: 'remove' } : { op: 'update', quantity: qty };
}

/** The panel shows the placeholder when there is nothing new, sent or cancelled. */
export function showsPlaceholder(order) {
  if (!order) return true;
  const g = groupItems(order);
  return g.new.length === 0 && g.sent.length === 0 && g.cancelled.length === 0;
}

/** "Ödeme" opens the dialog only for a current order with something left to pay. */
export function canOpenPayment(order) {
  return !!order && remainingTotal(order) > 0;
}

/**
 * What the screen does when the payment dialog closes:
 * "stay" with the returned order after a partial payment, "tables" after
 * any other payment, "none" when nothing was paid.
 */
export function afterPayment({ paid, partial, result }) {
  if (!paid) return { kind: 'none' };
  if (partial && result && result.order) return { kind: 'stay', order: result.order };
  return { kind: 'tables' };
}
