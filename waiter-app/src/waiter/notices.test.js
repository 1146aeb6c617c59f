import { describe, expect, test } from 'vitest';
import { groupReady, readyCount, readyNotices } from './notices.js';

// Ali's table 7; Veli added the rakı while Ali was busy.
const order = (statuses) => ({
  id: 'o7',
  waiter_id: 'ali',
  table_id: 't7',
  table: { name: 'Masa 7' },
  items: [
    { id: 'i1', name: 'Adana Kebap', status: statuses[0], created_by: 'ali' },
    { id: 'i2', name: 'Lahmacun', status: statuses[1], created_by: 'ali' },
    { id: 'i3', name: 'Rakı', status: statuses[2], created_by: 'veli' },
  ],
});

describe('whose news a ready line is', () => {
  test.each([
    ['the table’s waiter hears of every line', 'ali', ['i1', 'i2', 'i3']],
    ['the colleague who added a line hears of that line', 'veli', ['i3']],
    ['a third waiter hears nothing', 'can', []],
    ['nobody logged in hears nothing', '', []],
  ])('%s', (_, me, lines) => {
    const got = readyNotices(order(['ready', 'ready', 'ready']), me, new Set());
    expect(got.map((n) => n.itemId)).toEqual(lines);
  });

  test('a line is announced once, however many events repeat it', () => {
    const seen = new Set();
    expect(readyNotices(order(['ready', 'sent', 'sent']), 'ali', seen)).toHaveLength(1);
    expect(readyNotices(order(['ready', 'ready', 'sent']), 'ali', seen).map((n) => n.itemId)).toEqual(['i2']);
    expect(readyNotices(order(['served', 'ready', 'sent']), 'ali', seen)).toEqual([]);
  });
});

describe('ready toasts group per table', () => {
  test('"Hepsi hazır" arriving as one event per line ends as one toast with the count', () => {
    const groups = new Map();
    const seen = new Set();
    const texts = [];
    for (const st of [['ready', 'sent', 'sent'], ['ready', 'ready', 'sent'], ['ready', 'ready', 'ready']]) {
      for (const g of groupReady(groups, readyNotices(order(st), 'ali', seen))) texts.push([g.orderId, g.text]);
    }
    expect(texts).toEqual([
      ['o7', 'Masa 7 · Adana Kebap hazır'],
      ['o7', '2 ürün hazır: Masa 7'],
      ['o7', '3 ürün hazır: Masa 7'],
    ]);
  });

  test('two tables keep two toasts; an event with nothing new changes none', () => {
    const groups = new Map();
    const base = order(['ready', 'sent', 'sent']);
    const other = { ...base, id: 'o2', table: { name: 'Bahçe 2' }, items: base.items.map((it) => ({ ...it, id: `b-${it.id}` })) };
    const seen = new Set();
    groupReady(groups, readyNotices(order(['ready', 'ready', 'sent']), 'ali', seen));
    const changed = groupReady(groups, readyNotices(other, 'ali', seen));
    expect(changed).toEqual([{ orderId: 'o2', text: 'Bahçe 2 · Adana Kebap hazır' }]);
    expect(groups.get('o7').names).toHaveLength(2);
    expect(groupReady(groups, readyNotices(other, 'ali', seen))).toEqual([]);
  });
});

describe('the tile’s "hazır" marker', () => {
  test.each([
    [['ready', 'ready', 'sent'], 2],
    [['served', 'ready', 'preparing'], 1],
    [['served', 'served', 'cancelled'], 0],
  ])('%j → %i lines waiting at the pass', (statuses, n) => expect(readyCount(order(statuses))).toBe(n));
  test('a free table has no marker', () => expect(readyCount(null)).toBe(0));
});
