import { describe, it, expect, vi, afterEach } from 'vitest';
import { call, Login, GetOrder, ProcessPayment, ProcessPaymentForItems, ApplyDiscount, RemoveDiscount, MarkItemComplimentary, CancelOrder, CancelOrderItem, RemoveOrderItem, setApprovalPrompt, setSessionExpiredHandler, launchToken, isUnknownOperation, needsApproval, BridgeError, RefundOrder, ReopenOrder, MoveOrderItems } from './bridge.js';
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
    ['refusal with its kind', reply(404, '{"error":"sipariş bulunamadı: record not found","kind":"not_found"}'),
      { message: 'sipariş bulunamadı: record not found', kind: 'not_found', code: '', status: 404 }],
    ['refusal with a code', reply(403, '{"error":"Yönetici onayı gerekli","kind":"permission_denied","code":"manager_approval"}'),
      { message: 'Yönetici onayı gerekli', kind: 'permission_denied', code: 'manager_approval', status: 403 }],
    // The body's kind decides, not the status.
    ['kind over status', reply(400, '{"error":"x","kind":"failed_precondition"}'), { message: 'x', kind: 'failed_precondition', status: 400 }],
    ['no kind: taken from the status', reply(409, '{"error":"sipariş açık değil"}'), { message: 'sipariş açık değil', kind: 'failed_precondition', status: 409 }],
    ['not JSON', reply(403, 'forbidden'), { message: 'HTTP 403', kind: 'permission_denied', status: 403 }],
    ['unknown status', reply(502, ''), { message: 'HTTP 502', kind: 'internal', status: 502 }],
    ['garbled success', reply(200, '<html>'), { message: 'geçersiz yanıt: GetTables', kind: 'internal', status: 200 }],
  ])('%s', async (_n, response, want) => {
    browserPage();
    vi.stubGlobal('fetch', vi.fn(async () => response));
    const p = call('GetTables');
    if ('resolves' in want) return expect(p).resolves.toEqual(want.resolves);
    const err = await p.catch((e) => e);
    expect(err).toBeInstanceOf(BridgeError);
    expect(err).toMatchObject(want);
    // Screens print failures into text: the program's words, no prefix.
    expect(String(err)).toBe(want.message);
    expect(`Hata: ${err}`).toBe(`Hata: ${want.message}`);
  });

  it('a network failure is "unavailable" with the browser\'s text', async () => {
    browserPage();
    vi.stubGlobal('fetch', vi.fn(async () => { throw new TypeError('Failed to fetch'); }));
    await expect(call('GetTables')).rejects.toMatchObject({ message: 'Failed to fetch', kind: 'unavailable' });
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
});

describe('deciding by kind and code, never by wording', () => {
  it.each([
    ['unknown operation', new BridgeError('x', 'not_found', { code: 'unknown_operation' }), { unknown: true, approval: false }],
    // The old wording without the code: some other not-found.
    ['"bilinmeyen işlem" text alone', new BridgeError('bilinmeyen işlem: ImportMenuCSVReport', 'not_found'), { unknown: false, approval: false }],
    ['plain string', 'bilinmeyen işlem: ImportMenuCSVReport', { unknown: false, approval: false }],
    ['approval needed, any wording', new BridgeError('Onay lazım', 'permission_denied', { code: 'manager_approval' }), { unknown: false, approval: true }],
    // "No right at all" reads alike but must not open the pad.
    ['no right', new BridgeError('Yönetici onayı gerekli', 'permission_denied'), { unknown: false, approval: false }],
    ['code under another kind', new BridgeError('x', 'failed_precondition', { code: 'manager_approval' }), { unknown: false, approval: false }],
    ['nothing', undefined, { unknown: false, approval: false }],
  ])('%s', (_n, err, want) => {
    expect(isUnknownOperation(err)).toBe(want.unknown);
    expect(needsApproval(err)).toBe(want.approval);
  });
});

