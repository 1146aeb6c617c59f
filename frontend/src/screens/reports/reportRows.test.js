import { describe, expect, it } from 'vitest';
import { dayLabel, hourLabel, methodLabel, rowsOf, waiterAverage } from './reportRows.js';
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
