// The reasons staff pick most when voiding; one tap fills the field, which
// stays editable. Shared by the line and the order cancel so they read alike.
export const CANCEL_REASONS = ['Müşteri vazgeçti', 'Yanlış sipariş', 'Ürün kalmadı', 'Çok bekledi', 'İkram'];

/** The text to send: trimmed, "" when nothing was given. */
export function reasonText(value) {
  return String(value ?? '').trim();
}
