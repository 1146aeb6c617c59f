import { afterEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { idleTimer, landingView, mayOpen, navFor, sessionExpired, SESSION_ENDED } from './session.js';
import { loginErrorText } from './login.js';
import { BridgeError, GetOrder, setSessionExpiredHandler } from './bridge.js';
import { auth, initialAuth, isLoggedIn, view } from './stores.js';
import { clearToasts, toasts } from './toast.js';

const caps = {
  admin: ['public', 'session', 'menu_read', 'tables', 'order_read', 'order_taking', 'cancel', 'payments', 'board', 'reports', 'settings', 'audit', 'drawer'],
  cashier: ['public', 'session', 'menu_read', 'tables', 'order_read', 'order_taking', 'cancel', 'payments', 'board', 'reports', 'drawer'],
  waiter: ['public', 'session', 'menu_read', 'tables', 'order_read', 'order_taking', 'cancel', 'payments'],
  kitchen: ['public', 'session', 'menu_read', 'order_read', 'board'],
};

describe('navigation by role', () => {
  it.each([
    ['admin', ['tables', 'paket', 'orders', 'history', 'reports', 'settings', 'audit'], 'tables'],
    ['cashier', ['tables', 'paket', 'orders', 'history', 'reports'], 'tables'],
    ['waiter', ['tables', 'paket'], 'tables'],
    ['kitchen', ['orders'], 'orders'],
  ])('%s sees %j and lands on %s', (role, views, landing) => {
    expect(navFor(caps[role]).map((n) => n.view)).toEqual(views);
    expect(landingView(caps[role])).toBe(landing);
  });

  it('keeps the order screen with the tables and unknown views closed', () => {
    expect(mayOpen(caps.waiter, 'pos')).toBe(true);
    expect(mayOpen(caps.kitchen, 'pos')).toBe(false);
    expect(mayOpen(caps.kitchen, 'settings')).toBe(false);
    expect(mayOpen(caps.admin, 'nowhere')).toBe(false);
    // the Gün screen goes with the drawer: admin and cashier, never a waiter taking payments
    expect(mayOpen(caps.cashier, 'day')).toBe(true);
    expect(mayOpen(caps.waiter, 'day')).toBe(false);
    expect(mayOpen(caps.kitchen, 'day')).toBe(false);
  });
});

describe('idle timer', () => {
  it('fires after the minutes without input, restarts on input, never at 0', () => {
    vi.useFakeTimers();
    const idle = vi.fn();
    const t = idleTimer(5, idle);
    vi.advanceTimersByTime(4 * 60000);
    t.poke();
    vi.advanceTimersByTime(4 * 60000);
    expect(idle).not.toHaveBeenCalled();
    vi.advanceTimersByTime(60000);
    expect(idle).toHaveBeenCalledTimes(1);
    const never = vi.fn();
    idleTimer(0, never);
    vi.advanceTimersByTime(10 * 3600000);
    expect(never).not.toHaveBeenCalled();
    vi.useRealTimers();
  });
});

describe('login errors', () => {
  it.each([
    // The throttle's words say how long to wait, whatever they are.
    [new BridgeError('Çok fazla hatalı deneme, 30 sn bekleyin', 'too_many_requests'), 'Çok fazla hatalı deneme, 30 sn bekleyin'],
    [new BridgeError('Biraz bekleyin', 'too_many_requests'), 'Biraz bekleyin'],
    [new BridgeError('geçersiz PIN', 'unauthenticated'), 'Geçersiz PIN'],
    [new BridgeError('kullanıcılar sorgulanamadı: disk I/O error', 'internal'), 'Geçersiz PIN'],
    // The wording alone is not a throttle.
    [new BridgeError('Çok fazla hatalı deneme, 30 sn bekleyin', 'internal'), 'Geçersiz PIN'],
    ['Çok fazla hatalı deneme, 30 sn bekleyin', 'Geçersiz PIN'],
  ])('%s reads %j', (err, shown) => expect(loginErrorText(err)).toBe(shown));
});

describe('session expiry', () => {
  afterEach(() => {
    setSessionExpiredHandler(null);
    clearToasts();
    vi.unstubAllGlobals();
    auth.set(initialAuth());
  });

  function refusing(status, body) {
    vi.stubGlobal('window', {});
    vi.stubGlobal('location', { search: '?token=t' });
    vi.stubGlobal('fetch', vi.fn(async () => ({ ok: false, status, text: async () => JSON.stringify(body) })));
  }

  it('an unauthenticated refusal, in any wording, returns the desk to the PIN screen and says why', async () => {
    auth.set({ ...initialAuth(), user: { id: 'u1' } });
    view.set('reports');
    setSessionExpiredHandler(sessionExpired);
    refusing(401, { error: 'Kullanıcı artık yok', kind: 'unauthenticated' });
    await expect(GetOrder('o1')).rejects.toMatchObject({ kind: 'unauthenticated' });
    expect(get(isLoggedIn)).toBe(false);
    expect(get(view)).toBe('tables');
    expect(get(toasts)).toMatchObject([{ kind: 'warning', title: SESSION_ENDED, detail: 'Kullanıcı artık yok' }]);
  });

  it.each([
    ['a refusal of another kind', { error: 'oturum açılmamış', kind: 'permission_denied' }, true],
    ['nobody logged in', { error: 'oturum açılmamış', kind: 'unauthenticated' }, false],
  ])('%s leaves the screen as it is', async (_n, body, loggedIn) => {
    if (loggedIn) auth.set({ ...initialAuth(), user: { id: 'u1' } });
    setSessionExpiredHandler(sessionExpired);
    refusing(403, body);
    await expect(GetOrder('o1')).rejects.toBeTruthy();
    expect(get(isLoggedIn)).toBe(loggedIn);
    expect(get(toasts)).toEqual([]);
  });
});