// Bodies the program sends for the refusals the approval pad deals with.
const APPROVAL = { status: 403, body: { error: 'Yönetici onayı gerekli', kind: 'permission_denied', code: 'manager_approval' } };
const WRONG_PIN = { status: 401, body: { error: 'geçersiz PIN', kind: 'unauthenticated' } };
const NO_RIGHT = { status: 403, body: { error: 'bu işlem için yetkiniz yok', kind: 'permission_denied' } };
const THROTTLED = { status: 429, body: { error: 'Çok fazla hatalı deneme, 30 sn bekleyin', kind: 'too_many_requests' } };
const SESSION_GONE = { status: 401, body: { error: 'oturum açılmamış', kind: 'unauthenticated' } };

// Answers each call in turn: null → 200 null, else the refusal.
function answering(answers) {
  return vi.fn(async () => {
    const a = answers.shift();
    return a ? reply(a.status, JSON.stringify(a.body)) : reply(200, 'null');
  });
}

describe('manager approval of a void', () => {
  afterEach(() => {
    setApprovalPrompt(null);
    setSessionExpiredHandler(null);
  });

  // The PIN always comes after the reason so the program can never read it
  // as one.
  it.each([
    ['a line, approved at once', () => CancelOrderItem('i1'), [APPROVAL, null], ['1111'], [['i1'], ['i1', '', '1111']], 'ok'],
    ['an order with its reason', () => CancelOrder('o1', 'Masa vazgeçti'), [APPROVAL, null], ['1111'], [['o1', 'Masa vazgeçti'], ['o1', 'Masa vazgeçti', '1111']], 'ok'],
    ['a wrong PIN asks again', () => CancelOrderItem('i1'), [APPROVAL, WRONG_PIN, null], ['0000', '1111'], [['i1'], ['i1', '', '0000'], ['i1', '', '1111']], 'ok'],
    ['a PIN that is no manager\'s asks again', () => CancelOrderItem('i1'), [APPROVAL, APPROVAL, null], ['2222', '1111'], [['i1'], ['i1', '', '2222'], ['i1', '', '1111']], 'ok'],
    ['the pad closed keeps the refusal', () => CancelOrderItem('i1'), [APPROVAL], [''], [['i1']], APPROVAL],
    ['throttled ends the pad', () => CancelOrderItem('i1'), [APPROVAL, THROTTLED], ['0000', '1111'], [['i1'], ['i1', '', '0000']], THROTTLED],
    ['a plain "no right" never opens the pad', () => CancelOrderItem('i1'), [NO_RIGHT], ['1111'], [['i1']], NO_RIGHT],
    // Removing another waiter's unsent line has no reason: the PIN comes second.
    ['another\'s unsent line removed with approval', () => RemoveOrderItem('i2'), [APPROVAL, WRONG_PIN, null], ['0000', '1111'], [['i2'], ['i2', '0000'], ['i2', '1111']], 'ok'],
    // A cashier's refund and reopen: the PIN trails the refund and the reason.
    ['a refund approved after a wrong PIN', () => RefundOrder('o1', { amount: 5000, method: 'cash', reason: 'soğuk' }), [APPROVAL, WRONG_PIN, null], ['0000', '1111'],
      [['o1', { amount: 5000, method: 'cash', reason: 'soğuk' }], ['o1', { amount: 5000, method: 'cash', reason: 'soğuk' }, '0000'], ['o1', { amount: 5000, method: 'cash', reason: 'soğuk' }, '1111']], 'ok'],
    ['a reopen with its reason', () => ReopenOrder('o1', 'yanlışlıkla kapatıldı'), [APPROVAL, null], ['1111'], [['o1', 'yanlışlıkla kapatıldı'], ['o1', 'yanlışlıkla kapatıldı', '1111']], 'ok'],
  ])('%s', async (_n, run, answers, pins, sent, outcome) => {
    browserPage();
    const fetch = answering([...answers]);
    vi.stubGlobal('fetch', fetch);
    const asked = [...pins];
    const prompt = vi.fn(async () => asked.shift());
    setApprovalPrompt(prompt);
    const expired = vi.fn();
    setSessionExpiredHandler(expired);
    const p = run();
    if (outcome === 'ok') await expect(p).resolves.toBeNull();
    else await expect(p).rejects.toMatchObject({ message: outcome.body.error, kind: outcome.body.kind });
    expect(fetch.mock.calls.map(([, init]) => JSON.parse(init.body))).toEqual(sent);
    if (outcome === NO_RIGHT) expect(prompt).not.toHaveBeenCalled();
    // The first pad opens clean; each one after a refused PIN says why.
    const reasons = prompt.mock.calls.map(([why]) => why);
    if (reasons.length) expect(reasons[0]).toBe('');
    for (const why of reasons.slice(1)) expect(why).not.toBe('');
    // A wrong manager PIN is not the desk's session ending.
    expect(expired).not.toHaveBeenCalled();
  });
});

