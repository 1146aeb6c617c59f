import { describe, expect, it, vi } from 'vitest';
import { idleTimer, landingView, mayOpen, navFor } from './session.js';
import { loginErrorText } from './login.js';

const caps = {
  admin: ['public', 'session', 'menu_read', 'tables', 'order_read', 'order_taking', 'cancel', 'payments', 'board', 'reports', 'settings', 'audit'],
  cashier: ['public', 'session', 'menu_read', 'tables', 'order_read', 'order_taking', 'cancel', 'payments', 'board', 'reports'],
  waiter: ['public', 'session', 'menu_read', 'tables', 'order_read', 'order_taking', 'cancel', 'payments'],
  kitchen: ['public', 'session', 'menu_read', 'order_read', 'board'],
};

describe('navigation by role', () => {
  it.each([
    ['admin', ['tables', 'orders', 'reports', 'settings', 'audit'], 'tables'],
    ['cashier', ['tables', 'orders', 'reports'], 'tables'],
    ['waiter', ['tables'], 'tables'],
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
  it('shows the throttle wait and hides every other cause', () => {
    expect(loginErrorText('Çok fazla hatalı deneme, 30 sn bekleyin')).toBe('Çok fazla hatalı deneme, 30 sn bekleyin');
    expect(loginErrorText('geçersiz PIN')).toBe('Geçersiz PIN');
    expect(loginErrorText('kullanıcılar sorgulanamadı: disk I/O error')).toBe('Geçersiz PIN');
  });
});
