// Labels, colours and allowed actions of the orders board.

const ORDER_STATUS = {
  open: { label: 'Açık', color: '#f39c12' },
  preparing: { label: 'Hazırlanıyor', color: '#e67e22' },
  ready: { label: 'Hazır', color: '#2ecc71' },
};

export function orderStatusInfo(status) {
  return ORDER_STATUS[status] ?? { label: String(status ?? ''), color: '#999' };
}

// Actions: "ready" → Hazır, "served" → Servis, "cancel" → İptal.
const ITEM_STATUS = {
  new: { label: 'Yeni', color: '#f39c12', actions: [] },
  sent: { label: 'Gönderildi', color: '#e67e22', actions: ['ready', 'cancel'] },
  preparing: { label: 'Hazırlanıyor', color: '#e67e22', actions: ['ready', 'cancel'] },
  ready: { label: 'Hazır', color: '#2ecc71', actions: ['served', 'cancel'] },
  served: { label: 'Servis Edildi', color: '#3498db', actions: [] },
  cancelled: { label: 'İptal', color: '#e74c3c', actions: [] },
};

export function itemStatusInfo(status) {
  return ITEM_STATUS[status] ?? { label: String(status ?? ''), color: '#999', actions: [] };
}

// Local hour and minute of the order's creation, "" when unreadable.
export function orderTime(createdAt) {
  const d = new Date(createdAt);
  if (Number.isNaN(d.getTime())) return '';
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
}

// Events after which the board reads its data again.
export const ORDER_BOARD_EVENTS = [
  'pos:order.created',
  'pos:order.updated',
  'pos:order.item_added',
  'pos:order.sent_to_kitchen',
  'pos:order.status_changed',
  'pos:order.cancelled',
  'pos:order.item_cancelled',
  'pos:payment.received',
  'pos:payment.completed',
];