describe('discounts and ikram beyond the limit', () => {
  afterEach(() => setApprovalPrompt(null));
  const OVER_LIMIT = { status: 403, body: { error: 'indirim yetkiniz yok: en fazla %20', kind: 'permission_denied', code: 'manager_approval' } };
  const d = { scope: 'order', kind: 'percent', value: 250, reason: 'Müdavim' };

  it.each([
    ['an order discount', () => ApplyDiscount('o1', d), [['o1', d], ['o1', d, '1111']]],
    ['removing one', () => RemoveDiscount('o1', 'd1'), [['o1', 'd1'], ['o1', 'd1', '1111']]],
    ['an ikram', () => MarkItemComplimentary('i1', 2, 'Müdavim'), [['i1', 2, 'Müdavim'], ['i1', 2, 'Müdavim', '1111']]],
  ])('%s is sent again with the PIN last; the pad says why it asks', async (_n, run, sent) => {
    browserPage();
    const fetch = answering([OVER_LIMIT, null]);
    vi.stubGlobal('fetch', fetch);
    const prompt = vi.fn(async () => '1111');
    setApprovalPrompt(prompt);
    await expect(run()).resolves.toBeNull();
    expect(fetch.mock.calls.map(([, init]) => JSON.parse(init.body))).toEqual(sent);
    expect(prompt.mock.calls).toEqual([['', 'indirim yetkiniz yok: en fazla %20']]);
  });

  it('a discount above what is left never opens the pad', async () => {
    browserPage();
    vi.stubGlobal('fetch', answering([{ status: 400, body: { error: 'indirim ödenecek tutarı aşıyor', kind: 'invalid_input' } }]));
    const prompt = vi.fn();
    setApprovalPrompt(prompt);
    await expect(ApplyDiscount('o1', d)).rejects.toMatchObject({ message: 'indirim ödenecek tutarı aşıyor', kind: 'invalid_input' });
    expect(prompt).not.toHaveBeenCalled();
  });

  it('a void\'s pad keeps its own wording', async () => {
    browserPage();
    vi.stubGlobal('fetch', answering([APPROVAL, null]));
    const prompt = vi.fn(async () => '1111');
    setApprovalPrompt(prompt);
    await CancelOrderItem('i1');
    expect(prompt.mock.calls).toEqual([['', '']]);
  });
});

