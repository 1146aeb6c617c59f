// Keeps only the answer to the newest request: when the user changes the
// date range twice quickly, the first answer may arrive last and must not
// overwrite the second.

/**
 * Returns run(promise): it resolves with {current: true, value} when no
 * newer run started meanwhile, else {current: false}. A rejection of the
 * newest run rejects; a rejection of an outdated one resolves
 * {current: false} (nobody waits for it any more).
 */
export function latestOnly() {
  let generation = 0;
  return async function run(promise) {
    const mine = ++generation;
    try {
      const value = await promise;
      return mine === generation ? { current: true, value } : { current: false };
    } catch (err) {
      if (mine !== generation) return { current: false };
      throw err;
    }
  };
}
