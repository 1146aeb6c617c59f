import { describe, expect, it } from 'vitest';
import { actionLabel, rowSummary, shortTime, summary, terminalLabel } from './auditRows.js';

describe('audit rows', () => {
  it.each([
    [{ action: 'menu.price_changed', details: { name: 'Adana Kebap', before: { price: 25000 }, after: { price: 100 } } },
      'Adana Kebap: 250,00 ₺ → 1,00 ₺'],
    [{ action: 'menu.price_changed', details: { name: 'Ayran', before: { price: 1500, tax_rate: 10 }, after: { price: 1500, tax_rate: 20 } } },
      'Ayran: 15,00 ₺ → 15,00 ₺ (KDV %10 → %20)'],
    [{ action: 'order.item_cancelled', details: { name: 'Köfte', quantity: 2 } }, 'Köfte × 2'],
    [{ action: 'user.updated', details: { before: { name: 'Ali', role: 'waiter' }, after: { name: 'Ali', role: 'cashier' }, pin_changed: true } },
      'rol waiter → cashier, PIN değişti'],
    [{ action: 'order.refunded', details: { amount: 18000, reason: 'soğuk geldi' } }, '180,00 ₺ — soğuk geldi'],
    [{ action: 'order.reopened', details: { reason: 'yanlışlıkla kapatıldı' } }, 'Neden: yanlışlıkla kapatıldı'],
  ])('summarises %j', (row, text) => {
    expect(summary(row)).toBe(text);
  });

  it('labels actions and formats times', () => {
    expect(actionLabel('order.item_cancelled')).toBe('Kalem iptali');
    expect(actionLabel('something.new')).toBe('something.new');
    expect(shortTime('2025-01-15T14:30:12.5+03:00')).toBe('15.01.2025 14:30');
  });
});

describe('server texts', () => {
  it('prefers the summary the server sends, which the CSV shares', () => {
    expect(rowSummary({ action: 'order.moved', summary: 'Masa 3 → Bahçe 2', details: {} })).toBe('Masa 3 → Bahçe 2');
    expect(rowSummary({ action: 'order.item_cancelled', details: { name: 'Köfte', quantity: 2 } })).toBe('Köfte × 2');
    expect(terminalLabel('waiter')).toBe('El terminali');
  });
});
