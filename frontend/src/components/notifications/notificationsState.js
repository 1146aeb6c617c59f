// Announcement lists behind the bell. They live for the whole page (the bell
// itself exists only while someone is logged in), are polled every five
// minutes whatever the login state, and read once more after every login.
import { writable, get } from 'svelte/store';
import * as bridge from '../../lib/bridge.js';
import { auth } from '../../lib/stores.js';

export const POLL_INTERVAL_MS = 300000;

export const announcements = writable([]);
export const readIds = writable([]);

const asList = (v) => (Array.isArray(v) ? v : []);

/** Reads both lists together; a failure keeps the lists already shown. */
export async function loadAnnouncements(api = bridge) {
  try {
    const [list, ids] = await Promise.all([api.GetAnnouncements(), api.GetReadAnnouncementIDs()]);
    announcements.set(asList(list));
    readIds.set(asList(ids));
  } catch (err) {
    console.warn('[Brivex] Duyurular yüklenemedi:', err);
  }
}

/** Marks one unread announcement; the read list grows only when the backend stored it. */
export async function markRead(id, api = bridge) {
  if (get(readIds).includes(id)) return;
  try {
    await api.MarkAnnouncementRead(id);
    readIds.update((ids) => (ids.includes(id) ? ids : [...ids, id]));
  } catch (err) {
    console.warn('[Brivex] Duyuru okundu işaretlenemedi:', err);
  }
}

/** Marks every unread announcement, one call after another in list order. */
export async function markAllRead(api = bridge) {
  const list = get(announcements);
  const read = new Set(get(readIds));
  try {
    for (const a of list) {
      if (!read.has(a.id)) await api.MarkAnnouncementRead(a.id);
    }
    readIds.set(list.map((a) => a.id));
  } catch (err) {
    console.warn('[Brivex] Duyurular okundu işaretlenemedi:', err);
  }
}

let pollTimer = null;
let stopAuthWatch = null;

/** Loads now, then every five minutes, and after each login. Idempotent. */
export function startAnnouncementPolling(api = bridge, intervalMs = POLL_INTERVAL_MS) {
  if (pollTimer !== null) return;
  loadAnnouncements(api);
  pollTimer = setInterval(() => loadAnnouncements(api), intervalMs);
  let loggedIn = !!get(auth).user;
  stopAuthWatch = auth.subscribe(($a) => {
    const now = !!$a.user;
    if (now && !loggedIn) loadAnnouncements(api);
    loggedIn = now;
  });
}

/** Test hook. */
export function stopAnnouncementPolling() {
  if (pollTimer !== null) clearInterval(pollTimer);
  pollTimer = null;
  if (stopAuthWatch) stopAuthWatch();
  stopAuthWatch = null;
}
