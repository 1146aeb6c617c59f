// What the waiter screens show, read from the server: tables, sections, the
// open orders (for tiles and order screens), the menu, user names and the
// tax display flag. Every hub event refreshes tables and orders; an event's
// order payload is applied at once so another phone's line appears without
// waiting for the reload.

import { ApiError } from '../lib/api.js';
import { api, app, onConfirmed, onLiveEvent, onReload, outbox, sessionRefused, toast, toastShown } from '../shell/app.svelte.js';
import { HeldOrders, newerOrder } from './heldOrders.js';
import { groupReady, readyNotices } from './notices.js';
import { applyAvailability } from '../../../frontend/src/lib/choice.js';
import { boardPaketOrders, isPaket } from '../../../frontend/src/lib/paket.js';

export const data = $state({
  tables: [],
  sections: [],
  orders: [], // open orders, newest first
  paket: [], // takeaway and delivery orders still on their way out
  categories: [],
  items: [],
  users: {}, // id → name
  priceIncludesTax: true,
  discountReasons: ['Öğrenci', 'Personel', 'Müdavim', 'Yuvarlama'],
  loaded: false,
  error: '',
});

// The last data read is kept on the phone, so a reload without a connection
// still shows the tables, the menu and the lines waiting in the outbox.
const SNAPSHOT_KEY = 'brivex.waiter.snapshot';
const SNAPSHOT_FIELDS = ['tables', 'sections', 'orders', 'paket', 'categories', 'items', 'users', 'priceIncludesTax', 'discountReasons'];

function restoreSnapshot() {
  try {
    const snap = JSON.parse(globalThis.localStorage?.getItem(SNAPSHOT_KEY) ?? 'null');
    if (!snap || typeof snap !== 'object') return;
    for (const f of SNAPSHOT_FIELDS) if (f in snap) data[f] = snap[f];
    data.loaded = Array.isArray(snap.tables);
  } catch {
    // A damaged snapshot is only a slower start.
  }
}

function saveSnapshot() {
  try {
    const snap = {};
    for (const f of SNAPSHOT_FIELDS) snap[f] = $state.snapshot(data[f]);
    globalThis.localStorage?.setItem(SNAPSHOT_KEY, JSON.stringify(snap));
  } catch {
    // A full storage keeps the older snapshot; the live data is unaffected.
  }
}

restoreSnapshot();

// Ready lines already announced (or already ready when first read).
const seenReady = new Set();
// The ready lines of each table's toast while it is on screen.
const readyGroups = new Map();

async function guarded(fn) {
  try {
    return await fn();
  } catch (err) {
    if (err instanceof ApiError && err.status === 401) {
      sessionRefused();
    } else {
      data.error = err?.message ?? String(err);
    }
    return undefined;
  }
}

export async function reloadTables() {
  await guarded(async () => {
    const [tables, sections, orders, paket] = await Promise.all([
      api.get('/api/tables'),
      api.get('/api/tables/sections'),
      api.get('/api/orders/open'),
      // An older server has no paket list: the tables still load.
      api.get('/api/orders/paket').catch((err) => (err instanceof ApiError && err.status === 401 ? Promise.reject(err) : null)),
    ]);
    if (Array.isArray(paket)) data.paket = boardPaketOrders(paket);
    data.tables = tables ?? [];
    data.sections = sections ?? [];
    data.orders = held.mergeList(orders ?? [], data.orders);
    // Lines already ready when the list is read are not news for a toast.
    for (const o of data.orders) for (const it of o.items ?? []) if (it.status === 'ready') seenReady.add(it.id);
    data.error = '';
    data.loaded = true;
    saveSnapshot();
  });
}

export async function reloadMenu() {
  await guarded(async () => {
    const [categories, items, users, tax, reasons] = await Promise.all([
      api.get('/api/categories'),
      api.get('/api/menu-items'),
      api.get('/api/users/names').catch(() => []),
      api.get('/api/settings/tax').catch(() => ({ price_includes_tax: true })),
      // an older program has no list: the starting one stays
      api.get('/api/settings/discount-reasons').catch(() => null),
    ]);
    data.categories = categories ?? [];
    data.items = items ?? [];
    data.users = Object.fromEntries((users ?? []).map((u) => [u.id, u.name]));
    data.priceIncludesTax = tax?.price_includes_tax !== false;
    if (Array.isArray(reasons)) data.discountReasons = reasons.filter((r) => typeof r === 'string' && r);
    saveSnapshot();
  });
}

