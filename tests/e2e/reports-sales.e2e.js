// Reports against the real program: a paid order shows up in every tab and
// the CSV downloads carry the byte order mark and the range in their names.
import fs from 'node:fs';
import { test, expect } from '@playwright/test';
import { useProgram, enterPin, PINS } from './program.js';

// Demo items with portions made plain: these tests are about one-tap adding.
const program = useProgram(test, { plainItems: ['Adana Kebap'] });
let adminName;

// The program and the browser run on this machine: its local date is the
// report's "today".
function today() {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

test.beforeAll(async () => {
  // Two Adana Kebap (180,00 ₺ each) on Masa 1, sent and paid in cash.
  const [tables, users, items] = await Promise.all([program.call('GetTables'), program.call('GetAllUsers'), program.call('GetAllMenuItems')]);
  const admin = users.find((u) => u.role === 'admin');
  adminName = admin.name;
  const order = await program.call('CreateOrder', tables.find((t) => t.name === 'Masa 1').id, admin.id, 'dine_in');
  await program.call('AddOrderItem', order.id, items.find((i) => i.name === 'Adana Kebap').id, 2, '', admin.id);
  const sent = await program.call('SendToKitchen', order.id);
  await program.call('ProcessPaymentForItems', order.id, sent.items.map((i) => i.id), 'cash', 40000, admin.id);
});

async function openReports(page) {
  await page.goto(program.url);
  await enterPin(page, PINS.admin);
  await page.getByTestId('nav-reports').click();
}

const summary = (page, label) => page.getByTestId('summary-card').filter({ hasText: label });
const tab = (page, label) => page.locator('.tab-bar button', { hasText: label });

test('a paid order shows in the summary, every tab and the charts', async ({ page }) => {
  await openReports(page);

  await expect(summary(page, 'Toplam Ciro')).toContainText('360,00 ₺');
  await expect(summary(page, 'Sipariş').first()).toContainText('1');
  await expect(summary(page, 'Ort. Sipariş')).toContainText('360,00 ₺');
  await expect(summary(page, 'Nakit')).toContainText('360,00 ₺');
  await expect(summary(page, 'Kart')).toContainText('0,00 ₺');

  // one day of sales: a single bar, and the day in the detail table
  await expect(page.getByText('Günlük Ciro')).toBeVisible();
  await expect(page.getByTestId('bar-chart').locator('rect title')).toHaveText(`${today().slice(5)}: 360 ₺`);
  await expect(page.locator('table').filter({ hasText: 'Tarih' })).toContainText(today());

  await tab(page, 'Ürünler').click();
  await expect(page.getByText('En Çok Satan Ürünler (Ciro)')).toBeVisible();
  const productBar = page.getByTestId('hbar-row');
  await expect(productBar).toHaveAttribute('title', 'Adana Kebap: 360 ₺');
  await expect(productBar.getByTestId('hbar-label')).toHaveText('Adana Kebap');
  await expect(productBar.getByTestId('hbar-value')).toHaveText('360 ₺');
  await expect(page.locator('tbody tr').filter({ hasText: 'Adana Kebap' })).toContainText('360,00 ₺');

  await tab(page, 'Kategoriler').click();
  await expect(page.getByTestId('pie-chart')).toContainText('Ana Yemekler (100%)');

  await tab(page, 'Garsonlar').click();
  const waiterRow = page.locator('tbody tr').filter({ hasText: adminName });
  await expect(waiterRow.locator('td')).toHaveText([adminName, '1', '360,00 ₺', '360,00 ₺']);

  await tab(page, 'Saatlik').click();
  await expect(page.getByText('Saat Bazlı Sipariş Yoğunluğu')).toBeVisible();
  await expect(page.getByTestId('bar-chart')).toHaveCount(2);

  await tab(page, 'Ödeme').click();
  await expect(page.getByTestId('pie-chart')).toContainText('Nakit (100%)');

  await tab(page, 'İptaller').click();
  await expect(page.getByText('Bu dönemde iptal yok')).toBeVisible();
  await expect(page.getByText('Kayıp Tutar')).toHaveCount(0);
});

test('the sales and product CSV downloads start with the byte order mark', async ({ page }) => {
  await openReports(page);
  await expect(summary(page, 'Toplam Ciro')).toContainText('360,00 ₺');

  const [sales] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: "Excel'e Aktar" }).click()]);
  expect(sales.suggestedFilename()).toBe(`brivex_sales_${today()}_${today()}.csv`);
  const salesBytes = fs.readFileSync(await sales.path());
  expect([...salesBytes.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
  const salesText = salesBytes.subarray(3).toString('utf8');
  expect(salesText.split('\n')[0]).toBe('Tarih;Sipariş Sayısı;Toplam Ciro;KDV;Nakit;Kart;Diğer;İptal');
  expect(salesText).toContain(`${today()};1;360.00;`);

  await tab(page, 'Ürünler').click();
  const [products] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: "Excel'e Aktar" }).click()]);
  expect(products.suggestedFilename()).toBe(`brivex_products_${today()}_${today()}.csv`);
  const productBytes = fs.readFileSync(await products.path());
  expect([...productBytes.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
  expect(productBytes.subarray(3).toString('utf8')).toBe('Ürün;Adet;Ciro;İptal Adet\nAdana Kebap;2;360.00;0\n');
});

test('a custom range without sales shows empty reports', async ({ page }) => {
  await openReports(page);
  await page.getByRole('button', { name: 'Özel', exact: true }).click();
  await page.getByLabel('Başlangıç').fill('2020-01-01');
  await page.getByLabel('Bitiş').fill('2020-01-31');
  await expect(summary(page, 'Toplam Ciro')).toContainText('0,00 ₺');
  await expect(page.getByText('Veri yok')).toBeVisible();
});
