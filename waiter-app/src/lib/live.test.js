import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { connectLive, SESSION_ENDED } from './live.js';

// A stand-in WebSocket the test drives by hand.
class FakeWS {
  static all = [];
  constructor(url) {
    this.url = url;
    this.readyState = 0;
    FakeWS.all.push(this);
  }
  open() {
    this.readyState = 1;
    this.onopen?.();
  }
  message(obj) {
    this.onmessage?.({ data: JSON.stringify(obj) });
  }
  serverClose(code, reason = '') {
    this.readyState = 3;
    this.onclose?.({ code, reason });
  }
  close() {
    this.readyState = 3;
  }
}

beforeEach(() => {
  vi.useFakeTimers();
  FakeWS.all = [];
});
afterEach(() => vi.useRealTimers());

function start() {
  const seen = { events: [], ended: [], states: [] };
  const live = connectLive({
    url: () => '/ws?token=t',
    WS: FakeWS,
    random: () => 0,
    onEvent: (ev) => seen.events.push(ev.type),
    onState: (s) => seen.states.push(s),
    onEnded: (reason) => seen.ended.push(reason),
  });
  return { live, seen };
}

test('a session ended by the server stays closed and reports its reason once', () => {
  const { seen } = start();
  FakeWS.all[0].open();
  FakeWS.all[0].message({ type: 'order.updated', payload: {} });
  FakeWS.all[0].message({ type: 'session.ended', payload: { reason: 'Kullanıcı silindi' } });
  FakeWS.all[0].serverClose(SESSION_ENDED);
  vi.advanceTimersByTime(60000);
  expect(FakeWS.all).toHaveLength(1);
  expect(seen.events).toEqual(['order.updated']);
  expect(seen.ended).toEqual(['Kullanıcı silindi']);
});

test('without the last message the close frame reason is used; other closes reconnect', () => {
  const a = start();
  FakeWS.all[0].open();
  FakeWS.all[0].serverClose(SESSION_ENDED, 'Oturum kapatıldı');
  expect(a.seen.ended).toEqual(['Oturum kapatıldı']);
  a.live.close();

  FakeWS.all = [];
  const b = start();
  FakeWS.all[0].open();
  for (const code of [1000, 1001, 1006, 4000]) {
    FakeWS.all.at(-1).serverClose(code);
    vi.advanceTimersByTime(20000);
    FakeWS.all.at(-1).open();
  }
  expect(FakeWS.all).toHaveLength(5);
  expect(b.seen.ended).toEqual([]);
  b.live.close();
});
