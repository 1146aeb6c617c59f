import { describe, it, expect } from 'vitest';
import {
  isSettledOpen,
  groupItems, remainingTotal, paidSummary, taxBreakdown, newLineFor,
  decrementAction, showsPlaceholder, canOpenPayment, afterPayment, isEmptyOrder, checkNote,
  lineState, addedLineIds,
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

  // 170,00 ₺ with 85,00 ₺ paid as an equal share: no line is paid, yet half is.
  it('"Kalan" and "Ödenen" follow the backend balance after amount and share payments', () => {
    const o = { grand_total: 17000, paid_total: 8500, balance: 8500, items: [item('a', 'sent', 17000)] };
    expect(remainingTotal(o)).toBe(8500);
    expect(paidSummary(o)).toEqual({ count: 0, total: 8500 });
    expect(canOpenPayment(o)).toBe(true);
    expect(canOpenPayment({ ...o, paid_total: 17000, balance: 0 })).toBe(false);
  });

  it('a mix of a paid line and an amount counts every payment once', () => {
    const o = { grand_total: 3000, paid_total: 2500, balance: 500, items: [item('a', 'paid', 1000), item('b', 'sent', 2000)] };
    expect(remainingTotal(o)).toBe(500);
    expect(paidSummary(o)).toEqual({ count: 1, total: 2500 });
  });

  it.each([
    ['new', 'Yeni'], ['sent', 'Gönderildi'], ['preparing', 'Hazırlanıyor'], ['ready', 'Hazır'],
    ['served', 'Servis'], ['cancelled', 'İptal'], ['paid', 'Ödendi'], ['yeni-bir-durum', 'Gönderildi'],
  ])('line status %s reads "%s"', (status, label) => expect(lineState(status).label).toBe(label));

  it.each([
    ['a line added', { id: 'o', items: [item('a', 'new', 1)] }, { id: 'o', items: [item('a', 'new', 1), item('b', 'new', 1)] }, ['b']],
    ['a quantity raised', { id: 'o', items: [item('a', 'new', 1)] }, { id: 'o', items: [item('a', 'new', 2)] }, []],
    ['another order opened', { id: 'o', items: [] }, { id: 'p', items: [item('a', 'new', 1)] }, []],
    ['the first order shown', null, { id: 'o', items: [item('a', 'new', 1)] }, []],
  ])('just added after %s', (_l, prev, next, ids) => expect(addedLineIds(prev, next)).toEqual(ids));

  it.each([
    [null, true],
    [{ items: [] }, true],
    [{ items: [item('a', 'paid', 100)] }, true],
    [{ items: [item('a', 'cancelled', 100)] }, false],
    [{ items: [item('a', 'new', 100)] }, false],
  ])('placeholder for %j is %s', (o, shown) => expect(showsPlaceholder(o)).toBe(shown));
});

describe('tax on the order panel', () => {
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

  it('one row per rate of the open lines, ascending; settled lines and rate 0 or missing left out', () => {
    expect(taxBreakdown(order, true)).toEqual([
      { rate: 1, amount: 10 },
      { rate: 10, amount: 100 + 200 },
    ]);
  });

  it('drops the fraction of each line as the receipt and the report do: 100,00 ₺ at 10 % carries 9,10 ₺', () => {
    // 10000 − ⌊1000000 / 110⌋ = 10000 − 9090; rounding to nearest would show 9,09
    expect(taxBreakdown({ items: [item('a', 'new', 10000, 10)] }, true)).toEqual([{ rate: 10, amount: 910 }]);
    // 550,00 ₺ at 10 % is exactly 50,00 ₺ of tax
    expect(taxBreakdown({ items: [item('a', 'sent', 55000, 10)] }, true)).toEqual([{ rate: 10, amount: 5000 }]);
    // excluding: ⌊5 × 10 / 100⌋ = 0 per line, but the rate is still listed
    expect(taxBreakdown({ items: [item('a', 'new', 5, 10), item('b', 'new', 5, 10)] }, false)).toEqual([{ rate: 10, amount: 0 }]);
  });

  it('"Kalan Toplam" adds the tax when prices exclude it, and "Ödenen" likewise', () => {
    // open: 1100 + 2200 + 1010 + 5000 + 5000; tax excluded: 110 + 220 + 10
    expect(remainingTotal(order, true)).toBe(14310);
    expect(remainingTotal(order, false)).toBe(14310 + 340);
    expect(paidSummary(order, false)).toEqual({ count: 1, total: 6000 });
    expect(paidSummary(order, true)).toEqual({ count: 1, total: 5000 });
  });
});

