import { describe, expect, test } from 'vitest';
import { remainingTotal, taxBreakdown } from '../../../frontend/src/lib/order.js';
import { addPlan, elapsed, entriesFor, newLineCount, phoneMoney, viewOrder } from './orderView.js';
import { readyNotices } from './notices.js';
import { noteChips, toggleChip } from './notes.js';

const order = {
  id: 'o-1',
  waiter_id: 'ayse',
  table_id: 't5',
  items: [
    { id: 'i1', menu_item_id: 'kebap', name: 'Adana Kebap', quantity: 1, unit_price: 9000, total_price: 9000, tax_rate: 10, status: 'sent', created_by: 'ayse' },
    { id: 'i2', menu_item_id: 'cay', name: 'Çay', quantity: 2, unit_price: 1000, total_price: 2000, tax_rate: 1, status: 'new', note: '', created_by: 'mehmet' },
    { id: 'i3', menu_item_id: 'su', name: 'Su', quantity: 1, unit_price: 500, total_price: 500, tax_rate: 1, status: 'cancelled', created_by: 'ayse' },
  ],
};

const entry = (kind, body, meta = {}, key = `k-${kind}`) => ({ key, kind, body, meta, userId: 'ayse' });

describe('order view with pending actions', () => {
  test('pending lines are shown and counted like the server would count them', () => {
    const entries = [
      entry('add', { order_id: 'o-1', menu_item_id: 'ayran', quantity: 2, note: 'Buzsuz' }, { name: 'Ayran', price: 1500, taxRate: 1 }),
      entry('qty', { order_item_id: 'i2', quantity: 3 }),
    ];
    const view = viewOrder(order, entries);
    const ayran = view.items.find((i) => i.name === 'Ayran');
    expect(ayran).toMatchObject({ pending: 'add', status: 'new', total_price: 3000, note: 'Buzsuz', created_by: 'ayse' });
    expect(view.items.find((i) => i.id === 'i2')).toMatchObject({ quantity: 3, total_price: 3000, pending: 'qty' });
    // Totals and tax rows equal those of the order the server will hold once both land.
    const landed = {
      items: [
        { total_price: 9000, tax_rate: 10, status: 'sent' },
        { total_price: 3000, tax_rate: 1, status: 'new' },
        { total_price: 3000, tax_rate: 1, status: 'new' },
        { total_price: 500, tax_rate: 1, status: 'cancelled' },
      ],
    };
    for (const includes of [true, false]) {
      expect(remainingTotal(view.counted, includes)).toBe(remainingTotal(landed, includes));
      expect(taxBreakdown(view.counted, includes)).toEqual(taxBreakdown(landed, includes));
    }
    expect(remainingTotal(view.counted, true)).toBe(9000 + 3000 + 3000);
    expect(newLineCount(view)).toBe(2);
    // The server's order is not changed by the overlay.
    expect(order.items[1].quantity).toBe(2);
  });

  test('removal, cancellation and sending mark lines; a removed line leaves the totals', () => {
    const view = viewOrder(order, [entry('remove', { order_item_id: 'i2' }), entry('cancelItem', { order_item_id: 'i1' })]);
    expect(view.items.map((i) => [i.id, i.pending])).toEqual([['i1', 'cancel'], ['i2', 'remove'], ['i3', null]]);
    expect(remainingTotal(view.counted, true)).toBe(9000);
    expect(newLineCount(view)).toBe(0);
    const noted = viewOrder(order, [entry('note', { order_item_id: 'i2', note: 'Şekersiz' })]);
    expect(noted.items.find((i) => i.id === 'i2')).toMatchObject({ note: 'Şekersiz', pending: 'note' });
    expect(order.items[1].note).toBe('');
    const sent = viewOrder(order, [entry('send', { order_id: 'o-1' })]);
    expect(sent.items.find((i) => i.id === 'i2').pending).toBe('send');
    expect(newLineCount(sent)).toBe(0);
  });

  test('a discount or ikram on its way marks its line; the order\'s own marks none', () => {
    const view = viewOrder(order, [
      entry('discount', { order_id: 'o-1', scope: 'item', item_id: 'i1', kind: 'percent', value: 100, reason: 'Müdavim' }),
      entry('complimentary', { order_item_id: 'i2', quantity: 1, reason: 'Müdavim' }),
      entry('discount', { order_id: 'o-1', scope: 'order', kind: 'amount', value: 500, reason: 'Yuvarlama' }, {}, 'k-d2'),
    ]);
    expect(view.items.map((i) => [i.id, i.pending])).toEqual([['i1', 'discount'], ['i2', 'complimentary'], ['i3', null]]);
  });

  test('KDV on the phone is on what lines charge after discounts, ikram adding none', () => {
    const discounted = {
      ...order,
      items: [
        { ...order.items[0], discount: 900 },
        { ...order.items[1], quantity: 1, unit_price: 0, total_price: 0, complimentary: true, list_price: 1000 },
      ],
    };
    const view = viewOrder(discounted, []);
    // 8100 incl. 10 %: 8100 − ⌊810000/110⌋ = 737
    expect(taxBreakdown(view.counted, true)).toEqual([{ rate: 10, amount: 737 }]);
    expect(phoneMoney(discounted, view, true).due).toBe(8100);
  });

  test('a free table shows its first pending items before the order exists', () => {
    const view = viewOrder(null, [entry('add', { order_id: 'local:x', menu_item_id: 'cay', quantity: 1 }, { name: 'Çay', price: 1000 })]);
    expect(view.items.map((i) => i.name)).toEqual(['Çay']);
    expect(remainingTotal(view.counted, true)).toBe(1000);
  });

  test('entries are matched to the order by server id or by the local reference', () => {
    const list = [
      entry('add', { order_id: 'local:x' }, { orderRef: 'local:x' }, 'a'),
      entry('qty', { order_item_id: 'i2' }, { orderRef: 'o-1' }, 'b'),
      entry('add', { order_id: 'local:y' }, { orderRef: 'local:y' }, 'c'),
      entry('add', { order_id: 'o-2' }, { orderRef: 'o-2' }, 'd'),
    ];
    const resolve = (r) => (r === 'local:y' ? 'o-1' : r);
    expect(entriesFor(list, { orderId: 'o-1', localRef: 'local:x' }, resolve).map((e) => e.key)).toEqual(['a', 'b', 'c']);
    expect(entriesFor(list, { orderId: null, localRef: '' }).map((e) => e.key)).toEqual([]);
  });

  test.each([
    ['a new line of the item with the same note is raised', 'cay', '', { op: 'qty', itemId: 'i2', quantity: 3 }],
    ['another note makes a line of its own', 'cay', 'Şekersiz', { op: 'add' }],
    ['a sent line is never raised', 'kebap', '', { op: 'add' }],
    ['an unknown item is added', 'kola', '', { op: 'add' }],
  ])('tap on a menu item: %s', (_, menuItemId, note, plan) => {
    expect(addPlan(viewOrder(order, []), menuItemId, note)).toEqual(plan);
  });

  test('tapping an item whose line is still pending raises the pending action', () => {
    const view = viewOrder(order, [entry('add', { order_id: 'o-1', menu_item_id: 'ayran', quantity: 2, note: '' }, { name: 'Ayran', price: 1500 }, 'p')]);
    expect(addPlan(view, 'ayran', '')).toEqual({ op: 'amend', key: 'p', quantity: 3 });
  });

  test('a pending choice is found again only by the same portion, options and note', () => {
    const chose = entry(
      'add',
      { order_id: 'o-1', menu_item_id: 'kahve', quantity: 1, note: '', option_ids: ['orta'] },
      { name: 'Türk Kahvesi', price: 9000, options: [{ id: 'orta', name: 'Orta', price_delta: 0 }] },
      'k1',
    );
    const portion = entry(
      'add',
      { order_id: 'o-1', menu_item_id: 'adana', quantity: 1, note: '', portion_id: 'p15', option_ids: ['peynir'] },
      { name: 'Adana Kebap (1,5 Porsiyon)', price: 44000, options: [{ id: 'peynir', name: 'Ekstra peynir', price_delta: 2000 }] },
      'k2',
    );
    const view = viewOrder(order, [chose, portion]);
    expect(view.items.find((i) => i.key === 'k2')).toMatchObject({ portion_id: 'p15', options: [{ name: 'Ekstra peynir' }], total_price: 44000 });
    expect(addPlan(view, 'kahve', '', '', ['orta'])).toEqual({ op: 'amend', key: 'k1', quantity: 2 });
    expect(addPlan(view, 'kahve', '', '', ['sade'])).toEqual({ op: 'add' });
    expect(addPlan(view, 'kahve', 'bol köpük', '', ['orta'])).toEqual({ op: 'add' });
    expect(addPlan(view, 'adana', '', 'p15', ['peynir'], 3)).toEqual({ op: 'amend', key: 'k2', quantity: 4 });
    expect(addPlan(view, 'adana', '', 'p1', ['peynir'])).toEqual({ op: 'add' });
    expect(addPlan(view, 'adana', '', 'p15', [])).toEqual({ op: 'add' });
  });

  test.each([
    [0, '0 dk'],
    [59 * 60000, '59 dk'],
    [65 * 60000, '1 sa 5 dk'],
  ])('elapsed %i ms → %s', (ms, text) => {
    const created = '2025-01-15T14:00:00+03:00';
    expect(elapsed(created, Date.parse(created) + ms)).toBe(text);
  });
  test('unset open time shows nothing', () => {
    expect(elapsed('0001-01-01T00:00:00Z')).toBe('');
    expect(elapsed('')).toBe('');
  });
});

