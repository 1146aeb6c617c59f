import { describe, expect, it, test } from 'vitest';
import {
  ageTone, availabilityRows, optionLines, parseRemaining, arrivals, addRecall, boardCards, boardLayout, cardFinished, elapsedMinutes, elapsedText, kitchenLineIds,
  nextStatus, printerBanner, pruneRecall, RECALL_MS, shortNumber, soundStatus, SOUND_BLOCKED_TEXT,
} from './kitchenBoard.js';

const line = (id, station, status, sent_at = '2025-01-15T14:00:00+03:00') => ({ id, station, status, sent_at, name: id, quantity: 1 });

const orders = [
  { id: 'o2', order_number: '20250115-0002', sent_at: '2025-01-15T14:05:00+03:00', items: [line('b1', 'bar', 'sent', '2025-01-15T14:05:00+03:00')] },
  {
    id: 'o1', order_number: '20250115-0001', sent_at: '2025-01-15T14:00:00+03:00',
    items: [line('k1', 'kitchen', 'ready'), line('k2', 'kitchen', 'preparing', '2025-01-15T14:02:00+03:00'), line('b2', 'bar', 'ready')],
  },
  { id: 'o3', order_number: '20250115-0003', sent_at: '2025-01-15T13:00:00+03:00', items: [line('k3', 'kitchen', 'ready'), line('k4', 'kitchen', 'cancelled')] },
];

describe('board', () => {
  it.each([
    ['kitchen', ['o1'], [['k1', 'k2']]],
    ['bar', ['o2'], [['b1']]],
    ['all', ['o1', 'o2'], [['k1', 'k2', 'b2'], ['b1']]],
  ])('station %s shows cards with lines still in its hands, oldest first', (station, ids, lines) => {
    const cards = boardCards(orders, station);
    expect(cards.map((c) => c.id)).toEqual(ids);
    expect(cards.map((c) => c.lines.map((l) => l.id))).toEqual(lines);
  });

  it('the card clock runs from its oldest line still in the kitchen', () => {
    expect(boardCards(orders, 'kitchen')[0].sent_at).toBe('2025-01-15T14:02:00+03:00');
  });

  it('a finished card stays while it is leaving', () => {
    expect(boardCards(orders, 'kitchen', new Set(['o3'])).map((c) => c.id)).toEqual(['o3', 'o1']);
  });

  it.each([
    [[line('a', 'kitchen', 'ready'), line('b', 'kitchen', 'cancelled')], true],
    [[line('a', 'kitchen', 'served')], true],
    [[line('a', 'kitchen', 'ready'), line('b', 'kitchen', 'sent')], false],
    [[line('a', 'kitchen', 'cancelled')], false], // nothing was made: it simply goes
    [[], false],
  ])('finished %#', (lines, done) => {
    expect(cardFinished(lines)).toBe(done);
  });

  it.each([
    ['sent', 'preparing'], ['preparing', 'ready'], ['ready', 'preparing'], ['cancelled', null], ['new', null],
  ])('a tap on %s makes it %s', (from, to) => {
    expect(nextStatus(from)).toBe(to);
  });
});

describe('timing', () => {
  it.each([
    [0, 'fresh'], [9, 'fresh'], [10, 'warn'], [19, 'warn'], [20, 'late'], [95, 'late'],
  ])('%i minutes is %s', (m, tone) => {
    expect(ageTone(m, 10, 20)).toBe(tone);
  });

  it('counts whole minutes across offsets and never goes below zero', () => {
    expect(elapsedMinutes('2025-01-15T14:00:00+03:00', '2025-01-15T11:12:59Z')).toBe(12);
    expect(elapsedMinutes('2025-01-15T14:00:00+03:00', '2025-01-15T10:59:00Z')).toBe(0);
    expect(elapsedMinutes('bozuk', '2025-01-15T10:59:00Z')).toBe(0);
    expect(elapsedText(7)).toBe('7 dk');
    expect(elapsedText(65)).toBe('1 sa 05 dk');
  });
});

