// PIN entry and login. Any failure, whatever its cause, reads "Geçersiz PIN"
// so the screen never tells which part of a login was wrong.
import { auth, view } from './stores.js';
import { landingView } from './session.js';
import { isKind } from './bridge.js';

export const PIN_MAX = 6;
export const PIN_MIN = 4;
export const LOGIN_FAILED = 'Geçersiz PIN';

// The throttle's own words are shown as they are: they say how long to wait.
export function loginErrorText(err) {
  return isKind(err, 'too_many_requests') ? err.message : LOGIN_FAILED;
}

/** Appends a digit while fewer than six are entered; other keys are ignored. */
export function appendDigit(pin, digit) {
  if (!/^[0-9]$/.test(digit) || pin.length >= PIN_MAX) return pin;
  return pin + digit;
}

export const canSubmit = (pin, loading) => pin.length >= PIN_MIN && !loading;

/**
 * Logs in with the PIN through api.Login. Resolves true on success (the auth
 * store then holds the user and tokens), false on failure (error set) or when
 * the PIN is too short (nothing sent, nothing shown).
 */
export async function login(api, pin) {
  if (pin.length < PIN_MIN) return false;
  auth.update((a) => ({ ...a, loading: true, error: null }));
  try {
    const res = await api.Login(pin);
    if (!res || !res.user) throw 'no user';
    const capabilities = Array.isArray(res.capabilities) ? res.capabilities : [];
    view.set(landingView(capabilities));
    auth.set({ user: res.user, tokens: res.tokens ?? null, capabilities, loading: false, error: null });
    return true;
  } catch (err) {
    auth.update((a) => ({ ...a, loading: false, error: loginErrorText(err) }));
    return false;
  }
}
