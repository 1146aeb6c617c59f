import { describe, it, expect } from 'vitest';
import { quickCashAmounts, shortfall, evenShares, keypadKeyFor, deriveDue } from './cashHelp.js';

describe('quick cash', () => {
  it.each([
    [21850, [21850, 25000, 30000, 40000, 50000]],
    [3800, [3800, 5000, 10000, 20000, 50000]],
    [5000, [5000, 10000, 20000, 50000]],
    [10000, [10000, 15000, 20000, 50000]],
    [50000, [50000, 55000, 60000, 100000]],
    [0, []],
  ])('due %i offers %j', (due, amounts) => {
    const q = quickCashAmounts(due);
    expect(q.map((x) => x.amount)).toEqual(amounts);
    if (q.length) expect(q[0].label).toBe('Tam tutar');
  });
});

describe('shortfall', () => {
  it.each([
    [1000, 2250, 1250],
    [2250, 2250, 0],
    [5000, 2250, 0],
  ])('tendered %i for %i misses %i', (t, due, missing) => {
    expect(shortfall(t, due)).toBe(missing);
  });
});

describe('even shares', () => {
  it.each([
    [10000, 3, [3334, 3333, 3333]],
    [21850, 2, [10925, 10925]],
    [21851, 4, [5463, 5463, 5463, 5462]],
    [1, 3, [1, 0, 0]],
    [0, 2, []],
    [100, 0, []],
  ])('%i for %i people', (total, n, shares) => {
    const s = evenShares(total, n);
    expect(s).toEqual(shares);
    if (s.length) expect(s.reduce((a, b) => a + b, 0)).toBe(total);
  });
});

describe('keyboard on the keypad', () => {
  it.each([
    ['7', '7'], ['0', '0'], [',', ','], ['.', ','], ['Backspace', '⌫'], ['Delete', 'C'], ['c', 'C'], ['a', null], ['Enter', null], ['F4', null],
  ])('%s presses %s', (key, pressed) => {
    expect(keypadKeyFor(key)).toBe(pressed);
  });
});

describe('a fixed amount due', () => {
  it.each([
    ['cash, nothing typed: the due amount', 'cash', 0, true, { tendered: 7284, change: 0, missing: 0, canPay: true }],
    ['cash, more typed: change', 'cash', 10000, false, { tendered: 10000, change: 2716, missing: 0, canPay: true }],
    ['cash, too little typed: missing', 'cash', 5000, false, { tendered: 5000, change: 0, missing: 2284, canPay: false }],
    ['card ignores the cash figures', 'card', 7284, false, { change: 0, missing: 0, canPay: true }],
  ])('%s', (_l, method, typed, empty, expected) => {
    expect(deriveDue(7284, method, typed, empty)).toMatchObject(expected);
  });
});
