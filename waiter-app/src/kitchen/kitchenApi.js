// The kitchen screen's requests, over the shell's API client (`api` from
// shell/app.svelte.js, or a stand-in in tests).

/** The board; throws the server's error text (status 401 tells a refused session). */
export function loadBoard(api) {
  return api.get('/api/kitchen/orders');
}

export class LineStatusError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

/** Moves one line to "preparing", "ready" or back; throws LineStatusError with the server's words. */
export async function setLineStatus(api, itemId, status) {
  const a = await api.request('POST', '/api/orders/item-status', { body: { order_item_id: itemId, status } });
  if (a.network) throw new LineStatusError(0, 'Sunucuya ulaşılamıyor');
  if (a.status < 200 || a.status >= 300) throw new LineStatusError(a.status, a.body?.error ?? `HTTP ${a.status}`);
  return a.body;
}

/** A short two-tone chime; needs an AudioContext that a tap has unlocked. */
export function chime(ctx) {
  if (!ctx) return;
  const t = ctx.currentTime;
  for (const [i, freq] of [880, 1320].entries()) {
    const osc = ctx.createOscillator();
    const gain = ctx.createGain();
    osc.type = 'sine';
    osc.frequency.value = freq;
    gain.gain.setValueAtTime(0.0001, t + i * 0.18);
    gain.gain.exponentialRampToValueAtTime(0.4, t + i * 0.18 + 0.02);
    gain.gain.exponentialRampToValueAtTime(0.0001, t + i * 0.18 + 0.16);
    osc.connect(gain).connect(ctx.destination);
    osc.start(t + i * 0.18);
    osc.stop(t + i * 0.18 + 0.17);
  }
}

/** The menu with each item's availability, and the categories for its headings. */
export async function loadMenu(api) {
  const [items, categories] = await Promise.all([api.get('/api/menu-items'), api.get('/api/categories')]);
  return { items: items ?? [], categories: categories ?? [] };
}

/** Marks an item out or back, with a remaining count or null (not counted); throws LineStatusError. */
export async function setAvailability(api, menuItemId, available, remaining) {
  const a = await api.request('POST', '/api/menu-items/availability', {
    body: { menu_item_id: menuItemId, available, remaining },
  });
  if (a.network) throw new LineStatusError(0, 'Sunucuya ulaşılamıyor');
  if (a.status < 200 || a.status >= 300) throw new LineStatusError(a.status, a.body?.error ?? `HTTP ${a.status}`);
  return a.body;
}
