import { describe, expect, it } from 'vitest';
import {
  DEFAULT_TAX_DEPARTMENTS,
  liraToKurus,
  parseTaxDepartments,
  productsHeading,
  roleBadge,
  serializeTaxDepartments,
  stationTag,
  taxOptions,
} from './menuSettings.js';

describe('liraToKurus', () => {
  it.each([
    [12.345, 1235], // 1234.4999… in binary; must still round half up
    [4.6, 460],
    [1.005, 101],
    [19.99, 1999],
    [0.1 + 0.2, 30],
    [45, 4500],
    [0, 0],
    ['7.5', 750],
    ['', 0],
    ['abc', 0],
  ])('%s TL → %i kuruş', (lira, kurus) => {
    expect(liraToKurus(lira)).toBe(kurus);
  });
});

describe('tax departments', () => {
  it('offers every department and a last "Özel" choice carrying the form rate', () => {
    const opts = taxOptions(DEFAULT_TAX_DEPARTMENTS, 8);
    expect(opts.map((o) => o.label)).toEqual(['KDV %1 (%1)', 'KDV %10 (%10)', 'KDV %20 (%20)', 'Özel: %8']);
    expect(opts.at(-1).value).toBe(8);
  });

  it('round-trips the stored JSON in order with name and rate only', () => {
    const list = [...DEFAULT_TAX_DEPARTMENTS, { name: 'KDV %8', rate: 8 }];
    const text = serializeTaxDepartments(list);
    expect(text).toBe('[{"name":"KDV %1","rate":1},{"name":"KDV %10","rate":10},{"name":"KDV %20","rate":20},{"name":"KDV %8","rate":8}]');
    expect(parseTaxDepartments(text)).toEqual(list);
  });

  it.each(['', 'not json', '{"name":"x"}', '[1,2]', '[{"name":"x","rate":"abc"}]'])(
    'rejects %j so the shown list is kept',
    (text) => expect(parseTaxDepartments(text)).toBeNull(),
  );

  it('accepts an empty stored list', () => {
    expect(parseTaxDepartments('[]')).toEqual([]);
  });
});

describe('labels', () => {
  it.each([
    ['kitchen', 'Mutfak'],
    ['', 'Mutfak'],
    [undefined, 'Mutfak'],
    ['bar', 'Bar'],
    ['none', '-'],
  ])('station %j → %s', (station, label) => expect(stationTag(station).label).toBe(label));

  it.each([
    ['admin', 'Yönetici'],
    ['cashier', 'Kasiyer'],
    ['waiter', 'Garson'],
    ['kitchen', 'Mutfak'],
    ['host', 'host'],
  ])('role %s → %s', (role, label) => expect(roleBadge(role).label).toBe(label));

  it('shows the filtered and total count only while filtered', () => {
    expect(productsHeading(3, 40, true)).toBe('Ürünler (3 / 40)');
    expect(productsHeading(40, 40, false)).toBe('Ürünler (40)');
  });
});
