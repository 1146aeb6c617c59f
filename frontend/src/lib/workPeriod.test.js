import { describe, it, expect, vi, afterEach } from 'vitest';
import { get } from 'svelte/store';
import { stateOf, dayBadge, autoOpenNotice, mayUseDay, workPeriod, dayTick, startWorkPeriodWatch, stopWorkPeriodWatchForTesting } from './workPeriod.js';
import { dispatch, resetEventsForTesting } from './events.js';
import { toasts, clearToasts } from './toast.js';

afterEach(() => {
  stopWorkPeriodWatchForTesting();
  resetEventsForTesting();
  clearToasts();
  vi.unstubAllGlobals();
});

describe('what the desk knows of the day', () => {
  it.each([
    [null, 'closed'],
    [undefined, 'closed'],
    [{}, 'closed'],
    [{ id: 'wp1', opening_cash: 50000 }, 'open'],
  ])('GetCurrentWorkPeriod answering %j → %s', (answer, status) => {
    expect(stateOf(answer).status).toBe(status);
  });

  it('the badge: open with its start and float, closed, nothing before the first read or on an older program', () => {
    const open = dayBadge({ status: 'open', period: { id: 'wp1', opened_at: '2026-12-17T08:30:00+03:00', opening_cash: 50000 } });
    expect(open).toMatchObject({ label: 'Gün açık', tone: 'open' });
    expect(open.title).toContain('500,00 ₺');
    expect(open.since).toMatch(/^\d\d:\d\d$/);
    expect(dayBadge({ status: 'closed', period: null })).toMatchObject({ label: 'Gün kapalı', tone: 'closed' });
    expect(dayBadge({ status: 'unknown', period: null })).toBeNull();
    expect(dayBadge({ status: 'unsupported', period: null })).toBeNull();
  });

  it.each([
    [['public', 'drawer'], true],
    [['public', 'reports'], false], // reading reports is not running the drawer
    [['public', 'tables', 'payments'], false], // a waiter taking payments does not run the drawer
    [[], false],
    [undefined, false],
  ])('capabilities %j may open the Gün screen: %s', (caps, may) => {
    expect(mayUseDay(caps)).toBe(may);
  });
});

describe('the first sale opening the day', () => {
  it.each([
    [{ id: 'wp1', auto_opened: true, notice: 'Gün ilk satışla açıldı (0,00 ₺)' }, 'Gün ilk satışla açıldı (0,00 ₺)'],
    [{ id: 'wp1', auto_opened: true }, 'Gün ilk satışla açıldı'],
    [{ id: 'wp1', auto_opened: false, notice: 'x' }, ''], // opened by hand: the cashier knows
    [null, ''],
  ])('payload %j → notice %j', (payload, text) => {
    expect(autoOpenNotice(payload)).toBe(text);
  });

  it('the event shows the server\'s notice once, bumps the screens and reads the day again', async () => {
    vi.stubGlobal('window', {});
    vi.stubGlobal('location', { search: '', protocol: 'http:', host: 'x' });
    const fetch = vi.fn(async () => ({ ok: true, status: 200, text: async () => JSON.stringify({ id: 'wp9', opening_cash: 0, auto_opened: true }) }));
    vi.stubGlobal('fetch', fetch);
    startWorkPeriodWatch();
    startWorkPeriodWatch(); // idempotent: one toast, not two
    const before = get(dayTick);
    dispatch('pos:workperiod.opened', { id: 'wp9', auto_opened: true, notice: 'Gün açık değildi: ilk satışla açıldı' });
    expect(get(toasts).map((t) => t.title)).toEqual(['Gün açık değildi: ilk satışla açıldı']);
    expect(get(dayTick)).toBe(before + 1);
    await vi.waitFor(() => expect(get(workPeriod).status).toBe('open'));
    expect(fetch.mock.calls[0][0]).toBe('/bridge/GetCurrentWorkPeriod');
    dispatch('pos:cash.movement', { id: 'cm1' });
    expect(get(toasts)).toHaveLength(1);
    expect(get(dayTick)).toBe(before + 2);
  });

  it('an older program without the business day hides the badge', async () => {
    vi.stubGlobal('window', {});
    vi.stubGlobal('location', { search: '', protocol: 'http:', host: 'x' });
    vi.stubGlobal('fetch', vi.fn(async () => ({ ok: false, status: 404, text: async () => JSON.stringify({ error: 'bilinmeyen işlem', kind: 'not_found', code: 'unknown_operation' }) })));
    const { refreshWorkPeriod } = await import('./workPeriod.js');
    await refreshWorkPeriod();
    expect(get(workPeriod).status).toBe('unsupported');
  });
});
