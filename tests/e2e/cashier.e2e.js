// A whole service through the real program in browser mode: login, a table's
// order from opening to payment, and a handheld's change arriving live.
import { test, expect } from '@playwright/test';
import { useProgram, enterPin, loginWithPin, PINS } from './program.js';

// Demo items with portions made plain: these tests are about one-tap adding.
const program = useProgram(test, { plainItems: ['Adana Kebap'] });

const card = (page, name) => page.locator(`[data-testid=table-card][data-table-name="${name}"]`);
const menuItem = (page, name) => page.locator(`[data-testid=menu-item][data-item-name="${name}"]`);
const line = (page, group, name) => page.locator(`[data-testid=line-${group}][data-item-name="${name}"]`);
const dots = (page) => page.locator('[data-testid=pin-dots] .dot.filled');

async function pressKeypad(page, digits) {
  const keypad = page.getByTestId('login-card');
  for (const d of digits) await keypad.getByRole('button', { name: d, exact: true }).click();
}

async function waiterLogin(request) {
  const res = await request.post(`${program.waiterOrigin}/api/auth/login`, { data: { pin: PINS.waiter } });
  expect(res.status()).toBe(200);
  return (await res.json()).access_token;
}

test('a wrong PIN shows "Geçersiz PIN" and clears the dots; the admin PIN logs in', async ({ page }) => {
  await page.goto(program.url);
  await pressKeypad(page, '9999');
  await expect(dots(page)).toHaveCount(4);
  await page.getByTestId('login-button').click();
  await expect(page.getByTestId('login-error')).toHaveText('Geçersiz PIN');
  await expect(dots(page)).toHaveCount(0);

  await loginWithPin(page, PINS.admin);
  await expect(page.getByTestId('nav-tables')).toHaveClass(/active/);
  await expect(card(page, 'Masa 1')).toContainText('Boş');
});

