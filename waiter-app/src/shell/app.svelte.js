// The shell every screen of the handheld app shares: the session, the
// outbox and its sending loop, the live connection, the connection banner
// and the toasts. Screens (waiter/, kitchen/) subscribe to live events and
// to "reload" (after a login or a reconnect, when everything shown must be
// read again).

import { createApi } from '../lib/api.js';
import { backoffDelay } from '../lib/backoff.js';
import { connectLive } from '../lib/live.js';
import { Outbox, localStore } from '../lib/outbox.js';
import { clearSession, loadSession, login, refresh, saveSession } from '../lib/session.js';

export const app = $state({
  session: null,
  conn: 'connecting', // "connecting" | "connected" | "reconnecting"
  online: typeof navigator === 'undefined' ? true : navigator.onLine !== false,
  pending: 0, // outbox entries of the current user
  outboxVersion: 0, // bumps on every outbox change, for screens that read its entries
  refusals: [],
  toasts: [],
});

export const api = createApi({ getToken: () => app.session?.access_token ?? '' });

export const outbox = new Outbox({
  storage: localStore('brivex.waiter.outbox'),
  transport: (path, body, key) => api.request('POST', path, { body, key }),
});

const eventListeners = new Set();
const reloadListeners = new Set();
const confirmListeners = new Set();

/** Live hub events ({type, payload}); returns the unsubscribe function. */
export function onLiveEvent(fn) {
  eventListeners.add(fn);
  return () => eventListeners.delete(fn);
}
/** Called when everything shown must be read again. */
export function onReload(fn) {
  reloadListeners.add(fn);
  return () => reloadListeners.delete(fn);
}
/** Outbox answers: ({entry, body}) for every confirmed action. */
export function onConfirmed(fn) {
  confirmListeners.add(fn);
  return () => confirmListeners.delete(fn);
}

function syncOutbox() {
  app.outboxVersion++;
  app.pending = outbox.pending().length;
  app.refusals = [...outbox.refusals];
}

outbox.subscribe((ev) => {
  syncOutbox();
  if (ev.type === 'confirmed') for (const fn of confirmListeners) fn(ev);
  if (ev.type === 'refused') toast(ev.text, 'error');
});

// ---- toasts ----
let toastSeq = 0;
const toastTimers = new Map();
/**
 * Shows a toast for `ms`. A toast with the same `key` still on screen is
 * rewritten in place and shown for `ms` again (one toast per table's ready
 * food, however many lines turn ready). Returns the toast's id.
 */
export function toast(text, kind = 'info', ms = 4000, key = '') {
  const same = key ? app.toasts.find((t) => t.key === key) : null;
  const id = same?.id ?? ++toastSeq;
  if (same) {
    app.toasts = app.toasts.map((t) => (t.id === id ? { ...t, text, kind } : t));
  } else {
    // Routine confirmations replace each other; ready notices and errors stack.
    const kept = kind === 'info' ? app.toasts.filter((t) => t.kind !== 'info') : app.toasts;
    app.toasts = [...kept, { id, text, kind, key }];
  }
  clearTimeout(toastTimers.get(id));
  toastTimers.set(id, setTimeout(() => dismissToast(id), ms));
  return id;
}
export function dismissToast(id) {
  clearTimeout(toastTimers.get(id));
  toastTimers.delete(id);
  app.toasts = app.toasts.filter((t) => t.id !== id);
}
/** Whether a keyed toast is still on screen. */
export function toastShown(key) {
  return app.toasts.some((t) => t.key === key);
}

// ---- sending loop ----
let retryAttempt = 0;
let retryTimer = null;

/** Sends what the outbox holds; retries with backoff while the server is unreachable. */
export async function kick() {
  clearTimeout(retryTimer);
  retryTimer = null;
  if (!app.session) return;
  const result = await outbox.flush();
  if (result === 'retry') {
    retryTimer = setTimeout(kick, backoffDelay(retryAttempt++));
  } else if (result === 'auth') {
    await sessionRefused();
  } else {
    retryAttempt = 0;
  }
}

/** Queues an action and starts sending it. */
export function submit(kind, body, meta) {
  const entry = outbox.enqueue(kind, body, meta);
  kick();
  return entry;
}

// ---- live connection ----
let live = null;

function startLive() {
  live?.close();
  const proto = location.protocol === 'https:' ? 'wss:' : 'ws:';
  live = connectLive({
    url: () => `${proto}//${location.host}/ws?token=${encodeURIComponent(app.session?.access_token ?? '')}`,
    onEvent: (ev) => {
      for (const fn of eventListeners) fn(ev);
    },
    onState: (state) => {
      app.conn = state;
      if (state === 'connected') kick();
      else probeSession();
    },
    onReconnect: () => reloadAll(),
    onEnded: (reason) => sessionEnded(reason),
  });
}

// The socket cannot tell a refused token from a server that is down; a
// plain request can. Asked at most every 10 s while reconnecting.
let lastProbe = 0;
async function probeSession() {
  if (!app.session || Date.now() - lastProbe < 10000) return;
  lastProbe = Date.now();
  const a = await api.request('GET', '/api/settings/tax');
  if (a.status === 401) sessionRefused();
}

function reloadAll() {
  for (const fn of reloadListeners) fn();
}

// ---- session ----
function begin(session) {
  app.session = session;
  saveSession(session);
  outbox.setUser(session.user.id);
  syncOutbox();
  startLive();
  reloadAll();
  kick();
}

/** PIN login; resolves with "" or the error text to show. */
export async function loginWithPin(pin) {
  const r = await login(api, pin);
  if (r.error) return r.error;
  begin(r.session);
  return '';
}

/**
 * The waiter logs out: the server ends this login (its tokens stop working)
 * and the phone forgets it. The outbox stays for the next login.
 */
export function logout() {
  // Best effort, and started before the token is forgotten (the request
  // takes it at once): a phone without network still logs out here.
  if (app.session) api.request('POST', '/api/auth/logout').catch(() => {});
  forget();
}

function forget() {
  live?.close();
  live = null;
  clearSession();
  app.session = null;
}

/**
 * The server closed the live connection because the session lost its
 * right (user deleted or changed, login ended elsewhere): straight back to
 * the login screen with its reason. No refresh is tried: that login is over.
 * The outbox is kept and sent after the next login.
 */
export function sessionEnded(reason) {
  if (!app.session) return;
  forget();
  toast(reason || 'Oturum sona erdi, lütfen tekrar giriş yapın', 'error');
}

let refreshing = null;
/**
 * The server refused the token: refresh it when the server can, else back to
 * the login screen. The outbox is kept either way and sent after the next login.
 */
export function sessionRefused() {
  if (!refreshing) {
    refreshing = (async () => {
      const renewed = app.session ? await refresh(api, app.session) : null;
      if (renewed) {
        begin(renewed);
      } else {
        forget();
        toast('Oturum sona erdi, lütfen tekrar giriş yapın', 'error');
      }
    })().finally(() => {
      refreshing = null;
    });
  }
  return refreshing;
}

/** At page load: resume a stored session (refreshing an expired token). */
export async function resume() {
  syncOutbox();
  const stored = loadSession();
  if (!stored) return;
  if (!stored.expired) {
    begin(stored);
    return;
  }
  app.session = stored;
  await sessionRefused();
}

if (typeof window !== 'undefined') {
  window.addEventListener('online', () => {
    app.online = true;
    live?.retryNow();
    kick();
  });
  window.addEventListener('offline', () => {
    app.online = false;
  });
}
