// The logged-in waiter, kept in localStorage so a reload keeps the session
// until the access token expires. Tokens are the server's; nothing here
// decodes or trusts them beyond their expiry time.

import { UNREACHABLE } from './api.js';

const KEY = 'brivex.waiter.session';

export function loadSession(ls = globalThis.localStorage, nowSec = Date.now() / 1000) {
  let s = null;
  try {
    s = JSON.parse(ls.getItem(KEY) ?? 'null');
  } catch {
    s = null;
  }
  if (!s || !s.user?.id || !s.access_token) return null;
  // An expired access token may still be refreshed; the caller decides.
  return { ...s, expired: Number(s.expires_at) > 0 && Number(s.expires_at) <= nowSec };
}

export function saveSession(s, ls = globalThis.localStorage) {
  const { expired, ...rest } = s;
  ls.setItem(KEY, JSON.stringify(rest));
}

export function clearSession(ls = globalThis.localStorage) {
  ls.removeItem(KEY);
}

/** The login screen's message for a failed login answer. */
export function loginError(answer) {
  if (!answer || answer.network) return UNREACHABLE;
  if (answer.status === 401) return 'Geçersiz PIN';
  if (answer.status === 400) return answer.body?.error || 'PIN gerekli';
  return answer.body?.error || `Giriş başarısız (${answer.status})`;
}

/** POST /api/auth/login → {session} or {error}. */
export async function login(api, pin) {
  const a = await api.request('POST', '/api/auth/login', { body: { pin }, auth: false });
  if (a.network || a.status !== 200 || !a.body?.access_token) return { error: loginError(a) };
  return { session: fromAnswer(a.body) };
}

/**
 * Trades the refresh token for a new access token. Servers without the
 * refresh route (404/405) or a refused token give null: log in again.
 */
export async function refresh(api, session) {
  if (!session?.refresh_token) return null;
  const a = await api.request('POST', '/api/auth/refresh', { body: { refresh_token: session.refresh_token }, auth: false });
  if (a.network || a.status !== 200 || !a.body?.access_token) return null;
  return fromAnswer(a.body, session);
}

function fromAnswer(body, previous = {}) {
  return {
    user: body.user ?? previous.user,
    access_token: body.access_token,
    refresh_token: body.refresh_token ?? previous.refresh_token,
    expires_at: Number(body.expires_at) || 0,
  };
}
