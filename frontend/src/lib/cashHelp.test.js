import { describe, it, expect } from 'vitest';
import {
  quickCashAmounts, shortfall, evenShares, keypadKeyFor, deriveDue, mixedParts, clampPeople, SPLIT_MIN, SPLIT_MAX,
} from './cashHelp.js';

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
  // The last share takes the odd kuruş; the shares always add up to the total.
  it.each([
    [10000, 3, [3333, 3333, 3334]],
    [21850, 2, [10925, 10925]],
    [21851, 4, [5462, 5462, 5462, 5465]],
    [1, 3, [0, 0, 1]],
    [17000, 2, [8500, 8500]],
    [0, 2, []],
    [100, 0, []],
  ])('%i for %i people', (total, n, shares) => {
    const s = evenShares(total, n);
    expect(s).toEqual(shares);
    if (s.length) expect(s.reduce((a, b) => a + b, 0)).toBe(total);
  });

  it('every count from 2 to 20 adds up and differs only in the last share', () => {
    for (const total of [1, 99, 10001, 21851, 123457]) {
      for (let n = SPLIT_MIN; n <= SPLIT_MAX; n++) {
        const s = evenShares(total, n);
        expect(s.length, `${total}/${n}`).toBe(n);
        expect(s.reduce((a, b) => a + b, 0), `${total}/${n}`).toBe(total);
        expect(new Set(s.slice(0, -1)).size, `${total}/${n}`).toBe(1);
        expect(s[n - 1] - s[0], `${total}/${n}`).toBeGreaterThanOrEqual(0);
        expect(s[n - 1] - s[0], `${total}/${n}`).toBeLessThan(n);
      }
    }
  });

  it.each([[1, 2], [2, 2], [7, 7], [20, 20], [21, 20], ['x', 2], [3.9, 3]])('people %j → %i', (n, out) => {
    expect(clampPeople(n)).toBe(out);
  });
});

describe('Karışık: one type pays part, the next the rest', () => {
  it.each([
    [21500, 10000, { ok: true, first: 10000, rest: 11500 }],
    [21500, 21499, { ok: true, first: 21499, rest: 1 }],
    [21500, 21500, { ok: false }], // the whole amount is no mix
    [21500, 30000, { ok: false }],
    [21500, 0, { ok: false }],
    [0, 100, { ok: false }],
  ])('due %i, first %i', (due, first, out) => {
    const m = mixedParts(due, first);
    expect(m).toMatchObject(out);
    if (m.ok) expect(m.first + m.rest).toBe(due);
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
    ['a voucher likewise', 'other', 0, true, { tendered: 0, change: 0, missing: 0, canPay: true }],
  ])('%s', (_l, method, typed, empty, expected) => {
    expect(deriveDue(7284, method, typed, empty)).toMatchObject(expected);
  });
});
