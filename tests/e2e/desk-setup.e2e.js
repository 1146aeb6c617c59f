// The desk's set-up and cancel paths against the in-memory bridge stand-in:
// the strip that says no printer is set up, the send that reached no paper,
// the line void that names the item and asks why, and the move dialog's
// section order.
import { test, expect } from '@playwright/test';
import { installMock, createState, withBridge } from './mock-backend.js';
import { enterPin } from './program.js';

const card = (page, name) => page.locator(`[data-testid=table-card][data-table-name="${name}"]`);
const menuItem = (page, name) => page.locator(`[data-testid=menu-item][data-item-name="${name}"]`);
const calls = (mock, op) => (mock.state.calls ?? []).filter((c) => c.op === op);

async function loggedIn(page, { pin = '1234', printing = true, sections } = {}) {
  const state = createState();
  state.printing = printing;
  if (sections) state.sections = sections;
  const mock = await installMock(page, state);
  await page.goto(mock.url);
  await enterPin(page, pin);
  await expect(page.getByTestId('user-badge')).toBeVisible();
  return mock;
}

async function sendKebap(page) {
  await card(page, 'Masa 3').click();
  await page.getByTestId('category').filter({ hasText: 'Ana Yemekler' }).click();
  await menuItem(page, 'Adana Kebap').click();
  await expect(page.locator('[data-testid=line-new]')).toHaveCount(1);
  await page.getByTestId('send-kitchen').click();
  await expect(page.locator('[data-testid=line-sent]')).toHaveCount(1);
}

test.describe('printer set-up strip', () => {
  test('while nothing prints a manager is told and taken to the printer settings', async ({ page }) => {
    const mock = await loggedIn(page, { printing: false });
    const strip = page.getByTestId('printer-setup-banner');
    await expect(strip).toContainText('Yazıcı kurulmadı — fişler basılmıyor');
    await page.getByTestId('printer-setup-link').click();
    await expect(page.getByTestId('settings-printer')).toBeVisible();
    await expect(page.getByTestId('settings-menu')).toBeHidden();

    // A station enabled meanwhile: the strip goes at the next screen change.
    mock.state.printing = true;
    await page.getByTestId('nav-tables').click();
    await expect(strip).toHaveCount(0);
  });

  test('a cashier sees the strip without a link to settings it cannot open', async ({ page }) => {
    await loggedIn(page, { pin: '5678', printing: false });
    const strip = page.getByTestId('printer-setup-banner');
    await expect(strip).toContainText('Bir yöneticiye haber verin');
    await expect(page.getByTestId('printer-setup-link')).toHaveCount(0);
  });

  test('no strip and no warning once a station prints', async ({ page }) => {
    await loggedIn(page, { printing: true });
    await expect(page.getByTestId('printer-setup-banner')).toHaveCount(0);
    await sendKebap(page);
    await expect(page.getByTestId('toast')).toHaveCount(0);
  });

  test('sending with every station off warns in Turkish', async ({ page }) => {
    await loggedIn(page, { printing: false });
    await sendKebap(page);
    await expect(page.getByTestId('toast').filter({ hasText: 'Yazıcı kurulmadı — mutfak fişi basılmadı' })).toBeVisible();
  });
});

test.describe('line void', () => {
  test('names the item, takes a chip or a typed reason, and sends it with the void', async ({ page }) => {
    const mock = await loggedIn(page);
    await sendKebap(page);
    await page.getByTestId('cancel-line').click();
    const dialog = page.getByTestId('cancel-item-dialog');
    await expect(page.getByTestId('cancel-item-question')).toHaveText('1 × Adana Kebap iptal edilsin mi?');
    await expect(page.getByTestId('cancel-item-reason')).toBeFocused();

    // A chip fills the field, which stays editable.
    await dialog.getByRole('button', { name: 'Yanlış sipariş' }).click();
    await expect(page.getByTestId('cancel-item-reason')).toHaveValue('Yanlış sipariş');
    await expect(dialog.getByRole('button', { name: 'Yanlış sipariş' })).toHaveAttribute('aria-pressed', 'true');
    await page.getByTestId('cancel-item-reason').fill('  Masa 5 yerine yazıldı ');
    await page.getByTestId('cancel-item-confirm').click();
    await expect(dialog).toHaveCount(0);
    await expect(page.locator('[data-testid=line-cancelled]')).toHaveCount(1);
    expect(calls(mock, 'CancelOrderItem').map((c) => c.args.slice(1))).toEqual([['Masa 5 yerine yazıldı']]);
  });

  test('without a reason the call is the one-argument form; "Vazgeç" voids nothing', async ({ page }) => {
    const mock = await loggedIn(page);
    await sendKebap(page);
    await page.getByTestId('cancel-line').click();
    await page.getByTestId('cancel-item-keep').click();
    await expect(page.getByTestId('cancel-item-dialog')).toHaveCount(0);
    expect(calls(mock, 'CancelOrderItem')).toEqual([]);

    await page.getByTestId('cancel-line').click();
    await page.getByTestId('cancel-item-reason').press('Enter');
    await expect(page.locator('[data-testid=line-cancelled]')).toHaveCount(1);
    expect(calls(mock, 'CancelOrderItem').map((c) => c.args.length)).toEqual([1]);
  });

  test('the order cancel offers the same chips', async ({ page }) => {
    await loggedIn(page);
    await sendKebap(page);
    await page.getByTestId('cancel-order').click();
    const chips = page.getByTestId('cancel-order-dialog').getByTestId('cancel-reason-chip');
    await expect(chips).toHaveText(['Müşteri vazgeçti', 'Yanlış sipariş', 'Ürün kalmadı', 'Çok bekledi', 'İkram']);
    for (const chip of await chips.all()) expect((await chip.boundingBox()).height).toBeGreaterThanOrEqual(44);
  });
});

