import { describe, expect, it, vi } from 'vitest';
import { BridgeError, isUnknownOperation } from '../../lib/bridge.js';
import {
  DEFAULT_TAX_DEPARTMENTS,
  importPriceList,
  importReportMessage,
  parseTaxDepartments,
  productsHeading,
  roleBadge,
  serializeTaxDepartments,
  stationTag,
  taxOptions,
  categoryForm,
  itemForm,
  newItemRate,
  tableForm,
  userForm,
} from './menuSettings.js';

describe('tax departments', () => {
  it.each([
    [10, ['KDV %1 (%1)', 'KDV %10 (%10)', 'KDV %20 (%20)']],
    ['20', ['KDV %1 (%1)', 'KDV %10 (%10)', 'KDV %20 (%20)']],
    // an item kept at a rate no department has any more
    [8, ['KDV %1 (%1)', 'KDV %10 (%10)', 'KDV %20 (%20)', 'Özel: %8']],
  ])('at rate %j offers the departments, and "Özel" only for a rate outside them', (rate, labels) => {
    const opts = taxOptions(DEFAULT_TAX_DEPARTMENTS, rate);
    expect(opts.map((o) => o.label)).toEqual(labels);
    expect(opts.some((o) => o.value === Number(rate))).toBe(true);
  });

  it('with no departments still offers the form rate', () => {
    expect(taxOptions([], 0)).toEqual([{ label: 'Özel: %0', value: 0 }]);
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

  it('starts a new item in the first category with no price at the default rate (10 %); an existing one as typed text', () => {
    const cats = [{ id: 'c1' }, { id: 'c2' }];
    expect(itemForm(null, cats, DEFAULT_TAX_DEPARTMENTS)).toEqual({ categoryId: 'c1', name: '', price: '', taxRate: 10, order: 0 });
    expect(itemForm(null, [], [])).toMatchObject({ categoryId: '', taxRate: 0 });
    const item = { id: 'i1', category_id: 'c2', name: 'Ayran', price: 2050, tax_rate: 8, sort_order: 3 };
    expect(itemForm(item, cats, DEFAULT_TAX_DEPARTMENTS)).toEqual({ categoryId: 'c2', name: 'Ayran', price: '20,50', taxRate: 8, order: 3 });
  });

  // The "Varsayılan KDV" setting picks the new item's rate only when a
  // department still has it; otherwise the first department's stands.
  it.each([
    ['the setting', DEFAULT_TAX_DEPARTMENTS, 20, 20],
    ['the built-in 10 % when nothing is set', DEFAULT_TAX_DEPARTMENTS, undefined, 10],
    ['a rate no department has: the first department', DEFAULT_TAX_DEPARTMENTS, 8, 1],
    ['the setting given as text', DEFAULT_TAX_DEPARTMENTS, '20', 20],
    ['departments without 10 %', [{ name: 'Genel', rate: 20 }, { name: 'İndirimli', rate: 1 }], undefined, 20],
    ['no departments', [], 10, 0],
  ])('a new item starts at %s', (_, departments, setting, want) => {
    expect(itemForm(null, [{ id: 'c1' }], departments, setting).taxRate).toBe(want);
    expect(newItemRate(departments, setting ?? 10)).toBe(want);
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

describe('price list import', () => {
  const unknown = (op) => new BridgeError(`bilinmeyen işlem: ${op}`, 'not_found', { code: 'unknown_operation' });
  const api = (over) => ({
    isUnknownOperation,
    ImportMenuCSVReport: vi.fn(async () => { throw unknown('ImportMenuCSVReport'); }),
    ImportMenuCSV: vi.fn(async () => 4),
    ...over,
  });

  it('shows the backend\'s report with its unmatched lines', async () => {
    const report = { updated: 3, unmatched: [{ line: 4, name: 'Künefe Özel' }, { line: 7, name: 'Su' }], message: "3 ürün güncellendi, 2 satır eşleşmedi: satır 4 'Künefe Özel', satır 7 'Su'" };
    const a = api({ ImportMenuCSVReport: vi.fn(async () => report) });
    await expect(importPriceList(a, 'csv')).resolves.toEqual({ message: report.message, unmatched: report.unmatched });
    expect(a.ImportMenuCSV).not.toHaveBeenCalled();
  });

  it('falls back to the count-only import on a program without the report', async () => {
    const a = api();
    await expect(importPriceList(a, 'csv')).resolves.toEqual({ message: '4 ürün fiyatı güncellendi', unmatched: [] });
    expect(a.ImportMenuCSV).toHaveBeenCalledWith('csv');
  });

  it('passes any other refusal on and does not import twice', async () => {
    const refusal = new BridgeError('satır 2: fiyat okunamadı (abc)', 'invalid_input');
    const a = api({ ImportMenuCSVReport: vi.fn(async () => { throw refusal; }) });
    await expect(importPriceList(a, 'csv')).rejects.toBe(refusal);
    expect(a.ImportMenuCSV).not.toHaveBeenCalled();
  });

  it.each([
    [{ updated: 3, unmatched: [] }, '3 ürün güncellendi'],
    [{ updated: 1, unmatched: [{ line: 4, name: 'Künefe Özel' }] }, "1 ürün güncellendi, 1 satır eşleşmedi: satır 4 'Künefe Özel'"],
    [
      { updated: 0, unmatched: [2, 3, 4, 5].map((line) => ({ line, name: `Ü${line}` })) },
      "0 ürün güncellendi, 4 satır eşleşmedi: satır 2 'Ü2', satır 3 'Ü3', satır 4 'Ü4', …",
    ],
  ])('without a message from the backend, %j reads %j', (report, text) => {
    expect(importReportMessage(report)).toBe(text);
  });
});