test('a table from opening to payment, with a handheld adding an item live', async ({ page, browser }) => {
  await page.goto(program.url);
  await enterPin(page, PINS.admin);

  // a free table tapped and left again is not held
  await card(page, 'Masa 1').click();
  await expect(page.getByText('Menüden ürün seçin')).toBeVisible();
  await expect(page.getByTestId('order-number')).toHaveCount(0);
  await page.getByTestId('back').click();
  await expect(card(page, 'Masa 1')).toContainText('Boş');
  expect(await program.call('GetOpenOrders')).toEqual([]);

  // the first item opens the order
  await card(page, 'Masa 1').click();
  await page.getByTestId('category').filter({ hasText: 'Ana Yemekler' }).click();
  await menuItem(page, 'Adana Kebap').click();
  await expect(line(page, 'new', 'Adana Kebap')).toHaveCount(1);
  await expect(page.getByTestId('order-number')).toContainText('#');

  // the same item twice while still new: one line of quantity 2
  await menuItem(page, 'Adana Kebap').click();
  await expect(line(page, 'new', 'Adana Kebap').getByTestId('qty')).toHaveText('2');
  await expect(line(page, 'new', 'Adana Kebap')).toHaveCount(1);

  // sent lines are kept apart: the next click opens a second line
  await page.getByTestId('send-kitchen').click();
  await expect(line(page, 'sent', 'Adana Kebap')).toHaveCount(1);
  await expect(page.getByTestId('send-kitchen')).toHaveCount(0);
  await menuItem(page, 'Adana Kebap').click();
  await expect(line(page, 'new', 'Adana Kebap').getByTestId('qty')).toHaveText('1');
  await expect(line(page, 'sent', 'Adana Kebap')).toHaveCount(1);

  // cancelling a sent line asks first
  await line(page, 'sent', 'Adana Kebap').getByTestId('cancel-line').click();
  await expect(page.getByTestId('cancel-item-question')).toContainText('Adana Kebap');
  await page.getByTestId('cancel-item-dialog').getByRole('button', { name: 'Kalemi İptal Et' }).click();
  await expect(line(page, 'cancelled', 'Adana Kebap')).toHaveCount(1);
  await expect(line(page, 'sent', 'Adana Kebap')).toHaveCount(0);
  await expect(page.getByTestId('remaining-total')).toHaveText('180,00 ₺');

  // move to another table
  await page.getByTestId('move-order').click();
  const dialog = page.getByTestId('move-dialog');
  await expect(dialog).toContainText('Mevcut: Masa 1');
  // tabs follow the order of the table list; the first one is preselected
  await dialog.getByRole('button', { name: 'İç Salon', exact: true }).click();
  await expect(dialog.locator('[data-table-name="Masa 1"]')).toBeDisabled();
  await dialog.locator('[data-table-name="Masa 2"]').click();
  await expect(dialog).toHaveCount(0);
  await expect(page.getByTestId('order-table')).toHaveText('Masa 2');

  // a handheld adds an item to the moved order; the open panel follows live
  const handheld = await browser.newContext();
  const token = await waiterLogin(handheld.request);
  const auth = { Authorization: `Bearer ${token}` };
  const tables = await (await handheld.request.get(`${program.waiterOrigin}/api/tables`, { headers: auth })).json();
  const masa2 = tables.find((t) => t.name === 'Masa 2');
  expect(masa2.status).toBe('occupied');
  const order = await (await handheld.request.get(`${program.waiterOrigin}/api/orders/by-table?table_id=${masa2.id}`, { headers: auth })).json();
  const items = await (await handheld.request.get(`${program.waiterOrigin}/api/menu-items`, { headers: auth })).json();
  const ayran = items.find((i) => i.name === 'Ayran');
  const added = await handheld.request.post(`${program.waiterOrigin}/api/orders/add-item`, {
    headers: auth,
    data: { order_id: order.id, menu_item_id: ayran.id, quantity: 1, note: '' },
  });
  expect(added.status()).toBe(200);
  await handheld.close();
  await expect(line(page, 'new', 'Ayran')).toHaveCount(1);
  await expect(page.getByTestId('remaining-total')).toHaveText('200,00 ₺');

  // one more Adana so a line can be paid in part
  await page.getByTestId('category').filter({ hasText: 'Ana Yemekler' }).click();
  await menuItem(page, 'Adana Kebap').click();
  await expect(line(page, 'new', 'Adana Kebap').getByTestId('qty')).toHaveText('2');

  // pay one of the two Adana in cash, 200,00 ₺ given
  await page.getByTestId('open-payment').click();
  const pay = page.getByTestId('payment-dialog');
  const adana = pay.locator('[data-testid=pay-line][data-item-name="Adana Kebap"]');
  const ayranLine = pay.locator('[data-testid=pay-line][data-item-name="Ayran"]');
  await expect(pay.getByTestId('selected-total')).toHaveText('380,00 ₺');
  await adana.getByTestId('pay-minus').click();
  await ayranLine.getByTestId('pay-minus').click();
  await expect(adana.getByTestId('pay-qty')).toHaveText('1/2');
  await expect(pay.getByTestId('selected-total')).toHaveText('180,00 ₺');
  for (const k of '200') await pay.getByTestId(`cash-key-${k}`).click();
  await expect(pay.getByTestId('tendered')).toHaveText('200,00 ₺');
  await expect(pay.getByTestId('change')).toHaveText('20,00 ₺');
  // the button names what is charged and the change, not the cash handed over
  await expect(pay.getByTestId('pay-button')).toHaveText('Nakit Öde — 180,00 ₺ · Para üstü 20,00 ₺');
  await pay.getByTestId('pay-button').click();
  await expect(pay.getByTestId('payment-done-title')).toContainText('Kısmi Ödeme Tamamlandı');
  await expect(pay.getByTestId('result-change')).toContainText('20,00 ₺');
  await expect(pay.getByTestId('receipt')).toContainText('Adana Kebap');

  // the rest by card
  await pay.getByTestId('pay-rest').click();
  await expect(pay.getByTestId('paid-badge')).toContainText('1 ürün ödenmiş');
  await expect(pay.getByTestId('pay-line')).toHaveCount(2);
  await expect(pay.getByTestId('selected-total')).toHaveText('200,00 ₺');
  await pay.getByTestId('method-card').click();
  await expect(pay.getByTestId('pay-button')).toHaveText('Kredi Kartı Öde — 200,00 ₺');
  await pay.getByTestId('pay-button').click();
  await expect(pay.getByTestId('payment-done-title')).toHaveText('Ödeme Tamamlandı');
  await expect(pay.getByTestId('pay-rest')).toHaveCount(0);
  await pay.getByTestId('payment-close').click();

  // closed: back on the tables screen, both tables free
  await expect(page.getByTestId('nav-tables')).toHaveClass(/active/);
  await expect(card(page, 'Masa 2')).toContainText('Boş');
  await expect(card(page, 'Masa 1')).toContainText('Boş');
});
