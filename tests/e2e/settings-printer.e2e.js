// Printer and business settings against the real program: a "file" station
// receives the test page in an ESC/POS mode; the raster mode refuses it.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test, expect } from '@playwright/test';
import { useProgram, enterPin, PINS } from './program.js';

const program = useProgram(test);
let outDir;

test.beforeAll(async () => {
  outDir = fs.mkdtempSync(path.join(os.tmpdir(), 'brivex-print-'));
});

test.afterAll(async () => {
  if (outDir) fs.rmSync(outDir, { recursive: true, force: true });
});

async function openTab(page, name) {
  await page.goto(program.url);
  await enterPin(page, PINS.admin);
  await page.getByTestId('nav-settings').click();
  await page.locator('.tab-btn', { hasText: name }).click();
}

test('a new file station prints the test page out of the box: ESC/POS with the Turkish code page is preselected', async ({ page }) => {
  const target = path.join(outDir, 'receipt.bin');
  await openTab(page, 'Yazıcı');
  const receipt = page.getByTestId('station-receipt');
  await expect(receipt).toContainText('Kasa Yazıcısı');
  // a fresh installation: every station off, no address field, no test button
  await expect(receipt.getByLabel('Bağlantı Tipi')).toHaveValue('none');
  await expect(receipt.getByRole('button', { name: 'Test Yazdır' })).toHaveCount(0);
  expect(await program.call('GetPrinterCharMode')).toBe('gdi');

  await receipt.getByLabel('Bağlantı Tipi').selectOption('file');
  await expect(receipt.getByLabel('Aktif')).toBeChecked();
  await expect(receipt.getByLabel('Dosya Yolu')).toHaveAttribute('placeholder', 'örn. /home/kasa/fisler.txt');
  // only ESC/POS modes for a file, the Turkish code page first, and why
  const modeSelect = receipt.getByLabel('Bu yazıcının modu');
  await expect(modeSelect).toHaveValue('win1254');
  await expect(modeSelect.locator('option')).toHaveText(['Windows-1254 ESC/POS', 'UTF-8 ESC/POS', 'UTF-8 ESC/POS v2', 'UTF-8 Sade (komut yok)']);
  await expect(receipt).toContainText('görüntü modu kullanılamaz');
  await receipt.getByLabel('Dosya Yolu').fill(target);
  await receipt.getByRole('button', { name: 'Kaydet' }).click();
  await expect(receipt.getByTestId('station-message')).toHaveText('Kasa Yazıcısı kaydedildi');
  const stations = await program.call('GetAllPrinterStations');
  expect(stations.find((s) => s.station === 'receipt')).toMatchObject({ type: 'file', address: target, enabled: true, char_mode: 'win1254' });

  // the test page prints though the global mode is still the raster one
  await receipt.getByRole('button', { name: 'Test Yazdır' }).click();
  await expect(receipt.getByTestId('station-message')).toHaveText('Kasa Yazıcısı: Test sayfası gönderildi');
  await expect.poll(() => (fs.existsSync(target) ? fs.statSync(target).size : 0)).toBeGreaterThan(0);
  const bytes = fs.readFileSync(target);
  expect([...bytes.subarray(0, 2)]).toEqual([0x1b, 0x40]); // the printer reset that opens every job
  expect(await program.call('GetPrinterCharMode')).toBe('gdi');

  // the global mode still only takes effect with the save-all button
  const printer = page.getByTestId('settings-printer');
  await expect(printer.getByText('Font Ayarları')).toBeVisible();
  await printer.getByLabel('Yazdırma Modu').selectOption('win1254');
  await expect(printer.getByText('Font Ayarları')).toHaveCount(0);
  expect(await program.call('GetPrinterCharMode')).toBe('gdi');
  await printer.getByRole('button', { name: 'Tüm Yazıcıları Kaydet' }).click();
  await expect(page.getByTestId('printer-message')).toHaveText('Tüm yazıcı ayarları kaydedildi');
  expect(await program.call('GetPrinterCharMode')).toBe('win1254');
});

