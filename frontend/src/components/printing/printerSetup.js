// Whether anything prints: a fresh install has every station off, and the
// first lost kitchen ticket is how staff would otherwise find out.
import { writable } from 'svelte/store';
import * as api from '../../lib/bridge.js';

export const SETUP_BANNER_TEXT = 'Yazıcı kurulmadı — fişler basılmıyor';

/** null until read (or when the read failed: no banner on a guess). */
export const printingEnabled = writable(null);

/** Reads the stations' state; keeps the last value when the read fails. */
export async function refreshPrinterSetup() {
  try {
    const s = await api.GetPrinterSetup();
    printingEnabled.set(s?.any_enabled === true);
  } catch {
    // an older program or a refused read: say nothing rather than guess
  }
}

// The settings tab a link elsewhere asks for; the settings screen switches
// to it and clears it.
export const settingsTabRequest = writable(null);
