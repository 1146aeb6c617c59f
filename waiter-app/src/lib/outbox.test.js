import { describe, expect, test } from 'vitest';
import { GAVE_UP_TEXT, Outbox, UNKNOWN_ROUTE_TEXT, classify } from './outbox.js';

function memoryStorage(initial = null) {
  let saved = initial;
  return { load: () => (saved ? JSON.parse(JSON.stringify(saved)) : null), save: (s) => (saved = JSON.parse(JSON.stringify(s))), get: () => saved };
}

// A server stand-in: answers per call from a script, records what arrived.
function scriptedTransport(script) {
  const calls = [];
  const transport = async (path, body, key) => {
    calls.push({ path, body, key });
    const next = script.shift();
    return typeof next === 'function' ? next(path, body, key) : next;
  };
  return { transport, calls };
}

const ok = (body = {}) => ({ status: 200, body });

describe('outbox', () => {
  test('sends in order, one key per action, and resolves a new order for the actions queued on it', async () => {
    const storage = memoryStorage();
    const { transport, calls } = scriptedTransport([ok({ id: 'o-1' }), ok({ id: 'o-1', items: [] }), ok({ id: 'o-1', items: [] })]);
    const box = new Outbox({ storage, transport });
    box.setUser('u1');
    box.enqueue('create', { table_id: 't1' }, { localRef: 'local:a', tableId: 't1' });
    box.enqueue('add', { order_id: 'local:a', menu_item_id: 'cay', quantity: 1, note: '' });
    box.enqueue('send', { order_id: 'local:a' });
    expect(await box.flush()).toBe('done');
    expect(calls.map((c) => c.path)).toEqual(['/api/orders', '/api/orders/add-item', '/api/orders/send-to-kitchen']);
    expect(calls[1].body.order_id).toBe('o-1');
    expect(calls[2].body.order_id).toBe('o-1');
    expect(new Set(calls.map((c) => c.key)).size).toBe(3);
    expect(box.pending()).toEqual([]);
    expect(storage.get().refs).toEqual({});
  });

  test('a lost answer is retried with the same key; a reload keeps the queue and its keys', async () => {
    const storage = memoryStorage();
    const first = scriptedTransport([{ network: true }]);
    const box = new Outbox({ storage, transport: first.transport });
    box.setUser('u1');
    box.enqueue('add', { order_id: 'o-1', menu_item_id: 'cay', quantity: 1 });
    box.enqueue('add', { order_id: 'o-1', menu_item_id: 'su', quantity: 1 });
    expect(await box.flush()).toBe('retry');
    expect(box.pending().length).toBe(2);

    // The page reloads: a new outbox over the same storage.
    const second = scriptedTransport([{ status: 409, body: {}, retryAfter: '1' }, ok({}), ok({})]);
    const again = new Outbox({ storage, transport: second.transport });
    again.setUser('u1');
    expect(await again.flush()).toBe('retry'); // the first attempt is still running on the server
    expect(await again.flush()).toBe('done');
    expect(second.calls.map((c) => c.body.menu_item_id)).toEqual(['cay', 'cay', 'su']);
    expect(second.calls[0].key).toBe(first.calls[0].key);
    expect(second.calls[1].key).toBe(first.calls[0].key);
  });

  test.each([
    [{ status: 200, body: { id: 'o' } }, 'ok'],
    [{ status: 201, body: {} }, 'ok'],
    [{ status: 200, body: null }, 'refused'], // a route the server lacks
    [{ network: true }, 'retry'],
    [{ status: 409, retryAfter: '1' }, 'retry'], // the same key still running
    [{ status: 409, body: { error: 'kapalı siparişe ürün eklenemez' } }, 'refused'],
    [{ status: 429 }, 'retry'],
    [{ status: 503 }, 'retry'],
    [{ status: 401 }, 'auth'],
    [{ status: 400 }, 'refused'],
    [{ status: 404 }, 'refused'],
    [{ status: 422 }, 'refused'],
    [{ status: 500 }, 'refused'],
  ])('answer %j → %s', (answer, verdict) => {
    expect(classify(answer)).toBe(verdict);
  });

  test('a refusal leaves the outbox with the server text, later actions go on, dismiss removes it', async () => {
    const { transport, calls } = scriptedTransport([
      { status: 500, body: { error: 'sipariş kapalı' } },
      ok({}),
    ]);
    const box = new Outbox({ storage: memoryStorage(), transport });
    box.setUser('u1');
    const refused = [];
    box.subscribe((e) => e.type === 'refused' && refused.push(e.text));
    box.enqueue('add', { order_id: 'o-1', menu_item_id: 'cay', quantity: 1 }, { name: 'Çay' });
    box.enqueue('add', { order_id: 'o-2', menu_item_id: 'su', quantity: 1 }, { name: 'Su' });
    expect(await box.flush()).toBe('done');
    expect(calls.length).toBe(2);
    expect(refused).toEqual(['sipariş kapalı']);
    expect(box.refusals.map((r) => [r.meta.name, r.text])).toEqual([['Çay', 'sipariş kapalı']]);
    box.dismiss(box.refusals[0].id);
    expect(box.refusals).toEqual([]);
  });

  test('an order that could not be opened takes its queued actions along', async () => {
    const { transport, calls } = scriptedTransport([{ status: 400, body: { error: 'masa bulunamadı' } }, ok({})]);
    const box = new Outbox({ storage: memoryStorage(), transport });
    box.setUser('u1');
    box.enqueue('create', { table_id: 'gone' }, { localRef: 'local:x', tableId: 'gone' });
    box.enqueue('add', { order_id: 'local:x', menu_item_id: 'cay', quantity: 1 });
    box.enqueue('add', { order_id: 'o-9', menu_item_id: 'su', quantity: 1 });
    expect(await box.flush()).toBe('done');
    expect(calls.map((c) => c.body.menu_item_id ?? 'create')).toEqual(['create', 'su']);
    expect(box.refusals.map((r) => r.kind)).toEqual(['create', 'add']);
  });

  test('an expired session stops sending and keeps everything for the next login', async () => {
    const { transport, calls } = scriptedTransport([{ status: 401, body: { error: 'Geçersiz token' } }, ok({}), ok({})]);
    const box = new Outbox({ storage: memoryStorage(), transport });
    box.setUser('u1');
    box.enqueue('add', { order_id: 'o-1', menu_item_id: 'cay', quantity: 1 });
    box.enqueue('add', { order_id: 'o-1', menu_item_id: 'su', quantity: 1 });
    expect(await box.flush()).toBe('auth');
    expect(await box.flush()).toBe('auth'); // stays stopped until a login
    expect(calls.length).toBe(1);
    expect(box.pending().length).toBe(2);
    box.setUser('u1');
    expect(await box.flush()).toBe('done');
    expect(calls.length).toBe(3);
    expect(calls[1].key).toBe(calls[0].key);
  });

  test("another user's actions wait for that user", async () => {
    const { transport, calls } = scriptedTransport([ok({}), ok({})]);
    const box = new Outbox({ storage: memoryStorage(), transport });
    box.setUser('ayse');
    box.enqueue('add', { order_id: 'o-1', menu_item_id: 'cay', quantity: 1 });
    box.setUser('mehmet');
    box.enqueue('add', { order_id: 'o-1', menu_item_id: 'su', quantity: 1 });
    expect(await box.flush()).toBe('done');
    expect(calls.map((c) => c.body.menu_item_id)).toEqual(['su']);
    expect(box.pending({ all: true }).length).toBe(1);
  });

  test('nothing is retried forever: past the server\'s memory of keys an entry is given up', async () => {
    let now = 1_000_000;
    const { transport, calls } = scriptedTransport([{ network: true }, { network: true }]);
    const box = new Outbox({ storage: memoryStorage(), transport, now: () => now, maxRetryMs: 9 * 60_000 });
    box.setUser('u1');
    box.enqueue('add', { order_id: 'o-1', menu_item_id: 'cay', quantity: 1 }, { name: 'Çay' });
    expect(await box.flush()).toBe('retry');
    now += 5 * 60_000;
    expect(await box.flush()).toBe('retry');
    now += 5 * 60_000;
    expect(await box.flush()).toBe('done');
    expect(calls.length).toBe(2);
    expect(box.refusals.map((r) => r.text)).toEqual([GAVE_UP_TEXT]);
  });

  test('an action not yet sent can be changed or withdrawn; one on its way cannot', async () => {
    let release;
    const { transport, calls } = scriptedTransport([() => new Promise((r) => (release = r)), ok({})]);
    const box = new Outbox({ storage: memoryStorage(), transport });
    box.setUser('u1');
    const a = box.enqueue('add', { order_id: 'o-1', menu_item_id: 'cay', quantity: 1 });
    const b = box.enqueue('add', { order_id: 'o-1', menu_item_id: 'su', quantity: 1 });
    const c = box.enqueue('add', { order_id: 'o-1', menu_item_id: 'kola', quantity: 1 });
    const run = box.flush();
    await Promise.resolve();
    expect(box.amend(a.key, { quantity: 5 })).toBe(false);
    expect(box.withdraw(a.key)).toBe(false);
    expect(box.amend(b.key, { quantity: 3 }, { note: 'x' })).toBe(true);
    expect(box.withdraw(c.key)).toBe(true);
    release(ok({}));
    expect(await run).toBe('done');
    expect(calls.map((x) => [x.body.menu_item_id, x.body.quantity])).toEqual([['cay', 1], ['su', 3]]);
  });

  test('a damaged stored value starts an empty outbox', () => {
    const box = new Outbox({ storage: { load: () => ({ entries: 'x', refs: 5 }), save() {} }, transport: async () => ok() });
    expect(box.pending({ all: true })).toEqual([]);
    expect(box.refs).toEqual({});
  });

  test('an empty success (a server without the route) is shown as refused, not taken as done', async () => {
    const { transport } = scriptedTransport([{ status: 200, body: null }]);
    const box = new Outbox({ storage: memoryStorage(), transport });
    box.setUser('u1');
    box.enqueue('note', { order_item_id: 'i1', note: 'Acısız' }, { name: 'Adana Kebap' });
    expect(await box.flush()).toBe('done');
    expect(box.refusals.map((r) => r.text)).toEqual([UNKNOWN_ROUTE_TEXT]);
  });
});

describe('the order an action is on its way to', () => {
  test('is the resolved server id while the request runs, and nothing otherwise', async () => {
    const seen = [];
    let box;
    const transport = async (path, body) => {
      seen.push([path, box.inFlightOrder()]);
      return ok(path === '/api/orders' ? { id: 'o-9' } : { id: 'o-9', items: [] });
    };
    box = new Outbox({ storage: memoryStorage(), transport });
    box.setUser('u1');
    box.enqueue('create', { table_id: 't1' }, { localRef: 'local:a', tableId: 't1' });
    box.enqueue('add', { order_id: 'local:a', menu_item_id: 'su', quantity: 1 });
    expect(box.inFlightOrder()).toBe('');
    expect(await box.flush()).toBe('done');
    expect(seen).toEqual([
      ['/api/orders', ''],
      ['/api/orders/add-item', 'o-9'],
    ]);
    expect(box.inFlightOrder()).toBe('');
  });
});
