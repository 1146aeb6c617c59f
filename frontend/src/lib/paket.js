// Paket orders (takeaway and delivery): their states, labels and the
// customer form. Shared by the desk and the handheld.

export const PAKET_TYPES = [
  { type: 'takeaway', label: 'Paket' },
  { type: 'delivery', label: 'Adrese Teslim' },
];

// A takeaway is handed over at the counter: it never goes "yolda".
const STEPS = {
  takeaway: ['hazırlanıyor', 'hazır', 'teslim edildi'],
  delivery: ['hazırlanıyor', 'hazır', 'yolda', 'teslim edildi'],
};

const STATE_LABELS = {
  'hazırlanıyor': 'Hazırlanıyor',
  'hazır': 'Hazır',
  'yolda': 'Yolda',
  'teslim edildi': 'Teslim Edildi',
};

// What the one-tap button says for the state it moves to.
const ACTION_LABELS = {
  'hazır': 'Hazır',
  'yolda': 'Yola Çıktı',
  'teslim edildi': 'Teslim Edildi',
};

export const isPaket = (order) => order?.order_type === 'takeaway' || order?.order_type === 'delivery';

export const paketTypeLabel = (type) => PAKET_TYPES.find((t) => t.type === type)?.label ?? '';

export const paketStateLabel = (state) => STATE_LABELS[state] ?? (state || STATE_LABELS['hazırlanıyor']);

/** The states an order of this type goes through, in order. */
export const paketSteps = (type) => STEPS[type] ?? STEPS.takeaway;

/** The state after the order's current one, or null at the end (or for a table's order). */
export function nextPaketState(order) {
  if (!isPaket(order)) return null;
  const steps = paketSteps(order.order_type);
  const at = steps.indexOf(order.paket_state || steps[0]);
  if (at < 0) return steps[0];
  return at + 1 < steps.length ? steps[at + 1] : null;
}

/** {state, label} of the one-tap step, or null when nothing is left to do. */
export function paketAction(order) {
  const state = nextPaketState(order);
  return state ? { state, label: ACTION_LABELS[state] ?? paketStateLabel(state) } : null;
}

/** How far along the order is: 0 for the first state … steps − 1 for the last. */
export function paketProgress(order) {
  const steps = paketSteps(order?.order_type);
  return Math.max(0, steps.indexOf(order?.paket_state || steps[0]));
}

/** The digits of a typed phone number ("0532 123 45 67" → "05321234567"). */
export const phoneDigits = (text) => String(text ?? '').replace(/\D/g, '');

/** Lookups start once this many digits are typed (fewer match half the book). */
export const LOOKUP_MIN_DIGITS = 3;

/**
 * Why the customer form cannot be sent yet, or '' when it can. A delivery
 * needs somewhere to go and someone to call.
 */
export function customerError({ order_type: type, name, phone, address }) {
  if (!PAKET_TYPES.some((t) => t.type === type)) return 'Sipariş türünü seçin';
  if (!String(name ?? '').trim()) return 'Müşteri adını girin';
  if (type === 'delivery') {
    if (phoneDigits(phone).length < 7) return 'Adrese teslim için telefon girin';
    if (!String(address ?? '').trim()) return 'Adrese teslim için adres girin';
  }
  return '';
}

/** The CreatePaketOrder argument: trimmed, empty fields left out. */
export function paketSpec({ order_type: type, name, phone, address, note }) {
  const customer = { name: String(name ?? '').trim() };
  const digits = phoneDigits(phone);
  if (digits) customer.phone = digits;
  const addr = String(address ?? '').trim();
  if (addr) customer.address = addr;
  const n = String(note ?? '').trim();
  if (n) customer.note = n;
  return { order_type: type, customer };
}

/** A found customer's addresses as a list (stored as JSON text or given as a list). */
export function customerAddresses(c) {
  let list = c?.addresses;
  if (typeof list === 'string') {
    try {
      list = JSON.parse(list);
    } catch {
      list = list ? [list] : [];
    }
  }
  return Array.isArray(list) ? list.filter((a) => typeof a === 'string' && a.trim()) : [];
}

/** "Paket · Ayşe" / "Adrese Teslim · Mehmet": what stands for a table. */
export function paketTitle(order) {
  const label = paketTypeLabel(order?.order_type);
  const name = order?.customer?.name ?? order?.customer_name ?? '';
  return name ? `${label} · ${name}` : label;
}

/** Where an order is served: its table's name, or what the paket is. */
export const orderPlace = (order) => (isPaket(order) ? paketTitle(order) : order?.table?.name ?? order?.table_name ?? '');

const SOLD = new Set(['paid', 'refunded', 'partially_refunded']);
// An order still being served: sending lines to the kitchen moves it on
// from "open" to "preparing", "ready" and "served".
const OPEN = new Set(['open', 'preparing', 'ready', 'served']);

/** Whether the order is still open (not paid, cancelled or merged away). */
export const isOpenOrder = (order) => OPEN.has(order?.status);

/**
 * The paket orders still on the board, the oldest first: every open one
 * (a delivered one waits there until its money comes back) and a paid one
 * until it is handed over.
 */
export function boardPaketOrders(orders) {
  return (Array.isArray(orders) ? orders : [])
    .filter((o) => isPaket(o) && (isOpenOrder(o) || (SOLD.has(o.status) && o.paket_state !== 'teslim edildi')))
    .sort((a, b) => String(a.created_at ?? '').localeCompare(String(b.created_at ?? '')));
}