describe('new tickets and recall', () => {
  it('only lines not seen before make a card new; the first load makes none', () => {
    expect(arrivals(null, orders)).toEqual(new Set());
    const seen = kitchenLineIds(orders);
    expect(seen).toEqual(new Set(['b1', 'k2']));
    const later = [...orders, { id: 'o4', items: [line('k9', 'kitchen', 'sent')] }];
    later[1] = { ...later[1], items: [...later[1].items, line('k8', 'kitchen', 'sent')] };
    expect(arrivals(seen, later)).toEqual(new Set(['o1', 'o4']));
  });

  it('keeps ready cards for 15 minutes, newest first, once each', () => {
    const t0 = new Date('2025-01-15T12:00:00Z').getTime();
    const card = { id: 'o1', order_number: 'x', table_name: 'Masa 1', lines: [line('k1', 'kitchen', 'ready'), line('k5', 'kitchen', 'cancelled')] };
    let list = addRecall([], card, t0);
    expect(list[0].lines.map((l) => l.id)).toEqual(['k1']);
    list = addRecall(list, { ...card, id: 'o2' }, t0 + 1000);
    list = addRecall(list, card, t0 + 2000);
    expect(list.map((e) => e.id)).toEqual(['o1', 'o2']);
    expect(pruneRecall(list, t0 + 1000 + RECALL_MS).map((e) => e.id)).toEqual(['o1']);
    expect(pruneRecall(list, t0 + 2000 + RECALL_MS)).toEqual([]);
  });

  it('names the station in the printer banner', () => {
    expect(printerBanner('kitchen')).toBe('Yazıcı hatası: Mutfak — kağıt/bağlantı kontrol edin');
    expect(printerBanner('bar')).toBe('Yazıcı hatası: Bar — kağıt/bağlantı kontrol edin');
    expect(shortNumber('20250115-0007')).toBe('0007');
  });
});

describe('board layout follows the screen', () => {
  test.each([
    // width, cards → scale, columns
    [1280, 8, 1, 4],
    [1280, 1, 1, 3],
    [1920, 3, 1.5, 3],
    [1920, 12, 1.5, 4],
    [3840, 20, 2, 6],
    [800, 5, 1, 2],
    [0, 2, 1, 3],
  ])('%i px wide with %i cards → scale %f, %i columns', (width, cards, scale, columns) => {
    expect(boardLayout(width, cards)).toEqual({ scale, columns });
  });

  test('on a 1920 TV the item type reaches 28 px and the cards use the width', () => {
    const { scale, columns } = boardLayout(1920, 6);
    expect(20 * scale).toBeGreaterThanOrEqual(28);
    const cardWidth = (1920 - 32 - 14 * (columns - 1)) / columns;
    expect(cardWidth * columns).toBeGreaterThan(1920 * 0.9);
  });
});

describe('sound on a screen nobody touches', () => {
  test.each([
    [false, 'running', 'off'],
    [true, 'running', 'on'],
    [true, 'suspended', 'blocked'],
    [true, undefined, 'blocked'],
  ])('wanted=%s, audio %s → %s', (wanted, ctxState, state) => {
    expect(soundStatus(wanted, ctxState).state).toBe(state);
  });
  test('a refusal says what to do instead of claiming sound is on', () => {
    expect(soundStatus(true, 'suspended').text).toBe(SOUND_BLOCKED_TEXT);
    expect(SOUND_BLOCKED_TEXT).toMatch(/dokunun/);
  });
});

describe('the Tükendi list', () => {
  const cats = [{ id: 'c1', name: 'Ana Yemekler' }, { id: 'c2', name: 'Tatlılar' }];
  const items = [
    { id: 'a', name: 'İskender', category_id: 'c1', available: true },
    { id: 'b', name: 'Künefe', category_id: 'c2', available: true, remaining: 3 },
    { id: 'c', name: 'Adana Kebap', category_id: 'c1', available: true },
    { id: 'd', name: 'Kuzu Tandır', category_id: 'c1', available: false },
    { id: 'e', name: 'Sütlaç', category_id: 'c2', available: true, remaining: 0 },
  ];

  it('puts out items first, counted ones next, then by category and name', () => {
    const rows = availabilityRows(items, cats);
    expect(rows.map((r) => r.name)).toEqual(['Kuzu Tandır', 'Künefe', 'Sütlaç', 'Adana Kebap', 'İskender']);
    expect(rows.find((r) => r.id === 'e')).toMatchObject({ available: false, remaining: 0, category: 'Tatlılar' });
    expect(rows.find((r) => r.id === 'a')).toMatchObject({ available: true, remaining: null });
  });

  it('narrows by name without minding Turkish case', () => {
    expect(availabilityRows(items, cats, 'KÜNEFE').map((r) => r.id)).toEqual(['b']);
    expect(availabilityRows(items, cats, 'İSKEN').map((r) => r.id)).toEqual(['a']);
    expect(availabilityRows(items, cats, 'kebap').map((r) => r.id)).toEqual(['c']);
  });

  it.each([
    ['', { value: null }],
    [' 5 ', { value: 5 }],
    ['0', { value: 0 }],
    ['-1', { error: expect.any(String) }],
    ['2,5', { error: expect.any(String) }],
    ['10000', { error: expect.any(String) }],
  ])('count %j', (text, want) => {
    expect(parseRemaining(text)).toEqual(want);
  });

  it('prints each option of a line on its own line', () => {
    expect(optionLines({ options: [{ name: 'Orta' }, { name: 'Ekstra peynir' }] })).toEqual(['+ Orta', '+ Ekstra peynir']);
    expect(optionLines({})).toEqual([]);
  });
});
