import { describe, it, expect, vi, beforeEach } from 'vitest';
import { get } from 'svelte/store';
import { appendDigit, canSubmit, login } from './login.js';
import { auth, initialAuth, isLoggedIn, logout, view, currentOrder, notificationsOpen } from './stores.js';

beforeEach(() => auth.set(initialAuth()));

describe('PIN entry', () => {
  it('keeps only the first six digits and ignores other keys', () => {
    const pin = '1234567'.split('').reduce(appendDigit, '');
    expect(pin).toBe('123456');
    expect(appendDigit('12', 'a')).toBe('12');
  });

  it.each([
    ['123', false, false],
    ['1234', false, true],
    ['123456', false, true],
    ['1234', true, false],
  ])('pin %s loading %s → can submit %s', (pin, loading, ok) => expect(canSubmit(pin, loading)).toBe(ok));
});

describe('login', () => {
  it('three digits send nothing and show no error', async () => {
    const api = { Login: vi.fn() };
    expect(await login(api, '123')).toBe(false);
    expect(api.Login).not.toHaveBeenCalled();
    expect(get(auth)).toEqual(initialAuth());
  });

  it('stores the user and tokens on success', async () => {
    const user = { id: 'u1', name: 'Admin', role: 'admin' };
    const api = { Login: vi.fn(async () => ({ user, tokens: { access_token: 'a' }, capabilities: ['tables', 'settings'] })) };
    expect(await login(api, '1234')).toBe(true);
    expect(api.Login).toHaveBeenCalledWith('1234');
    expect(get(auth)).toEqual({ user, tokens: { access_token: 'a' }, capabilities: ['tables', 'settings'], loading: false, error: null });
    expect(get(isLoggedIn)).toBe(true);
  });

  it.each([
    ['geçersiz PIN: record not found'],
    ['kullanıcı aktif değil'],
    [new Error('network down')],
  ])('any failure (%s) reads "Geçersiz PIN"', async (cause) => {
    const api = { Login: vi.fn(async () => { throw cause; }) };
    expect(await login(api, '9999')).toBe(false);
    expect(get(auth)).toMatchObject({ user: null, loading: false, error: 'Geçersiz PIN' });
  });

  it('a new submission clears the previous error while it runs', async () => {
    auth.set({ ...initialAuth(), error: 'Geçersiz PIN' });
    let seen;
    const api = { Login: vi.fn(async () => { seen = get(auth); return { user: { id: 'u' }, tokens: null }; }) };
    await login(api, '1234');
    expect(seen).toMatchObject({ loading: true, error: null });
  });
});

describe('logout', () => {
  it('clears the user, returns to tables, closes notifications and keeps the order', () => {
    auth.set({ user: { id: 'u' }, tokens: {}, loading: false, error: null });
    view.set('reports');
    notificationsOpen.set(true);
    currentOrder.set({ id: 'o1' });
    logout();
    expect(get(auth)).toEqual(initialAuth());
    expect(get(view)).toBe('tables');
    expect(get(notificationsOpen)).toBe(false);
    expect(get(currentOrder)).toEqual({ id: 'o1' });
  });
});
