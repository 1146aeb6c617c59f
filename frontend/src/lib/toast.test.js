import { describe, it, expect, vi, beforeEach, afterEach } from 'vitest';
import { get } from 'svelte/store';
import {
  toasts, showToast, dismissToast, clearToasts, toastError, errorText, MAX_TOASTS, DURATION,
} from './toast.js';

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  clearToasts();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('toasts', () => {
  it('a refusal that ended the session adds no screen toast beside "Oturum sona erdi"', () => {
    const err = Object.assign(new Error('oturum süresi doldu'), { kind: 'unauthenticated', sessionEnded: true });
    expect(toastError('Masalar yüklenemedi', err)).toBeNull();
    expect(get(toasts)).toEqual([]);
    const other = Object.assign(new Error('oturum süresi doldu'), { kind: 'unauthenticated' });
    toastError('Masalar yüklenemedi', other);
    expect(get(toasts).map((t) => t.title)).toEqual(['Masalar yüklenemedi']);
  });

  it('a failed action shows its title and the backend text, and leaves after its time', () => {
    toastError('Kullanıcı kaydedilemedi', 'bu PIN başka bir kullanıcıda kayıtlı');
    expect(get(toasts)).toMatchObject([
      { kind: 'error', title: 'Kullanıcı kaydedilemedi', detail: 'bu PIN başka bir kullanıcıda kayıtlı' },
    ]);
    vi.advanceTimersByTime(DURATION.error - 1);
    expect(get(toasts)).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(get(toasts)).toHaveLength(0);
  });

  it('the same failure repeated shows once and restarts its time', () => {
    toastError('Ürün eklenemedi', 'sipariş bulunamadı');
    vi.advanceTimersByTime(DURATION.error - 100);
    toastError('Ürün eklenemedi', 'sipariş bulunamadı');
    vi.advanceTimersByTime(200);
    expect(get(toasts)).toHaveLength(1);
    toastError('Ürün eklenemedi', 'başka bir neden');
    expect(get(toasts)).toHaveLength(2);
  });

  it('keeps at most the newest few, dropping the oldest', () => {
    for (let i = 0; i < MAX_TOASTS + 2; i++) showToast(`m${i}`);
    const titles = get(toasts).map((t) => t.title);
    expect(titles).toHaveLength(MAX_TOASTS);
    expect(titles.at(-1)).toBe(`m${MAX_TOASTS + 1}`);
    expect(titles).not.toContain('m0');
  });

  it('dismissing one keeps the others and its timer cannot remove a later toast', () => {
    const a = showToast('a', { duration: 1000 });
    showToast('b', { duration: 5000 });
    dismissToast(a);
    vi.advanceTimersByTime(1000);
    expect(get(toasts).map((t) => t.title)).toEqual(['b']);
  });

  it.each([
    ['plain string', 'UNIQUE hatası', 'UNIQUE hatası'],
    ['Error object', new Error('bağlantı koptu'), 'bağlantı koptu'],
    ['nothing', undefined, ''],
    ['number', 42, '42'],
  ])('error text of a %s', (_label, value, expected) => {
    expect(errorText(value)).toBe(expected);
  });

  it('does not repeat the title as detail', () => {
    toastError('İptal hatası', 'İptal hatası');
    expect(get(toasts)[0].detail).toBe('');
  });
});
