// The discount and tips reports read into what their tables show. Rows the
// program leaves out (an older build, an empty range) read as empty, and
// every figure is whole kuruş.

import { rowsOf } from './reportRows.js';

const int = (v) => (Number.isFinite(Number(v)) ? Math.trunc(Number(v)) : 0);
const byAmount = (a, b) => b.amount - a.amount;

export function discountReportView(report) {
  const byReason = rowsOf(report?.by_reason)
    .map((r) => ({ reason: r.reason || 'Belirtilmemiş', count: int(r.count), amount: int(r.amount) }))
    .sort(byAmount);
  const byUser = rowsOf(report?.by_user)
    .map((u) => ({
      name: u.name || u.user_name || u.user_id || '—',
      count: int(u.count),
      amount: int(u.amount),
      complimentary: int(u.complimentary),
      approved: int(u.approved),
    }))
    .sort((a, b) => b.amount + b.complimentary - (a.amount + a.complimentary));
  const complimentary = rowsOf(report?.complimentary)
    .map((c) => ({ name: c.name || '—', quantity: int(c.quantity), amount: int(c.amount) }))
    .sort(byAmount);
  const sum = (rows, key) => rows.reduce((s, r) => s + r[key], 0);
  return {
    total: report?.total !== undefined ? int(report.total) : sum(byReason, 'amount'),
    count: report?.count !== undefined ? int(report.count) : sum(byReason, 'count'),
    complimentaryTotal: report?.complimentary_total !== undefined ? int(report.complimentary_total) : sum(complimentary, 'amount'),
    complimentaryCount: report?.complimentary_count !== undefined ? int(report.complimentary_count) : sum(complimentary, 'quantity'),
    byReason,
    byUser,
    complimentary,
  };
}

export function tipsReportView(report) {
  const rows = rowsOf(report?.by_waiter)
    .map((w) => ({ id: w.waiter_id ?? '', name: w.name || 'Garson yok', cash: int(w.cash), card: int(w.card), total: int(w.total) }))
    .sort((a, b) => b.total - a.total);
  const cash = rows.reduce((s, r) => s + r.cash, 0);
  const card = rows.reduce((s, r) => s + r.card, 0);
  return { rows, cash, card, total: report?.total !== undefined ? int(report.total) : cash + card };
}
