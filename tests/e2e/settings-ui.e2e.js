// Settings against the bridge stand-in: message timings on an installed
// clock, fall-backs when reads fail, and refusals the real program rarely gives.
import { test, expect } from '@playwright/test';
import { withBridge } from './mock-backend.js';

const openSettings = (page, handlers, options) => withBridge(page, handlers, { ...options, nav: 'nav-settings' });

const menuData = {
  GetCategories: () => [{ id: 'c1', name: 'Çorbalar', color: '', print_station: '', sort_order: 1 }],
  GetAllMenuItems: () => [{ id: 'm1', category_id: 'c1', name: 'Mercimek', price: 4500, tax_rate: 10, sort_order: 0 }],
  GetTaxDepartments: () => 'bozuk',
};

test.describe('menu', () => {
  test('price list messages: export success for 3 s, export failure stays, import result for 5 s', async ({ page }) => {
    let exportFails = false;
    await openSettings(page, {
      ...menuData,
      ExportMenuCSV: () => { if (exportFails) throw 'disk dolu'; return 'Kategori;Ürün;Fiyat;KDV\n'; },
      ImportMenuCSV: () => 12,
    }, { clock: true });
    const menu = page.getByTestId('settings-menu');
    const message = menu.getByTestId('menu-message');
    // from here on the page's time moves only when the test moves it
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);

    await menu.getByRole('button', { name: /Excel'e Aktar/ }).click();
    await expect(message).toHaveText('Excel dosyası indirildi');
    await page.clock.runFor(2900);
    await expect(message).toHaveText('Excel dosyası indirildi');
    await page.clock.runFor(200);
    await expect(message).toHaveCount(0);

    exportFails = true;
    await menu.getByRole('button', { name: /Excel'e Aktar/ }).click();
    await expect(message).toHaveText('Hata: disk dolu');
    await page.clock.runFor(60000);
    await expect(message).toHaveText('Hata: disk dolu');

    await menu.getByTestId('price-import-input').setInputFiles({ name: 'f.csv', mimeType: 'text/csv', buffer: Buffer.from('h\nx;Mercimek;50\n') });
    await expect(message).toHaveText('12 ürün fiyatı güncellendi');
    await page.clock.runFor(4900);
    await expect(message).toHaveText('12 ürün fiyatı güncellendi');
    await page.clock.runFor(200);
    await expect(message).toHaveCount(0);
  });

  test('an unreadable department list keeps the built-in three; a stored station and colour fill in', async ({ page }) => {
    await openSettings(page, menuData);
    const menu = page.getByTestId('settings-menu');
    await expect(menu.getByTestId('tax-department')).toHaveText([/KDV %1\s*%1/, /KDV %10\s*%10/, /KDV %20\s*%20/]);
    const card = menu.getByTestId('category-card');
    await expect(card).toContainText('Mutfak');
    await expect(card.locator('.dot')).toHaveCSS('background-color', 'rgb(231, 76, 60)');

    await card.getByRole('button', { name: 'Düzenle' }).click();
    const dialog = page.getByTestId('category-dialog');
    await expect(dialog).toContainText('Kategori Düzenle');
    await expect(dialog.getByLabel('Renk')).toHaveValue('#e74c3c');
    await expect(dialog.getByLabel('Yazıcı Noktası')).toHaveValue('kitchen');
    await dialog.getByRole('button', { name: 'İptal' }).click();
    await expect(dialog).toHaveCount(0);

    await menu.getByTestId('menu-item-row').getByRole('button', { name: 'Düzenle' }).click();
    const item = page.getByTestId('item-dialog');
    await expect(item).toContainText('Ürün Düzenle');
    // the category is offered on an edit too, at the item's own
    await expect(item.getByLabel('Kategori')).toHaveValue('c1');
    await expect(item.getByLabel('Fiyat (₺)')).toHaveValue('45,00');
    await expect(item.getByLabel('KDV Departmanı').locator('option:checked')).toHaveText('KDV %10 (%10)');
  });

  test('deleting asks first; a blank name saves nothing; a refused save keeps the dialog', async ({ page }) => {
    const b = await openSettings(page, { ...menuData, DeleteMenuItem: () => null, CreateCategory: () => { throw 'kategori oluşturulamadı: disk dolu'; } });
    const menu = page.getByTestId('settings-menu');
    await menu.getByTestId('menu-item-row').getByRole('button', { name: 'Sil' }).click();
    await expect(page.getByTestId('confirm-dialog')).toContainText('Bu ürünü silmek istediğinize emin misiniz?');
    await page.getByTestId('confirm-dialog').getByRole('button', { name: 'Hayır' }).click();
    expect(b.count('DeleteMenuItem')).toBe(0);
    await menu.getByTestId('menu-item-row').getByRole('button', { name: 'Sil' }).click();
    await page.getByTestId('confirm-dialog').getByRole('button', { name: 'Evet' }).click();
    await expect.poll(() => b.calls.find((c) => c.op === 'DeleteMenuItem')?.args).toEqual(['m1']);

    await menu.getByRole('button', { name: '+ Kategori Ekle' }).click();
    const dialog = page.getByTestId('category-dialog');
    await dialog.getByLabel('Ad').fill('   ');
    await dialog.getByRole('button', { name: 'Kaydet' }).click();
    expect(b.count('CreateCategory')).toBe(0);
    await dialog.getByLabel('Ad').fill('Tatlılar');
    await dialog.getByRole('button', { name: 'Kaydet' }).click();
    await expect.poll(() => b.calls.find((c) => c.op === 'CreateCategory')?.args).toEqual(['Tatlılar', '#e74c3c', 'kitchen', 1]);
    await expect(dialog).toBeVisible();
  });
});

test.describe('tables', () => {
  test('a refused rename keeps the row in editing with the error; foreign sections are not listed', async ({ page }) => {
    await openSettings(page, {
      GetTableSections: () => ['Salon'],
      GetTables: () => [
        { id: 't1', name: 'Masa 1', section: 'Salon', capacity: 4, sort_order: 1 },
        { id: 't2', name: 'Masa 2', section: 'Eski Bölüm', capacity: 2, sort_order: 2 },
      ],
      RenameTableSection: () => { throw 'bölüm bulunamadı: Salon'; },
    });
    await page.locator('.tab-btn', { hasText: 'Masalar' }).click();
    const tab = page.getByTestId('settings-tables');
    await expect(tab.getByRole('heading', { name: 'Masalar (2)' })).toBeVisible();
    await expect(tab.getByTestId('settings-table-card')).toHaveCount(1);
    await tab.getByTestId('section-row').getByRole('button', { name: 'Düzenle' }).click();
    await tab.getByTestId('section-rename-input').fill('Bahçe');
    await tab.getByTestId('section-rename-input').press('Enter');
    await expect(tab.getByTestId('section-error')).toHaveText('bölüm bulunamadı: Salon');
    await expect(tab.getByTestId('section-rename-input')).toHaveValue('Bahçe');
    await tab.getByTestId('section-rename-input').press('Escape');
    await expect(tab.getByTestId('section-rename-input')).toHaveCount(0);
  });

  test('without sections the table dialog asks for one first', async ({ page }) => {
    await openSettings(page, { GetTableSections: () => [], GetTables: () => [] });
    await page.locator('.tab-btn', { hasText: 'Masalar' }).click();
    const tab = page.getByTestId('settings-tables');
    await expect(tab.getByText('Henüz masa yok')).toBeVisible();
    await tab.getByRole('button', { name: '+ Masa Ekle' }).click();
    await expect(page.getByTestId('table-dialog')).toContainText('Önce bir bölüm ekleyin');
  });
});

test.describe('printers', () => {
  const stations = () => [
    { station: 'receipt', type: 'windows', address: 'EPSON', enabled: true, auto_print: true },
    { station: 'kitchen' },
    { station: 'bar', type: 'file', address: 'bar.bin', enabled: true, auto_print: false },
  ];

  test('failed reads fall back to gdi, Normal and bold; an empty printer list reads "Yazıcı bulunamadı"', async ({ page }) => {
    let printers = [];
    const b = await openSettings(page, {
      GetAllPrinterStations: stations,
      GetWindowsPrinters: () => printers,
      GetPrinterCharMode: () => { throw 'x'; },
      GetGdiFontScale: () => { throw 'x'; },
      GetGdiBold: () => { throw 'x'; },
    });
    await page.locator('.tab-btn', { hasText: 'Yazıcı' }).click();
    const tab = page.getByTestId('settings-printer');
    await expect(tab.getByLabel('Yazdırma Modu')).toHaveValue('gdi');
    await expect(tab.getByLabel('Yazı Boyutu')).toHaveValue('2');
    await expect(tab.getByLabel('Koyu (Bold) Yazı')).toBeChecked();

    const receipt = page.getByTestId('station-receipt');
    await expect(receipt).toContainText('Yazıcı bulunamadı');
    expect(b.count('GetWindowsPrinters')).toBe(1);
    printers = ['EPSON', 'Star'];
    await receipt.getByRole('button', { name: 'Yazıcıları yenile' }).click();
    await expect(receipt.getByLabel('Yazıcı Seç')).toHaveValue('EPSON');

    // a station stored without a type
    const kitchen = page.getByTestId('station-kitchen');
    await expect(kitchen).toContainText('Mutfak Yazıcısı');
    await expect(kitchen.getByLabel('Bağlantı Tipi')).toHaveValue('none');
    await expect(kitchen.getByLabel('Aktif')).not.toBeChecked();
    await expect(kitchen.getByLabel('Otomatik')).toBeChecked();
    await expect(kitchen.getByRole('button', { name: 'Test Yazdır' })).toHaveCount(0);
    await expect(page.getByTestId('station-bar').getByLabel('Otomatik')).not.toBeChecked();
  });

  test('save-all stops at the first refusal and shows nothing', async ({ page }) => {
    const b = await openSettings(page, {
      GetAllPrinterStations: stations,
      GetWindowsPrinters: () => ['EPSON'],
      GetPrinterCharMode: () => 'utf8',
      GetGdiFontScale: () => 3,
      GetGdiBold: () => false,
      ConfigurePrinterStation: (station) => { if (station === 'kitchen') throw 'kayıt hatası'; },
      SetStationCharMode: () => null,
      SetPrinterCharMode: () => null,
    });
    await page.locator('.tab-btn', { hasText: 'Yazıcı' }).click();
    const tab = page.getByTestId('settings-printer');
    await expect(tab.getByText('Font Ayarları')).toHaveCount(0);
    await tab.getByRole('button', { name: 'Tüm Yazıcıları Kaydet' }).click();
    await expect.poll(() => b.count('ConfigurePrinterStation')).toBe(2);
    await page.waitForTimeout(300);
    expect(b.count('SetPrinterCharMode')).toBe(0);
    await expect(page.getByTestId('printer-message')).toHaveCount(0);
  });
});

test.describe('business', () => {
  test('a failed flag read counts as prices with tax; a refused save shows no message', async ({ page }) => {
    await openSettings(page, {
      GetBusinessInfo: () => ({ name: 'Lokanta', phone: '', address: '', footer: '' }),
      GetPriceIncludesTax: () => { throw 'x'; },
      UpdateBusinessInfo: () => { throw 'kaydedilemedi'; },
    });
    await page.locator('.tab-btn', { hasText: 'İşletme' }).click();
    const tab = page.getByTestId('settings-business');
    await expect(tab.getByLabel('İşletme Adı')).toHaveValue('Lokanta');
    await expect(tab.getByLabel('Fiyatlara KDV Dahil')).toBeChecked();
    await expect(tab.getByText('Bağlı Kullanıcılar')).toBeVisible();
    await tab.getByRole('button', { name: 'Kaydet' }).click();
    await page.waitForTimeout(300);
    await expect(tab.getByTestId('business-message')).toHaveCount(0);
  });
});