export function reloadAll() {
  return Promise.all([reloadTables(), reloadMenu()]);
}

const CLOSED = new Set(['paid', 'cancelled', 'merged', 'refunded', 'partially_refunded']);
const OPEN = (o) => o && !CLOSED.has(o.status);

// A paket order's copy in the paket list follows every answer and event.
function applyPaket(order) {
  if (!isPaket(order)) return;
  const rest = data.paket.filter((o) => o.id !== order.id);
  data.paket = boardPaketOrders([...rest, order]);
}

// An order record (the server leaves out an empty line list).
const isOrder = (p) => !!p && typeof p.id === 'string' && 'order_number' in p;

/** Puts a full order (an answer or an event payload) into the open-orders list. */
export function applyOrder(raw) {
  if (!isOrder(raw)) return;
  const order = { ...raw, items: raw.items ?? [] };
  const i = data.orders.findIndex((o) => o.id === order.id);
  if (i >= 0 && !newerOrder(order, data.orders[i])) return;
  applyPaket(order);
  if (!OPEN(order)) {
    if (i >= 0) data.orders.splice(i, 1);
    return;
  }
  const merged = { ...order, table: order.table ?? data.orders[i]?.table };
  if (i >= 0) data.orders[i] = merged;
  else data.orders.unshift(merged);
}

// Server copies of an order wait while an action on it is on its way.
const held = new HeldOrders({ busyOrder: () => outbox.inFlightOrder(), apply: applyOrder });

export function orderOfTable(tableId) {
  return data.orders.find((o) => o.table_id === tableId) ?? null;
}

export function orderById(id) {
  return data.orders.find((o) => o.id === id) ?? data.paket.find((o) => o.id === id) ?? null;
}

export function tableById(id) {
  return data.tables.find((t) => t.id === id) ?? null;
}

// ---- live wiring ----
let reloadTimer = null;
function scheduleReload() {
  clearTimeout(reloadTimer);
  reloadTimer = setTimeout(reloadTables, 120);
}

export function startWaiterData() {
  const offs = [
    onReload(() => reloadAll()),
    onLiveEvent(({ type, payload }) => {
      if (type === 'menu.updated') {
        // "Tükendi" and counts reach the menu at once; nothing else changed.
        data.items = applyAvailability(data.items, payload);
        return;
      }
      if (type === 'order.cancelled') {
        const id = payload?.order_id;
        held.forget(id);
        data.orders = data.orders.filter((o) => o.id !== id);
      } else if (isOrder(payload)) {
        held.offer(payload);
      } else if (type === 'payment.received' && payload?.order) {
        held.offer(payload.order);
      }
      if (type === 'order.status_changed') {
        const name = tableById(payload?.table_id)?.name ?? '';
        const notices = readyNotices(payload, app.session?.user?.id, seenReady, name);
        // A group whose toast is gone starts again from its new lines.
        for (const id of [...readyGroups.keys()]) if (!toastShown(`ready:${id}`)) readyGroups.delete(id);
        for (const g of groupReady(readyGroups, notices)) toast(g.text, 'ready', 6000, `ready:${g.orderId}`);
        if (notices.length) {
          try {
            navigator.vibrate?.([200, 100, 200]);
          } catch {
            // Some browsers refuse vibration without a user gesture; the toast is enough.
          }
        }
      }
      scheduleReload();
    }),
    outbox.subscribe(() => held.release()),
    onConfirmed(({ entry, body }) => {
      applyOrder(body);
      // Moved lines change two orders; a merge closes one of them.
      if (entry.kind === 'moveItems') {
        applyOrder(body?.source);
        applyOrder(body?.target);
      }
      // A send no printer took: the waiter must hear it, not believe the kitchen has it.
      if (entry.kind === 'send' && typeof body?.print_warning === 'string' && body.print_warning) {
        toast(body.print_warning, 'error', 8000, `print-warning:${body.id ?? ''}`);
      }
      if (['create', 'move', 'cancelItem', 'moveItems', 'merge'].includes(entry.kind)) scheduleReload();
    }),
  ];
  return () => offs.forEach((off) => off());
}

