import { describe, it, expect } from 'vitest';
import {
  DENOMINATIONS, MAX_PIECES, pieceCount, emptyCount, step, setPieces, countTotal, subtotals,
  difference, signedMoney, cashDifferenceText, needsNote, countList, denominationLabel,
} from './cashCount.js';

describe('the drawer count adds up to the kuruş', () => {
  it('lists every note from 200 ₺ down to 5 ₺ and the coins down to 5 kr', () => {
    expect(DENOMINATIONS.map((d) => d.value)).toEqual([20000, 10000, 5000, 2000, 1000, 500, 100, 50, 25, 10, 5]);
  });

  it.each([
    ['nothing counted', {}, 0],
    ['one of each', Object.fromEntries(DENOMINATIONS.map((d) => [d.value, 1])), 38690],
    // 3×200 + 7×50 + 12×1 + 3×25 kr + 1×5 kr = 600 + 350 + 12 + 0,75 + 0,05
    ['a real evening', { 20000: 3, 5000: 7, 100: 12, 25: 3, 5: 1 }, 96280],
    ['coins only: 40 × 25 kr makes 10 ₺', { 25: 40 }, 1000],
    ['typed text counts as pieces', { 10000: '4', 50: ' 3 ' }, 40150],
    ['unreadable entries count as nothing', { 10000: 'x', 5000: -2, 2000: '1,5', 1000: null }, 0],
    ['an unknown denomination is ignored', { 7: 10, 500: 2 }, 1000],
  ])('%s', (_name, counts, kurus) => {
    expect(countTotal(counts)).toBe(kurus);
  });

  it('keeps notes and coins apart and together they make the total', () => {
    const counts = { 20000: 2, 500: 1, 100: 3, 10: 4 };
    expect(subtotals(counts)).toEqual({ notes: 40500, coins: 340 });
    expect(countTotal(counts)).toBe(40840);
  });

  it('a large drawer stays exact (no float drift)', () => {
    const counts = { 20000: MAX_PIECES, 5: MAX_PIECES };
    expect(countTotal(counts)).toBe(MAX_PIECES * 20005);
  });
});

describe('the steppers', () => {
  it('step up and down, never below zero, and leave the other rows alone', () => {
    let c = emptyCount();
    c = step(c, 5000, +1);
    c = step(c, 5000, +1);
    c = step(c, 100, -1);
    expect(c[5000]).toBe(2);
    expect(c[100]).toBe(0);
    c = step(c, 5000, -5);
    expect(c[5000]).toBe(0);
    expect(countTotal(c)).toBe(0);
  });

  it('a typed count replaces the row; a slip beyond the limit is held at it', () => {
    let c = setPieces(emptyCount(), 2000, '15');
    expect(countTotal(c)).toBe(30000);
    c = setPieces(c, 2000, '1000000');
    expect(c[2000]).toBe(MAX_PIECES);
    expect(step(c, 2000, +1)[2000]).toBe(MAX_PIECES);
  });

  it('an unknown denomination changes nothing', () => {
    const c = emptyCount();
    expect(step(c, 7, 1)).toBe(c);
    expect(setPieces(c, 7, '3')).toBe(c);
  });

  it.each([['0', 0], ['12', 12], [' 7 ', 7], ['', 0], ['-1', 0], ['2.5', 0], ['abc', 0], [null, 0]])(
    'piece count of %j is %i', (typed, n) => expect(pieceCount(typed)).toBe(n));
});

describe('difference against the expected cash', () => {
  it.each([
    // expected, counted, difference, text
    [70000, 50000, -20000, 'Kasa farkı: \u2212200,00 ₺'],
    [70000, 71550, 1550, 'Kasa farkı: +15,50 ₺'],
    [70000, 70000, 0, 'Kasa farkı: 0,00 ₺'],
    [5, 0, -5, 'Kasa farkı: \u22120,05 ₺'],
    [0, 123456789, 123456789, 'Kasa farkı: +1.234.567,89 ₺'],
  ])('expected %i, counted %i → %i', (expected, counted, diff, text) => {
    expect(difference(expected, counted)).toBe(diff);
    expect(cashDifferenceText(difference(expected, counted))).toBe(text);
  });

  it('signs use a true minus so "−200,00" never reads as a dash', () => {
    expect(signedMoney(-20000)).toBe('\u2212200,00 ₺');
    expect(signedMoney(-20000)).not.toContain('-');
  });

  it.each([
    // difference, threshold, note needed
    [-20000, 5000, true],
    [5000, 5000, false], // exactly at the threshold is still fine
    [5001, 5000, true],
    [-5001, 5000, true],
    [0, 0, false],
    [1, 0, true],
    [-20000, undefined, false], // no threshold known: the program decides
    [-20000, -1, false],
  ])('difference %i against threshold %j → note %s', (diff, threshold, needed) => {
    expect(needsNote(diff, threshold)).toBe(needed);
  });
});

describe('the count as it travels', () => {
  it('sends only the pieces there, largest first, and adds up to the counted cash', () => {
    const counts = { ...emptyCount(), 5: 1, 20000: 3, 100: '12', 5000: 0 };
    const list = countList(counts);
    expect(list).toEqual([{ value: 20000, count: 3 }, { value: 100, count: 12 }, { value: 5, count: 1 }]);
    expect(list.reduce((s, e) => s + e.value * e.count, 0)).toBe(countTotal(counts));
    expect(countList(emptyCount())).toEqual([]);
  });

  it.each([[20000, '200 ₺'], [25, '25 kr'], [100000, '1000 ₺'], [1, '1 kr']])('%i kuruş reads %s', (v, label) => {
    expect(denominationLabel(v)).toBe(label);
  });
});
