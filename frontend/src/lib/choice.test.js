import { describe, expect, it } from 'vitest';
import {
  applyAvailability, choicePrice, choiceProblems, groupsOf, initialChoice, isSoldOut, lineName, needsChooser,
  remainingBadge, sameDish, toggleOption,
} from './choice.js';
import { newLineFor } from './order.js';
import { formatDelta } from './format.js';

const seker = { id: 'g-seker', name: 'Şeker', min: 1, max: 1, options: [
  { id: 'sade', name: 'Sade', price_delta: 0 }, { id: 'orta', name: 'Orta', price_delta: 0 }, { id: 'sekerli', name: 'Şekerli', price_delta: 0 },
] };
const ekstra = { id: 'g-ekstra', name: 'Ekstralar', min: 0, max: 2, options: [
  { id: 'peynir', name: 'Ekstra peynir', price_delta: 2000 }, { id: 'sucuk', name: 'Sucuk', price_delta: 3500 },
  { id: 'peynirsiz', name: 'Peynirsiz', price_delta: -1000 },
] };
const adana = {
  id: 'adana', name: 'Adana Kebap', price: 30000,
  portions: [{ id: 'p1', name: 'Porsiyon', price: 30000 }, { id: 'p15', name: '1,5 Porsiyon', price: 42000 }],
  option_groups: [ekstra, seker],
};

describe('choice price and rules', () => {
  it.each([
    ['portion alone', 'p15', [], 42000],
    ['portion + one extra', 'p15', ['peynir'], 44000],
    ['portion + two extras', 'p1', ['peynir', 'sucuk'], 35500],
    ['a negative difference', 'p1', ['peynirsiz'], 29000],
    ['no portion chosen falls back to the base price', '', ['peynir'], 32000],
    ['an id the item does not offer costs nothing', 'p1', ['foreign'], 30000],
  ])('%s', (_, portionId, optionIds, want) => {
    expect(choicePrice(adana, portionId, optionIds)).toBe(want);
  });

  it.each([
    ['nothing chosen', { portionId: '', optionIds: [] }, ['porsiyon seçin: Adana Kebap', 'seçim gerekli: Şeker']],
    ['portion, required group empty', { portionId: 'p1', optionIds: ['peynir'] }, ['seçim gerekli: Şeker']],
    ['too many extras', { portionId: 'p1', optionIds: ['orta', 'peynir', 'sucuk', 'peynirsiz'] }, ['en fazla 2 seçim: Ekstralar']],
    ['a foreign portion', { portionId: 'other', optionIds: ['orta'] }, ['porsiyon seçin: Adana Kebap']],
    ['complete', { portionId: 'p15', optionIds: ['orta', 'peynir'] }, []],
  ])('problems: %s', (_, choice, want) => {
    expect(choiceProblems(adana, choice).map((p) => p.text)).toEqual(want);
  });

  it('lists required groups first, the rest in the item order', () => {
    expect(groupsOf(adana).map((g) => g.id)).toEqual(['g-seker', 'g-ekstra']);
  });

  it('opens the chooser only for items with portions or options', () => {
    expect(needsChooser(adana)).toBe(true);
    expect(needsChooser({ id: 'x', price: 100, option_groups: [seker] })).toBe(true);
    expect(needsChooser({ id: 'x', price: 100 })).toBe(false);
    expect(needsChooser({ id: 'x', price: 100, portions: [], option_groups: [{ id: 'e', options: [] }] })).toBe(false);
  });

  it('starts with the only portion and the only option of a required group', () => {
    const one = { id: 'x', portions: [{ id: 'p', name: 'Tek', price: 1 }], option_groups: [{ id: 'g', min: 1, max: 1, options: [{ id: 'o' }] }, ekstra] };
    expect(initialChoice(one)).toMatchObject({ portionId: 'p', optionIds: ['o'], quantity: 1 });
    expect(initialChoice(adana)).toMatchObject({ portionId: '', optionIds: [] });
  });

  it('names a line with its portion as the server does', () => {
    expect(lineName(adana, 'p15')).toBe('Adana Kebap (1,5 Porsiyon)');
    expect(lineName(adana, '')).toBe('Adana Kebap');
  });
});

