import { describe, expect, test } from 'vitest';
import { approvable, approvalOutcome, approvedRequest, NEEDS_CONNECTION, sendApproval } from './approval.js';

const refusal = (kind, code = 'manager_approval') => ({
  id: 'k1',
  kind,
  code,
  body: { order_item_id: 'i1', reason: 'Yanlış sipariş' },
  meta: { name: 'Adana Kebap' },
});

describe('manager approval typed on the phone', () => {
  test.each([
    ['a void of a sent line', refusal('cancelItem'), true],
    ["removing a colleague's line", refusal('remove'), true],
    ['a refusal without the code (older program)', refusal('cancelItem', ''), false],
    ['a discount beyond what a waiter may give', refusal('discount'), true],
    ['an ikram', refusal('complimentary'), true],
    ['taking a discount back', refusal('removeDiscount'), true],
    ['another action refused', refusal('send'), false],
  ])('%s: offered = %s', (_, r, offered) => expect(approvable(r)).toBe(offered));

  test('resends the refused request with the PIN and the reason it had', () => {
    expect(approvedRequest(refusal('cancelItem'), '1357')).toEqual({
      path: '/api/orders/cancel-item',
      body: { order_item_id: 'i1', reason: 'Yanlış sipariş', approver_pin: '1357' },
    });
  });

  test.each([
    [{ status: 200, body: { id: 'o1' } }, { ok: true, order: { id: 'o1' } }],
    [{ status: 403, body: { error: "Geçersiz yönetici PIN'i", code: 'manager_approval' } }, { ok: false, error: "Geçersiz yönetici PIN'i" }],
    [{ status: 429, body: { error: 'Çok fazla deneme' }, retryAfter: '30' }, { ok: false, error: 'Çok fazla deneme' }],
    [{ status: 500, body: null }, { ok: false, error: 'Sunucu isteği reddetti (500)' }],
    [{ network: true }, { ok: false, error: NEEDS_CONNECTION }],
  ])('answer %j → %j', (answer, outcome) => expect(approvalOutcome(answer)).toEqual(outcome));

  test('goes straight to the server with its own key, never through the outbox', async () => {
    const calls = [];
    const api = { request: async (...a) => (calls.push(a), { status: 200, body: { id: 'o1' } }) };
    await sendApproval(api, refusal('remove'), '2468', 'key-1');
    expect(calls).toEqual([
      ['POST', '/api/orders/remove-item', { body: { order_item_id: 'i1', reason: 'Yanlış sipariş', approver_pin: '2468' }, key: 'key-1' }],
    ]);
  });
});

test('a discount goes again to its own route with the PIN beside what it was', () => {
  const r = { id: 'k2', kind: 'discount', code: 'manager_approval', body: { order_id: 'o1', scope: 'order', kind: 'percent', value: 100, reason: 'Müdavim' } };
  expect(approvedRequest(r, '1357')).toEqual({
    path: '/api/orders/discount',
    body: { order_id: 'o1', scope: 'order', kind: 'percent', value: 100, reason: 'Müdavim', approver_pin: '1357' },
  });
  expect(approvedRequest({ ...r, kind: 'complimentary', body: { order_item_id: 'i1', quantity: 1, reason: 'Müdavim' } }, '1').path).toBe('/api/orders/complimentary');
});
