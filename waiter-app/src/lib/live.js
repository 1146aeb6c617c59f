// The live connection to the hub: /ws?token=…, reconnected with a capped,
// jittered backoff. After every reconnect the caller reloads what it shows,
// because events sent while the socket was down are gone.

import { backoffDelay } from './backoff.js';

/**
 * @param url () → the WebSocket URL (with the current token).
 * @param onEvent ({type, payload}) for every event.
 * @param onState ("connected" | "reconnecting") whenever it changes.
 * @param onReconnect () after every successful reconnect (not the first connect).
 */
export function connectLive({ url, onEvent, onState, onReconnect, WS = globalThis.WebSocket, random = Math.random }) {
  let ws = null;
  let attempt = 0;
  let timer = null;
  let stopped = false;
  let everOpen = false;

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
      if (ev && typeof ev.type === 'string') onEvent?.(ev);
    };
    ws.onclose = () => {
      ws = null;
      if (!stopped) schedule();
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
