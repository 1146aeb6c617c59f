// What a role may open, and the ends of a desk session: logout, idle time
// and the optional logout after each closing payment.
import { get } from 'svelte/store';
import { isLoggedIn, logout } from './stores.js';
import { showToast } from './toast.js';
import { mayUseDay } from './workPeriod.js';

/** Navigation entries and the capability each needs, in bar order. */
export const NAV = [
  { view: 'tables', label: 'Masalar', icon: 'tables', needs: 'tables' },
  { view: 'paket', label: 'Paket', icon: 'bag', needs: 'tables' },
  { view: 'orders', label: 'Siparişler', icon: 'orders', needs: 'board' },
  { view: 'history', label: 'Geçmiş', title: 'Kapanmış Adisyonlar', icon: 'history', needs: 'reports' },
  { view: 'reports', label: 'Raporlar', icon: 'reports', needs: 'reports' },
  { view: 'settings', label: 'Ayarlar', icon: 'settings', needs: 'settings' },
  { view: 'audit', label: 'İşlem Geçmişi', icon: 'clock', needs: 'audit' },
];

/** The entries a user with these capabilities may open. */
export const navFor = (caps) => NAV.filter((n) => caps.includes(n.needs));

/** Where a login lands: the tables, or (kitchen) the orders board. */
export function landingView(caps) {
  const first = navFor(caps)[0];
  return first ? first.view : 'tables';
}

/** Whether the view may be shown ("pos" goes with the tables). */
export function mayOpen(caps, v) {
  if (v === 'pos') return caps.includes('tables');
  // The business day is opened from the top bar's day badge.
  if (v === 'day') return mayUseDay(caps);
  const entry = NAV.find((n) => n.view === v);
  return !!entry && caps.includes(entry.needs);
}

/** Ends the session on both sides; the bridge forgets the user. */
export async function endSession(api) {
  try {
    await api.Logout();
  } catch {
    // the page logs out whatever the bridge says
  }
  logout();
}

export const SESSION_ENDED = 'Oturum sona erdi';

/**
 * The program no longer knows the desk's user (restarted, the user changed
 * or removed): back to the PIN screen, saying why. Given to the bridge as
 * its session-expired handler.
 */
export function sessionExpired(err) {
  if (!get(isLoggedIn)) return;
  logout();
  showToast(SESSION_ENDED, { kind: 'warning', detail: err?.message ?? '' });
}

/**
 * Calls onIdle after `minutes` without input (0: never). Returns
 * {poke, stop}: poke() on every input restarts the wait.
 */
export function idleTimer(minutes, onIdle, timers = globalThis) {
  let handle = null;
  const poke = () => {
    if (handle !== null) timers.clearTimeout(handle);
    handle = minutes > 0 ? timers.setTimeout(onIdle, minutes * 60000) : null;
  };
  const stop = () => {
    if (handle !== null) timers.clearTimeout(handle);
    handle = null;
  };
  poke();
  return { poke, stop };
}
