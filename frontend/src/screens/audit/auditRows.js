// Labels and one-line summaries for the "İşlem Geçmişi" view.
import { formatMoney } from '../../lib/format.js';

export const KINDS = [
  { value: '', label: 'Tümü' },
  { value: 'order', label: 'Sipariş' },
  { value: 'payment', label: 'Ödeme' },
  { value: 'menu', label: 'Menü' },
  { value: 'user', label: 'Kullanıcı' },
  { value: 'settings', label: 'Ayarlar' },
  // the business day and the cash drawer
  { value: 'drawer', label: 'Kasa' },
];

const ACTIONS = {
  'order.item_cancelled': 'Kalem iptali',
  'order.cancelled': 'Sipariş iptali',
  'order.moved': 'Masa taşıma',
  'order.void_refused': 'Reddedilen iptal',
  'payment.taken': 'Ödeme',
  'menu.price_changed': 'Fiyat değişikliği',
  'menu.item_created': 'Ürün eklendi',
  'menu.item_updated': 'Ürün güncellendi',
  'menu.item_deleted': 'Ürün silindi',
  'menu.imported': 'Fiyat listesi içe aktarıldı',
  'menu.tax_departments_changed': 'KDV bölümleri değişti',
  'user.created': 'Kullanıcı eklendi',
  'user.updated': 'Kullanıcı güncellendi',
  'user.deleted': 'Kullanıcı silindi',
  'user.login': 'Giriş',
  'user.login_refused': 'Hatalı giriş denemesi',
  'user.login_throttled': 'Bekletilen giriş denemesi',
  'user.logout': 'Çıkış',
  'settings.changed': 'Ayar değişti',
  'settings.business_changed': 'İşletme bilgileri değişti',
  'settings.printer_changed': 'Yazıcı ayarı değişti',
  'settings.session_changed': 'Oturum ayarları değişti',
  'settings.cloud_changed': 'Bulut ayarı değişti',
  'settings.tables_changed': 'Masa düzeni değişti',
  // the business day and the cash drawer
  'workperiod.opened': 'Gün başlatıldı',
  'workperiod.closed': 'Gün kapatıldı (Z)',
  'cash.movement': 'Kasa hareketi',
};

export const actionLabel = (a) => ACTIONS[a] ?? a;

const TERMINALS = { desktop: 'Kasa', waiter: 'El terminali' };
export const terminalLabel = (t) => TERMINALS[t] ?? t ?? '';

function price(v) {
  return typeof v === 'number' ? formatMoney(v) : '—';
}

/** A short human text of what changed. */
export function summary(row) {
  const d = row.details ?? {};
  switch (row.action) {
    case 'menu.price_changed': {
      const b = d.before ?? {};
      const a = d.after ?? {};
      let text = `${d.name ?? ''}: ${price(b.price)} → ${price(a.price)}`;
      if (b.tax_rate !== undefined && a.tax_rate !== undefined && b.tax_rate !== a.tax_rate) {
        text += ` (KDV %${b.tax_rate} → %${a.tax_rate})`;
      }
      return text;
    }
    case 'order.item_cancelled':
      return `${d.name ?? ''}${d.quantity ? ` × ${d.quantity}` : ''}${d.reason ? ` — ${d.reason}` : ''}`;
    case 'order.cancelled':
      return d.reason ? `Neden: ${d.reason}` : '';
    case 'menu.imported':
      return `${d.updated ?? 0} ürün`;
    case 'user.created':
    case 'user.deleted':
      return d.name ?? '';
    case 'user.updated': {
      const parts = [];
      if (d.before?.name !== d.after?.name) parts.push(`${d.before?.name} → ${d.after?.name}`);
      if (d.before?.role !== d.after?.role) parts.push(`rol ${d.before?.role} → ${d.after?.role}`);
      if (d.pin_changed) parts.push('PIN değişti');
      return parts.join(', ') || (d.after?.name ?? '');
    }
    // Refunds and reopening: the money and the reason.
    case 'order.refunded':
      return [typeof d.amount === 'number' ? formatMoney(d.amount) : '', d.reason ?? ''].filter(Boolean).join(' — ');
    case 'order.reopened':
      return d.reason ? `Neden: ${d.reason}` : '';
    default:
      return d.name ?? d.key ?? '';
  }
}

/** The server's readable text when it sends one (the same as the CSV's), else the local one. */
export function rowSummary(row) {
  return typeof row?.summary === 'string' ? row.summary : summary(row);
}

/** "15.01.2025 14:30" from an RFC 3339 time, in the time's own offset. */
export function shortTime(rfc) {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/.exec(rfc ?? '');
  return m ? `${m[3]}.${m[2]}.${m[1]} ${m[4]}:${m[5]}` : '';
}