test('"Tüm yazıcıları test et" prints on every live station and says how each went, next to it', async ({ page }) => {
  const kitchenFile = path.join(outDir, 'kitchen-all.bin');
  const receiptFile = path.join(outDir, 'receipt-all.bin');
  await openTab(page, 'Yazıcı');
  const receipt = page.getByTestId('station-receipt');
  const kitchen = page.getByTestId('station-kitchen');
  const bar = page.getByTestId('station-bar');
  await receipt.getByLabel('Bağlantı Tipi').selectOption('file');
  await receipt.getByLabel('Dosya Yolu').fill(receiptFile);
  await kitchen.getByLabel('Bağlantı Tipi').selectOption('file');
  await kitchen.getByLabel('Dosya Yolu').fill(kitchenFile);
  await kitchen.getByLabel('Bu yazıcının modu').selectOption('utf8v3');
  // nothing listens on the discard port: this one must fail, visibly
  await bar.getByLabel('Bağlantı Tipi').selectOption('network');
  await bar.getByLabel('IP:Port').fill('127.0.0.1:9');

  await page.getByTestId('test-all').click();
  const results = page.getByTestId('test-all-results').locator('li');
  await expect(results).toHaveCount(3, { timeout: 30000 });
  await expect(results.nth(0)).toHaveText('✓ Kasa Yazıcısı: Test sayfası gönderildi');
  await expect(results.nth(1)).toHaveText('✓ Mutfak Yazıcısı: Test sayfası gönderildi');
  await expect(results.nth(2)).toContainText('✕ Bar Yazıcısı: Hata: ');
  await expect(bar.getByTestId('station-message')).toContainText('Hata: ');
  await expect(kitchen.getByTestId('station-message')).toHaveText('Mutfak Yazıcısı: Test sayfası gönderildi');
  // plain UTF-8 text: the Turkish test line is there as typed
  expect(fs.readFileSync(kitchenFile, 'utf8')).toContain('Ş ş Ğ ğ İ ı Ü ü Ö ö Ç ç');
  expect(fs.statSync(receiptFile).size).toBeGreaterThan(0);
});

test('switching a station to "Kapalı" turns it off and empties its address', async ({ page }) => {
  await openTab(page, 'Yazıcı');
  const bar = page.getByTestId('station-bar');
  await bar.getByLabel('Bağlantı Tipi').selectOption('network');
  await expect(bar.getByLabel('IP:Port')).toHaveAttribute('placeholder', 'örn. 192.168.1.50:9100');
  await bar.getByLabel('IP:Port').fill('127.0.0.1:9');
  await expect(bar.getByLabel('Aktif')).toBeChecked();
  await bar.getByLabel('Bağlantı Tipi').selectOption('none');
  await expect(bar.getByLabel('Aktif')).not.toBeChecked();
  await expect(bar.getByLabel('IP:Port')).toHaveCount(0);
  await bar.getByLabel('Otomatik').uncheck();
  await bar.getByRole('button', { name: 'Kaydet' }).click();
  await expect(bar.getByTestId('station-message')).toHaveText('Bar Yazıcısı kaydedildi');
  const stations = await program.call('GetAllPrinterStations');
  expect(stations.find((s) => s.station === 'bar')).toMatchObject({ type: 'none', address: '', enabled: false, auto_print: false });
});

test('business details are saved and printed on the next receipt; the tax switch reaches the backend', async ({ page }) => {
  await openTab(page, 'İşletme');
  const tab = page.getByTestId('settings-business');
  await tab.getByLabel('İşletme Adı').fill('Deniz Lokantası');
  await tab.getByLabel('Telefon').fill('0232 111 22 33');
  await tab.getByLabel('Adres').fill('Kordon Boyu 5, İzmir');
  await tab.getByLabel('Fiş Alt Yazısı').fill('Afiyet olsun');

  const note = tab.getByTestId('tax-note');
  await expect(note).toHaveText('Menüdeki fiyatlar KDV dahildir. Fişte KDV kırılımı ayrıca gösterilir.');
  await tab.getByLabel('Fiyatlara KDV Dahil').uncheck();
  await expect(note).toHaveText('Menüdeki fiyatlar KDV hariçtir. Ödeme alınırken KDV üzerine eklenir.');
  expect(await program.call('GetPriceIncludesTax')).toBe(true);

  await tab.getByRole('button', { name: 'Kaydet' }).click();
  await expect(tab.getByTestId('business-message')).toHaveText('Kaydedildi');
  expect(await program.call('GetPriceIncludesTax')).toBe(false);
  expect(await program.call('GetBusinessInfo')).toEqual({
    name: 'Deniz Lokantası',
    phone: '0232 111 22 33',
    address: 'Kordon Boyu 5, İzmir',
    footer: 'Afiyet olsun',
  });
  await expect(tab.getByText('Versiyon')).toBeVisible();
  await expect(tab).toContainText('0.5.0-mvp');

  // shown again when the screen is opened afresh
  await openTab(page, 'İşletme');
  await expect(tab.getByLabel('İşletme Adı')).toHaveValue('Deniz Lokantası');
  await expect(tab.getByLabel('Fiyatlara KDV Dahil')).not.toBeChecked();

  // the next receipt carries the new details
  const [tables, users, items] = await Promise.all([program.call('GetTables'), program.call('GetAllUsers'), program.call('GetAllMenuItems')]);
  const admin = users.find((u) => u.role === 'admin');
  const order = await program.call('CreateOrder', tables[0].id, admin.id, 'dine_in');
  await program.call('AddOrderItem', order.id, items.find((i) => i.name === 'Çay').id, 1, '', admin.id);
  const receipt = await program.call('GenerateReceipt', order.id);
  const text = receipt.lines.join('\n');
  expect(text).toContain('Deniz Lokantası');
  expect(text).toContain('Afiyet olsun');
});
