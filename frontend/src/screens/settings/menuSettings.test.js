import { describe, expect, it } from 'vitest';
import {
  DEFAULT_TAX_DEPARTMENTS,
  liraToKurus,
  priceFromInput,
  parseTaxDepartments,
  productsHeading,
  roleBadge,
  serializeTaxDepartments,
  stationTag,
  taxOptions,
  categoryForm,
  itemForm,
  tableForm,
  userForm,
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

describe('priceFromInput', () => {
  it.each([
    [12.345, 1235],
    ['0', 0],
    [0, 0],
    ['', null],
    [null, null],
    [undefined, null],
    [-1, null],
    ['abc', null],
  ])('%j → %j', (value, kurus) => expect(priceFromInput(value)).toBe(kurus));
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

describe('dialog starting values', () => {
  it('starts a new category with the accent colour, the kitchen and the next order', () => {
    expect(categoryForm(null, 6)).toEqual({ name: '', color: '#e74c3c', station: 'kitchen', order: 6 });
  });

  it('fills an existing category, replacing an empty colour and station', () => {
    const c = { id: 'c1', name: 'İçecekler', color: '', print_station: '', sort_order: 4 };
    expect(categoryForm(c, 6)).toEqual({ name: 'İçecekler', color: '#e74c3c', station: 'kitchen', order: 4 });
    expect(categoryForm({ ...c, color: '#3498db', print_station: 'bar' }, 6)).toMatchObject({ color: '#3498db', station: 'bar' });
  });

  it('starts a new item in the first category at 0 TL with rate 8, an existing one in lira', () => {
    const cats = [{ id: 'c1' }, { id: 'c2' }];
    expect(itemForm(null, cats)).toEqual({ categoryId: 'c1', name: '', price: 0, taxRate: 8, order: 0 });
    expect(itemForm(null, [])).toMatchObject({ categoryId: '' });
    const item = { id: 'i1', category_id: 'c2', name: 'Ayran', price: 2050, tax_rate: 10, sort_order: 3 };
    expect(itemForm(item, cats)).toEqual({ categoryId: 'c2', name: 'Ayran', price: 20.5, taxRate: 10, order: 3 });
  });

  it('starts a new table in the first section with 4 seats at the end of the list', () => {
    expect(tableForm(null, ['Bahçe', 'Teras'], 27)).toEqual({ name: '', section: 'Bahçe', capacity: 4, order: 27 });
    expect(tableForm(null, [], 0)).toMatchObject({ section: '' });
    const t = { name: 'Masa 5', section: 'VIP', capacity: 6, sort_order: 5 };
    expect(tableForm(t, ['Bahçe'], 27)).toEqual({ name: 'Masa 5', section: 'VIP', capacity: 6, order: 5 });
  });

  it('never puts a PIN into the user form', () => {
    expect(userForm(null)).toEqual({ name: '', pin: '', role: 'waiter' });
    expect(userForm({ name: 'Ayşe', role: 'cashier', pin_hash: '$2a$10$x' })).toEqual({ name: 'Ayşe', pin: '', role: 'cashier' });
  });
});
