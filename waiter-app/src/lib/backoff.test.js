import { expect, test } from 'vitest';
import { backoffDelay } from './backoff.js';

test('delays double from the base, stay within the cap and are jittered', () => {
  const low = () => 0;
  const high = () => 0.999999;
  const rows = [0, 1, 2, 3, 4, 5, 6, 10, 50].map((n) => [n, backoffDelay(n, low), backoffDelay(n, high)]);
  expect(rows).toEqual([
    [0, 250, 500],
    [1, 500, 1000],
    [2, 1000, 2000],
    [3, 2000, 4000],
    [4, 4000, 8000],
    [5, 7500, 15000],
    [6, 7500, 15000],
    [10, 7500, 15000],
    [50, 7500, 15000],
  ]);
  // Two phones at the same attempt do not pick the same moment.
  const spread = new Set(Array.from({ length: 20 }, () => backoffDelay(3)));
  expect(spread.size).toBeGreaterThan(1);
  expect(backoffDelay(-3, low)).toBe(250);
  expect(backoffDelay('x', low)).toBe(250);
});