describe('ready notices', () => {
  test('each ready line of my order is announced once, with the table name', () => {
    const seen = new Set();
    const ready = { ...order, table: { name: 'Masa 5' }, items: [{ ...order.items[0], status: 'ready' }, order.items[1]] };
    expect(readyNotices(ready, 'ayse', seen).map((n) => n.text)).toEqual(['Masa 5 · Adana Kebap hazır']);
    expect(readyNotices(ready, 'ayse', seen)).toEqual([]);
    const noTable = { ...ready, table: undefined, items: [{ ...order.items[1], id: 'i9', status: 'ready' }] };
    expect(readyNotices(noTable, 'ayse', seen, 'Bahçe 2').map((n) => n.text)).toEqual(['Bahçe 2 · Çay hazır']);
  });
  test("another waiter's order is not my news", () => {
    const ready = { ...order, items: [{ ...order.items[0], status: 'ready' }] };
    expect(readyNotices(ready, 'mehmet', new Set())).toEqual([]);
  });
});

describe('what is left to pay on the phone', () => {
  // 90 + 20 open (110 ₺), 85 ₺ already paid by an equal split.
  const paidPart = { ...order, grand_total: 11000, paid_total: 8500, balance: 2500 };
  test.each([
    ['the server balance, after a payment by amount', paidPart, [], { due: 2500, paid: 8500 }],
    ['an added line not yet confirmed raises it', paidPart,
      [entry('add', { order_id: 'o-1', menu_item_id: 'ayran', quantity: 1 }, { name: 'Ayran', price: 1500, taxRate: 1 })],
      { due: 4000, paid: 8500 }],
    ['a line on its way out lowers it', paidPart, [entry('remove', { order_item_id: 'i2' })], { due: 500, paid: 8500 }],
    ['never below zero', { ...paidPart, paid_total: 11000, balance: 0 }, [entry('remove', { order_item_id: 'i2' })], { due: 0, paid: 11000 }],
    ['without a server balance, what the open lines cost', order, [], { due: 11000, paid: 0 }],
  ])('%s', (_, o, entries, money) => {
    expect(phoneMoney(o, viewOrder(o, entries), true)).toEqual(money);
  });
});

describe('note chips', () => {
  test('recent notes come first without repeating the usual ones', () => {
    const chips = noteChips(['Az tuzlu', 'acısız']);
    expect(chips.slice(0, 2)).toEqual(['Az tuzlu', 'acısız']);
    expect(chips.filter((c) => c.toLocaleLowerCase('tr') === 'acısız').length).toBe(1);
  });
  test('a chip toggles in and out of the note', () => {
    expect(toggleChip('', 'Acısız')).toBe('Acısız');
    expect(toggleChip('Acısız', 'Soğansız')).toBe('Acısız, Soğansız');
    expect(toggleChip('Acısız, Soğansız', 'acısız')).toBe('Soğansız');
  });
});
