// A Z as a file for the accountant: the program's own export when it has
// one, else the same figures written here from the stored Z. Semicolons
// and "1234.56" amounts, as the other report exports.
import * as api from '../../lib/bridge.js';
import { downloadCsv, downloadText } from '../reports/csvDownload.js';

/** 123456 → "1234.56"; -5 → "-0.05". */
export function lira(kurus) {
  const n = Math.round(Number(kurus) || 0);
  const a = Math.abs(n);
  return `${n < 0 ? '-' : ''}${Math.floor(a / 100)}.${String(a % 100).padStart(2, '0')}`;
}

const MONEY_FIELDS = [
  ['opening_cash', 'Açılış kasası'],
  ['gross_sales', 'Brüt satış'],
  ['discount_total', 'İndirimler'],
  ['complimentary_total', 'İkram'],
  ['refund_total', 'İadeler'],
  ['net_sales', 'Net satış'],
  ['tip_total', 'Bahşiş'],
  ['cash_in', 'Kasaya giriş'],
  ['cash_out', 'Kasadan çıkış'],
  ['expected_cash', 'Beklenen nakit'],
  ['counted_cash', 'Sayılan nakit'],
  ['cash_difference', 'Kasa farkı'],
  ['counted_card', 'Terminal toplamı'],
  ['card_difference', 'Kart farkı'],
  ['cancel_total', 'İptal tutarı'],
];

// A typed text (a reason, a product name) must not start a formula.
function cell(text) {
  const s = String(text ?? '').replace(/[\r\n;]+/g, ' ');
  return /^[=+\-@]/.test(s) ? `'${s}` : s;
}

/** The Z's figures as "Alan;Değer" lines. */
export function zCsv(z) {
  const rows = [['Alan', 'Değer'], ['Z No', z?.number ?? ''], ['Açılış', z?.opened_at ?? ''], ['Kapanış', z?.closed_at ?? '']];
  for (const [key, label] of MONEY_FIELDS) {
    if (z?.[key] !== undefined && z?.[key] !== null) rows.push([label, lira(z[key])]);
  }
  const pay = z?.payments_by_method ?? {};
  rows.push(['Nakit', lira(pay.cash)], ['Kart', lira(pay.card)], ['Diğer', lira(pay.other)]);
  for (const t of Array.isArray(z?.tax_by_rate) ? z.tax_by_rate : []) {
    rows.push([`KDV %${t.rate} matrah`, lira(t.base)], [`KDV %${t.rate}`, lira(t.tax)]);
  }
  rows.push(['Hesap sayısı', String(Math.round(Number(z?.check_count) || 0))]);
  rows.push(['İptal sayısı', String(Math.round(Number(z?.cancel_count) || 0))]);
  if (z?.close_note) rows.push(['Not', cell(z.close_note)]);
  return rows.map((r) => r.join(';')).join('\n') + '\n';
}

export const zFileName = (z, ext = 'csv') => `brivex_${z?.number || 'Z'}.${ext}`;

/**
 * Downloads the Z of a period: "csv" (Alan;Değer rows) or "text" (the slip
 * as it prints). A program without the CSV export gets the same rows
 * written from the stored figures.
 */
export async function exportZ(periodId, z, format = 'csv') {
  if (format === 'text') {
    downloadText(await api.ExportZReportText(periodId), zFileName(z, 'txt'));
    return;
  }
  let text = '';
  try {
    text = await api.ExportZReportCSV(periodId);
  } catch (err) {
    if (!api.isUnknownOperation(err)) throw err;
  }
  downloadCsv(text || zCsv(z), zFileName(z));
}
