// Order taking against the bridge stand-in: when an order is opened and
// given back, how notes keep lines apart, the cancel confirmation and the
// cash keypad's amounts.
import { test, expect } from '@playwright/test';
import { installMock } from './mock-backend.js';
import { enterPin } from './program.js';

const card = (page, name) => page.locator(`[data-testid=table-card][data-table-name="${name}"]`);
const menuItem = (page, name) => page.locator(`[data-testid=menu-item][data-item-name="${name}"]`);
const newLines = (page, name) => page.locator(`[data-testid=line-new][data-item-name="${name}"]`);
const ops = (mock, op) => (mock.state.calls ?? []).filter((c) => c.op === op);

async function loggedIn(page) {
  const mock = await installMock(page);
  await page.goto(mock.url);
  await enterPin(page, '1234');
  await expect(page.getByTestId('user-badge')).toContainText('Admin');
  return mock;
}

test('a free table gets its order with the first item and gives it back when left empty', async ({ page }) => {
  const mock = await loggedIn(page);
  await card(page, 'Masa 4').click();
  await expect(page.getByText('Menüden ürün seçin')).toBeVisible();
  expect(ops(mock, 'CreateOrder')).toHaveLength(0);

  // two taps before the first answer open one order
  await expect(menuItem(page, 'Ezogelin')).toBeVisible();
  await page.evaluate(() => {
    for (const name of ['Mercimek Çorbası', 'Ezogelin']) document.querySelector(`[data-testid=menu-item][data-item-name="${name}"]`).click();
  });
  await expect(page.locator('[data-testid=line-new]')).toHaveCount(2);
  expect(ops(mock, 'CreateOrder')).toHaveLength(1);
  expect(ops(mock, 'CreateOrder')[0].args).toEqual(['t4', 'u-admin', 'dine_in']);
  await expect(page.getByTestId('order-number')).toContainText('#');

  // every line removed: leaving gives the table back
  for (const name of ['Mercimek Çorbası', 'Ezogelin']) await newLines(page, name).getByTestId('remove-line').click();
  await expect(page.getByText('Menüden ürün seçin')).toBeVisible();
  await page.getByTestId('back').click();
  await expect.poll(() => ops(mock, 'ReleaseEmptyOrder').length).toBe(1);
  await expect(card(page, 'Masa 4')).toContainText('Boş');

  // an order with a line is kept when the screen is left
  await card(page, 'Masa 4').click();
  await menuItem(page, 'Ezogelin').click();
  await expect(newLines(page, 'Ezogelin')).toHaveCount(1);
  await page.getByTestId('nav-orders').click();
  await page.getByTestId('nav-tables').click();
  await expect(card(page, 'Masa 4')).toContainText('Dolu');
  expect(ops(mock, 'ReleaseEmptyOrder')).toHaveLength(1);
});

test('a noted line keeps its note; a tap on the same item starts a plain line', async ({ page }) => {
  const mock = await loggedIn(page);
  await card(page, 'Masa 2').click();
  await page.getByTestId('category').filter({ hasText: 'Ana Yemekler' }).click();
  await menuItem(page, 'Adana Kebap').click();
  await expect(newLines(page, 'Adana Kebap')).toHaveCount(1);

  await newLines(page, 'Adana Kebap').getByTestId('edit-note').click();
  const dialog = page.getByTestId('note-dialog');
  await dialog.getByTestId('note-input').fill('x'.repeat(501));
  await dialog.getByTestId('note-save').click();
  await expect(dialog.getByTestId('note-error')).toHaveText('Not en fazla 500 karakter olabilir');
  expect(ops(mock, 'UpdateOrderItemNote')).toHaveLength(0);
  await dialog.getByTestId('note-input').fill('  acısız, az pişmiş ');
  await dialog.getByTestId('note-save').click();
  await expect(dialog).toHaveCount(0);
  expect(ops(mock, 'UpdateOrderItemNote')[0].args[1]).toBe('acısız, az pişmiş');
  await expect(newLines(page, 'Adana Kebap').getByTestId('line-note')).toHaveText('acısız, az pişmiş');

  // the kitchen must not make the plain one spicy-free: a new line, the noted one stays at 1
  await menuItem(page, 'Adana Kebap').click();
  await expect(newLines(page, 'Adana Kebap')).toHaveCount(2);
  await menuItem(page, 'Adana Kebap').click();
  await expect(newLines(page, 'Adana Kebap').getByTestId('qty')).toHaveText(['1', '2']);
  await expect(newLines(page, 'Adana Kebap').first().getByTestId('line-note')).toHaveText('acısız, az pişmiş');

  // the note stays on the line once it is sent
  await page.getByTestId('send-kitchen').click();
  await expect(page.locator('[data-testid=line-sent] [data-testid=line-note]')).toHaveText('acısız, az pişmiş');
});

