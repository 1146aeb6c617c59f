// Live events from the backend ("pos:order.created", …). The window shell
// calls window.__brivexEvent(name, payload); the browser shell pushes
// {"name", "payload"} messages over a WebSocket. Screens never read the
// payload for their state: an event only tells them to read again.
import { launchToken } from './bridge.js';

const listeners = new Map();

/** Registers callback for every delivery of the named event. */
export function subscribe(name, callback) {
  let set = listeners.get(name);
  if (!set) {
    set = new Set();
    listeners.set(name, set);
  }
  set.add(callback);
  ensureSource();
}

/** Removes every callback registered for each of the given names. */
export function unsubscribe(...names) {
  for (const name of names) listeners.delete(name);
}

// Page-wide observers of every event, untouched by screens' unsubscribe.
const taps = new Set();

/** Calls fn(name, payload) for every event until the returned function is called. */
export function tap(fn) {
  taps.add(fn);
  ensureSource();
  return () => taps.delete(fn);
}

/** Hands one event to its callbacks; one failing callback does not stop the rest. */
export function dispatch(name, payload) {
  for (const fn of [...taps]) {
    try {
      fn(name, payload);
    } catch {
      // an observer's fault is its own
    }
  }
  const set = listeners.get(name);
  if (!set) return;
  for (const cb of [...set]) {
    try {
      cb(payload);
    } catch (err) {
      console.error('[Brivex] olay işlenemedi:', name, err);
    }
  }
}

let socket = null;
let retryTimer = null;
let started = false;
const RETRY_MS = 2000;

function isWindowShell() {
  const w = globalThis.window;
  return !!(w && w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.brivex);
}

function connectSocket() {
  retryTimer = null;
  const loc = globalThis.location;
  const WS = globalThis.WebSocket;
  if (!loc || !WS) return;
  const scheme = loc.protocol === 'https:' ? 'wss:' : 'ws:';
  const url = `${scheme}//${loc.host}/bridge/events?token=${encodeURIComponent(launchToken())}`;
  let ws;
  try {
    ws = new WS(url);
  } catch {
    scheduleReconnect();
    return;
  }
  socket = ws;
  ws.onmessage = (msg) => {
    let ev;
    try {
      ev = JSON.parse(msg.data);
    } catch {
      return;
    }
    if (ev && typeof ev.name === 'string') dispatch(ev.name, ev.payload);
  };
  ws.onclose = () => {
    if (socket === ws) {
      socket = null;
      scheduleReconnect();
    }
  };
  ws.onerror = () => {
    // onclose follows and reconnects
  };
}

function scheduleReconnect() {
  if (retryTimer !== null) return;
  retryTimer = setTimeout(connectSocket, RETRY_MS);
}

/** Starts listening to the shell's events; idempotent. */
export function startEvents() {
  if (started) return;
  started = true;
  if (globalThis.window) globalThis.window.__brivexEvent = dispatch;
  if (!isWindowShell() && launchToken() !== '') connectSocket();
}

function ensureSource() {
  if (!started) startEvents();
}

/** Test hook: forget the connection state so a fresh start can be observed. */
export function resetEventsForTesting() {
  listeners.clear();
  if (socket) {
    const s = socket;
    socket = null;
    try {
      s.close();
    } catch {
      /* already closed */
    }
  }
  if (retryTimer !== null) clearTimeout(retryTimer);
  retryTimer = null;
  started = false;
}
