// The desk's chooser against the bridge stand-in: an item with portions or
// options opens it, the price follows the ticks, required groups hold "Ekle"
// back, the same dish is raised and a different one gets its own line;
// "Tükendi" tiles refuse and follow `menu.updated` live. At the desk's two
// sizes the chooser fits without scrolling (shots under /work/shots/24 when
// SHOTS_DIR is set).
import fs from 'node:fs';
import path from 'node:path';
import { test, expect } from '@playwright/test';
import { installMock, withBridge } from './mock-backend.js';
import { enterPin } from './program.js';

const SHOTS = process.env.SHOTS_DIR ?? '';
const card = (page, name) => page.locator(`[data-testid=table-card][data-table-name="${name}"]`);
const menuItem = (page, name) => page.locator(`[data-testid=menu-item][data-item-name="${name}"]`);
const newLines = (page) => page.locator('[data-testid=line-new]');
const ops = (mock, op) => (mock.state.calls ?? []).filter((c) => c.op === op);
const dialog = (page) => page.getByTestId('choice-dialog');
const option = (page, name) => dialog(page).locator(`[data-testid=choice-option][data-name="${name}"]`);
const portion = (page, name) => dialog(page).locator(`[data-testid=choice-portion][data-name="${name}"]`);

async function atTable(page, size, category) {
  await page.setViewportSize(size);
  const mock = await installMock(page);
  await page.goto(mock.url);
  await enterPin(page, '1234');
  await card(page, 'Masa 3').click();
  await page.getByTestId('category').filter({ hasText: category }).click();
  return mock;
}

async function fitsWithoutScrolling(page) {
  const box = await page.getByRole('dialog').evaluate((el) => ({ sh: el.scrollHeight, ch: el.clientHeight, sw: el.scrollWidth, cw: el.clientWidth, bottom: el.getBoundingClientRect().bottom }));
  expect(box.sh).toBeLessThanOrEqual(box.ch);
  expect(box.sw).toBeLessThanOrEqual(box.cw);
  expect(box.bottom).toBeLessThanOrEqual(page.viewportSize().height);
  for (const b of await dialog(page).locator('button').all()) {
    const r = await b.boundingBox();
    expect(Math.min(r.width, r.height)).toBeGreaterThanOrEqual(44);
  }
}

for (const size of [{ width: 1024, height: 768 }, { width: 1366, height: 768 }]) {
  test(`the chooser at ${size.width}×${size.height}: portion, extras, price and the same dish`, async ({ page }) => {
    const mock = await atTable(page, size, 'Ana Yemekler');
    await menuItem(page, 'Urfa Kebap').click();
    await expect(dialog(page)).toBeVisible();
    expect(ops(mock, 'AddOrderItem')).toHaveLength(0);
    // required groups first and marked
    await expect(dialog(page).locator('[data-testid=choice-group]').first()).toHaveAttribute('data-name', 'Pişirme');

    // "Ekle" with nothing chosen names what is missing and sends nothing
    await page.getByTestId('choice-add').click();
    await expect(dialog(page)).toContainText('porsiyon seçin: Urfa Kebap');
    await expect(dialog(page)).toContainText('seçim gerekli: Pişirme');
    expect(ops(mock, 'AddOrderItem')).toHaveLength(0);

    await portion(page, '1,5 Porsiyon').click();
    await expect(page.getByTestId('choice-total')).toHaveText('420,00 ₺');
    await option(page, 'Az pişmiş').click();
    await option(page, 'Ekstra peynir').click();
    await expect(page.getByTestId('choice-total')).toHaveText('440,00 ₺');
    await option(page, 'Peynirsiz').click();
    await expect(option(page, 'Peynirsiz')).toContainText('\u221210,00 ₺');
    await expect(page.getByTestId('choice-total')).toHaveText('430,00 ₺');
    await option(page, 'Peynirsiz').click();
    await fitsWithoutScrolling(page);
    if (SHOTS) await page.screenshot({ path: path.join(SHOTS, `desk-chooser-${size.width}x${size.height}.png`) });

    await page.getByTestId('choice-add').click();
    await expect(dialog(page)).toHaveCount(0);
    expect(ops(mock, 'AddOrderItem').at(-1).args).toEqual([expect.any(String), 'm9', 1, '', 'u-admin', 'po-15', ['op-az', 'op-peynir']]);
    const line = newLines(page).filter({ hasText: 'Urfa Kebap (1,5 Porsiyon)' });
    await expect(line).toContainText('+ Ekstra peynir');
    await expect(line).toContainText('440,00 ₺');

    // the same choice again raises that line; another doneness is a line of its own
    await menuItem(page, 'Urfa Kebap').click();
    await portion(page, '1,5 Porsiyon').click();
    await option(page, 'Ekstra peynir').click();
    await option(page, 'Az pişmiş').click();
    await page.getByTestId('choice-add').click();
    await expect(line.getByTestId('qty')).toHaveText('2');
    expect(ops(mock, 'AddOrderItem')).toHaveLength(1);
    await menuItem(page, 'Urfa Kebap').click();
    await portion(page, '1,5 Porsiyon').click();
    await option(page, 'İyi pişmiş').click();
    await page.getByTestId('choice-add').click();
    await expect(newLines(page)).toHaveCount(2);
    expect(ops(mock, 'AddOrderItem')).toHaveLength(2);

    // a plain item still goes in with one tap
    await menuItem(page, 'Adana Kebap').click();
    await expect(newLines(page)).toHaveCount(3);
    await expect(dialog(page)).toHaveCount(0);
  });
}

