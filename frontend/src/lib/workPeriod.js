// The business day as the desk knows it: whether one is open (the top bar's
// badge, the Gün screen), read again on every day or drawer event. The
// first sale of a closed day opens one by itself; the program says so with
// workperiod.opened marked auto_opened, and the desk shows its notice.
import { writable } from 'svelte/store';
import * as api from './bridge.js';
import { tap } from './events.js';
import { showToast } from './toast.js';
import { formatDateTime, formatTime, formatMoney } from './format.js';

export const DAY_EVENTS = ['pos:workperiod.opened', 'pos:workperiod.closed', 'pos:cash.movement'];

/** Who may open the Gün screen: the drawer's right (admin, cashier). */
export const DAY_CAPABILITY = 'drawer';
export const mayUseDay = (caps) => Array.isArray(caps) && caps.includes(DAY_CAPABILITY);

/**
 * {status, period}: status "unknown" until read, "open" or "closed" after,
 * "unsupported" when the program has no business day (an older build);
 * period is the open period or null.
 */
export const workPeriod = writable({ status: 'unknown', period: null });

/** Bumped on every day or drawer event so an open Gün screen reads again. */
export const dayTick = writable(0);

/** The state for an answer of GetCurrentWorkPeriod. */
export function stateOf(period) {
  return period && typeof period === 'object' && period.id ? { status: 'open', period } : { status: 'closed', period: null };
}

export async function refreshWorkPeriod() {
  try {
    const p = await api.GetCurrentWorkPeriod();
    workPeriod.set(stateOf(p));
  } catch (err) {
    if (api.isUnknownOperation(err)) workPeriod.set({ status: 'unsupported', period: null });
    // any other failure keeps what was known; the next event reads again
  }
}

/** When the period started: the program names it opened_at (started_at in older answers). */
export const openedAt = (p) => p?.opened_at || p?.started_at || '';
/** Who started it. */
export const openedBy = (p) => p?.opened_by_name || p?.started_by_name || p?.opened_by || '';

/** The top bar's badge: {label, tone, title} for a workPeriod state, or null when none is shown. */
export function dayBadge(state) {
  if (!state || state.status === 'unsupported' || state.status === 'unknown') return null;
  if (state.status === 'open') {
    const t = formatTime(openedAt(state.period));
    return {
      label: 'Gün açık',
      tone: 'open',
      title: `Gün açık${t ? ` — ${formatDateTime(openedAt(state.period))}` : ''}, açılış kasası ${formatMoney(state.period.opening_cash)}`,
      since: t,
    };
  }
  return { label: 'Gün kapalı', tone: 'closed', title: 'Gün başlatılmadı', since: '' };
}

/** The text to toast when the first sale opened the day, or '' when the event needs no toast. */
export function autoOpenNotice(payload) {
  if (!payload || typeof payload !== 'object' || !payload.auto_opened) return '';
  if (typeof payload.notice === 'string' && payload.notice.trim() !== '') return payload.notice.trim();
  return 'Gün ilk satışla açıldı';
}

let untap = null;

/** Follows the day's events for the page's lifetime; idempotent. */
export function startWorkPeriodWatch() {
  if (untap) return;
  untap = tap((name, payload) => {
    if (!DAY_EVENTS.includes(name)) return;
    dayTick.update((n) => n + 1);
    if (name === 'pos:workperiod.opened') {
      const notice = autoOpenNotice(payload);
      if (notice) showToast(notice, { kind: 'info' });
    }
    refreshWorkPeriod();
  });
}

/** Test hook. */
export function stopWorkPeriodWatchForTesting() {
  if (untap) untap();
  untap = null;
  workPeriod.set({ status: 'unknown', period: null });
}
