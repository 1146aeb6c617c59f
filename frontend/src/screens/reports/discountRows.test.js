import { describe, it, expect } from 'vitest';
import { discountReportView, tipsReportView } from './discountRows.js';

describe('the discounts report', () => {
  it('lists reasons and people by what they gave, discounts and ikram apart', () => {
    const v = discountReportView({
      discount_total: 6400,
      discount_count: 3,
      complimentary_total: 2500,
      complimentary_quantity: 1,
      by_reason: [
        { reason: 'Yuvarlama', discount_count: 1, discount_amount: 1000, complimentary_quantity: 0, complimentary_amount: 0, total: 1000 },
        { reason: 'Müdavim', discount_count: 2, discount_amount: 5400, complimentary_quantity: 1, complimentary_amount: 2500, total: 7900 },
      ],
      by_user: [{ user_id: 'u1', name: 'Kasiyer', discount_count: 3, discount_amount: 6400, complimentary_quantity: 1, complimentary_amount: 2500 }],
    });
    expect(v.byReason.map((r) => r.name)).toEqual(['Müdavim', 'Yuvarlama']);
    expect(v).toMatchObject({ discountTotal: 6400, discountCount: 3, complimentaryTotal: 2500, complimentaryQuantity: 1 });
    // a row without its total adds the two
    expect(v.byUser[0]).toEqual({ name: 'Kasiyer', discountCount: 3, discountAmount: 6400, complimentaryQuantity: 1, complimentaryAmount: 2500, total: 8900 });
  });

  it('reads an empty or missing report as nothing given', () => {
    expect(discountReportView(null)).toEqual({ discountTotal: 0, discountCount: 0, complimentaryTotal: 0, complimentaryQuantity: 0, byReason: [], byUser: [] });
  });
});

describe('the tips report', () => {
  it('per waiter, most first, with the cash that leaves the drawer', () => {
    const v = tipsReportView({
      total: 9000,
      cash_total: 4000,
      card_total: 5000,
      by_waiter: [
        { waiter_id: 'w1', name: 'Ali', cash: 1000, card: 0, total: 1000, count: 1 },
        { waiter_id: 'w2', name: 'Ayşe', cash: 3000, card: 5000, total: 8000, count: 3 },
      ],
    });
    expect(v.rows.map((r) => r.name)).toEqual(['Ayşe', 'Ali']);
    expect(v).toMatchObject({ total: 9000, cash: 4000, card: 5000 });
  });

  it('adds up the rows when the totals are missing; a tip without a waiter still shows', () => {
    const v = tipsReportView({ by_waiter: [{ waiter_id: '', name: '', cash: 500, card: 200, total: 700 }] });
    expect(v).toMatchObject({ total: 700, cash: 500, card: 200 });
    expect(v.rows[0].name).toBe('Garson yok');
  });
});
