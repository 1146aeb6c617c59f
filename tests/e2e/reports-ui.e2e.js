// The reports screen against the bridge stand-in: date presets on a pinned
// clock, chart sizes for long reports, empty reports and failures.
import { test, expect } from '@playwright/test';
import { withBridge } from './mock-backend.js';

test.use({ timezoneId: 'Europe/Istanbul' });

// Every test starts on the reports screen; `now` pins the page's clock.
const openReports = (page, handlers, now) => withBridge(page, handlers, { fixedTime: now, nav: 'nav-reports' });

const overview = { total_revenue: 100000, order_count: 4, avg_order_value: 25000, cash_total: 60000, card_total: 40000, tax_total: 9091 };
const day = (date, total = 10000) => ({ date, order_count: 1, grand_total: total, cash_total: total, card_total: 0, tax_total: 0, cancel_count: 0 });
const sales = (days = []) => ({ overview, daily_sales: days, tax_breakdown: [] });
const tab = (page, label) => page.locator('.tab-bar button', { hasText: label });

test('presets use the local calendar: Sunday shortly after midnight', async ({ page }) => {
  const b = await openReports(page, { GetSalesReport: () => sales() }, new Date('2025-03-09T00:30:00+03:00'));
  await expect.poll(() => b.last('GetSalesReport')?.args).toEqual(['2025-03-09', '2025-03-09']);
  await page.getByRole('button', { name: 'Bu Hafta' }).click();
  await expect.poll(() => b.last('GetSalesReport')?.args).toEqual(['2025-03-03', '2025-03-09']);
  await page.getByRole('button', { name: 'Bu Ay' }).click();
  await expect.poll(() => b.last('GetSalesReport')?.args).toEqual(['2025-03-01', '2025-03-09']);

  // "Özel" shows the current range and waits for a change
  const before = b.calls.length;
  await page.getByRole('button', { name: 'Özel', exact: true }).click();
  await expect(page.getByLabel('Başlangıç')).toHaveValue('2025-03-01');
  await expect(page.getByLabel('Bitiş')).toHaveValue('2025-03-09');
  await page.waitForTimeout(300);
  expect(b.calls.length).toBe(before);
  await page.getByLabel('Bitiş').fill('2025-03-05');
  await expect.poll(() => b.last('GetSalesReport')?.args).toEqual(['2025-03-01', '2025-03-05']);
});

test('thirty days draw a line with every third date labelled plus the last', async ({ page }) => {
  const days = Array.from({ length: 30 }, (_, i) => day(`2025-03-${String(i + 1).padStart(2, '0')}`, 10000 + i * 100));
  await openReports(page, { GetSalesReport: () => sales(days) });
  const chart = page.getByTestId('line-chart');
  await expect(chart.getByTestId('x-label')).toHaveText(['03-01', '03-04', '03-07', '03-10', '03-13', '03-16', '03-19', '03-22', '03-25', '03-28', '03-30']);
  await expect(page.getByTestId('summary-card')).toHaveCount(6);
  await expect(page.locator('table').filter({ hasText: 'Tarih' }).locator('tbody tr')).toHaveCount(30);
});

test('a long product report charts the first 15 and lists all 40', async ({ page }) => {
  const products = Array.from({ length: 40 }, (_, i) => ({ name: `Ürün ${i + 1}`, quantity: 40 - i, revenue: (40 - i) * 1000, cancel_qty: 0 }));
  await openReports(page, { GetSalesReport: () => sales(), GetProductReport: () => ({ products }) });
  await tab(page, 'Ürünler').click();
  const bars = page.getByTestId('hbar-row');
  await expect(bars).toHaveCount(15);
  await expect(bars.first()).toHaveAttribute('title', 'Ürün 1: 400 ₺');
  await expect(page.locator('tbody tr')).toHaveCount(40);
});

test('empty reports: no pie for zero revenues, no warning cards without cancellations', async ({ page }) => {
  await openReports(page, {
    GetSalesReport: () => ({ overview, daily_sales: null, tax_breakdown: null }),
    GetCategoryReport: () => ({ categories: [{ category_name: 'A', quantity: 1, revenue: 0 }, { category_name: 'B', quantity: 2, revenue: 0 }] }),
    GetCancellationReport: () => ({ total_qty: 0, total_lost: 0, items: null }),
    GetWaiterReport: () => ({ waiters: [{ waiter_name: 'Ali', order_count: 3, revenue: 1000 }, { waiter_name: 'Veli', order_count: 0, revenue: 0 }] }),
  });
  await expect(page.getByText('Veri yok')).toBeVisible();
  await expect(page.getByText('KDV Kırılımı')).toHaveCount(0);
  await expect(page.getByText('Günlük Detay')).toHaveCount(0);

  await tab(page, 'Kategoriler').click();
  await expect(page.locator('tbody tr')).toHaveCount(2);
  await expect(page.getByTestId('pie-chart')).toHaveCount(0);

  await tab(page, 'Garsonlar').click();
  await expect(page.locator('tbody tr').nth(0).locator('td').nth(3)).toHaveText('3,33 ₺');
  await expect(page.locator('tbody tr').nth(1).locator('td').nth(3)).toHaveText('0,00 ₺');

  await tab(page, 'İptaller').click();
  await expect(page.getByText('Bu dönemde iptal yok')).toBeVisible();
  await expect(page.getByText('İptal Adet')).toHaveCount(0);
});

test('a failed load keeps what was shown; an empty export downloads nothing', async ({ page }) => {
  let fail = false;
  let downloads = 0;
  page.on('download', () => downloads++);
  await openReports(page, {
    GetSalesReport: () => { if (fail) throw 'rapor hatası'; return sales([day('2025-03-01')]); },
    ExportSalesCSV: () => '',
  });
  await expect(page.getByTestId('summary-card').first()).toContainText('1.000,00 ₺');
  fail = true;
  await page.getByRole('button', { name: 'Bu Hafta' }).click();
  await page.waitForTimeout(300);
  await expect(page.getByTestId('summary-card').first()).toContainText('1.000,00 ₺');
  await expect(page.getByText('Günlük Detay')).toBeVisible();

  await page.getByRole('button', { name: "Excel'e Aktar" }).click();
  await page.waitForTimeout(500);
  expect(downloads).toBe(0);
});

test('the options tab lists each option sold over the range, most sold first', async ({ page }) => {
  const b = await openReports(page, {
    GetSalesReport: () => sales(),
    GetProductReport: () => ({ products: [{ name: 'Adana Kebap (1,5 Porsiyon)', quantity: 2, revenue: 84000, cancel_qty: 0 }] }),
    GetOptionsReport: () => [
      { option_id: 'o1', group_name: 'Şeker', name: 'Orta', quantity: 3, revenue: 0 },
      { option_id: 'o2', group_name: 'Ekstralar', name: 'Ekstra peynir', quantity: 7, revenue: 14000 },
    ],
  }, new Date('2025-03-09T12:00:00+03:00'));
  await tab(page, 'Seçenekler').click();
  await expect.poll(() => b.last('GetOptionsReport')?.args).toEqual(['2025-03-09', '2025-03-09']);
  const rows = page.getByTestId('options-report-row');
  await expect(rows).toHaveCount(2);
  await expect(rows.first()).toHaveText(/Ekstralar\s*Ekstra peynir\s*7\s*140,00 ₺/);
  await tab(page, 'Ürünler').click();
  await expect(page.locator('tbody tr').filter({ hasText: 'Adana Kebap (1,5 Porsiyon)' })).toHaveCount(1);
});
