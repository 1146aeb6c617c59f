import { describe, it, expect, vi, afterEach } from 'vitest';
import { call, Login, ProcessPaymentForItems, CancelOrder, CancelOrderItem, setApprovalPrompt, MANAGER_APPROVAL, launchToken, isUnknownOperation } from './bridge.js';
import { subscribe, unsubscribe, dispatch, startEvents, resetEventsForTesting } from './events.js';

afterEach(() => {
  resetEventsForTesting();
  vi.unstubAllGlobals();
});

function browserPage(token = 'tok123') {
  vi.stubGlobal('window', {});
  vi.stubGlobal('location', { search: `?token=${token}`, protocol: 'http:', host: '127.0.0.1:5000' });
}

function reply(status, body) {
  return { ok: status >= 200 && status < 300, status, text: async () => body };
}

describe('browser shell calls', () => {
  it('POSTs the arguments as a JSON array with the launch token', async () => {
    browserPage();
    const fetch = vi.fn(async () => reply(200, '{"is_closed":true}'));
    vi.stubGlobal('fetch', fetch);
    const res = await ProcessPaymentForItems('o1', ['a', 'b'], 'cash', 3800, 'u1');
    expect(res).toEqual({ is_closed: true });
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe('/bridge/ProcessPaymentForItems');
    expect(init.method).toBe('POST');
    expect(init.headers['X-Brivex-Token']).toBe('tok123');
    expect(JSON.parse(init.body)).toEqual(['o1', ['a', 'b'], 'cash', 3800, 'u1']);
  });

  it.each([
    ['null result', reply(200, 'null'), { resolves: null }],
    ['empty body', reply(200, ''), { resolves: null }],
    ['operation error', reply(400, '{"error":"sipariş bulunamadı: record not found"}'), { rejects: 'sipariş bulunamadı: record not found' }],
    ['wrong token', reply(403, 'forbidden'), { rejects: 'HTTP 403' }],
    ['garbled success', reply(200, '<html>'), { rejects: 'geçersiz yanıt: GetTables' }],
  ])('%s', async (_n, response, want) => {
    browserPage();
    vi.stubGlobal('fetch', vi.fn(async () => response));
    const p = call('GetTables');
    if ('resolves' in want) await expect(p).resolves.toEqual(want.resolves);
    else await expect(p).rejects.toBe(want.rejects);
  });

  it('a network failure rejects with a plain string', async () => {
    browserPage();
    vi.stubGlobal('fetch', vi.fn(async () => { throw new TypeError('Failed to fetch'); }));
    await expect(call('GetTables')).rejects.toBe('Failed to fetch');
  });

  it('reads the token from the page URL', () => {
    vi.stubGlobal('location', { search: '?a=1&token=abc%20d' });
    expect(launchToken()).toBe('abc d');
    vi.stubGlobal('location', { search: '' });
    expect(launchToken()).toBe('');
  });
});

describe('optional trailing arguments', () => {
  it.each([
    [['o1'], ['o1']],
    [['o1', ''], ['o1']],
    [['o1', 'Müşteri vazgeçti'], ['o1', 'Müşteri vazgeçti']],
  ])('CancelOrder%j sends %j, so a program without reasons gets the call it knows', async (args, sent) => {
    browserPage();
    const fetch = vi.fn(async () => reply(200, 'null'));
    vi.stubGlobal('fetch', fetch);
    await CancelOrder(...args);
    expect(JSON.parse(fetch.mock.calls[0][1].body)).toEqual(sent);
  });

  it.each([
    ['bilinmeyen işlem: ImportMenuCSVReport', true],
    ['satır 2: fiyat okunamadı (abc)', false],
    [new Error('bilinmeyen işlem'), false],
  ])('%j is an unknown operation: %s', (err, unknown) => expect(isUnknownOperation(err)).toBe(unknown));
});

