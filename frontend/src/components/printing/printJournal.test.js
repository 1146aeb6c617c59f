import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import {
  documentLabel, failureToastText, statusInfo, resetPrintJournalForTesting, startPrintJournal, failedCount,
  journalTick,
} from './printJournal.js';
import { toasts, clearToasts } from '../../lib/toast.js';
import { dispatch, resetEventsForTesting } from '../../lib/events.js';
import * as bridge from '../../lib/bridge.js';

describe('print journal texts', () => {
  it.each([
    [{ table_name: 'Masa 3', station: 'kitchen' }, 'Yazdırılamadı: Masa 3 — Mutfak yazıcısı'],
    [{ table_name: '', order_number: '20250115-0007', station: 'bar' }, 'Yazdırılamadı: #20250115-0007 — Bar yazıcısı'],
    [{ station: 'receipt' }, 'Yazdırılamadı: Test sayfası — Kasa yazıcısı'],
    [{ table_name: 'Teras 1', station: 'terrace' }, 'Yazdırılamadı: Teras 1 — terrace yazıcısı'],
    [null, 'Yazdırılamadı: Test sayfası — — yazıcısı'],
    [{ kind: 'z_report', station: 'receipt' }, 'Yazdırılamadı: Z raporu — Kasa yazıcısı'],
  ])('toast for %j', (payload, text) => {
    expect(failureToastText(payload)).toBe(text);
  });

  it.each([
    [{ kind: 'station_ticket' }, 'Sipariş fişi'],
    [{ kind: 'station_ticket', reprint_of: 12 }, 'Sipariş fişi (tekrar)'],
    [{ kind: 'receipt', copy: true, reprint_of: 0 }, 'Fiş kopyası'],
    [{ kind: 'cancel_ticket' }, 'İptal fişi'],
    [{ kind: 'test_page' }, 'Test sayfası'],
    [{ kind: 'receipt', readable: false }, 'Okunamayan kayıt'],
    [{ kind: 'z_report' }, 'Z raporu'],
    [{ kind: 'z_report', copy: true }, 'Z raporu (KOPYA)'],
    [{ kind: 'x_report' }, 'X raporu'],
    [{ kind: 'cash_movement' }, 'Kasa hareketi fişi'],
  ])('document of %j', (job, label) => {
    expect(documentLabel(job)).toBe(label);
  });

  it('a failure that was printed again no longer alarms', () => {
    expect(statusInfo({ status: 'failed', resolved: false }).tone).toBe('danger');
    expect(statusInfo({ status: 'failed', resolved: true }).tone).toBe('muted');
    expect(statusInfo({ status: 'done' }).label).toBe('Yazdırıldı');
  });
});

describe('print journal state', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    resetPrintJournalForTesting();
    resetEventsForTesting();
    clearToasts();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('a failure event raises a toast and reads the count again, once per event', async () => {
    let count = 0;
    const spy = vi.spyOn(bridge, 'CountFailedPrintJobs').mockImplementation(async () => count);
    startPrintJournal();
    startPrintJournal(); // a second login must not subscribe twice
    await vi.runOnlyPendingTimersAsync();
    count = 2;
    dispatch('pos:print.failed', { table_name: 'Masa 3', station: 'kitchen', job_id: 9, error: 'kağıt yok' });
    await vi.waitFor(() => expect(get(failedCount)).toBe(2));
    expect(get(toasts)).toMatchObject([{ kind: 'error', title: 'Yazdırılamadı: Masa 3 — Mutfak yazıcısı', detail: 'kağıt yok' }]);
    expect(get(journalTick)).toBeGreaterThan(0);
    expect(spy).toHaveBeenCalledTimes(3);
  });
});