describe('adding and changing lines', () => {
  it('raises the first still-new line of the same menu item and the same note, never a sent one', () => {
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

  describe('a line with a note is another dish for the kitchen', () => {
    const order = {
      items: [
        item('noted', 'new', 100, 10, { menu_item_id: 'kebap', note: 'acısız, az pişmiş' }),
        item('sentPlain', 'sent', 100, 10, { menu_item_id: 'kebap', note: '' }),
        item('plain', 'new', 100, 10, { menu_item_id: 'kebap', note: '' }),
        item('noNote', 'new', 100, 10, { menu_item_id: 'ayran' }),
      ],
    };
    it.each([
      ['kebap', '', 'plain'],
      ['kebap', undefined, 'plain'],
      ['kebap', 'acısız, az pişmiş', 'noted'],
      ['kebap', 'acısız', null],
      ['ayran', '', 'noNote'], // a line without a note field counts as an empty note
      ['ayran', 'soğuk', null],
    ])('tap on %s with note %j merges into %j', (menuId, note, id) => {
      expect(newLineFor(order, menuId, note)?.id ?? null).toBe(id);
    });

    it('a tap next to only a noted line adds a new line', () => {
      const only = { items: [order.items[0]] };
      expect(newLineFor(only, 'kebap')).toBeNull();
    });
  });

  it.each([
    [1, { op: 'remove' }],
    [0, { op: 'remove' }],
    [2, { op: 'update', quantity: 1 }],
    [5, { op: 'update', quantity: 4 }],
  ])('"−" at quantity %i → %j', (quantity, act) => expect(decrementAction({ quantity })).toEqual(act));
});

describe('empty orders and notes', () => {
  it.each([
    [null, false],
    [{ id: 'o', status: 'open', items: [] }, true],
    [{ id: 'o', items: undefined }, true],
    [{ id: 'o', status: 'open', items: [item('a', 'new', 100)] }, false],
    [{ id: 'o', status: 'open', items: [item('a', 'cancelled', 100)] }, false],
    [{ id: 'o', status: 'cancelled', items: [] }, false],
    [{ status: 'open', items: [] }, false],
  ])('%j releases its table on leaving: %s', (o, empty) => expect(isEmptyOrder(o)).toBe(empty));

  it.each([
    ['  acısız  ', { ok: true, note: 'acısız' }],
    ['', { ok: true, note: '' }],
    [null, { ok: true, note: '' }],
    ['ş'.repeat(500), { ok: true, note: 'ş'.repeat(500) }],
    ['ş'.repeat(501), { ok: false, error: 'Not en fazla 500 karakter olabilir' }],
    ['🌶'.repeat(500), { ok: true, note: '🌶'.repeat(500) }], // characters, not UTF-16 units
  ])('note %j → %j', (text, out) => expect(checkNote(text)).toEqual(out));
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

describe('a reopened check left as it was', () => {
  it.each([
    ['paid in full, nothing owed', { id: 'o', balance: 0, paid_total: 33000, grand_total: 33000 }, true],
    ['a line added after reopening', { id: 'o', balance: 2500, paid_total: 33000, grand_total: 35500 }, false],
    ['a fresh empty order', { id: 'o', balance: 0, paid_total: 0, grand_total: 0 }, false],
    ['an older program without a balance', { id: 'o', paid_total: 33000, grand_total: 33000 }, false],
    ['a line voided after reopening (more paid than owed)', { id: 'o', balance: 0, paid_total: 33000, grand_total: 30500 }, true],
  ])('%s', (_n, order, want) => {
    expect(isSettledOpen(order)).toBe(want);
  });
});