test('sold-out tiles refuse, a count shows as a badge, and menu.updated changes them at once', async ({ page }) => {
  const mock = await atTable(page, { width: 1024, height: 768 }, 'Ana Yemekler');
  await expect(menuItem(page, 'Kuzu Tandır')).toHaveAttribute('data-sold-out', 'true');
  await expect(menuItem(page, 'Kuzu Tandır').getByTestId('sold-out')).toHaveText('Tükendi');
  await menuItem(page, 'Kuzu Tandır').click({ force: true });
  await expect(page.getByText('ürün tükendi: Kuzu Tandır')).toBeVisible();
  expect(ops(mock, 'AddOrderItem')).toHaveLength(0);
  await expect(menuItem(page, 'Künefe').getByTestId('remaining-badge')).toHaveText('son 5');

  mock.emit('menu.updated', { id: 'm10', available: true });
  await expect(menuItem(page, 'Kuzu Tandır')).toHaveAttribute('data-sold-out', 'false');
  mock.emit('menu.updated', { id: 'm11', available: false, remaining: 0 });
  await expect(menuItem(page, 'Künefe').getByTestId('sold-out')).toBeVisible();
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, 'desk-tiles-1024x768.png') });
});

test('a refusal from the program stays in the chooser', async ({ page }) => {
  const mock = await atTable(page, { width: 1024, height: 768 }, 'İçecekler');
  await menuItem(page, 'Türk Kahvesi').click();
  await option(page, 'Orta').click();
  mock.state.menu.c3.find((m) => m.id === 'm8').available = false;
  await page.getByTestId('choice-add').click();
  await expect(page.getByTestId('choice-error')).toHaveText('ürün tükendi: Türk Kahvesi');
  await expect(dialog(page)).toBeVisible();
});

