import { describe, it, expect } from 'vitest';
import {
  groupItems, remainingTotal, paidSummary, itemTax, taxBreakdown, newLineFor,
  decrementAction, showsPlaceholder, canOpenPayment, afterPayment,
} from './order.js';

const item = (id, status, total_price, tax_rate = 10, extra = {}) => ({
  id, status, total_price, tax_rate, menu_item_id: 'm-' + id, quantity: 1, unit_price: total_price, ...extra,
});

describe('item groups and totals', () => {
  const order = {
    items: [
      item('a', 'sent', 1000),
      item('b', 'new', 500),
      item('c', 'paid', 700),
      item('d', 'cancelled', 900),
      item('e', 'preparing', 300),
      item('f', 'served', 200),
      item('g', 'paid', 100),
    ],
  };

  it('puts every non-new, non-settled status in the sent group, in item order', () => {
    const g = groupItems(order);
    expect(g.sent.map((i) => i.id)).toEqual(['a', 'e', 'f']);
    expect(g.new.map((i) => i.id)).toEqual(['b']);
    expect(g.paid.map((i) => i.id)).toEqual(['c', 'g']);
    expect(g.cancelled.map((i) => i.id)).toEqual(['d']);
  });

  it('"Kalan Toplam" leaves out paid and cancelled lines; paid lines are counted apart', () => {
    expect(remainingTotal(order)).toBe(1000 + 500 + 300 + 200);
    expect(paidSummary(order)).toEqual({ count: 2, total: 800 });
  });

  it('an order with only a sent line: remaining equals it and nothing is new', () => {
    const o = { items: [item('a', 'sent', 4500)] };
    expect(remainingTotal(o)).toBe(4500);
    expect(groupItems(o).new).toEqual([]);
    expect(showsPlaceholder(o)).toBe(false);
  });

  it.each([
    [null, true],
    [{ items: [] }, true],
    [{ items: [item('a', 'paid', 100)] }, true],
    [{ items: [item('a', 'cancelled', 100)] }, false],
    [{ items: [item('a', 'new', 100)] }, false],
  ])('placeholder for %j is %s', (o, shown) => expect(showsPlaceholder(o)).toBe(shown));
});

describe('tax breakdown', () => {
  it.each([
    // price, rate, prices include tax, tax
    [105, 10, true, 10],
    [10000, 10, true, 909],
    [1000, 8, false, 80],
    [11, 10, true, 1], // 11 × 100 / 110 = 10 exactly
    [21, 10, true, 2], // 19.09 → 19
    [5, 10, false, 1], // 0.5 rounds up
    [15, 10, false, 2], // 1.5 rounds up
    [4, 10, false, 0], // 0.4 rounds down
    [1, 100, true, 0], // 0.5 → price share rounds up to 1, tax 0
  ])('%i kuruş at %i %% (included: %s) → %i', (price, rate, incl, tax) => {
    expect(itemTax(price, rate, incl)).toBe(tax);
  });

  it('one row per rate, ascending, skipping settled lines and rate 0 or missing', () => {
    const order = {
      items: [
        item('a', 'new', 1100, 10),
        item('b', 'sent', 2200, 10),
        item('c', 'sent', 1010, 1),
        item('d', 'paid', 5000, 20),
        item('e', 'cancelled', 5000, 8),
        item('f', 'new', 5000, 0),
        { ...item('g', 'new', 5000), tax_rate: undefined },
      ],
    };
    expect(taxBreakdown(order, true)).toEqual([
      { rate: 1, amount: 10 },
      { rate: 10, amount: 100 + 200 },
    ]);
  });

  it('rounds each line before adding, not the sum', () => {
    // two lines of 105 at 10 %: 10 + 10, while the sum 210 alone would give 19
    const order = { items: [item('a', 'new', 105), item('b', 'new', 105)] };
    expect(taxBreakdown(order, true)).toEqual([{ rate: 10, amount: 20 }]);
  });
});

describe('adding and changing lines', () => {
  it('raises the first still-new line of the same menu item, never a sent one', () => {
    const order = {
      items: [
        item('sent1', 'sent', 100, 10, { menu_item_id: 'kebap' }),
        item('new1', 'new', 100, 10, { menu_item_id: 'kebap' }),
        item('new2', 'new', 100, 10, { menu_item_id: 'kebap' }),
      ],
    };
    expect(newLineFor(order, 'kebap').id).toBe('new1');
    expect(newLineFor({ items: [order.items[0]] }, 'kebap')).toBeNull();
    expect(newLineFor(null, 'kebap')).toBeNull();
  });

  it.each([
    [1, { op: 'remove' }],
    [0, { op: 'remove' }],
    [2, { op: 'update', quantity: 1 }],
    [5, { op: 'update', quantity: 4 }],
  ])('"−" at quantity %i → %j', (quantity, act) => expect(decrementAction({ quantity })).toEqual(act));
});

describe('payment from the order screen', () => {
  it.each([
    [null, false],
    [{ items: [item('a', 'paid', 100)] }, false],
    [{ items: [item('a', 'new', 100)] }, true],
  ])('payment dialog opens for %j: %s', (o, can) => expect(canOpenPayment(o)).toBe(can));

  it.each([
    [{ paid: false, partial: false, result: null }, { kind: 'none' }],
    [{ paid: true, partial: true, result: { order: { id: 'o' } } }, { kind: 'stay', order: { id: 'o' } }],
    [{ paid: true, partial: true, result: {} }, { kind: 'tables' }],
    [{ paid: true, partial: false, result: { order: { id: 'o' } } }, { kind: 'tables' }],
  ])('closing with %j → %j', (report, next) => expect(afterPayment(report)).toEqual(next));
});