test('"İptal" asks first, naming the table and the total; "Vazgeç" keeps the order; a refusal is shown', async ({ page }) => {
  const mock = await loggedIn(page);
  await card(page, 'Masa 3').click();
  await page.getByTestId('category').filter({ hasText: 'Ana Yemekler' }).click();
  await menuItem(page, 'Adana Kebap').click();
  await menuItem(page, 'Lahmacun').click();
  await expect(page.locator('[data-testid=line-new]')).toHaveCount(2);

  await page.getByTestId('cancel-order').click();
  const dialog = page.getByTestId('cancel-order-dialog');
  await expect(dialog.getByTestId('cancel-order-question')).toContainText('Masa 3');
  await expect(dialog.getByTestId('cancel-order-total')).toHaveText('230,00 ₺');
  await dialog.getByTestId('cancel-order-keep').click();
  await expect(dialog).toHaveCount(0);
  expect(ops(mock, 'CancelOrder')).toHaveLength(0);
  await expect(page.locator('[data-testid=line-new]')).toHaveCount(2);

  // pay one line; the backend then refuses, and its words are shown
  await page.getByTestId('open-payment').click();
  const pay = page.getByTestId('payment-dialog');
  await pay.locator('[data-testid=pay-line][data-item-name="Adana Kebap"]').getByTestId('pay-minus').click();
  await pay.getByTestId('pay-button').click();
  await pay.getByTestId('payment-close').click();
  await page.getByTestId('cancel-order').click();
  await dialog.getByTestId('cancel-order-reason').fill('Müşteri vazgeçti');
  await dialog.getByTestId('cancel-order-confirm').click();
  await expect(dialog.getByTestId('cancel-order-error')).toHaveText('ödemesi alınmış sipariş iptal edilemez');
  expect(ops(mock, 'CancelOrder')[0].args).toEqual([expect.any(String), 'Müşteri vazgeçti']);
  await expect(page.getByTestId('order-panel')).toBeVisible();
});

test('the cash keypad types lira with a comma: 1, 2, ",", 5 is 12,50 ₺', async ({ page }) => {
  await loggedIn(page);
  await card(page, 'Masa 6').click();
  await page.getByTestId('category').filter({ hasText: 'İçecekler' }).click();
  await menuItem(page, 'Çay').click();
  await expect(newLines(page, 'Çay')).toHaveCount(1);
  await page.getByTestId('open-payment').click();
  const pay = page.getByTestId('payment-dialog');
  for (const k of ['1', '2', ',', '5', ',', '0', '0']) await pay.getByTestId(`cash-key-${k}`).click();
  // the second comma and a third kuruş digit are ignored
  await expect(pay.getByTestId('tendered')).toHaveText('12,50 ₺');
  await expect(pay.getByTestId('pay-button')).toBeDisabled();
  // "12,50" back to "1", then 0: ten lira
  for (let i = 0; i < 4; i++) await pay.getByTestId('cash-key-⌫').click();
  await pay.getByTestId('cash-key-0').click();
  await expect(pay.getByTestId('tendered')).toHaveText('10,00 ₺');
  await pay.getByTestId('cash-key-C').click();
  for (const k of ['2', '0']) await pay.getByTestId(`cash-key-${k}`).click();
  await expect(pay.getByTestId('tendered')).toHaveText('20,00 ₺');
  await expect(pay.getByTestId('change')).toHaveText('5,00 ₺');
  // the card method types the amount due, which the keypad reads back
  await pay.getByTestId('method-card').click();
  await pay.getByTestId('method-cash').click();
  await expect(pay.getByTestId('tendered')).toHaveText('15,00 ₺');
  await expect(pay.getByTestId('change')).toHaveCount(0);
});
