// The live connection to the hub: /ws?token=…, reconnected with a capped,
// jittered backoff. After every reconnect the caller reloads what it shows,
// because events sent while the socket was down are gone. A close with
// SESSION_ENDED (the user was deleted or changed, or the login ended) is
// final: no reconnect, onEnded(reason) instead.

import { backoffDelay } from './backoff.js';

/** The server's close code for a session that lost its right. */
export const SESSION_ENDED = 4001;
/** The last message before such a close, carrying {reason}. */
export const SESSION_ENDED_EVENT = 'session.ended';

/**
 * @param url () → the WebSocket URL (with the current token).
 * @param onEvent ({type, payload}) for every event.
 * @param onState ("connected" | "reconnecting") whenever it changes.
 * @param onReconnect () after every successful reconnect (not the first connect).
 * @param onEnded (reason) once the server ended the session; the connection
 *   then stays closed.
 */
export function connectLive({ url, onEvent, onState, onReconnect, onEnded, WS = globalThis.WebSocket, random = Math.random }) {
  let ws = null;
  let attempt = 0;
  let timer = null;
  let stopped = false;
  let everOpen = false;
  let endReason = '';

  function open() {
    if (stopped) return;
    try {
      ws = new WS(url());
    } catch {
      schedule();
      return;
    }
    ws.onopen = () => {
      attempt = 0;
      onState?.('connected');
      if (everOpen) onReconnect?.();
      everOpen = true;
    };
    ws.onmessage = (m) => {
      let ev;
      try {
        ev = JSON.parse(m.data);
      } catch {
        return;
      }
      if (!ev || typeof ev.type !== 'string') return;
      if (ev.type === SESSION_ENDED_EVENT) {
        endReason = typeof ev.payload?.reason === 'string' ? ev.payload.reason : '';
        return;
      }
      onEvent?.(ev);
    };
    ws.onclose = (e) => {
      ws = null;
      if (stopped) return;
      if (e?.code === SESSION_ENDED) {
        stopped = true;
        clearTimeout(timer);
        onEnded?.(endReason || e.reason || '');
        return;
      }
      schedule();
    };
    ws.onerror = () => {};
  }

  function schedule() {
    onState?.('reconnecting');
    clearTimeout(timer);
    timer = setTimeout(open, backoffDelay(attempt++, random));
  }

  open();
  return {
    /** Try at once (e.g. the browser says it is online again). */
    retryNow() {
      if (stopped || (ws && ws.readyState <= 1)) return;
      clearTimeout(timer);
      attempt = 0;
      open();
    },
    close() {
      stopped = true;
      clearTimeout(timer);
      if (ws) {
        ws.onclose = null;
        ws.close();
      }
    },
  };
}