describe('a payment with a tip', () => {
  it.each([
    ['card, nothing received', () => ProcessPayment('o1', 'Kredi Kartı', 5000, 'u1', 0, { amount: 500, method: 'card' }),
      ['o1', 'Kredi Kartı', 5000, 'u1', null, { amount: 500, method: 'card' }]],
    ['lines in cash', () => ProcessPaymentForItems('o1', ['a'], 'Nakit', 6000, 'u1', 6000, { amount: 1000, method: 'cash' }),
      ['o1', ['a'], 'Nakit', 6000, 'u1', 6000, { amount: 1000, method: 'cash' }]],
    ['no tip keeps the short form', () => ProcessPayment('o1', 'Nakit', 5000, 'u1'), ['o1', 'Nakit', 5000, 'u1']],
  ])('%s', async (_n, run, args) => {
    browserPage();
    const fetch = vi.fn(async () => reply(200, 'null'));
    vi.stubGlobal('fetch', fetch);
    await run();
    expect(JSON.parse(fetch.mock.calls[0][1].body)).toEqual(args);
  });
});

describe('moving lines', () => {
  it('sends no table as null, so the lines go to a new paket order', async () => {
    browserPage();
    const fetch = answering([null]);
    vi.stubGlobal('fetch', fetch);
    await MoveOrderItems('o1', [{ item_id: 'i1', quantity: 2 }]);
    expect(JSON.parse(fetch.mock.calls[0][1].body)).toEqual(['o1', [{ item_id: 'i1', quantity: 2 }], null]);
  });
});

describe('session expiry', () => {
  afterEach(() => setSessionExpiredHandler(null));

  it.each([
    ['a call on the session, refused as unauthenticated', () => GetOrder('o1'), SESSION_GONE, true],
    ['the same with other wording', () => GetOrder('o1'), { status: 401, body: { error: 'Lütfen tekrar giriş yapın', kind: 'unauthenticated' } }, true],
    ['a login with a wrong PIN', () => Login('0000'), WRONG_PIN, false],
    ['a refusal of another kind', () => GetOrder('o1'), NO_RIGHT, false],
    // Wording alone never ends a session.
    ['"oturum açılmamış" under another kind', () => GetOrder('o1'), { status: 409, body: { error: 'oturum açılmamış', kind: 'failed_precondition' } }, false],
  ])('%s → handler called: %s', async (_n, run, answer, called) => {
    browserPage();
    vi.stubGlobal('fetch', answering([answer]));
    const expired = vi.fn();
    setSessionExpiredHandler(expired);
    // The caller still gets the refusal either way.
    await expect(run()).rejects.toMatchObject({ kind: answer.body.kind, message: answer.body.error });
    expect(expired).toHaveBeenCalledTimes(called ? 1 : 0);
    if (called) expect(expired.mock.calls[0][0]).toMatchObject({ kind: 'unauthenticated' });
  });
});

describe('window shell calls', () => {
  it('posts {op, args} to the message handler; a rejection\'s text is the failure body', async () => {
    const postMessage = vi.fn(async (msg) => {
      if (msg.args[0] === '0000') throw new Error('{"error":"geçersiz PIN","kind":"unauthenticated"}');
      if (msg.args[0] === '9999') throw new Error('{"error":"Yönetici onayı gerekli","kind":"permission_denied","code":"manager_approval"}');
      if (msg.args[0] === 'raw') throw new Error('WebKit hatası');
      return { user: { id: 'u' } };
    });
    vi.stubGlobal('window', { webkit: { messageHandlers: { brivex: { postMessage } } } });
    vi.stubGlobal('fetch', vi.fn());
    await expect(Login('1234')).resolves.toEqual({ user: { id: 'u' } });
    expect(postMessage).toHaveBeenCalledWith({ op: 'Login', args: ['1234'] });
    const wrong = await Login('0000').catch((e) => e);
    expect(wrong).toBeInstanceOf(BridgeError);
    expect(wrong).toMatchObject({ message: 'geçersiz PIN', kind: 'unauthenticated', code: '' });
    expect(wrong.status).toBeUndefined();
    await expect(Login('9999')).rejects.toMatchObject({ kind: 'permission_denied', code: 'manager_approval' });
    // Not a body: a fault of the shell itself, its text kept.
    await expect(Login('raw')).rejects.toMatchObject({ message: 'WebKit hatası', kind: 'internal' });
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
