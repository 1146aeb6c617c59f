import { describe, it, expect } from 'vitest';
import { searchQuery, pageCount, refundableLines, refundableAmount, refundRequest, unitsAmount, paymentMethods } from './closedChecks.js';

describe('history search', () => {
  const base = { from: '2025-01-14', to: '2025-01-15' };
  it.each([
    [{ ...base }, { query: { from: '2025-01-14', to: '2025-01-15', page: 1 } }],
    [{ ...base, order_number: ' 0042 ', table_id: 't1', waiter_id: '', method: 'card', min_total: '12,50', max_total: '1.250' },
      { query: { from: '2025-01-14', to: '2025-01-15', page: 1, order_number: '0042', table_id: 't1', method: 'card', min_total: 1250, max_total: 125000 } }],
    [{ from: '', to: '2025-01-15' }, { error: 'Tarih aralığını seçin' }],
    [{ from: '2025-01-16', to: '2025-01-15' }, { error: 'Başlangıç tarihi bitişten sonra olamaz' }],
    [{ ...base, min_total: 'on lira' }, { error: 'En az tutar: Geçersiz tutar: yalnızca rakam, virgül ve nokta kullanın (ör. 12,50)' }],
    [{ ...base, min_total: '100', max_total: '50' }, { error: 'En az tutar en çok tutardan büyük olamaz' }],
  ])('%j', (filters, want) => {
    expect(searchQuery(filters)).toEqual(want);
  });

  it('counts pages, one at least', () => {
    expect([pageCount(0), pageCount(20), pageCount(21), pageCount(undefined)]).toEqual([1, 1, 2, 1]);
  });
});

// 3 beers at 60,00 with 10,00 off the line, a soup, a cancelled line and an
// ikram; one beer already refunded; paid in two parts.
const check = {
  status: 'partially_refunded',
  paid_total: 23000,
  payments: [{ amount: 15000, payment_type: 'Nakit' }, { amount: 8000, payment_type: 'Kredi Kartı' }],
  items: [
    { id: 'beer', name: 'Bira', quantity: 3, total_price: 18000, discount: 1000, status: 'paid' },
    { id: 'soup', name: 'Çorba', quantity: 1, total_price: 6000, discount: 0, status: 'paid' },
    { id: 'void', name: 'Ayran', quantity: 1, total_price: 2500, status: 'cancelled' },
    { id: 'tea', name: 'Çay', quantity: 1, total_price: 0, complimentary: 1, status: 'paid' },
  ],
  refunds: [{ amount: 5666, items: [{ order_item_id: 'beer', quantity: 1, amount: 5666 }] }],
};

describe('refunds', () => {
  it('offers sold lines with the units not yet refunded', () => {
    expect(refundableLines(check)).toEqual([
      { id: 'beer', name: 'Bira', quantity: 3, left: 2, charged: 17000 },
      { id: 'soup', name: 'Çorba', quantity: 1, left: 1, charged: 6000 },
    ]);
    expect(refundableAmount(check)).toBe(23000 - 5666);
    expect(paymentMethods(check)).toBe('Nakit + Kredi Kartı');
  });

  it('gives back exactly what a line charged once all its units are refunded', () => {
    const line = { charged: 17000, quantity: 3, left: 3 };
    const parts = [unitsAmount(line, 1, 0), unitsAmount(line, 1, 1), unitsAmount(line, 1, 2)];
    expect(parts.reduce((a, b) => a + b, 0)).toBe(17000);
    expect(unitsAmount(line, 3, 0)).toBe(17000);
  });

  it.each([
    ['units', { mode: 'lines', units: { beer: 2, soup: 1 }, method: 'cash', reason: 'soğuk' },
      { refund: { items: [{ item_id: 'beer', quantity: 2 }, { item_id: 'soup', quantity: 1 }], method: 'cash', reason: 'soğuk' }, total: 17000 - 5666 + 6000 }],
    ['more units than left are capped', { mode: 'lines', units: { beer: 9 }, method: 'card', reason: 'x' },
      { refund: { items: [{ item_id: 'beer', quantity: 2 }], method: 'card', reason: 'x' }, total: 17000 - 5666 }],
    ['an amount', { mode: 'amount', amountText: '50,00', method: 'card', reason: 'gecikme' },
      { refund: { amount: 5000, method: 'card', reason: 'gecikme' }, total: 5000 }],
    ['more than paid', { mode: 'amount', amountText: '173,35', method: 'cash', reason: 'x' }, { error: 'iade tutarı ödenen tutarı aşıyor' }],
    ['no reason', { mode: 'amount', amountText: '5', method: 'cash', reason: ' ' }, { error: 'İade nedenini girin' }],
    ['no method', { mode: 'amount', amountText: '5', method: '', reason: 'x' }, { error: 'İade yöntemini seçin' }],
    ['nothing chosen', { mode: 'lines', units: {}, method: 'cash', reason: 'x' }, { error: 'İade edilecek kalemi seçin' }],
    ['zero', { mode: 'amount', amountText: '0', method: 'cash', reason: 'x' }, { error: 'İade tutarı sıfırdan büyük olmalı' }],
  ])('%s', (_n, form, want) => {
    expect(refundRequest(check, form)).toEqual(want);
  });
});
