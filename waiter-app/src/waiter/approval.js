// A manager approves a waiter's refused void on the waiter's own phone: the
// refused request is sent again with the manager's PIN. It goes straight to
// the server, not through the outbox: the PIN must never be stored on the
// phone, and the manager standing there needs the answer now.

import { ROUTES } from '../lib/outbox.js';

export const MANAGER_APPROVAL = 'manager_approval';
export const NEEDS_CONNECTION = 'Onay için sunucu bağlantısı gerekli; bağlantı gelince tekrar deneyin';

/** Whether a refusal can be turned around by a manager's PIN typed on the phone. */
const APPROVABLE = new Set(['cancelItem', 'remove', 'discount', 'complimentary', 'removeDiscount']);

export function approvable(refusal) {
  return refusal?.code === MANAGER_APPROVAL && APPROVABLE.has(refusal.kind);
}

/** What the waiter is told once the manager's PIN let it through. */
export const APPROVED_TEXT = {
  cancelItem: 'iptal edildi',
  remove: 'silindi',
  discount: 'indirim uygulandı',
  complimentary: 'ikram edildi',
  removeDiscount: 'indirim kaldırıldı',
};

/** The refused request again, now carrying the manager's PIN. */
export function approvedRequest(refusal, pin) {
  return { path: ROUTES[refusal.kind], body: { ...refusal.body, approver_pin: pin } };
}

/**
 * What the approval's answer means: {ok, order} when the void went through,
 * else {error} with the server's own text ("Geçersiz yönetici PIN'i", a
 * throttle, the line already gone) to show on the pad.
 */
export function approvalOutcome(answer) {
  if (!answer || answer.network) return { ok: false, error: NEEDS_CONNECTION };
  if (answer.status >= 200 && answer.status < 300) return { ok: true, order: answer.body };
  const text = typeof answer.body?.error === 'string' && answer.body.error ? answer.body.error : `Sunucu isteği reddetti (${answer.status})`;
  return { ok: false, error: text };
}

/** Sends the approval; resolves with approvalOutcome's answer. */
export async function sendApproval(api, refusal, pin, key) {
  const { path, body } = approvedRequest(refusal, pin);
  return approvalOutcome(await api.request('POST', path, { body, key }));
}
