import { describe, it, expect } from 'vitest';
import {
  percentAmount, spreadLargestRemainder, partDiscount, lineCharge, discountBase, discountAmount, formatPercent,
  discountLabel, parsePercent, readDiscountForm, complimentaryTotal, OVER_DUE, REASON_NEEDED, OTHER_REASON,
} from './discount.js';
import { taxSummary } from './tax.js';

describe('percentAmount: tenths of a percent, nearest kuruş, halves up', () => {
  it.each([
    [24000, 100, 2400], // %10 of 240,00
    [4550, 125, 569], // 12,5 % of 45,50 = 568,75 → 569
    [1005, 50, 50], // 5 % of 10,05 = 50,25 → 50
    [1010, 50, 51], // 5 % of 10,10 = 50,5 → 51 (half up)
    [1, 500, 1], // half a kuruş goes up
    [1, 499, 0],
    [33333, 1000, 33333], // 100 %
    [0, 100, 0],
    [-500, 100, 0],
    [5000, 0, 0],
  ])('%i × %i‰ → %i', (base, tenths, out) => expect(percentAmount(base, tenths)).toBe(out));

  it('stays exact beyond a float\'s whole numbers', () => {
    // 9·10^15 kuruş × 125: the product is beyond 2^53
    expect(percentAmount(9_000_000_000_000_001, 125)).toBe(Number((9_000_000_000_000_001n * 125n + 500n) / 1000n));
  });
});

describe('spreadLargestRemainder', () => {
  it.each([
    ['three equal lines, one kuruş left to the first', 100, [1000, 1000, 1000], [34, 33, 33]],
    ['in proportion', 1000, [3000, 1000], [750, 250]],
    ['the largest fractions take the left-over kuruş', 10, [333, 333, 334], [3, 3, 4]],
    ['ties go to the earlier line', 2, [100, 100, 100], [1, 1, 0]],
    ['a line of 0 takes nothing', 50, [0, 500, 500], [0, 25, 25]],
    ['more than the lines hold is held to them', 5000, [1000, 2000], [1000, 2000]],
    ['nothing to spread', 0, [100, 200], [0, 0]],
    ['no lines', 100, [], []],
  ])('%s', (_n, amount, weights, parts) => {
    const got = spreadLargestRemainder(amount, weights);
    expect(got).toEqual(parts);
    const total = weights.reduce((a, b) => a + b, 0);
    if (weights.length) expect(got.reduce((a, b) => a + b, 0)).toBe(Math.min(amount, total));
    got.forEach((p, i) => expect(p).toBeLessThanOrEqual(weights[i]));
  });

  it('adds up to the kuruş over many awkward splits', () => {
    for (let amount = 1; amount < 400; amount += 7) {
      const weights = [4550, 1999, 12500, 1, 333];
      const parts = spreadLargestRemainder(amount, weights);
      expect(parts.reduce((a, b) => a + b, 0)).toBe(amount);
    }
  });
});

