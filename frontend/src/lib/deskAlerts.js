// What the person at the desk must see at once (a wave of wrong PINs from
// the handhelds, an audit row that could not be written): the backend's
// "pos:desk.alert" with {code, message}. Shown as a toast that stays until
// it is closed, logged in or not; the same alert again while it is shown
// does not stack.
import { tap } from './events.js';
import { showToast } from './toast.js';

export const DESK_ALERT_EVENT = 'pos:desk.alert';

/** Shows one alert payload; returns the toast id, or null for an unusable payload. */
export function showDeskAlert(payload) {
  const message = typeof payload?.message === 'string' ? payload.message.trim() : '';
  if (message === '') return null;
  return showToast(message, { kind: 'error', sticky: true });
}

let untap = null;

/** Listens for desk alerts for the page's lifetime; idempotent. */
export function startDeskAlerts() {
  if (untap) return;
  untap = tap((name, payload) => {
    if (name === DESK_ALERT_EVENT) showDeskAlert(payload);
  });
}

/** Test hook. */
export function stopDeskAlertsForTesting() {
  if (untap) untap();
  untap = null;
}
