// The X and Z figures as the Gün screen lists them: sections of labelled
// rows, in kuruş, in the order the printed report has them. An X is the
// open day so far (no counted figures yet); a Z adds the count and the
// differences. Fields an older program does not send are left out rather
// than shown as zero.
import { formatMoney, formatDateTime, formatTime } from '../../lib/format.js';
import { signedMoney, denominationLabel } from '../../lib/cashCount.js';

const has = (o, k) => o != null && o[k] !== undefined && o[k] !== null;
const num = (v) => Math.round(Number(v) || 0);

function money(label, value, extra = {}) {
  return { label, value: formatMoney(value), kurus: num(value), ...extra };
}
function signed(label, value, extra = {}) {
  const n = num(value);
  return { label, value: signedMoney(n), kurus: n, tone: n < 0 ? 'short' : n > 0 ? 'over' : 'even', ...extra };
}

/** [{title, rows: [{label, value, kurus?, tone?, strong?}]}] for an X or Z object. */
export function figureSections(r) {
  if (!r || typeof r !== 'object') return [];
  const z = r.report === 'Z' || has(r, 'number') || has(r, 'counted_cash');
  const pay = r.payments_by_method ?? {};
  const sections = [];

  sections.push({
    title: 'Satış',
    rows: [
      money('Brüt satış', r.gross_sales),
      money('İndirimler', -num(r.discount_total)),
      money('İkram', -num(r.complimentary_total)),
      money('İadeler', -num(r.refund_total)),
      money('Net satış', r.net_sales, { strong: true }),
    ],
  });

  const taxes = Array.isArray(r.tax_by_rate) ? r.tax_by_rate : [];
  if (taxes.length > 0) {
    sections.push({
      title: 'KDV',
      rows: taxes.flatMap((t) => [
        { label: `%${t.rate} matrah`, value: formatMoney(t.base), kurus: num(t.base) },
        { label: `%${t.rate} KDV`, value: formatMoney(t.tax), kurus: num(t.tax), strong: taxes.length === 1 },
      ]),
    });
  }

  const payments = [money('Nakit', pay.cash), money('Kart', pay.card), money('Diğer', pay.other)];
  if (has(r, 'tip_total')) payments.push(money('Bahşiş', r.tip_total));
  sections.push({ title: 'Ödemeler', rows: payments });

  // The rows add up to the expected cash: float + cash taken − cash given
  // back + in − out − the card tips paid to the waiters out of the drawer
  // (a cash tip never entered it).
  const drawer = [
    money('Açılış kasası', r.opening_cash),
    money('Nakit tahsilat', pay.cash),
  ];
  if (has(r, 'refunds_by_method')) drawer.push(money('Nakit iade', -num(r.refunds_by_method.cash)));
  drawer.push(money('Kasaya giriş', r.cash_in), money('Kasadan çıkış', -num(r.cash_out)));
  if (has(r, 'tips_paid_out') || has(r, 'tips_by_method')) {
    drawer.push(money('Kasadan bahşiş', -num(r.tips_paid_out ?? r.tips_by_method.card)));
  }
  drawer.push(money('Beklenen nakit', r.expected_cash, { strong: true }));
  if (z && has(r, 'counted_cash')) {
    drawer.push(money('Sayılan nakit', r.counted_cash), signed('Kasa farkı', r.cash_difference, { strong: true }));
  }
  sections.push({ title: 'Kasa', rows: drawer });

  const count = Array.isArray(r.cash_count) ? r.cash_count.filter((e) => num(e?.count) > 0) : [];
  if (count.length > 0) {
    sections.push({
      title: 'Sayım',
      rows: count.map((e) => ({ label: `${num(e.count)} × ${denominationLabel(e.value)}`, value: formatMoney(num(e.count) * num(e.value)) })),
    });
  }

  if (z && has(r, 'counted_card')) {
    const expectedCard = has(r, 'expected_card') ? r.expected_card : pay.card;
    sections.push({
      title: 'Kart',
      rows: [
        money('Beklenen kart', expectedCard),
        money('Kart gün sonu', r.counted_card),
        signed('Kart farkı', r.card_difference, { strong: true }),
      ],
    });
  }

  const checks = [{ label: 'Hesap sayısı', value: String(num(r.check_count)) }];
  if (has(r, 'covers')) checks.push({ label: 'Kişi sayısı', value: String(num(r.covers)) });
  checks.push({ label: 'İptaller', value: `${num(r.cancel_count)} adet · ${formatMoney(r.cancel_total)}` });
  if (has(r, 'first_check_at') && formatTime(r.first_check_at)) checks.push({ label: 'İlk hesap', value: formatTime(r.first_check_at) });
  if (has(r, 'last_check_at') && formatTime(r.last_check_at)) checks.push({ label: 'Son hesap', value: formatTime(r.last_check_at) });
  sections.push({ title: 'Hesaplar', rows: checks });

  const top = Array.isArray(r.top_products) ? r.top_products.slice(0, 5) : [];
  if (top.length > 0) {
    sections.push({
      title: 'En çok satanlar',
      rows: top.map((p) => ({ label: `${p.quantity ?? ''} × ${p.name ?? ''}`.trim(), value: formatMoney(p.total ?? p.revenue ?? 0) })),
    });
  }
  return sections;
}

/** "17.12.2026 08:30 – 18.12.2026 02:10" (an open day: only its start). */
export function periodSpan(r) {
  const from = formatDateTime(r?.opened_at || r?.started_at);
  const to = formatDateTime(r?.closed_at);
  if (!from) return to;
  return to ? `${from} – ${to}` : from;
}

/** A row of the Z history: what the list shows of a closed period. */
export function historyRow(p) {
  const closed = !!formatDateTime(p?.closed_at);
  return {
    id: p?.id ?? '',
    number: p?.number || p?.z_number || (closed ? '—' : 'Açık'),
    span: periodSpan(p),
    closed,
    counted: has(p, 'counted_cash') && closed ? formatMoney(p.counted_cash) : '—',
    cash: has(p, 'cash_difference') && closed ? signed('', p.cash_difference) : null,
    card: has(p, 'card_difference') && closed ? signed('', p.card_difference) : null,
  };
}