describe('the order panel\'s figures after a discount', () => {
  // 2 × Adana 180,00 (%10), 1 × Ayran 25,00 (%1), 1 × Çay 15,00 (%1): an order
  // discount of 10 % on 400,00 → 40,00 spread 36,00 / 2,50 / 1,50.
  const order = {
    items: [
      { id: 'a', status: 'sent', total_price: 36000, tax_rate: 10 },
      { id: 'b', status: 'sent', total_price: 2500, tax_rate: 1 },
      { id: 'c', status: 'new', total_price: 1500, tax_rate: 1 },
      { id: 'x', status: 'cancelled', total_price: 9000, tax_rate: 10 },
    ],
  };
  const open = order.items.filter((i) => i.status !== 'cancelled');

  it('KDV is on the discounted amounts, per line', () => {
    const base = discountBase(order, 'order');
    expect(base).toBe(40000);
    const cut = discountAmount({ kind: 'percent', value: 100 }, base);
    const parts = spreadLargestRemainder(cut, open.map(lineCharge));
    expect(parts).toEqual([3600, 250, 150]);
    const lines = open.map((i, k) => ({ total: i.total_price - parts[k], rate: i.tax_rate }));
    // 32400 − ⌊3240000/110⌋ = 2946; 2250 − ⌊225000/101⌋ = 23; 1350 − ⌊135000/101⌋ = 14
    expect(taxSummary(lines, true)).toEqual({ taxTotal: 2983, grandTotal: 36000, byRate: [{ rate: 1, amount: 37 }, { rate: 10, amount: 2946 }] });
    expect(taxSummary(lines, false).grandTotal).toBe(36000 + 3240 + 22 + 13);
  });

  it('a line discount is taken of what the line still charges', () => {
    const discounted = { items: [{ id: 'a', status: 'sent', total_price: 36000, discount: 3600 }] };
    expect(discountBase(discounted, 'item', 'a')).toBe(32400);
    expect(discountAmount({ kind: 'percent', value: 100 }, 32400)).toBe(3240);
  });

  it('paid, cancelled and ikram lines are no base for a discount', () => {
    const o = {
      items: [
        { id: 'p', status: 'paid', total_price: 5000 },
        { id: 'k', status: 'sent', total_price: 0, complimentary: true, list_price: 2500, quantity: 2 },
        { id: 'o', status: 'sent', total_price: 1200, discount: 200 },
      ],
    };
    expect(discountBase(o, 'order')).toBe(1000);
    expect(discountBase(o, 'item', 'p')).toBe(0);
    expect(discountBase(o, 'item', 'k')).toBe(0);
    expect(complimentaryTotal(o)).toBe(5000);
  });

  it.each([
    [{ kind: 'amount', value: 99999 }, 5000, 5000], // an amount never takes more than the base
    [{ kind: 'percent', value: 1000 }, 5000, 5000],
    [{ kind: 'percent', value: 125 }, 4550, 569],
  ])('%j of %i takes %i', (d, base, off) => expect(discountAmount(d, base)).toBe(off));
});

describe('partDiscount: what the units split off to be paid carry', () => {
  it.each([
    [1000, 1, 3, 333], // 333,33 → 333
    [1000, 2, 3, 667], // 666,67 → 667
    [5, 1, 2, 3], // 2,5 → 3 (half up)
    [1000, 3, 3, 1000],
    [0, 1, 3, 0],
  ])('%i over %i of %i units → %i', (d, p, q, out) => expect(partDiscount(d, p, q)).toBe(out));
});

describe('texts', () => {
  it.each([
    [100, '%10'], [125, '%12,5'], [5, '%0,5'], [1000, '%100'],
  ])('%i tenths → %s', (t, s) => expect(formatPercent(t)).toBe(s));

  it('names a discount as the receipt does', () => {
    expect(discountLabel({ kind: 'percent', value: 100, reason: 'Müdavim' })).toBe('İndirim %10 Müdavim');
    expect(discountLabel({ kind: 'amount', value: 1000, reason: 'Yuvarlama' })).toBe('İndirim Yuvarlama');
  });

  it.each([
    ['10', { ok: true, tenths: 100 }],
    ['12,5', { ok: true, tenths: 125 }],
    ['%7.5', { ok: true, tenths: 75 }],
    [' 100 ', { ok: true, tenths: 1000 }],
    ['', { ok: false }],
    ['0', { ok: false }],
    ['100,1', { ok: false }],
    ['12,55', { ok: false }],
    ['-5', { ok: false }],
    ['on', { ok: false }],
  ])('percentage %j', (text, out) => expect(parsePercent(text)).toMatchObject(out));
});

