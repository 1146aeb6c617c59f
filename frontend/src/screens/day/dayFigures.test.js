import { describe, it, expect } from 'vitest';
import { figureSections, historyRow } from './dayFigures.js';
import { zCsv, lira } from './zExport.js';

// A closed day: 500 ₺ float, 180 ₺ cash and 190 ₺ card sales, a 5 ₺ card tip
// paid to the waiter from the drawer, 50 ₺ out, 200 ₺ short; the card batch
// is 5 ₺ over.
const Z = {
  number: 'Z-0007', opened_at: '2026-12-17T08:30:00+03:00', closed_at: '2026-12-18T02:10:00+03:00',
  opening_cash: 50000, gross_sales: 40000, discount_total: 1000, complimentary_total: 2000, refund_total: 0, net_sales: 37000,
  tax_by_rate: [{ rate: 10, base: 33636, tax: 3364 }, { rate: 1, base: 0, tax: 0 }],
  payments_by_method: { cash: 18000, card: 19000, other: 0 }, tip_total: 500,
  refunds_by_method: { cash: 0, card: 0, other: 0 }, tips_by_method: { cash: 0, card: 500 },
  tips_paid_out: 500, cash_in: 0, cash_out: 5000, expected_cash: 62500, counted_cash: 42500, cash_difference: -20000,
  expected_card: 19500, counted_card: 20000, card_difference: 500, check_count: 2, cancel_count: 1, cancel_total: 6000,
  close_note: '=Bozuk para eksik',
};

const row = (sections, title, label) => sections.find((s) => s.title === title)?.rows.find((r) => r.label === label);

describe('the figures of an X and a Z', () => {
  it('a Z shows the count and both differences with their sign', () => {
    const s = figureSections(Z);
    // the drawer rows above "Beklenen nakit" add up to it
    const drawer = s.find((x) => x.title === 'Kasa').rows;
    const upTo = drawer.slice(0, drawer.findIndex((r) => r.label === 'Beklenen nakit'));
    expect(upTo.reduce((sum, r) => sum + r.kurus, 0)).toBe(Z.expected_cash);
    expect(row(s, 'Kasa', 'Sayılan nakit').value).toBe('425,00 ₺');
    expect(row(s, 'Kasa', 'Kasa farkı')).toMatchObject({ value: '\u2212200,00 ₺', tone: 'short' });
    expect(row(s, 'Kart', 'Kart farkı')).toMatchObject({ value: '+5,00 ₺', tone: 'over' });
    expect(row(s, 'Kart', 'Beklenen kart').value).toBe('195,00 ₺');
    expect(row(s, 'Satış', 'İndirimler').kurus).toBe(-1000);
    expect(s.find((x) => x.title === 'KDV').rows.map((r) => [r.label, r.value])).toEqual([
      ['%10 matrah', '336,36 ₺'], ['%10 KDV', '33,64 ₺'], ['%1 matrah', '0,00 ₺'], ['%1 KDV', '0,00 ₺'],
    ]);
  });

  it('an X (no count yet) has no counted rows and no card section', () => {
    const { number, ...rest } = Z;
    const x = { ...rest, report: 'X', counted_cash: null, cash_difference: null, counted_card: null, card_difference: null };
    const s = figureSections(x);
    expect(row(s, 'Kasa', 'Beklenen nakit').value).toBe('625,00 ₺');
    expect(row(s, 'Kasa', 'Sayılan nakit')).toBeUndefined();
    expect(s.find((t) => t.title === 'Kart')).toBeUndefined();
  });

  it('fields an older program does not send are left out, not shown as zero', () => {
    const s = figureSections({ net_sales: 100, payments_by_method: {} });
    expect(row(s, 'Ödemeler', 'Bahşiş')).toBeUndefined();
    expect(row(s, 'Hesaplar', 'Kişi sayısı')).toBeUndefined();
    expect(s.find((t) => t.title === 'KDV')).toBeUndefined();
    expect(figureSections(null)).toEqual([]);
  });

  it('the history row: number, difference with its tone; an open day has no difference', () => {
    // ListWorkPeriods rows name the number z_number
    const closed = { id: 'wp7', z_number: 'Z-0007', opened_at: Z.opened_at, closed_at: Z.closed_at, counted_cash: 43000, cash_difference: -20000, card_difference: 500 };
    expect(historyRow(closed)).toMatchObject({ id: 'wp7', number: 'Z-0007', closed: true, counted: '430,00 ₺', cash: { value: '\u2212200,00 ₺', tone: 'short' }, card: { value: '+5,00 ₺' } });
    expect(historyRow({ id: 'wp8', opened_at: Z.opened_at, closed_at: null, z_number: null, cash_difference: null })).toMatchObject({ number: 'Açık', closed: false, cash: null });
  });
});

describe('the Z as CSV', () => {
  it.each([[123456, '1234.56'], [-5, '-0.05'], [0, '0.00'], [100, '1.00']])('%i kuruş → %s', (k, t) => expect(lira(k)).toBe(t));

  it('carries every figure to the kuruş and neutralises a typed note', () => {
    const lines = zCsv(Z).trim().split('\n');
    expect(lines[0]).toBe('Alan;Değer');
    expect(lines).toContain('Z No;Z-0007');
    expect(lines).toContain('Kasa farkı;-200.00');
    expect(lines).toContain('Kart farkı;5.00');
    expect(lines).toContain('KDV %10 matrah;336.36');
    expect(lines).toContain('KDV %10;33.64');
    expect(lines).toContain('Nakit;180.00');
    expect(lines).toContain('Not;\'=Bozuk para eksik');
    expect(lines.every((l) => l.split(';').length === 2)).toBe(true);
  });
});
