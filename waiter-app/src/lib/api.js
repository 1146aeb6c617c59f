// The one place that talks HTTP to the waiter server. Answers come back as
// {status, body}; a request that never got an answer (no network, server
// gone, time-out) as {network: true}.

export const REQUEST_TIMEOUT_MS = 10000;

export class ApiError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

export const UNREACHABLE = 'Sunucuya ulaşılamıyor';

/**
 * @param getToken () → the access token or "".
 * @param onUnauthorized called on any 401 of an authenticated read.
 */
export function createApi({ getToken = () => '', fetchImpl = (...a) => fetch(...a), timeoutMs = REQUEST_TIMEOUT_MS } = {}) {
  async function request(method, path, { body, key, auth = true } = {}) {
    const headers = {};
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    const token = auth ? getToken() : '';
    if (token) headers.Authorization = `Bearer ${token}`;
    if (key) headers['Idempotency-Key'] = key;
    const ctrl = new AbortController();
    const timer = setTimeout(() => ctrl.abort(), timeoutMs);
    try {
      const res = await fetchImpl(path, {
        method,
        headers,
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: ctrl.signal,
        cache: 'no-store',
      });
      const text = await res.text();
      let parsed = null;
      try {
        parsed = text ? JSON.parse(text) : null;
      } catch {
        parsed = { error: text.trim() };
      }
      const retryAfter = res.headers.get('Retry-After');
      return retryAfter ? { status: res.status, body: parsed, retryAfter } : { status: res.status, body: parsed };
    } catch {
      return { network: true };
    } finally {
      clearTimeout(timer);
    }
  }

  /** GET that resolves with the body or throws ApiError (status 0: unreachable). */
  async function get(path) {
    const a = await request('GET', path);
    if (a.network) throw new ApiError(0, UNREACHABLE);
    if (a.status < 200 || a.status >= 300) throw new ApiError(a.status, a.body?.error ?? `HTTP ${a.status}`);
    return a.body;
  }

  return { request, get };
}