describe('ticking options', () => {
  it('moves a single choice like a radio and keeps a required one chosen', () => {
    let ids = toggleOption(adana, [], seker, 'sade');
    ids = toggleOption(adana, ids, seker, 'orta');
    expect(ids).toEqual(['orta']);
    expect(toggleOption(adana, ids, seker, 'orta')).toEqual(['orta']);
  });

  it('stops at the maximum of a larger group and unticks on a second tap', () => {
    let ids = ['orta'];
    for (const o of ['peynir', 'sucuk', 'peynirsiz']) ids = toggleOption(adana, ids, ekstra, o);
    expect(ids).toEqual(['orta', 'peynir', 'sucuk']);
    expect(toggleOption(adana, ids, ekstra, 'peynir')).toEqual(['orta', 'sucuk']);
  });

  it('unticks an optional single choice', () => {
    const g = { id: 'g', min: 0, max: 1, options: [{ id: 'a' }, { id: 'b' }] };
    expect(toggleOption({}, ['a'], g, 'a')).toEqual([]);
    expect(toggleOption({}, ['a'], g, 'b')).toEqual(['b']);
  });
});

describe('the same unsent line', () => {
  const line = (over) => ({ id: 'l', menu_item_id: 'adana', status: 'new', note: '', portion_id: 'p15', options: [{ id: 'peynir', name: 'Ekstra peynir', price_delta: 2000 }, { id: 'orta', name: 'Orta', price_delta: 0 }], ...over });
  const want = { menuItemId: 'adana', portionId: 'p15', optionIds: ['orta', 'peynir'], note: '' };

  it.each([
    ['everything matches (option order aside)', {}, want, true],
    ['another portion', {}, { ...want, portionId: 'p1' }, false],
    ['one option fewer', {}, { ...want, optionIds: ['orta'] }, false],
    ['another note', { note: 'acısız' }, want, false],
    ['another item', { menu_item_id: 'iskender' }, want, false],
    ['a plain line and a plain tap', { portion_id: null, options: undefined }, { menuItemId: 'adana' }, true],
    ['a plain line and a choice', { portion_id: null, options: undefined }, want, false],
  ])('%s', (_, over, choice, same) => {
    expect(sameDish(line(over), choice)).toBe(same);
  });

  it('raises only the matching new line of an order', () => {
    const order = { items: [
      line({ id: 'sent', status: 'sent' }),
      line({ id: 'plain', portion_id: '', options: [] }),
      line({ id: 'match' }),
    ] };
    expect(newLineFor(order, 'adana', '', 'p15', ['peynir', 'orta'])?.id).toBe('match');
    expect(newLineFor(order, 'adana', '')?.id).toBe('plain');
    expect(newLineFor(order, 'adana', '', 'p1', [])).toBeNull();
  });
});

describe('availability', () => {
  it.each([
    [{ available: true }, false, ''],
    [{ available: false }, true, ''],
    [{ available: true, remaining: 5 }, false, 'son 5'],
    [{ available: true, remaining: 0 }, true, ''],
    [{}, false, ''],
  ])('%j', (item, soldOut, badge) => {
    expect(isSoldOut(item)).toBe(soldOut);
    expect(remainingBadge(item)).toBe(badge);
  });
});

describe('price differences', () => {
  it.each([[2000, '+20,00 ₺'], [-1000, '\u221210,00 ₺'], [0, ''], [150000, '+1.500,00 ₺']])('%d → %s', (k, want) => {
    expect(formatDelta(k)).toBe(want);
  });
});

describe('menu.updated over a list', () => {
  const items = [{ id: 'a', name: 'A', available: true, remaining: 3 }, { id: 'b', name: 'B', available: true }];
  it('replaces only the named item and drops a count no longer kept', () => {
    const next = applyAvailability(items, { id: 'a', available: true });
    expect(next[0]).toEqual({ id: 'a', name: 'A', available: true });
    expect(next[1]).toBe(items[1]);
    expect(applyAvailability(items, { id: 'b', available: false, remaining: 0 })[1]).toMatchObject({ available: false, remaining: 0 });
  });
  it('leaves a list without the item untouched', () => {
    expect(applyAvailability(items, { id: 'zz', available: false })).toBe(items);
  });
});
