// Menu settings against the real program: categories, items with lira
// prices, the in-place price edit, tax departments and the CSV price list.
import fs from 'node:fs';
import { test, expect } from '@playwright/test';
import { useProgram, enterPin, PINS } from './program.js';

const program = useProgram(test);

async function openMenuSettings(page) {
  await page.goto(program.url);
  await enterPin(page, PINS.admin);
  await page.getByTestId('nav-settings').click();
  return page.getByTestId('settings-menu');
}

const itemRow = (tab, name) => tab.locator(`[data-testid=menu-item-row][data-item-name="${name}"]`);
const findItem = async (name) => (await program.call('GetAllMenuItems')).find((i) => i.name === name);

test('a bar category and an item priced "12,5" are stored as "bar" and 1250 kuruş at the first department\'s rate', async ({ page }) => {
  const menu = await openMenuSettings(page);

  await menu.getByRole('button', { name: '+ Kategori Ekle' }).click();
  const catDialog = page.getByTestId('category-dialog');
  await expect(catDialog).toContainText('Yeni Kategori');
  await catDialog.getByLabel('Ad').fill('Kokteyller');
  await catDialog.getByLabel('Yazıcı Noktası').selectOption('bar');
  await catDialog.getByRole('button', { name: 'Kaydet' }).click();
  await expect(catDialog).toHaveCount(0);
  await expect(menu.locator('[data-testid=category-card][data-category-name="Kokteyller"]')).toContainText('Bar');
  const cat = (await program.call('GetCategories')).find((c) => c.name === 'Kokteyller');
  expect(cat.print_station).toBe('bar');

  await menu.getByRole('button', { name: '+ Ürün Ekle' }).click();
  const itemDialog = page.getByTestId('item-dialog');
  await itemDialog.getByLabel('Ad', { exact: true }).fill('Mojito');
  await itemDialog.getByLabel('Kategori').selectOption({ label: 'Kokteyller' });
  // a new item starts at the default rate, 10 %, not the first department,
  // and is offered only the departments
  const tax = itemDialog.getByLabel('KDV Departmanı');
  await expect(tax.locator('option:checked')).toHaveText('KDV %10 (%10)');
  await expect(tax.locator('option')).toHaveText(['KDV %1 (%1)', 'KDV %10 (%10)', 'KDV %20 (%20)']);
  await tax.selectOption({ label: 'KDV %10 (%10)' });

  // refused amounts say why at the field and save nothing
  const price = itemDialog.getByLabel('Fiyat (₺)');
  for (const [typed, message] of [
    ['12,505', 'Kuruş en fazla iki basamak olabilir'],
    ['12,5,0', 'Geçersiz tutar: birden fazla virgül var'],
    ['12a', 'Geçersiz tutar: yalnızca rakam, virgül ve nokta kullanın (ör. 12,50)'],
    ['', 'Tutar girin'],
  ]) {
    await price.fill(typed);
    await itemDialog.getByRole('button', { name: 'Kaydet' }).click();
    await expect(itemDialog.getByTestId('item-price-error')).toHaveText(message);
  }
  expect(await findItem('Mojito')).toBeUndefined();

  await price.fill('12,5');
  await expect(itemDialog.getByTestId('item-price-error')).toHaveCount(0);
  await itemDialog.getByRole('button', { name: 'Kaydet' }).click();
  await expect(itemDialog).toHaveCount(0);

  await expect(itemRow(menu, 'Mojito')).toContainText('12,50 ₺');
  await expect(itemRow(menu, 'Mojito')).toContainText('Kokteyller');
  const mojito = await findItem('Mojito');
  expect(mojito).toMatchObject({ price: 1250, tax_rate: 10, category_id: cat.id });

  // editing shows the price as it is typed, and "1.250,00" is a thousand and a quarter
  await itemRow(menu, 'Mojito').getByRole('button', { name: 'Düzenle' }).click();
  await expect(itemDialog.getByLabel('Fiyat (₺)')).toHaveValue('12,50');
  await itemDialog.getByLabel('Fiyat (₺)').fill('1.250,00');
  await itemDialog.getByRole('button', { name: 'Kaydet' }).click();
  await expect(itemDialog).toHaveCount(0);
  await expect(itemRow(menu, 'Mojito')).toContainText('1.250,00 ₺');
  expect((await findItem('Mojito')).price).toBe(125000);
});

test('a price edited in place reads "180,5" as 180,50 ₺; a refused one stays open with its message; Escape changes nothing', async ({ page }) => {
  const menu = await openMenuSettings(page);
  const row = itemRow(menu, 'Ayran');
  await expect(row).toContainText('20,00 ₺');

  await row.getByRole('button', { name: '20,00 ₺' }).click();
  const input = row.getByLabel('Yeni fiyat (₺)');
  await expect(input).toHaveValue('20,00');
  await input.fill('22,5');
  await input.press('Escape');
  await expect(row).toContainText('20,00 ₺');
  expect((await findItem('Ayran')).price).toBe(2000);

  await row.getByRole('button', { name: '20,00 ₺' }).click();
  await input.fill('1,2,3');
  await input.press('Enter');
  await expect(row.getByTestId('quick-price-error')).toHaveText('Geçersiz tutar: birden fazla virgül var');
  await expect(input).toBeVisible();
  expect((await findItem('Ayran')).price).toBe(2000);

  await input.fill('180,5');
  await input.press('Enter');
  await expect(row).toContainText('180,50 ₺');
  expect((await findItem('Ayran')).price).toBe(18050);

  await row.getByRole('button', { name: '180,50 ₺' }).click();
  await input.fill('22.50');
  await row.getByRole('button', { name: 'Fiyatı kaydet' }).click();
  await expect(row).toContainText('22,50 ₺');
  expect((await findItem('Ayran')).price).toBe(2250);
});

