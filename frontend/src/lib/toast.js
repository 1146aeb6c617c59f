// Short messages at the edge of the screen: every refusal and failure the
// cashier must see (a console line is invisible on a touch till), and the
// brief "kaydedildi" confirmations. One host component shows them.
import { writable, get } from 'svelte/store';

/** How long a toast stays, in milliseconds; errors stay longer to be read. */
export const DURATION = { error: 7000, warning: 6000, success: 3000, info: 4000 };

/** At most this many are shown; the oldest gives way. */
export const MAX_TOASTS = 4;

/** [{id, kind, title, detail, sticky}], oldest first. */
export const toasts = writable([]);

let nextId = 1;
const timers = new Map();

/** The text of a rejected bridge call or a thrown value. */
export function errorText(err) {
  if (err === null || err === undefined) return '';
  if (typeof err === 'string') return err;
  if (typeof err.message === 'string') return err.message;
  return String(err);
}

/**
 * Shows a toast and returns its id. `title` is the headline ("Kullanıcı
 * kaydedilemedi"), `detail` the backend's own text under it. The same
 * title and detail shown again while still visible only restarts its timer:
 * a burst of identical failures must not bury the screen. A `sticky` toast
 * has no timer and stays until its close button: newer toasts push out the
 * oldest ordinary one first.
 */
export function showToast(title, { kind = 'info', detail = '', duration, sticky = false } = {}) {
  const ms = sticky ? 0 : (duration ?? DURATION[kind] ?? DURATION.info);
  const list = get(toasts);
  const same = list.find((t) => t.kind === kind && t.title === title && t.detail === detail);
  if (same) {
    schedule(same.id, ms);
    return same.id;
  }
  const id = nextId++;
  let next = [...list, { id, kind, title, detail, sticky }];
  while (next.length > MAX_TOASTS) {
    const idx = Math.max(0, next.findIndex((t) => !t.sticky));
    clearTimer(next[idx].id);
    next = next.filter((_, i) => i !== idx);
  }
  toasts.set(next);
  schedule(id, ms);
  return id;
}

/** Removes one toast (its close button, or its timer). */
export function dismissToast(id) {
  clearTimer(id);
  toasts.update((list) => list.filter((t) => t.id !== id));
}

/** Removes every toast (logout, tests). */
export function clearToasts() {
  for (const id of timers.keys()) clearTimeout(timers.get(id));
  timers.clear();
  toasts.set([]);
}

/**
 * A failed action: logs it for the developer and shows the user what failed
 * (`title`) and why, in the backend's words (`err`).
 */
export function toastError(title, err) {
  // A refusal that ended the session is told on the PIN screen already.
  if (err?.sessionEnded) return null;
  const detail = errorText(err);
  console.error(title, detail);
  return showToast(title, { kind: 'error', detail: detail === title ? '' : detail });
}

export const toastSuccess = (title, detail = '') => showToast(title, { kind: 'success', detail });
export const toastWarning = (title, detail = '') => showToast(title, { kind: 'warning', detail });

function schedule(id, ms) {
  clearTimer(id);
  if (ms > 0 && Number.isFinite(ms)) timers.set(id, setTimeout(() => dismissToast(id), ms));
}

function clearTimer(id) {
  const t = timers.get(id);
  if (t !== undefined) clearTimeout(t);
  timers.delete(id);
}
