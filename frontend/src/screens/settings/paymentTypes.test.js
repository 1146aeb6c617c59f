import { describe, it, expect } from 'vitest';
import { checkTypeName, movedIds } from './paymentTypes.js';

const list = [
  { id: 'a', name: 'Nakit' },
  { id: 'b', name: 'Multinet' },
  { id: 'c', name: 'İş Bankası' },
];

describe('payment type names', () => {
  it.each([
    ['  Setcard ', null, { ok: true, name: 'Setcard' }],
    ['', null, { ok: false, error: 'Ödeme türü adı boş olamaz' }],
    ['   ', null, { ok: false, error: 'Ödeme türü adı boş olamaz' }],
    ['x'.repeat(41), null, { ok: false, error: 'Ödeme türü adı en fazla 40 karakter olabilir' }],
    ['MULTINET', null, { ok: false, error: '"MULTINET" adında bir ödeme türü zaten var' }],
    // Turkish casing: "İŞ BANKASI" is the same name, not a new one
    ['İŞ BANKASI', null, { ok: false, error: '"İŞ BANKASI" adında bir ödeme türü zaten var' }],
    ['Multinet', 'b', { ok: true, name: 'Multinet' }], // renaming a type to itself
    ['Nakit', 'b', { ok: false, error: '"Nakit" adında bir ödeme türü zaten var' }],
  ])('%j (editing %s)', (text, exceptId, out) => expect(checkTypeName(text, list, exceptId)).toEqual(out));
});

describe('moving a type', () => {
  it.each([
    [1, -1, ['b', 'a', 'c']],
    [0, 1, ['b', 'a', 'c']],
    [2, -1, ['a', 'c', 'b']],
    [0, -1, null],
    [2, 1, null],
    [5, -1, null],
  ])('index %i by %i', (i, delta, ids) => expect(movedIds(list, i, delta)).toEqual(ids));
});
