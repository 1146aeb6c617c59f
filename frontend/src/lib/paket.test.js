import { describe, it, expect } from 'vitest';
import { nextPaketState, paketAction, customerError, paketSpec, customerAddresses, boardPaketOrders, paketTitle, orderPlace } from './paket.js';

describe('paket states', () => {
  it.each([
    ['takeaway', 'hazırlanıyor', 'hazır'],
    ['takeaway', 'hazır', 'teslim edildi'], // no "yolda" at the counter
    ['takeaway', 'teslim edildi', null],
    ['delivery', 'hazırlanıyor', 'hazır'],
    ['delivery', 'hazır', 'yolda'],
    ['delivery', 'yolda', 'teslim edildi'],
    ['delivery', 'teslim edildi', null],
    ['delivery', '', 'hazır'], // a fresh order without a state is being prepared
    ['dine_in', 'hazır', null],
  ])('%s at %j → %j', (type, state, next) => {
    expect(nextPaketState({ order_type: type, paket_state: state })).toBe(next);
  });

  it('names the tap after where it goes', () => {
    expect(paketAction({ order_type: 'delivery', paket_state: 'hazır' })).toEqual({ state: 'yolda', label: 'Yola Çıktı' });
    expect(paketAction({ order_type: 'takeaway', paket_state: 'teslim edildi' })).toBeNull();
  });
});

describe('customer form', () => {
  it.each([
    [{ order_type: '', name: 'Ayşe' }, 'Sipariş türünü seçin'],
    [{ order_type: 'takeaway', name: '  ' }, 'Müşteri adını girin'],
    [{ order_type: 'takeaway', name: 'Ayşe' }, ''],
    [{ order_type: 'delivery', name: 'Ayşe', phone: '0532', address: 'Moda' }, 'Adrese teslim için telefon girin'],
    [{ order_type: 'delivery', name: 'Ayşe', phone: '0532 123 45 67', address: ' ' }, 'Adrese teslim için adres girin'],
    [{ order_type: 'delivery', name: 'Ayşe', phone: '0532 123 45 67', address: 'Moda Cd. 5' }, ''],
  ])('%j → %j', (form, want) => {
    expect(customerError(form)).toBe(want);
  });

  it('sends digits only and leaves empty fields out', () => {
    expect(paketSpec({ order_type: 'takeaway', name: ' Ayşe ', phone: '0532 123-45-67', address: '', note: ' ' }))
      .toEqual({ order_type: 'takeaway', customer: { name: 'Ayşe', phone: '05321234567' } });
  });

  it('reads addresses stored as JSON text or as a list', () => {
    expect(customerAddresses({ addresses: '["Moda Cd. 5","İş: Kozyatağı"]' })).toEqual(['Moda Cd. 5', 'İş: Kozyatağı']);
    expect(customerAddresses({ addresses: ['A', '', 3] })).toEqual(['A']);
    expect(customerAddresses({ addresses: 'Moda' })).toEqual(['Moda']);
    expect(customerAddresses({})).toEqual([]);
  });
});

describe('paket board', () => {
  const o = (id, status, state, at, type = 'takeaway') => ({ id, status, paket_state: state, created_at: at, order_type: type });
  it('keeps open ones and paid ones not yet handed over, oldest first', () => {
    const list = [
      o('late', 'open', 'hazır', '2025-01-15T12:10:00+03:00'),
      o('in-kitchen', 'preparing', 'hazırlanıyor', '2025-01-15T12:07:00+03:00'),
      o('paid-waiting', 'paid', 'hazır', '2025-01-15T12:05:00+03:00'),
      o('delivered-unpaid', 'open', 'teslim edildi', '2025-01-15T12:00:00+03:00', 'delivery'),
      o('done', 'paid', 'teslim edildi', '2025-01-15T11:00:00+03:00'),
      o('gone', 'cancelled', 'hazırlanıyor', '2025-01-15T11:30:00+03:00'),
      { ...o('table', 'open', '', '2025-01-15T11:00:00+03:00'), order_type: 'dine_in' },
    ];
    expect(boardPaketOrders(list).map((x) => x.id)).toEqual(['delivered-unpaid', 'paid-waiting', 'in-kitchen', 'late']);
  });

  it('names the paket where a table name would stand', () => {
    expect(paketTitle({ order_type: 'delivery', customer: { name: 'Ayşe' } })).toBe('Adrese Teslim · Ayşe');
    expect(orderPlace({ order_type: 'takeaway', customer_name: 'Can' })).toBe('Paket · Can');
    expect(orderPlace({ order_type: 'dine_in', table: { name: 'Bar 1' } })).toBe('Bar 1');
    // A history row names its table without the table record.
    expect(orderPlace({ order_type: 'dine_in', table_name: 'Masa 5' })).toBe('Masa 5');
  });
});
