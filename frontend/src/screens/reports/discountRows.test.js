import { describe, it, expect } from 'vitest';
import { discountReportView, tipsReportView } from './discountRows.js';

describe('the discounts report', () => {
  it('lists reasons and people by amount, totals as the program gives them', () => {
    const v = discountReportView({
      total: 6400,
      count: 3,
      complimentary_total: 2500,
      by_reason: [{ reason: 'Yuvarlama', count: 1, amount: 1000 }, { reason: 'Müdavim', count: 2, amount: 5400 }],
      by_user: [{ user_id: 'u1', name: 'Kasiyer', count: 3, amount: 6400, complimentary: 2500, approved: 3000 }],
      complimentary: [{ name: 'Ayran', quantity: 1, amount: 2500 }],
    });
    expect(v.byReason.map((r) => r.reason)).toEqual(['Müdavim', 'Yuvarlama']);
    expect(v).toMatchObject({ total: 6400, count: 3, complimentaryTotal: 2500, complimentaryCount: 1 });
    expect(v.byUser[0]).toEqual({ name: 'Kasiyer', count: 3, amount: 6400, complimentary: 2500, approved: 3000 });
  });

  it('reads an empty or missing report as nothing given', () => {
    expect(discountReportView(null)).toEqual({ total: 0, count: 0, complimentaryTotal: 0, complimentaryCount: 0, byReason: [], byUser: [], complimentary: [] });
  });
});

describe('the tips report', () => {
  it('per waiter, most first, with the cash that leaves the drawer', () => {
    const v = tipsReportView({
      total: 9000,
      by_waiter: [
        { waiter_id: 'w1', name: 'Ali', cash: 1000, card: 0, total: 1000 },
        { waiter_id: 'w2', name: 'Ayşe', cash: 3000, card: 5000, total: 8000 },
      ],
    });
    expect(v.rows.map((r) => r.name)).toEqual(['Ayşe', 'Ali']);
    expect(v).toMatchObject({ total: 9000, cash: 4000, card: 5000 });
  });

  it('a tip without a waiter still shows', () => {
    expect(tipsReportView({ by_waiter: [{ waiter_id: '', name: '', cash: 500, card: 0, total: 500 }] }).rows[0].name).toBe('Garson yok');
  });
});
