process.env.TZ = 'Europe/Istanbul';

import { describe, expect, it } from 'vitest';
import { announcementDate, announcementIcon, badgeText, unreadOf } from './announcements.js';

describe('badge', () => {
  it.each([
    [0, ''],
    [1, '1'],
    [9, '9'],
    [10, '9+'],
    [42, '9+'],
  ])('%i unread → %j', (n, text) => expect(badgeText(n)).toBe(text));

  it('counts announcements whose id is not among the read ids', () => {
    const list = Array.from({ length: 10 }, (_, i) => ({ id: `a${i}` }));
    expect(badgeText(unreadOf(list, []).length)).toBe('9+');
    expect(badgeText(unreadOf(list, ['a3', 'zz']).length)).toBe('9');
  });
});

describe('announcement rows', () => {
  it.each([
    ['update', 'download', '#3498db'],
    ['warning', 'alert', '#f39c12'],
    ['promo', 'megaphone', '#2ecc71'],
    ['news', 'info', '#ff6b4a'],
    [undefined, 'info', '#ff6b4a'],
  ])('type %s → %s', (type, name, color) => expect(announcementIcon(type)).toEqual({ name, color }));

  it.each([
    ['2025-03-05T10:00:00Z', '5 Mar'],
    ['2025-08-31T22:30:00Z', '1 Eyl'], // already the next day in Istanbul
    ['2025-12-24', '24 Ara'],
    ['yesterday', ''],
    ['', ''],
  ])('date %j → %j', (text, shown) => expect(announcementDate(text)).toBe(shown));
});
