// Reconnect delays: doubling from `base`, never above `cap`, with "full
// jitter" (a random share of the step) so a room of phones that lost the
// Wi-Fi together does not come back in one burst.

export const BACKOFF = { base: 500, cap: 15000 };

/** Delay in ms before reconnect attempt `attempt` (0 for the first). */
export function backoffDelay(attempt, random = Math.random, { base, cap } = BACKOFF) {
  const n = Math.max(0, Math.min(30, Math.floor(Number(attempt) || 0)));
  const step = Math.min(cap, base * 2 ** n);
  // Half the step is guaranteed so a retry never fires instantly in a loop.
  return Math.round(step / 2 + random() * (step / 2));
}
