import { describe, it, expect } from 'vitest';
import fs from 'node:fs';
import { lineTax, lineDue, taxSummary } from './tax.js';

// The same cases the backend's tests read: the page, the receipt and the
// reports must give the same kuruş for the same lines.
const shared = JSON.parse(fs.readFileSync(new URL('../../../tests/data/tax_cases.json', import.meta.url), 'utf8'));

describe('the shared tax cases', () => {
  it('has cases to check, among them 550 TL at 10 % with prices including tax', () => {
    expect(shared.cases.length).toBeGreaterThan(0);
    expect(shared.cases.some((c) => c.price_includes_tax && c.tax_total === 5000 && c.lines[0]?.total === 55000)).toBe(true);
  });

  it.each(shared.cases.map((c) => [c.name, c]))('%s', (_name, c) => {
    const s = taxSummary(c.lines, c.price_includes_tax);
    expect({ tax_total: s.taxTotal, grand_total: s.grandTotal, by_rate: s.byRate }).toEqual({
      tax_total: c.tax_total,
      grand_total: c.grand_total,
      by_rate: c.by_rate,
    });
    // each line's due adds up to the grand total
    const dues = c.lines.reduce((sum, l) => sum + lineDue(l.total, l.rate, c.price_includes_tax), 0);
    expect(dues).toBe(c.grand_total);
  });
});

describe('lineTax', () => {
  it('stays exact where total × 100 is beyond a float\'s whole numbers', () => {
    // 10^14 kuruş: ×100 exceeds 2^53
    expect(lineTax(100000000000001, 10, true)).toBe(100000000000001 - 90909090909091);
    expect(lineTax(100000000000001, 10, false)).toBe(10000000000000);
  });

  it.each([
    [1000, '10', true, 91], // rates read from text count like numbers
    [1000, null, true, 0],
    [1000, undefined, false, 0],
    [undefined, 10, true, 0],
    [1000, 10.9, false, 100], // a fractional rate counts by its whole part
  ])('%j at %j (included: %s) → %i', (total, rate, incl, tax) => expect(lineTax(total, rate, incl)).toBe(tax));
});
