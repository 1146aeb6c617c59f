// The waiter server's state as the desk last read it, shared by the red
// banner over every screen and the system information in the settings.
import { writable } from 'svelte/store';
import * as api from './bridge.js';

/** {state: "running"|"failed"|"stopped", port, message} or null before the first read. */
export const waiterServer = writable(null);

/** Reads the state again; a failed read leaves the last one shown. */
export async function refreshWaiterServer(bridge = api) {
  try {
    const s = await bridge.GetWaiterServerStatus();
    if (s && typeof s.state === 'string') waiterServer.set(s);
  } catch {
    // the next poll tries again
  }
}

/** What the banner says, or '' when there is nothing wrong. */
export function bannerText(status) {
  if (!status || status.state !== 'failed') return '';
  return status.message || 'Garson sunucusu çalışmıyor';
}
