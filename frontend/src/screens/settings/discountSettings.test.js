import { describe, it, expect } from 'vitest';
import { addReason, removeReason, moveReason, readLimit, REASONS_MAX } from './discountSettings.js';

describe('the discount reasons list', () => {
  const list = ['Öğrenci', 'Personel', 'Müdavim'];

  it.each([
    ['a new reason goes last, spaces tidied', '  Doğum   günü ', { list: [...list, 'Doğum günü'] }],
    ['empty', '  ', { error: 'Neden yazın' }],
    ['already there, in other letters', 'MÜDAVİM', { error: 'Bu neden listede var' }],
    ['"Diğer" is always offered', 'diğer', { error: '"Diğer" her zaman sunulur' }],
    ['too long', 'x'.repeat(41), { error: 'Neden en fazla 40 karakter olabilir' }],
  ])('%s', (_n, text, out) => expect(addReason(list, text)).toEqual(out));

  it('holds at most a short list', () => {
    const full = Array.from({ length: REASONS_MAX }, (_, i) => `N${i}`);
    expect(addReason(full, 'Bir tane daha').error).toMatch(/En fazla/);
  });

  it('moves and removes within the list', () => {
    expect(moveReason(list, 2, -1)).toEqual(['Öğrenci', 'Müdavim', 'Personel']);
    expect(moveReason(list, 0, -1)).toBe(list);
    expect(moveReason(list, 2, 1)).toBe(list);
    expect(removeReason(list, 1)).toEqual(['Öğrenci', 'Müdavim']);
  });
});

describe("the cashier's limit", () => {
  it.each([
    ['20', { ok: true, tenths: 200 }],
    ['%12,5', { ok: true, tenths: 125 }],
    ['0', { ok: true, tenths: 0 }],
    ['100', { ok: true, tenths: 1000 }],
    ['', { ok: false, error: 'Sınır girin' }],
    ['120', { ok: false }],
    ['yirmi', { ok: false }],
  ])('%j', (text, out) => expect(readLimit(text)).toMatchObject(out));
});
