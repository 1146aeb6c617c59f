import { afterEach, describe, expect, it, vi } from 'vitest';
import { createMessageLine } from './messageLine.svelte.js';

afterEach(() => vi.useRealTimers());

describe('message line', () => {
  it('removes a timed message after its time and keeps an untimed one', () => {
    vi.useFakeTimers();
    const m = createMessageLine();
    m.show('Excel dosyası indirildi', 3000);
    vi.advanceTimersByTime(2999);
    expect(m.text).toBe('Excel dosyası indirildi');
    vi.advanceTimersByTime(1);
    expect(m.text).toBe('');
    m.show('Hata: disk dolu');
    vi.advanceTimersByTime(60000);
    expect(m.text).toBe('Hata: disk dolu');
  });

  it('does not let an earlier timer clear a newer message', () => {
    vi.useFakeTimers();
    const m = createMessageLine();
    m.show('Excel dosyası indirildi', 3000);
    vi.advanceTimersByTime(2000);
    m.show('12 ürün fiyatı güncellendi', 5000);
    vi.advanceTimersByTime(1500);
    expect(m.text).toBe('12 ürün fiyatı güncellendi');
    vi.advanceTimersByTime(3500);
    expect(m.text).toBe('');
  });
});
