// The discount and tips reports read into what their tables show. Rows the
// program leaves out (an older build, an empty range) read as empty, and
// every figure is whole kuruş.

import { rowsOf } from './reportRows.js';

const int = (v) => (Number.isFinite(Number(v)) ? Math.trunc(Number(v)) : 0);
const byTotal = (a, b) => b.total - a.total;

// One row of by_reason or by_user: discounts and ikram side by side.
const row = (r, name) => ({
  name,
  discountCount: int(r.discount_count),
  discountAmount: int(r.discount_amount),
  complimentaryQuantity: int(r.complimentary_quantity),
  complimentaryAmount: int(r.complimentary_amount),
  total: r.total !== undefined ? int(r.total) : int(r.discount_amount) + int(r.complimentary_amount),
});

export function discountReportView(report) {
  const byReason = rowsOf(report?.by_reason).map((r) => row(r, r.reason || 'Belirtilmemiş')).sort(byTotal);
  const byUser = rowsOf(report?.by_user).map((u) => row(u, u.name || u.user_id || '—')).sort(byTotal);
  return {
    discountTotal: int(report?.discount_total),
    discountCount: int(report?.discount_count),
    complimentaryTotal: int(report?.complimentary_total),
    complimentaryQuantity: int(report?.complimentary_quantity),
    byReason,
    byUser,
  };
}

export function tipsReportView(report) {
  const rows = rowsOf(report?.by_waiter)
    .map((w) => ({ id: w.waiter_id ?? '', name: w.name || 'Garson yok', cash: int(w.cash), card: int(w.card), total: int(w.total), count: int(w.count) }))
    .sort(byTotal);
  const sum = (k) => rows.reduce((s, r) => s + r[k], 0);
  return {
    rows,
    cash: report?.cash_total !== undefined ? int(report.cash_total) : sum('cash'),
    card: report?.card_total !== undefined ? int(report.card_total) : sum('card'),
    total: report?.total !== undefined ? int(report.total) : sum('total'),
  };
}