test('the move dialog lists sections in the restaurant\'s order and opens on the table\'s own', async ({ page }) => {
  // The tables come hall first, the section list puts the garden first.
  await loggedIn(page, { sections: ['Bahçe', 'Salon'] });
  await sendKebap(page);
  await page.getByTestId('move-order').click();
  const dialog = page.getByTestId('move-dialog');
  await expect(dialog.locator('.tab')).toHaveText(['Bahçe', 'Salon']);
  await expect(dialog.locator('.tab.active')).toHaveText('Salon');
  await expect(dialog.getByTestId('move-target').first()).toContainText('Masa 1');
});

test.describe('menu settings', () => {
  const menuData = (defaultRate) => ({
    GetCategories: () => [
      { id: 'c1', name: 'Çorbalar', color: '', print_station: 'kitchen', sort_order: 1 },
      { id: 'c2', name: 'İçecekler', color: '', print_station: 'bar', sort_order: 2 },
    ],
    GetAllMenuItems: () => [{ id: 'm1', category_id: 'c1', name: 'Ayran', price: 2000, tax_rate: 10, sort_order: 0 }],
    GetTaxDepartments: () => '[{"name":"KDV %1","rate":1},{"name":"KDV %10","rate":10},{"name":"KDV %20","rate":20}]',
    GetDefaultTaxRate: () => defaultRate,
    SetDefaultTaxRate: () => null,
    UpdateMenuItem: () => ({}),
    CreateMenuItem: () => ({}),
  });

  test('a new product starts at the Varsayılan KDV, which is set beside the departments', async ({ page }) => {
    const b = await withBridge(page, menuData(10), { nav: 'nav-settings' });
    const menu = page.getByTestId('settings-menu');
    await expect(menu.getByTestId('default-tax').locator('option:checked')).toHaveText('KDV %10 (%10)');
    await menu.getByRole('button', { name: '+ Ürün Ekle' }).click();
    const dialog = page.getByTestId('item-dialog');
    await expect(dialog.getByLabel('KDV Departmanı').locator('option:checked')).toHaveText('KDV %10 (%10)');
    await dialog.getByRole('button', { name: 'İptal' }).click();

    await menu.getByTestId('default-tax').selectOption({ label: 'KDV %20 (%20)' });
    await expect.poll(() => b.last('SetDefaultTaxRate')?.args).toEqual([20]);
    await menu.getByRole('button', { name: '+ Ürün Ekle' }).click();
    await expect(dialog.getByLabel('KDV Departmanı').locator('option:checked')).toHaveText('KDV %20 (%20)');
  });

  test('an edit moves a product to another category; an unchanged one sends none', async ({ page }) => {
    const b = await withBridge(page, menuData(10), { nav: 'nav-settings' });
    const row = page.getByTestId('settings-menu').getByTestId('menu-item-row');
    const dialog = page.getByTestId('item-dialog');

    await row.getByRole('button', { name: 'Düzenle' }).click();
    await expect(dialog.getByLabel('Kategori')).toHaveValue('c1');
    await dialog.getByRole('button', { name: 'Kaydet' }).click();
    await expect(dialog).toHaveCount(0);
    expect(b.last('UpdateMenuItem').args).toEqual(['m1', 'Ayran', 2000, 10, 0]);

    await row.getByRole('button', { name: 'Düzenle' }).click();
    await dialog.getByLabel('Kategori').selectOption({ label: 'İçecekler' });
    await dialog.getByRole('button', { name: 'Kaydet' }).click();
    await expect(dialog).toHaveCount(0);
    expect(b.last('UpdateMenuItem').args).toEqual(['m1', 'Ayran', 2000, 10, 0, 'c2']);
  });
});

test('the printer form names what is wrong with an address before saving it', async ({ page }) => {
  const b = await withBridge(page, {
    GetAllPrinterStations: () => [
      { station: 'receipt', type: 'none', address: '', enabled: false, auto_print: true },
      { station: 'kitchen', type: 'network', address: '', enabled: true, auto_print: true },
    ],
    GetWindowsPrinters: () => [],
    GetPrinterCharMode: () => 'win1254',
    GetGdiFontScale: () => 2,
    GetGdiBold: () => true,
    ConfigurePrinterStation: () => null,
    SetStationCharMode: () => null,
    TestPrintStation: () => null,
  }, { nav: 'nav-settings' });
  await page.getByRole('button', { name: 'Yazıcı' }).click();
  const kitchen = page.getByTestId('station-kitchen');
  const address = kitchen.getByLabel('IP:Port');
  await expect(address).toHaveValue('');
  await expect(address).toHaveAttribute('placeholder', 'örn. 192.168.1.50:9100');

  await address.fill('127.0.0.1');
  await kitchen.getByRole('button', { name: 'Test Yazdır' }).click();
  await expect(kitchen.getByTestId('station-message')).toHaveText("Adres 'IP:port' biçiminde olmalı, örn. 192.168.1.50:9100");
  expect(b.count('ConfigurePrinterStation')).toBe(0);

  await address.fill('127.0.0.1:9100');
  await kitchen.getByRole('button', { name: 'Test Yazdır' }).click();
  await expect(kitchen.getByTestId('station-message')).toHaveText('Mutfak Yazıcısı: Test sayfası gönderildi');
  expect(b.last('ConfigurePrinterStation').args).toEqual(['kitchen', 'network', '127.0.0.1:9100', true, true]);
});