describe('manager approval of a void', () => {
  afterEach(() => setApprovalPrompt(null));

  // Each call answers in turn; the PIN always comes after the reason so the
  // program can never read it as one.
  it.each([
    ['a line, approved at once', () => CancelOrderItem('i1'), ['1111'], [['i1'], ['i1', '', '1111']], 'ok'],
    ['an order with its reason', () => CancelOrder('o1', 'Masa vazgeçti'), ['1111'], [['o1', 'Masa vazgeçti'], ['o1', 'Masa vazgeçti', '1111']], 'ok'],
    ['a wrong PIN asks again', () => CancelOrderItem('i1'), ['0000', '1111'], [['i1'], ['i1', '', '0000'], ['i1', '', '1111']], 'ok'],
    ['the pad closed keeps the refusal', () => CancelOrderItem('i1'), [''], [['i1']], MANAGER_APPROVAL],
  ])('%s', async (_n, run, pins, sent, outcome) => {
    browserPage();
    const answers = [MANAGER_APPROVAL, ...pins.filter(Boolean).map((p) => (p === '0000' ? 'geçersiz PIN' : null))];
    const fetch = vi.fn(async () => {
      const a = answers.shift();
      return a === null || a === undefined ? reply(200, 'null') : reply(400, JSON.stringify({ error: a }));
    });
    vi.stubGlobal('fetch', fetch);
    const asked = [...pins];
    setApprovalPrompt(async () => asked.shift());
    const p = run();
    if (outcome === 'ok') await expect(p).resolves.toBeNull();
    else await expect(p).rejects.toBe(outcome);
    expect(fetch.mock.calls.map(([, init]) => JSON.parse(init.body))).toEqual(sent);
  });
});

describe('window shell calls', () => {
  it('posts {op, args} to the message handler and unwraps Error rejections to text', async () => {
    const postMessage = vi.fn(async (msg) => {
      if (msg.args[0] === '0000') throw new Error('geçersiz PIN');
      return { user: { id: 'u' } };
    });
    vi.stubGlobal('window', { webkit: { messageHandlers: { brivex: { postMessage } } } });
    vi.stubGlobal('fetch', vi.fn());
    await expect(Login('1234')).resolves.toEqual({ user: { id: 'u' } });
    expect(postMessage).toHaveBeenCalledWith({ op: 'Login', args: ['1234'] });
    await expect(Login('0000')).rejects.toBe('geçersiz PIN');
    expect(globalThis.fetch).not.toHaveBeenCalled();
  });
});

class FakeSocket {
  static all = [];
  constructor(url) {
    this.url = url;
    FakeSocket.all.push(this);
  }
  close() {
    this.onclose?.();
  }
}

describe('events', () => {
  it('delivers window-shell events to every subscriber until unsubscribed', () => {
    vi.stubGlobal('window', { webkit: { messageHandlers: { brivex: {} } } });
    const a = vi.fn();
    const b = vi.fn();
    subscribe('pos:order.created', a);
    subscribe('pos:order.created', b);
    globalThis.window.__brivexEvent('pos:order.created', { id: 'o' });
    globalThis.window.__brivexEvent('pos:order.created', { id: 'o2' });
    expect(a).toHaveBeenCalledTimes(2);
    expect(b).toHaveBeenCalledWith({ id: 'o2' });
    unsubscribe('pos:order.created', 'pos:other');
    dispatch('pos:order.created', {});
    expect(a).toHaveBeenCalledTimes(2);
  });

  it('one throwing callback does not stop the others', () => {
    vi.stubGlobal('window', {});
    const spy = vi.spyOn(console, 'error').mockImplementation(() => {});
    const ok = vi.fn();
    subscribe('pos:x', () => { throw new Error('boom'); });
    subscribe('pos:x', ok);
    dispatch('pos:x', null);
    expect(ok).toHaveBeenCalled();
    spy.mockRestore();
  });

  it('browser shell: listens on the events socket and reconnects after a drop', () => {
    vi.useFakeTimers();
    browserPage('t 1');
    FakeSocket.all = [];
    vi.stubGlobal('WebSocket', FakeSocket);
    const cb = vi.fn();
    startEvents();
    subscribe('pos:payment.completed', cb);
    expect(FakeSocket.all).toHaveLength(1);
    expect(FakeSocket.all[0].url).toBe('ws://127.0.0.1:5000/bridge/events?token=t%201');
    FakeSocket.all[0].onmessage({ data: '{"name":"pos:payment.completed","payload":{"id":"o"}}' });
    FakeSocket.all[0].onmessage({ data: 'not json' });
    expect(cb).toHaveBeenCalledTimes(1);
    expect(cb).toHaveBeenCalledWith({ id: 'o' });

    FakeSocket.all[0].onclose();
    vi.advanceTimersByTime(2500);
    expect(FakeSocket.all).toHaveLength(2);
    FakeSocket.all[1].onmessage({ data: '{"name":"pos:payment.completed","payload":null}' });
    expect(cb).toHaveBeenCalledTimes(2);
    vi.useRealTimers();
  });
});
