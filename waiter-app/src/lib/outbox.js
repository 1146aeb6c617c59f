// The outbox: every change a waiter makes is written here first and sent to
// the server in order, one at a time, each with its own Idempotency-Key, so
// a reload, a dropped Wi-Fi or a lost answer neither loses nor doubles an
// item. It lives in the browser's storage until the server has answered.
//
// An answer decides an entry's fate:
//   2xx          → confirmed, leaves the outbox;
//   401          → the session is gone: stop, keep everything, log in again;
//   network, 429, 502–504, or any answer with Retry-After (409 while the
//   same key is still running on the server) → try again later;
//   anything else → refused: leaves the outbox and is shown with the
//                   server's text until the waiter dismisses it.
// Nothing is retried forever: the server keeps answers for 10 minutes, so an
// entry first tried longer than `maxRetryMs` ago is given up (a repeat after
// the server forgot the key could add the item twice).

import { newId } from './ids.js';

export const ROUTES = {
  create: '/api/orders',
  add: '/api/orders/add-item',
  qty: '/api/orders/update-qty',
  remove: '/api/orders/remove-item',
  send: '/api/orders/send-to-kitchen',
  cancelItem: '/api/orders/cancel-item',
  status: '/api/orders/item-status',
  move: '/api/orders/move-table',
  note: '/api/orders/update-note',
  // discounts and ikram: a waiter's always needs a manager's PIN (sent on approval, never stored)
  discount: '/api/orders/discount',
  complimentary: '/api/orders/complimentary',
  removeDiscount: '/api/orders/remove-discount',
  // Lines moved to another table or a new paket order; two tables merged.
  moveItems: '/api/orders/move-items',
  merge: '/api/orders/merge',
  paketState: '/api/orders/paket-state',
};

export const LOCAL_PREFIX = 'local:';
export const GAVE_UP_TEXT = 'Sunucudan yanıt alınamadı; işlem gönderilmedi. Kontrol edip gerekirse yeniden yapın.';
const DEPENDENT_TEXT = 'Masanın siparişi açılamadığı için gönderilmedi';

const TRANSIENT = new Set([0, 408, 425, 429, 502, 503, 504]);

export const UNKNOWN_ROUTE_TEXT = 'Sunucu bu işlemi tanımıyor (program sürümü eski olabilir)';

/** What an answer means for the entry: "ok", "retry", "auth" or "refused". */
export function classify(answer) {
  if (!answer || answer.network) return 'retry';
  const s = answer.status;
  // Every order route answers with JSON; an empty 200 is the static fallback
  // of a server that lacks the route (an app newer than the program).
  if (s >= 200 && s < 300) return answer.body == null ? 'refused' : 'ok';
  if (s === 401) return 'auth';
  // A refused order action is a 409 too; only the server's Retry-After makes it transient.
  if (TRANSIENT.has(s) || (s >= 400 && answer.retryAfter)) return 'retry';
  return 'refused';
}

/** The server's error text, or a general one. */
export function refusalText(answer) {
  if (answer?.status >= 200 && answer.status < 300) return UNKNOWN_ROUTE_TEXT;
  const e = answer?.body?.error;
  if (typeof e === 'string' && e) return e;
  return `Sunucu isteği reddetti (${answer?.status ?? '?'})`;
}

/** The refusal's code ("manager_approval", …), "" when the server gave none. */
export function refusalCode(answer) {
  const c = answer?.body?.code;
  return typeof c === 'string' ? c : '';
}

export const isLocalRef = (id) => typeof id === 'string' && id.startsWith(LOCAL_PREFIX);

/**
 * @param storage {load(): state|null, save(state)} — persistence.
 * @param transport async (path, body, key) → {status, body} or {network: true}.
 */
export class Outbox {
  constructor({ storage, transport, now = () => Date.now(), maxRetryMs = 9 * 60 * 1000 }) {
    this.storage = storage;
    this.transport = transport;
    this.now = now;
    this.maxRetryMs = maxRetryMs;
    const saved = storage.load() ?? {};
    this.entries = Array.isArray(saved.entries) ? saved.entries : [];
    this.refs = saved.refs && typeof saved.refs === 'object' ? saved.refs : {};
    this.refusals = Array.isArray(saved.refusals) ? saved.refusals : [];
    this.inFlight = null; // key of the entry being sent
    this.userId = '';
    this.authFailed = false;
    this.listeners = new Set();
    this.flushing = null;
  }

