// The live orders board against the real program: item actions and reloads
// on events caused by someone else.
import { test, expect } from '@playwright/test';
import { useProgram, loginWithPin, PINS } from './program.js';

const program = useProgram(test);

async function login(page, pin) {
  await page.goto(program.url);
  await loginWithPin(page, pin);
}

async function sentOrder(tableName, itemNames) {
  const [tables, users, items] = await Promise.all([program.call('GetTables'), program.call('GetAllUsers'), program.call('GetAllMenuItems')]);
  const table = tables.find((t) => t.name === tableName);
  const admin = users.find((u) => u.role === 'admin');
  const order = await program.call('CreateOrder', table.id, admin.id, 'dine_in');
  for (const name of itemNames) {
    const item = items.find((i) => i.name === name);
    await program.call('AddOrderItem', order.id, item.id, 2, '', admin.id);
  }
  return program.call('SendToKitchen', order.id);
}

const card = (page, order) => page.locator(`[data-testid=order-card][data-order-number="${order.order_number}"]`);
const row = (page, order, name) => card(page, order).locator(`[data-testid=order-item][data-item-name="${name}"]`);

test('a sent item is marked ready, then served; another is cancelled after confirmation', async ({ page }) => {
  const order = await sentOrder('Masa 2', ['Ayran', 'Çay']);
  await login(page, PINS.admin);
  await page.getByTestId('nav-orders').click();

  await expect(page.getByRole('heading', { name: /^Açık Siparişler \(\d+\)$/ })).toBeVisible();
  await expect(card(page, order)).toContainText('Masa 2');
  const ayran = row(page, order, 'Ayran');
  await expect(ayran).toContainText('2x Ayran');
  await expect(ayran).toContainText('Gönderildi');

  await ayran.getByRole('button', { name: 'Hazır', exact: true }).click();
  await expect(ayran.getByRole('button', { name: 'Servis', exact: true })).toBeVisible();
  await expect(ayran.getByRole('button', { name: 'Hazır', exact: true })).toHaveCount(0);

  await ayran.getByRole('button', { name: 'Servis', exact: true }).click();
  await expect(ayran).toContainText('Servis Edildi');
  await expect(ayran.getByRole('button')).toHaveCount(0);

  const cay = row(page, order, 'Çay');
  await cay.getByRole('button', { name: 'İptal', exact: true }).click();
  const confirm = page.getByTestId('confirm-dialog');
  await expect(confirm).toContainText('Bu kalemi iptal etmek istediğinize emin misiniz?');
  await confirm.getByRole('button', { name: 'Evet' }).click();
  await expect(cay).toContainText('İPTAL');
  await expect(cay.getByRole('button')).toHaveCount(0);

  const stored = await program.call('GetOrder', order.id);
  expect(Object.fromEntries(stored.items.map((i) => [i.name, i.status]))).toEqual({ Ayran: 'served', Çay: 'cancelled' });
});

test('declining the confirmation cancels nothing', async ({ page }) => {
  const order = await sentOrder('Masa 4', ['Kola']);
  await login(page, PINS.admin);
  await page.getByTestId('nav-orders').click();
  const kola = row(page, order, 'Kola');
  await kola.getByRole('button', { name: 'İptal', exact: true }).click();
  await page.getByTestId('confirm-dialog').getByRole('button', { name: 'Hayır' }).click();
  await expect(kola).toContainText('Gönderildi');
  expect((await program.call('GetOrder', order.id)).items[0].status).toBe('sent');
});

test('orders opened and changed elsewhere appear without pressing "Yenile"', async ({ page }) => {
  await login(page, PINS.admin);
  await page.getByTestId('nav-orders').click();
  await expect(page.getByText('Yenile')).toBeVisible();

  const order = await sentOrder('Masa 6', ['Ayran']);
  await expect(card(page, order)).toBeVisible();
  const item = (await program.call('GetOrder', order.id)).items[0];
  await program.call('UpdateOrderItemStatus', item.id, 'ready');
  await expect(row(page, order, 'Ayran')).toContainText('Hazır');
  await expect(row(page, order, 'Ayran').getByRole('button', { name: 'Servis', exact: true })).toBeVisible();
});
