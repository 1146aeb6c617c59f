import { describe, expect, it } from 'vitest';
import { applyApprovalEvent, approvalDetail, approvalTitle } from './approvalRequests.js';

const request = (itemId, orderId = 'o1', extra = {}) => ({
  order_id: orderId,
  item_id: itemId,
  table_name: 'Masa 5',
  item_name: 'Adana Kebap',
  quantity: 2,
  reason: 'Yanlış sipariş',
  waiter_name: 'Ali',
  ...extra,
});
const order = (id, items, status = 'open') => ({ id, order_number: 'S-1', status, items });

describe('approval requests behind the bell', () => {
  it('adds a request, newest first, and a repeat for the same line replaces the older one', () => {
    let list = applyApprovalEvent([], 'pos:approval.requested', request('i1'));
    list = applyApprovalEvent(list, 'pos:approval.requested', request('i2'));
    list = applyApprovalEvent(list, 'pos:approval.requested', JSON.stringify(request('i1', 'o1', { reason: 'Müşteri vazgeçti' })));
    expect(list.map((r) => [r.item_id, r.reason])).toEqual([
      ['i1', 'Müşteri vazgeçti'],
      ['i2', 'Yanlış sipariş'],
    ]);
  });

  const waiting = [request('i1'), request('i2'), request('i3', 'o2')];
  it.each([
    ['the line is void', 'pos:order.item_cancelled', order('o1', [{ id: 'i1', status: 'cancelled' }, { id: 'i2', status: 'sent' }]), ['i2', 'i3']],
    ['the line is gone', 'pos:order.updated', order('o1', [{ id: 'i2', status: 'ready' }]), ['i2', 'i3']],
    ['the order is paid', 'pos:payment.completed', order('o1', [{ id: 'i1', status: 'sent' }, { id: 'i2', status: 'sent' }], 'paid'), ['i3']],
    ['the order is cancelled', 'pos:order.cancelled', { order_id: 'o1' }, ['i3']],
    ['another order changes', 'pos:order.updated', order('o9', []), ['i1', 'i2', 'i3']],
    ['the line is still sent', 'pos:order.status_changed', order('o1', [{ id: 'i1', status: 'preparing' }, { id: 'i2', status: 'sent' }]), ['i1', 'i2', 'i3']],
    ['a payload is not an order', 'pos:print.failed', { order_id: 'o1', error: 'x' }, ['i1', 'i2', 'i3']],
  ])('when %s the list keeps what still waits', (_, name, payload, left) => {
    expect(applyApprovalEvent(waiting, name, payload).map((r) => r.item_id)).toEqual(left);
  });

  it('returns the same list when nothing changed, so the bell does not redraw', () => {
    expect(applyApprovalEvent(waiting, 'pos:order.updated', order('o9', []))).toBe(waiting);
    expect(applyApprovalEvent(waiting, 'pos:approval.requested', { table_name: 'Masa 1' })).toBe(waiting);
    expect(applyApprovalEvent(waiting, 'pos:order.updated', 'not json')).toBe(waiting);
  });

  it('names the table, the line, who asked and why', () => {
    expect(approvalTitle(request('i1'))).toBe('Masa 5: iptal için onay bekleniyor');
    expect(approvalDetail(request('i1'))).toBe('2× Adana Kebap · Ali · Yanlış sipariş');
    expect(approvalDetail(request('i1', 'o1', { waiter_name: '', reason: '' }))).toBe('2× Adana Kebap');
  });
});