describe('the discount dialog\'s answer', () => {
  const form = (over) => ({ scope: 'order', kind: 'percent', text: '10', reason: 'Müdavim', ...over });

  it.each([
    ['10 % of the order', form({}), 24000, { ok: true, amount: 2400, discount: { scope: 'order', kind: 'percent', value: 100, reason: 'Müdavim' } }],
    ['an amount on a line', form({ scope: 'item', itemId: 'i1', kind: 'amount', text: '12,50' }), 5000,
      { ok: true, amount: 1250, discount: { scope: 'item', item_id: 'i1', kind: 'amount', value: 1250, reason: 'Müdavim' } }],
    ['"Diğer" sends the typed reason', form({ reason: OTHER_REASON, otherText: '  Doğum günü ' }), 24000,
      { ok: true, discount: { reason: 'Doğum günü' } }],
    ['an amount above what is left', form({ kind: 'amount', text: '300' }), 24000, { ok: false, error: OVER_DUE }],
    ['no reason', form({ reason: '' }), 24000, { ok: false, error: REASON_NEEDED }],
    ['"Diğer" left empty', form({ reason: OTHER_REASON, otherText: ' ' }), 24000, { ok: false, error: REASON_NEEDED }],
    ['a percentage that gives nothing', form({ text: '0,1' }), 100, { ok: false }],
    ['an unreadable amount', form({ kind: 'amount', text: '12,345' }), 24000, { ok: false }],
  ])('%s', (_n, f, base, out) => expect(readDiscountForm(f, base)).toMatchObject(out));

  it('sends no item id on an order discount', () => {
    expect(readDiscountForm(form({ itemId: 'i9' }), 1000).discount).not.toHaveProperty('item_id');
  });
});

// The same cases the backend's tests read: the panel, the receipt and the
// reports must give the same kuruş for the same order.
import fs from 'node:fs';
import { allocateDiscounts } from './discount.js';

const shared = JSON.parse(fs.readFileSync(new URL('../../../tests/data/discount_cases.json', import.meta.url), 'utf8'));

describe('the shared discount cases', () => {
  it('has cases of each kind to check', () => {
    expect(shared.percent_cases.length).toBeGreaterThan(0);
    expect(shared.spread_cases.length).toBeGreaterThan(0);
    expect(shared.cases.length).toBeGreaterThan(0);
  });

  it.each(shared.percent_cases.map((c) => [c.base, c.tenths, c.amount]))('%i × %i‰ → %i', (base, tenths, amount) =>
    expect(percentAmount(base, tenths)).toBe(amount));

  it.each(shared.spread_cases.map((c) => [c.amount, c.weights, c.parts]))('%i over %j → %j', (amount, weights, parts) =>
    expect(spreadLargestRemainder(amount, weights)).toEqual(parts));

  it.each(shared.cases.map((c) => [c.name, c]))('%s', (_n, c) => {
    const { lineDiscounts, discountAmounts } = allocateDiscounts(c.lines, c.discounts);
    const counted = c.lines.filter((l) => l.status !== 'cancelled');
    const charged = counted.map((l) => ({ total: l.total - (lineDiscounts[l.id] ?? 0), rate: l.rate }));
    const tax = taxSummary(charged, c.price_includes_tax);
    const subTotal = counted.reduce((s, l) => s + l.total, 0);
    const discountTotal = counted.reduce((s, l) => s + (lineDiscounts[l.id] ?? 0), 0);
    const lineDiscountsShown = Object.fromEntries(Object.entries(lineDiscounts).filter(([id]) => id in c.line_discounts));
    expect({
      line_discounts: lineDiscountsShown,
      discount_amounts: discountAmounts,
      sub_total: subTotal,
      discount_total: discountTotal,
      tax_total: tax.taxTotal,
      grand_total: subTotal - discountTotal + (c.price_includes_tax ? 0 : tax.taxTotal),
      by_rate: tax.byRate,
    }).toEqual({
      line_discounts: c.line_discounts,
      discount_amounts: c.discount_amounts,
      sub_total: c.sub_total,
      discount_total: c.discount_total,
      tax_total: c.tax_total,
      grand_total: c.grand_total,
      by_rate: c.by_rate,
    });
  });
});
