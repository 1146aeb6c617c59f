import { describe, it, expect } from 'vitest';
import { concernsOrder, readShownOrder, isClosedOrder } from './liveOrder.js';
import { BridgeError } from './bridge.js';

describe('concernsOrder', () => {
  it.each([
    ['cancel payload of this order', { order_id: 'o1' }, true],
    ['cancel payload of another order', { order_id: 'o2' }, false],
    ['this order', { id: 'o1', order_number: '1' }, true],
    ['another order', { id: 'o2', order_number: '2' }, false],
    ['payment result of another order', { payment: {}, order: { id: 'o2' } }, false],
    ['payment result of this order', { payment: {}, order: { id: 'o1' } }, true],
    ['no payload', null, true],
    ['unknown shape', { something: 1 }, true],
  ])('%s', (_label, payload, expected) => {
    expect(concernsOrder(payload, 'o1')).toBe(expected);
  });
});

describe('readShownOrder', () => {
  const api = (impl) => ({ GetOrder: impl });
  it.each([
    ['open order', async () => ({ id: 'o1', status: 'open' }), 'update'],
    ['preparing order', async () => ({ id: 'o1', status: 'preparing' }), 'update'],
    ['paid elsewhere', async () => ({ id: 'o1', status: 'paid' }), 'closed'],
    ['cancelled elsewhere', async () => ({ id: 'o1', status: 'cancelled' }), 'closed'],
    ['deleted', async () => { throw new BridgeError('sipariş bulunamadı: record not found', 'not_found'); }, 'closed'],
    // The kind decides: other wording of a missing order still closes it…
    ['deleted, reworded', async () => { throw new BridgeError('Sipariş yok', 'not_found'); }, 'closed'],
    // …and a failure merely mentioning "bulunamadı" keeps what is shown.
    ['printer missing', async () => { throw new BridgeError('yazıcı bulunamadı', 'unavailable'); }, 'keep'],
    ['connection trouble', async () => { throw new BridgeError('HTTP 500', 'internal', { status: 500 }); }, 'keep'],
    ['old plain text', async () => { throw 'sipariş bulunamadı: record not found'; }, 'keep'],
    ['empty answer', async () => null, 'keep'],
  ])('%s', async (_label, impl, kind) => {
    expect((await readShownOrder(api(impl), 'o1')).kind).toBe(kind);
  });

  it('closed statuses', () => {
    expect(['open', 'preparing', 'ready', 'served', 'paid', 'cancelled'].filter((s) => isClosedOrder({ status: s }))).toEqual(['paid', 'cancelled']);
  });
});