test('a tax department added here is offered in the item dialog and stored in order', async ({ page }) => {
  const menu = await openMenuSettings(page);
  await menu.getByPlaceholder('Ad (ör: KDV %8)').fill('  KDV %8 ');
  await menu.getByPlaceholder('%', { exact: true }).fill('8');
  await menu.getByRole('button', { name: '+ Ekle' }).click();
  await expect(menu.getByTestId('tax-department')).toHaveCount(4);
  await expect.poll(async () => program.call('GetTaxDepartments')).toBe(
    '[{"name":"KDV %1","rate":1},{"name":"KDV %10","rate":10},{"name":"KDV %20","rate":20},{"name":"KDV %8","rate":8}]',
  );

  await menu.getByRole('button', { name: '+ Ürün Ekle' }).click();
  await expect(page.getByTestId('item-dialog').getByLabel('KDV Departmanı').locator('option')).toHaveText(
    ['KDV %1 (%1)', 'KDV %10 (%10)', 'KDV %20 (%20)', 'KDV %8 (%8)'],
  );
  await page.getByTestId('item-dialog').getByRole('button', { name: 'İptal' }).click();

  await menu.getByTestId('tax-department').filter({ hasText: 'KDV %8' }).getByRole('button').click();
  await expect.poll(async () => JSON.parse(await program.call('GetTaxDepartments')).length).toBe(3);
});

test('the price list exports with a byte order mark; the import reads "1.250,00" and reports lines naming no item', async ({ page }) => {
  const menu = await openMenuSettings(page);

  const [download] = await Promise.all([page.waitForEvent('download'), menu.getByRole('button', { name: /Excel'e Aktar/ }).click()]);
  expect(download.suggestedFilename()).toBe('menu_fiyat_listesi.csv');
  const bytes = fs.readFileSync(await download.path());
  expect([...bytes.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
  // the demo menu has portions, so the list carries their column
  const exported = bytes.subarray(3).toString('utf8').split('\n');
  expect(exported[0]).toBe('Kategori;Ürün;Fiyat;KDV;Porsiyonlar');
  expect(exported.find((l) => l.includes(';Adana Kebap;'))).toMatch(/;Porsiyon=180\.00\|1,5 Porsiyon=\d+\.\d\d$/);
  await expect(menu.getByTestId('menu-message')).toHaveText('Excel dosyası indirildi');

  const chooser = page.waitForEvent('filechooser');
  await menu.getByRole('button', { name: /Excel'den Fiyat Aktar/ }).click();
  await (await chooser).setFiles({
    name: 'fiyatlar.csv',
    mimeType: 'text/csv',
    buffer: Buffer.from('\uFEFFKategori;Ürün;Fiyat;KDV\nİçecekler;Çay;17,50\nİçecekler;Kola;1.250,00;20\nx;Olmayan Ürün;1\ny;Künefe Özel;90\n', 'utf8'),
  });
  const message = menu.getByTestId('menu-message');
  await expect(message).toContainText('2 ürün güncellendi');
  await expect(message).toContainText("satır 4 'Olmayan Ürün'");
  await expect(message).toContainText("satır 5 'Künefe Özel'");
  await expect(menu.getByTestId('import-unmatched-line')).toHaveText(['satır 4 Olmayan Ürün', 'satır 5 Künefe Özel']);
  await expect(itemRow(menu, 'Çay')).toContainText('17,50 ₺');
  await expect(itemRow(menu, 'Kola')).toContainText('1.250,00 ₺');
  await expect(itemRow(menu, 'Kola')).toContainText('%20');
  expect((await findItem('Kola')).price).toBe(125000);
  // a report with unmatched lines stays until closed
  await page.waitForTimeout(5500);
  await expect(menu.getByTestId('import-unmatched')).toBeVisible();
  await menu.getByTestId('import-unmatched').getByRole('button', { name: 'Kapat' }).click();
  await expect(menu.getByTestId('import-unmatched')).toHaveCount(0);
  await expect(message).toHaveCount(0);

  // a clean import says so and goes away after five seconds
  await menu.getByTestId('price-import-input').setInputFiles({
    name: 'temiz.csv',
    mimeType: 'text/csv',
    buffer: Buffer.from('Kategori;Ürün;Fiyat\nİçecekler;Kola;40.00\n', 'utf8'),
  });
  await expect(message).toContainText('1 ürün güncellendi');
  await expect(menu.getByTestId('import-unmatched')).toHaveCount(0);
  await expect(itemRow(menu, 'Kola')).toContainText('40,00 ₺');
  await expect(message).toHaveCount(0, { timeout: 8000 });

  await menu.getByTestId('price-import-input').setInputFiles({
    name: 'bozuk.csv',
    mimeType: 'text/csv',
    buffer: Buffer.from('Kategori;Ürün;Fiyat\nİçecekler;Çay;abc\n', 'utf8'),
  });
  await expect(menu.getByTestId('menu-message')).toHaveText('İçeri aktarma hatası: satır 2: fiyat okunamadı (abc)');
  expect((await findItem('Çay')).price).toBe(1750);
});

test('a category filter narrows the item list and shows both counts', async ({ page }) => {
  const menu = await openMenuSettings(page);
  const all = (await program.call('GetAllMenuItems')).length;
  await expect(menu.getByRole('heading', { name: `Ürünler (${all})` })).toBeVisible();
  await menu.getByLabel('Kategori filtresi').selectOption({ label: 'Salatalar' });
  await expect(menu.getByRole('heading', { name: `Ürünler (4 / ${all})` })).toBeVisible();
  await expect(menu.getByTestId('menu-item-row')).toHaveCount(4);
});
