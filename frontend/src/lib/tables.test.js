import { describe, it, expect } from 'vitest';
import { tableNumber, orderTables, tableStatus, tableAction, sectionsInOrder, tableOrderInfo, orderAge } from './tables.js';

const names = (list) => list.map((t) => t.name);
const t = (name, section, sort_order = 0, extra = {}) => ({ id: name, name, section, sort_order, ...extra });

describe('tableNumber', () => {
  it.each([
    ['Masa 12', 12],
    ['B2-3', 23],
    ['Bar', 0],
    ['', 0],
    ['Masa 007', 7],
  ])('%j → %i', (name, n) => expect(tableNumber(name)).toBe(n));
});

describe('orderTables', () => {
  it('numbers in names sort numerically, not as text', () => {
    const list = [t('Masa 10', 'Salon'), t('Masa 9', 'Salon'), t('Masa 1', 'Salon')];
    expect(names(orderTables(list, ['Salon'], 'all'))).toEqual(['Masa 1', 'Masa 9', 'Masa 10']);
    expect(names(orderTables(list, ['Salon'], 'Salon'))).toEqual(['Masa 1', 'Masa 9', 'Masa 10']);
  });

  it('"all" orders by section position, unlisted sections first, then sort order', () => {
    const list = [
      t('Bahçe 1', 'Bahçe', 0),
      t('Salon 2', 'Salon', 1),
      t('Salon 5', 'Salon', 0),
      t('Depo', 'Eski', 9),
      t('Teras 1', 'Teras', 0),
    ];
    expect(names(orderTables(list, ['Salon', 'Bahçe', 'Teras'], 'all'))).toEqual([
      'Depo', 'Salon 5', 'Salon 2', 'Bahçe 1', 'Teras 1',
    ]);
  });

  it('a section filter keeps only that section and drops tables of unlisted sections', () => {
    const list = [t('Depo', 'Eski'), t('Salon 2', 'Salon'), t('Bahçe 1', 'Bahçe'), t('Salon 1', 'Salon')];
    expect(names(orderTables(list, ['Salon', 'Bahçe'], 'Salon'))).toEqual(['Salon 1', 'Salon 2']);
  });

  it('equal numbers fall back to the locale-aware name comparison', () => {
    const list = [t('Çardak', 'S'), t('Bar', 'S'), t('Cam', 'S')];
    const tr = (a, b) => a.localeCompare(b, 'tr');
    expect(names(orderTables(list, ['S'], 'all', tr))).toEqual(['Bar', 'Cam', 'Çardak']);
  });

  it('missing lists count as empty and the input is not reordered in place', () => {
    expect(orderTables(null, null, 'all')).toEqual([]);
    const list = [t('Masa 2', 'S'), t('Masa 1', 'S')];
    orderTables(list, ['S'], 'all');
    expect(names(list)).toEqual(['Masa 2', 'Masa 1']);
  });
});

describe('table cards', () => {
  it.each([
    ['available', 'Boş', '#2ecc71'],
    ['occupied', 'Dolu', '#e74c3c'],
    ['reserved', 'reserved', '#666'],
  ])('status %s shows %s', (status, label, color) => {
    expect(tableStatus(status)).toEqual({ label, color });
  });

  it.each([
    [{ status: 'occupied', active_order_id: 'o1' }, 'open'],
    [{ status: 'occupied', active_order_id: '' }, 'select'],
    [{ status: 'occupied' }, 'select'],
    [{ status: 'available' }, 'create'],
    [{ status: 'reserved' }, 'select'],
  ])('choosing %j → %s', (table, action) => expect(tableAction(table)).toBe(action));
});

describe('sectionsInOrder', () => {
  it('lists distinct non-empty sections by first occurrence', () => {
    const list = [t('a', 'Teras'), t('b', ''), t('c', 'Salon'), t('d', 'Teras'), t('e', undefined)];
    expect(sectionsInOrder(list)).toEqual(['Teras', 'Salon']);
  });
});

describe('occupied table card figures', () => {
  const now = Date.parse('2026-12-15T21:30:00+03:00');
  const orders = [{ id: 'o1', grand_total: 21850, created_at: '2026-12-15T20:15:30+03:00', waiter_id: 'u2' }];
  const users = [{ id: 'u2', name: 'Garson Ali' }];

  it('shows the open order total, its age and the waiter', () => {
    expect(tableOrderInfo({ active_order_id: 'o1' }, orders, users, now)).toEqual({ total: 21850, paid: 0, balance: 21850, age: '1 sa 14 dk', waiter: 'Garson Ali' });
  });
  it.each([
    ['the backend balance after a part payment', { paid_total: 8500, balance: 8500 }, { paid: 8500, balance: 8500 }],
    ['total less paid when no balance is sent', { paid_total: 5000 }, { paid: 5000, balance: 16850 }],
    ['never below zero', { paid_total: 30000, balance: -5 }, { paid: 30000, balance: 0 }],
  ])('%s', (_l, money, out) => {
    const list = [{ ...orders[0], ...money }];
    expect(tableOrderInfo({ active_order_id: 'o1' }, list, users, now)).toMatchObject(out);
  });
  it.each([
    ['no order link', { active_order_id: null }],
    ['order not among the open ones', { active_order_id: 'gone' }],
  ])('%s gives nothing', (_l, table) => {
    expect(tableOrderInfo(table, orders, users, now)).toBeNull();
  });
  it('an unknown waiter leaves the name empty', () => {
    expect(tableOrderInfo({ active_order_id: 'o1' }, orders, [], now).waiter).toBe('');
  });
  it.each([
    ['2026-12-15T21:29:59+03:00', '0 dk'],
    ['2026-12-15T21:00:00+03:00', '30 dk'],
    ['2026-12-15T19:25:00+03:00', '2 sa 05 dk'],
    ['0001-01-01T00:00:00Z', ''],
    ['bozuk', ''],
    ['2026-12-15T22:00:00+03:00', '0 dk'],
  ])('age since %s is "%s"', (since, expected) => {
    expect(orderAge(since, now)).toBe(expected);
  });
});
