process.env.TZ = 'Europe/Istanbul';

import { describe, expect, it } from 'vitest';
import { itemStatusInfo, orderStatusInfo, orderTime } from './orderStatus.js';

describe('item status on the board', () => {
  it.each([
    // [status, label, colour, actions]
    ['new', 'Yeni', '#f39c12', []],
    ['sent', 'Gönderildi', '#e67e22', ['ready', 'cancel']],
    ['preparing', 'Hazırlanıyor', '#e67e22', ['ready', 'cancel']],
    ['ready', 'Hazır', '#2ecc71', ['served', 'cancel']],
    ['served', 'Servis Edildi', '#3498db', []],
    ['cancelled', 'İptal', '#e74c3c', []],
    ['paid', 'paid', '#999', []],
  ])('%s → %s', (status, label, color, actions) => {
    expect(itemStatusInfo(status)).toEqual({ label, color, actions });
  });
});

describe('order status on the board', () => {
  it.each([
    ['open', 'Açık', '#f39c12'],
    ['preparing', 'Hazırlanıyor', '#e67e22'],
    ['ready', 'Hazır', '#2ecc71'],
    ['closed', 'closed', '#999'],
  ])('%s → %s', (status, label, color) => {
    expect(orderStatusInfo(status)).toEqual({ label, color });
  });
});

describe('orderTime', () => {
  it.each([
    ['2025-03-01T09:05:00+03:00', '09:05'],
    ['2025-03-01T06:05:00Z', '09:05'], // same instant written in UTC
    ['2025-03-01T23:59:59.5+03:00', '23:59'],
    ['not a time', ''],
    [undefined, ''],
  ])('%s → %s', (createdAt, text) => {
    expect(orderTime(createdAt)).toBe(text);
  });
});
