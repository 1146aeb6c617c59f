import { describe, expect, test } from 'vitest';
import { fold, matches, searchItems } from './search.js';

describe('menu search folding', () => {
  test.each([
    ['cay', 'Çay', true],
    ['sis', 'Şiş Kebap', true],
    ['SIS', 'Şiş Kebap', true],
    ['kebap sis', 'Şiş Kebap', true],
    ['izgara', 'Izgara Köfte', true],
    ['IZGARA', 'ızgara köfte', true],
    ['istanbul', 'İstanbul Kebap', true],
    ['kofte', 'Izgara Köfte', true],
    ['gozleme', 'Peynirli Gözleme', true],
    ['sut', 'Sütlaç', true],
    ['ayran', 'Ayran', true],
    ['çay', 'Cay Bahcesi', true], // marks typed, none stored
    ['kola', 'Çay', false],
    ['sis', 'Adana Kebap', false],
    ['', 'Ayran', true],
  ])('%j in %j → %s', (query, name, expected) => {
    expect(matches(name, query)).toBe(expected);
  });

  test('folding leaves no combining marks behind', () => {
    expect(fold('İÇLİ KÖFTE')).toBe('icli kofte');
    expect(fold('  Şiş   Kebap ')).toBe('sis kebap');
  });

  test('names starting with the query come first, otherwise menu order', () => {
    const items = [{ name: 'Adana Kebap' }, { name: 'Şiş Kebap' }, { name: 'Kebap Tabağı' }, { name: 'Çay' }];
    expect(searchItems(items, 'kebap').map((i) => i.name)).toEqual(['Kebap Tabağı', 'Adana Kebap', 'Şiş Kebap']);
    expect(searchItems(items, '').length).toBe(4);
  });
});
