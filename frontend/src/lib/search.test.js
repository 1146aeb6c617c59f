import { describe, it, expect } from 'vitest';
import { foldText, searchMenu } from './search.js';

describe('menu search folding', () => {
  it.each([
    ['Çay', 'cay'],
    ['ŞİŞ KEBAP', 'sis kebap'],
    ['Iğdır Köftesi', 'igdir koftesi'],
    ['  Ayran   Büyük ', 'ayran buyuk'],
    ['Kâşarlı Tost', 'kasarli tost'],
    ['Crème brûlée', 'creme brulee'],
    ['ılık içecek', 'ilik icecek'],
  ])('%s folds to %s', (input, expected) => {
    expect(foldText(input)).toBe(expected);
  });
});

describe('searchMenu', () => {
  const menu = [
    { id: 1, name: 'Ayran' },
    { id: 2, name: 'Çay' },
    { id: 3, name: 'Şiş Kebap' },
    { id: 4, name: 'Adana Kebap' },
    { id: 5, name: 'Türk Kahvesi' },
    { id: 6, name: 'Fincan Çay' },
  ];
  const names = (q) => searchMenu(menu, q).map((m) => m.name);

  it.each([
    ['cay', ['Çay', 'Fincan Çay']],
    ['CAY', ['Çay', 'Fincan Çay']],
    ['sis', ['Şiş Kebap']],
    ['kebap', ['Şiş Kebap', 'Adana Kebap']],
    ['kebap adana', ['Adana Kebap']],
    ['turk kah', ['Türk Kahvesi']],
    ['yok', []],
    ['   ', []],
  ])('"%s" finds %j', (q, expected) => {
    expect(names(q)).toEqual(expected);
  });

  it('puts names that start with the query before other matches', () => {
    expect(names('ay')).toEqual(['Ayran', 'Çay', 'Fincan Çay']);
  });
});
