// The kitchen screen's link to the waiter server: the board, line states and
// the live events of /ws. `token` is the signed-in user's access token.

/** Reads the board; rejects with the server's error text. */
export async function loadBoard(token, origin = globalThis.location?.origin ?? '') {
  const res = await fetch(`${origin}/api/kitchen/orders`, { headers: { Authorization: `Bearer ${token}` } });
  const body = await res.json().catch(() => null);
  if (!res.ok) throw new Error(body?.error ?? `HTTP ${res.status}`);
  return body;
}

/** Moves one line to "preparing", "ready" or back; rejects with the server's text. */
export async function setLineStatus(token, itemId, status, origin = globalThis.location?.origin ?? '') {
  const res = await fetch(`${origin}/api/orders/item-status`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ order_item_id: itemId, status }),
  });
  const body = await res.json().catch(() => null);
  if (!res.ok) throw new Error(body?.error ?? `HTTP ${res.status}`);
  return body;
}

/**
 * Keeps a /ws connection: onOpen runs on every (re)connection — the caller
 * reloads then, so nothing missed while away stays missing — onEvent for each
 * {type, payload}, onState(true|false) when the link comes and goes.
 * Returns a function that closes it for good.
 */
export function connectEvents(token, { onOpen, onEvent, onState }, origin = globalThis.location?.origin ?? '') {
  let ws = null;
  let timer = null;
  let closed = false;
  let delay = 1000;
  const url = `${origin.replace(/^http/, 'ws')}/ws?token=${encodeURIComponent(token)}`;

  function open() {
    timer = null;
    if (closed) return;
    try {
      ws = new WebSocket(url);
    } catch {
      retry();
      return;
    }
    ws.onopen = () => {
      delay = 1000;
      onState?.(true);
      onOpen?.();
    };
    ws.onmessage = (msg) => {
      let ev;
      try {
        ev = JSON.parse(msg.data);
      } catch {
        return;
      }
      if (ev && typeof ev.type === 'string') onEvent?.(ev);
    };
    ws.onclose = () => {
      onState?.(false);
      retry();
    };
  }
  function retry() {
    if (closed || timer) return;
    timer = setTimeout(open, delay);
    delay = Math.min(delay * 2, 10000);
  }
  open();
  return () => {
    closed = true;
    if (timer) clearTimeout(timer);
    if (ws) ws.close();
  };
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
