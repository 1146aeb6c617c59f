import { describe, it, expect, vi, beforeEach, afterEach } from 'vitest';
import { get } from 'svelte/store';
import { dispatch, resetEventsForTesting } from './events.js';
import { toasts, showToast, dismissToast, clearToasts, MAX_TOASTS } from './toast.js';
import { startDeskAlerts, stopDeskAlertsForTesting } from './deskAlerts.js';

beforeEach(() => {
  vi.useFakeTimers();
  startDeskAlerts();
});
afterEach(() => {
  stopDeskAlertsForTesting();
  resetEventsForTesting();
  clearToasts();
  vi.useRealTimers();
});

describe('desk alerts', () => {
  it('show the message until closed, once however often it comes', () => {
    for (let i = 0; i < 3; i++) {
      dispatch('pos:desk.alert', { code: 'pin_flood', message: 'Çok sayıda hatalı PIN denemesi' });
    }
    expect(get(toasts)).toMatchObject([{ kind: 'error', title: 'Çok sayıda hatalı PIN denemesi', sticky: true }]);
    vi.advanceTimersByTime(60 * 60 * 1000);
    expect(get(toasts)).toHaveLength(1);
    dismissToast(get(toasts)[0].id);
    expect(get(toasts)).toEqual([]);
  });

  it('outlast a burst of ordinary toasts', () => {
    dispatch('pos:desk.alert', { code: 'audit_write_failed', message: 'Denetim kaydı yazılamadı' });
    for (let i = 0; i < MAX_TOASTS + 2; i++) showToast(`Kaydedildi ${i}`, { kind: 'success' });
    const titles = get(toasts).map((t) => t.title);
    expect(titles).toHaveLength(MAX_TOASTS);
    expect(titles[0]).toBe('Denetim kaydı yazılamadı');
    expect(titles.at(-1)).toBe(`Kaydedildi ${MAX_TOASTS + 1}`);
  });

  it('ignore payloads without a message and other events', () => {
    for (const payload of [null, {}, { code: 'x' }, { message: '   ' }, { message: 42 }]) {
      dispatch('pos:desk.alert', payload);
    }
    dispatch('pos:print.failed', { message: 'not an alert' });
    expect(get(toasts)).toEqual([]);
  });
});