test('menu settings: portions, a new option group attached in order, Tükendi and a count', async ({ page }) => {
  await page.setViewportSize({ width: 1366, height: 768 });
  const bridge = await withBridge(page, {
    GetTaxDepartments: () => '[]',
    GetDefaultTaxRate: () => 10,
    UpdateMenuItem: () => null,
  }, { nav: 'nav-settings' });
  const { mock } = bridge;
  const menu = page.getByTestId('settings-menu');
  const row = menu.locator('[data-testid=menu-item-row][data-item-name="Urfa Kebap"]');
  await expect(row).toContainText('2 porsiyon · Pişirme · Ekstralar');
  await expect(menu.getByTestId('option-group-card')).toHaveCount(3);

  await row.getByRole('button', { name: 'Düzenle' }).click();
  const dlg = page.getByTestId('item-dialog');
  await expect(dlg.getByTestId('portion-name')).toHaveCount(2);
  await expect(dlg.getByTestId('portion-price').nth(1)).toHaveValue('420,00');
  await expect(dlg.getByTestId('item-group')).toHaveCount(2);

  // a third portion, a bad price first
  await dlg.getByTestId('add-portion').click();
  await dlg.getByTestId('portion-name').nth(2).fill('2 Porsiyon');
  await dlg.getByTestId('portion-price').nth(2).fill('abc');
  await dlg.getByRole('button', { name: 'Kaydet' }).click();
  await expect(dlg.getByTestId('portion-error')).toContainText('2 Porsiyon: Geçersiz tutar');
  await dlg.getByTestId('portion-price').nth(2).fill('540');

  // a new shared group from the item dialog: refused until min ≤ max, then attached last
  await dlg.getByTestId('new-group').click();
  const og = page.getByTestId('option-group-dialog');
  await og.getByTestId('og-name').fill('Sos');
  await og.getByTestId('og-min').fill('2');
  await og.getByTestId('og-max').fill('1');
  await og.getByTestId('og-option-name').nth(0).fill('Acı sos');
  await og.getByTestId('og-option-name').nth(1).fill('Sossuz');
  await og.getByTestId('og-option-delta').nth(1).fill('-5');
  await og.getByTestId('og-save').click();
  await expect(og.getByTestId('og-error')).toHaveText('En az, en fazladan büyük olamaz');
  await og.getByTestId('og-min').fill('0');
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, 'desk-option-group-1366x768.png') });
  await og.getByTestId('og-save').click();
  await expect(og).toHaveCount(0);
  expect(mock.state.calls.filter((c) => c.op === 'SaveOptionGroup').at(-1).args[0]).toEqual({
    name: 'Sos', min: 0, max: 1, options: [{ name: 'Acı sos', price_delta: 0 }, { name: 'Sossuz', price_delta: -500 }],
  });
  await expect(dlg.getByTestId('item-group')).toHaveCount(3);
  // "Ekstralar" before "Pişirme"
  await dlg.locator('[data-testid=item-group][data-name="Ekstralar"]').getByRole('button', { name: 'Yukarı' }).click();
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, 'desk-item-dialog-1366x768.png') });
  await dlg.getByRole('button', { name: 'Kaydet' }).click();
  await expect(dlg).toHaveCount(0);
  const calls = mock.state.calls;
  expect(calls.filter((c) => c.op === 'SaveMenuItemPortions').at(-1).args).toEqual(['m9', [
    { id: 'po-1', name: 'Porsiyon', price: 30000 }, { id: 'po-15', name: '1,5 Porsiyon', price: 42000 }, { name: '2 Porsiyon', price: 54000 },
  ]]);
  const groupIds = calls.filter((c) => c.op === 'SetMenuItemOptionGroups').at(-1).args;
  expect(groupIds[0]).toBe('m9');
  expect(groupIds[1].slice(0, 2)).toEqual(['og-ekstra', 'og-pisirme']);
  expect(groupIds[1]).toHaveLength(3);

  // an item without choices saves as before: no portion or group call
  const before = calls.length;
  await menu.locator('[data-testid=menu-item-row][data-item-name="Ayran"]').getByRole('button', { name: 'Düzenle' }).click();
  await page.getByTestId('item-dialog').getByRole('button', { name: 'Kaydet' }).click();
  await expect(page.getByTestId('item-dialog')).toHaveCount(0);
  expect(calls.slice(before).map((c) => c.op).filter((op) => op.startsWith('Save') || op.startsWith('SetMenuItem'))).toEqual([]);

  // Tükendi switch and a count
  const kunefe = menu.locator('[data-testid=menu-item-row][data-item-name="Künefe"]');
  await expect(kunefe.getByTestId('remaining-input')).toHaveValue('5');
  await kunefe.getByTestId('sold-out-switch').click();
  await expect(kunefe.getByTestId('sold-out-switch')).toHaveText('Tükendi');
  expect(calls.filter((c) => c.op === 'SetMenuItemAvailability').at(-1).args).toEqual(['m11', false, 5]);
  const ayran = menu.locator('[data-testid=menu-item-row][data-item-name="Ayran"]');
  await ayran.getByTestId('remaining-input').fill('12');
  await ayran.getByTestId('remaining-input').press('Enter');
  await expect.poll(() => calls.filter((c) => c.op === 'SetMenuItemAvailability').at(-1).args).toEqual(['m6', true, 12]);
  await ayran.getByTestId('remaining-input').fill('');
  await ayran.getByTestId('remaining-input').press('Enter');
  await expect.poll(() => calls.filter((c) => c.op === 'SetMenuItemAvailability').at(-1).args).toEqual(['m6', true, null]);
});

test.beforeAll(() => {
  if (SHOTS) fs.mkdirSync(SHOTS, { recursive: true });
});
