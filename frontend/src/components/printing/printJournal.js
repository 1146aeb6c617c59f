// The print journal on the desktop: the failure badge and the "Yazdırma"
// panel share this state; failures are also announced as toasts. One subscription for the page's
// lifetime (events.js drops every callback of a name on unsubscribe, so
// screens must not own these).
import { writable } from 'svelte/store';
import * as api from '../../lib/bridge.js';
import { subscribe } from '../../lib/events.js';
import { showToast } from '../../lib/toast.js';

export const PRINT_EVENTS = ['pos:print.failed', 'pos:print.done'];

const STATIONS = { receipt: 'Kasa', kitchen: 'Mutfak', bar: 'Bar' };
const KINDS = {
  station_ticket: 'Sipariş fişi',
  cancel_ticket: 'İptal fişi',
  receipt: 'Hesap fişi',
  partial_receipt: 'Kısmi fiş',
  test_page: 'Test sayfası',
  end_of_day: 'Gün sonu fişi',
  // the business day and the drawer
  x_report: 'X raporu',
  z_report: 'Z raporu',
  cash_movement: 'Kasa hareketi fişi',
};

/** "Mutfak" for "kitchen"; an unknown station keeps its own name. */
export function stationLabel(station) {
  if (!station) return '—';
  return STATIONS[station] ?? station;
}

/** The document column: kind, with copies and reprints told apart. */
export function documentLabel(job) {
  if (!job || job.readable === false) return 'Okunamayan kayıt';
  const base = KINDS[job.kind] ?? job.kind ?? '—';
  if (job.copy) return job.kind === 'z_report' ? 'Z raporu (KOPYA)' : 'Fiş kopyası';
  if (job.reprint_of) return `${base} (tekrar)`;
  return base;
}

/** {label, tone} of a job's status for the panel. */
export function statusInfo(job) {
  if (job?.status === 'failed') {
    if (job.resolved) return { label: 'Hata — tekrar yazdırıldı', tone: 'muted' };
    return { label: 'Hata', tone: 'danger' };
  }
  return { label: 'Yazdırıldı', tone: 'ok' };
}

/** Text of the toast for a pos:print.failed payload: the table and the station. */
export function failureToastText(payload) {
  const p = payload ?? {};
  const where = p.table_name
    ? `${p.table_name}`
    : p.order_number
      ? `#${p.order_number}`
      : KINDS[p.kind] ?? 'Test sayfası';
  return `Yazdırılamadı: ${where} — ${stationLabel(p.station)} yazıcısı`;
}

/** "14:05" of an RFC 3339 time, in the restaurant's local clock. */
export function jobTime(text) {
  const d = new Date(text);
  if (Number.isNaN(d.getTime())) return '';
  return d.toLocaleTimeString('tr-TR', { hour: '2-digit', minute: '2-digit' });
}

/** "13.02" of an RFC 3339 time when it is not today (the panel lists 30 days). */
export function jobDay(text, now = new Date()) {
  const d = new Date(text);
  if (Number.isNaN(d.getTime())) return '';
  if (d.toDateString() === now.toDateString()) return '';
  return d.toLocaleDateString('tr-TR', { day: '2-digit', month: '2-digit' });
}

/** Failed jobs since start-up that were not printed again; drives the badge. */
export const failedCount = writable(0);
export const printPanelOpen = writable(false);
/** Bumped on every print event so an open panel reads the journal again. */
export const journalTick = writable(0);
/** Announces a failed job: the table and the station, the printer's error under it. */
export function announceFailure(payload) {
  return showToast(failureToastText(payload), { kind: 'error', detail: payload?.error ?? '' });
}

export async function refreshFailedCount() {
  try {
    const n = await api.CountFailedPrintJobs();
    failedCount.set(Number(n) || 0);
  } catch {
    // the badge keeps its last value
  }
}

let started = false;

/** Subscribes to the print events once and reads the badge's count. */
export function startPrintJournal() {
  refreshFailedCount();
  if (started) return;
  started = true;
  subscribe('pos:print.failed', (payload) => {
    announceFailure(payload);
    refreshFailedCount();
    journalTick.update((n) => n + 1);
  });
  subscribe('pos:print.done', () => {
    refreshFailedCount();
    journalTick.update((n) => n + 1);
  });
}

/** Test hook. */
export function resetPrintJournalForTesting() {
  started = false;
  failedCount.set(0);
  printPanelOpen.set(false);
}