  subscribe(fn) {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  emit(event) {
    for (const fn of this.listeners) fn(event);
  }

  persist() {
    // A local order reference is needed only while something still uses it.
    for (const ref of Object.keys(this.refs)) {
      if (!this.entries.some((e) => e.body.order_id === ref)) delete this.refs[ref];
    }
    this.storage.save({ entries: this.entries, refs: this.refs, refusals: this.refusals });
    this.emit({ type: 'change' });
  }

  /** Whose entries are sent: another user's wait for that user's login. */
  setUser(userId) {
    this.userId = userId ?? '';
    this.authFailed = false;
  }

  /** Pending entries of the current user (or all with `all`). */
  pending({ all = false } = {}) {
    return all ? [...this.entries] : this.entries.filter((e) => e.userId === this.userId);
  }

  /** A local order reference resolved to the server's id, when known. */
  resolve(id) {
    return isLocalRef(id) ? (this.refs[id] ?? id) : id;
  }

  /** The server id of the order the entry on its way acts on, or ''. */
  inFlightOrder() {
    if (!this.inFlight) return '';
    const e = this.entries.find((x) => x.key === this.inFlight);
    const id = this.resolve(e?.body?.order_id ?? '');
    return isLocalRef(id) ? '' : id;
  }

  /** Queues an action; `meta` is what the screens show while it is pending. */
  enqueue(kind, body, meta = {}) {
    if (!ROUTES[kind]) throw new Error(`unknown outbox action: ${kind}`);
    const entry = {
      key: newId(),
      kind,
      userId: this.userId,
      body: { ...body },
      meta: { ...meta },
      createdAt: this.now(),
      firstTriedAt: 0,
      attempts: 0,
    };
    this.entries.push(entry);
    this.persist();
    return entry;
  }

  /** Changes an entry that has not left the phone yet; false once it is on its way. */
  amend(key, bodyPatch, metaPatch = {}) {
    const e = this.entries.find((x) => x.key === key);
    if (!e || this.inFlight === key || e.firstTriedAt) return false;
    Object.assign(e.body, bodyPatch);
    Object.assign(e.meta, metaPatch);
    this.persist();
    return true;
  }

  /** Withdraws an entry that has not left the phone yet. */
  withdraw(key) {
    const i = this.entries.findIndex((x) => x.key === key);
    if (i < 0 || this.inFlight === key || this.entries[i].firstTriedAt) return false;
    this.entries.splice(i, 1);
    this.persist();
    return true;
  }

  dismiss(id) {
    this.refusals = this.refusals.filter((r) => r.id !== id);
    this.persist();
  }

  refuse(entry, text, status = 0, code = '') {
    this.refusals.push({ id: entry.key, kind: entry.kind, meta: entry.meta, body: entry.body, text, status, code, at: this.now() });
    // A table order that could not be opened takes the actions queued on it along.
    if (entry.kind === 'create' && entry.meta.localRef) {
      const ref = entry.meta.localRef;
      const dependent = this.entries.filter((e) => e !== entry && e.body.order_id === ref);
      for (const d of dependent) {
        this.refusals.push({ id: d.key, kind: d.kind, meta: d.meta, body: d.body, text: DEPENDENT_TEXT, status: 0, at: this.now() });
      }
      this.entries = this.entries.filter((e) => !dependent.includes(e));
    }
  }

  /**
   * Sends the current user's entries in order until the outbox is empty or a
   * send must wait. Resolves with "done", "retry" (try later) or "auth".
   * Concurrent calls share one run.
   */
  flush() {
    if (!this.flushing) {
      this.flushing = this.run().finally(() => {
        this.flushing = null;
      });
    }
    return this.flushing;
  }

  async run() {
    for (;;) {
      if (this.authFailed) return 'auth';
      const entry = this.entries.find((e) => e.userId === this.userId);
      if (!entry) return 'done';
      if (entry.firstTriedAt && this.now() - entry.firstTriedAt > this.maxRetryMs) {
        this.entries = this.entries.filter((e) => e !== entry);
        this.refuse(entry, GAVE_UP_TEXT);
        this.persist();
        continue;
      }
      const body = { ...entry.body };
      for (const k of ['order_id']) {
        if (k in body) body[k] = this.resolve(body[k]);
      }
      if (isLocalRef(body.order_id)) {
        // Its create entry is gone without an answer we kept: nothing to attach to.
        this.entries = this.entries.filter((e) => e !== entry);
        this.refuse(entry, DEPENDENT_TEXT);
        this.persist();
        continue;
      }
      if (!entry.firstTriedAt) entry.firstTriedAt = this.now();
      entry.attempts++;
      this.inFlight = entry.key;
      this.persist();
      let answer;
      try {
        answer = await this.transport(ROUTES[entry.kind], body, entry.key);
      } catch {
        answer = { network: true };
      }
      this.inFlight = null;
      const verdict = classify(answer);
      if (verdict === 'retry') {
        this.persist();
        return 'retry';
      }
      if (verdict === 'auth') {
        this.authFailed = true;
        this.persist();
        this.emit({ type: 'auth' });
        return 'auth';
      }
      this.entries = this.entries.filter((e) => e !== entry);
      if (verdict === 'ok') {
        if (entry.kind === 'create' && entry.meta.localRef && answer.body?.id) {
          this.refs[entry.meta.localRef] = answer.body.id;
        }
        this.persist();
        this.emit({ type: 'confirmed', entry, body: answer.body });
      } else {
        this.refuse(entry, refusalText(answer), answer.status, refusalCode(answer));
        this.persist();
        this.emit({ type: 'refused', entry, text: refusalText(answer) });
      }
    }
  }
}

/** Storage in localStorage under one key; a damaged value starts empty. */
export function localStore(key, ls = globalThis.localStorage) {
  return {
    load() {
      try {
        return JSON.parse(ls.getItem(key) ?? 'null');
      } catch {
        return null;
      }
    },
    save(state) {
      ls.setItem(key, JSON.stringify(state));
    },
  };
}
