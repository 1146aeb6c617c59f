import { describe, expect, it } from 'vitest';
import {
  dayLabel, hourLabel, methodLabel, paymentMethodRows, paymentTypeSlices, rowsOf, taxBreakdownTable, waiterAverage, optionReportRows,
} from './reportRows.js';
import { reportCsvFileName, csvBlob, CSV_TYPE } from './csvDownload.js';

describe('waiterAverage', () => {
  it.each([
    // [revenue, orders, kuruş]
    [1000, 3, 333],
    [1001, 2, 501], // 500.5 rounds half up
    [999, 2, 500], // 499.5 rounds half up
    [2000, 3, 667],
    [5000, 0, 0],
    [0, 4, 0],
  ])('%i kuruş over %i orders → %i', (revenue, orders, avg) => {
    expect(waiterAverage(revenue, orders)).toBe(avg);
  });
});

describe('labels', () => {
  it.each([
    [0, '00:00'],
    [9, '09:00'],
    [23, '23:00'],
  ])('hour %i → %s', (h, text) => expect(hourLabel(h)).toBe(text));

  it.each([
    ['cash', 'Nakit'],
    ['card', 'Kredi Kartı'],
    ['voucher', 'Diğer'],
    ['', 'Diğer'],
  ])('method %s → %s', (m, text) => expect(methodLabel(m)).toBe(text));

  it('keeps month and day of a date', () => {
    expect(dayLabel('2025-03-07')).toBe('03-07');
  });

  it('treats a null list from a failed query as empty', () => {
    expect(rowsOf(null)).toEqual([]);
    expect(rowsOf([{ a: 1 }])).toEqual([{ a: 1 }]);
  });
});

describe('CSV download', () => {
  it('names report files after kind and range', () => {
    expect(reportCsvFileName('sales', '2025-03-01', '2025-03-31')).toBe('brivex_sales_2025-03-01_2025-03-31.csv');
    expect(reportCsvFileName('products', '2025-03-05', '2025-03-05')).toBe('brivex_products_2025-03-05_2025-03-05.csv');
  });

  it('puts the UTF-8 byte order mark before the text', async () => {
    const blob = csvBlob('Tarih;Sipariş\n');
    expect(blob.type).toBe(CSV_TYPE);
    const bytes = new Uint8Array(await blob.arrayBuffer());
    expect([...bytes.slice(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    expect(new TextDecoder().decode(bytes.slice(3))).toBe('Tarih;Sipariş\n');
  });
});

describe('payment rows by type', () => {
  const methods = [
    { method: 'cash', count: 2, total: 30000, by_type: [{ payment_type: 'Nakit', kind: 'cash', count: 2, total: 30000 }] },
    {
      method: 'other', count: 3, total: 45000,
      by_type: [
        { payment_type: 'Multinet', kind: 'other', count: 2, total: 40000 },
        { payment_type: 'Pluxee', kind: 'other', count: 1, total: 5000 },
      ],
    },
    { method: 'card', count: 1, total: 1000 }, // a report without the breakdown
  ];

  it('lists the types under their method, not repeating a type named as the method', () => {
    expect(paymentMethodRows(methods).map((r) => [r.label, r.total, r.sub])).toEqual([
      ['Nakit', 30000, false],
      ['Diğer', 45000, false],
      ['Multinet', 40000, true],
      ['Pluxee', 5000, true],
      ['Kredi Kartı', 1000, false],
    ]);
  });

  it('slices the chart by type where known', () => {
    expect(paymentTypeSlices(methods).map((s) => s.label)).toEqual(['Nakit', 'Multinet', 'Pluxee', 'Kredi Kartı']);
  });
});

describe('taxBreakdownTable', () => {
  it('shows gross, matrah and tax per rate and their totals', () => {
    const t = taxBreakdownTable([
      { tax_rate: 10, base_total: 69500, tax_total: 6323, net_total: 63177 },
      { tax_rate: 20, base_total: 12000, tax_total: 2000, net_total: 10000 },
    ]);
    expect(t.rows).toEqual([
      { rate: 10, gross: 69500, net: 63177, tax: 6323 },
      { rate: 20, gross: 12000, net: 10000, tax: 2000 },
    ]);
    expect(t.total).toEqual({ gross: 81500, net: 73177, tax: 8323 });
  });

  it('with prices excluding tax the gross is the matrah plus the tax', () => {
    const t = taxBreakdownTable([{ tax_rate: 10, base_total: 10000, tax_total: 1000, net_total: 10000 }]);
    expect(t.rows[0]).toEqual({ rate: 10, gross: 11000, net: 10000, tax: 1000 });
  });
});

describe('options report rows', () => {
  it('sorts most sold first and reads a bare list or one under "options"', () => {
    const rows = [
      { option_id: 'a', group_name: 'Şeker', name: 'Sade', quantity: 2, revenue: 0 },
      { option_id: 'b', group_name: 'Ekstralar', name: 'Ekstra peynir', quantity: 5, revenue: 10000 },
      { option_id: 'c', group_name: 'Şeker', name: 'Orta', quantity: 2, revenue: 0 },
    ];
    expect(optionReportRows(rows).map((r) => r.name)).toEqual(['Ekstra peynir', 'Orta', 'Sade']);
    expect(optionReportRows({ options: rows })[0]).toMatchObject({ group: 'Ekstralar', quantity: 5, revenue: 10000 });
    expect(optionReportRows(null)).toEqual([]);
  });
});
