import { describe, it, expect } from 'vitest';
import { formatMoney, formatDate, formatTime, formatDateTime, isoDate } from './format.js';

describe('formatMoney', () => {
  it.each([
    [250075, '2.500,75 ₺'],
    [0, '0,00 ₺'],
    [5, '0,05 ₺'],
    [30, '0,30 ₺'],
    [100, '1,00 ₺'],
    [99999, '999,99 ₺'],
    [100000, '1.000,00 ₺'],
    [100000000, '1.000.000,00 ₺'],
    [-150, '-1,50 ₺'],
    [-250075, '-2.500,75 ₺'],
    [undefined, '0,00 ₺'],
    [null, '0,00 ₺'],
  ])('%s kuruş → %s', (kurus, text) => {
    expect(formatMoney(kurus)).toBe(text);
  });
});

describe('dates', () => {
  it('formats a stored time in the page’s local time', () => {
    const d = new Date(2025, 0, 5, 9, 7);
    expect(formatDate(d)).toBe('05.01.2025');
    expect(formatTime(d)).toBe('09:07');
    expect(formatDateTime(d)).toBe('05.01.2025 09:07');
    expect(isoDate(d)).toBe('2025-01-05');
  });

  it.each(['', '0001-01-01T00:00:00Z', 'not a date', undefined])('unset or unreadable %j gives empty text', (v) => {
    expect(formatDate(v)).toBe('');
    expect(formatTime(v)).toBe('');
  });
});
