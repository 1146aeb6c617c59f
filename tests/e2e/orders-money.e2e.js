// Orders and money through the real program: cancelling a whole order asks
// first and is refused once paid, notes reach the orders board, and the
// panel shows the same tax as the printed receipt.
import { test, expect } from '@playwright/test';
import { useProgram, enterPin, PINS } from './program.js';

// Demo items with portions made plain: these tests are about one-tap adding.
const program = useProgram(test, { plainItems: ['Adana Kebap', 'Urfa Kebap'] });

const card = (page, name) => page.locator(`[data-testid=table-card][data-table-name="${name}"]`);
const menuItem = (page, name) => page.locator(`[data-testid=menu-item][data-item-name="${name}"]`);
const line = (page, group, name) => page.locator(`[data-testid=line-${group}][data-item-name="${name}"]`);

async function openTable(page, table) {
  await page.goto(program.url);
  await enterPin(page, PINS.admin);
  await card(page, table).click();
  await expect(page.getByText('Menüden ürün seçin')).toBeVisible();
}

async function addItem(page, category, name) {
  await page.getByTestId('category').filter({ hasText: category }).click();
  await menuItem(page, name).click();
}

const openOrderOn = async (table) => (await program.call('GetOpenOrders')).find((o) => o.table?.name === table);

test('"İptal" asks first with the table and total; after confirming, the order and its lines are cancelled and the table is free', async ({ page }) => {
  await openTable(page, 'Masa 3');
  await addItem(page, 'Ana Yemekler', 'Adana Kebap');
  await expect(line(page, 'new', 'Adana Kebap')).toHaveCount(1);
  await page.getByTestId('send-kitchen').click();
  await expect(line(page, 'sent', 'Adana Kebap')).toHaveCount(1);
  const order = await openOrderOn('Masa 3');

  await page.getByTestId('cancel-order').click();
  const dialog = page.getByTestId('cancel-order-dialog');
  await expect(dialog.getByTestId('cancel-order-question')).toContainText('Masa 3');
  await expect(dialog.getByTestId('cancel-order-question')).toContainText(order.order_number);
  await expect(dialog.getByTestId('cancel-order-total')).toHaveText('180,00 ₺');
  // backing out changes nothing
  await dialog.getByTestId('cancel-order-keep').click();
  await expect(dialog).toHaveCount(0);
  expect((await program.call('GetOrder', order.id)).status).not.toBe('cancelled');

  await page.getByTestId('cancel-order').click();
  await dialog.getByTestId('cancel-order-reason').fill('Müşteri vazgeçti');
  await dialog.getByTestId('cancel-order-confirm').click();
  await expect(page.getByTestId('nav-tables')).toHaveClass(/active/);
  await expect(card(page, 'Masa 3')).toContainText('Boş');
  const cancelled = await program.call('GetOrder', order.id);
  expect(cancelled.status).toBe('cancelled');
  expect(cancelled.items.map((i) => i.status)).toEqual(['cancelled']);
});

test('an order with a payment cannot be cancelled: the refusal is shown and the order stays', async ({ page }) => {
  await openTable(page, 'Masa 4');
  await addItem(page, 'İçecekler', 'Ayran');
  await addItem(page, 'İçecekler', 'Kola');
  await expect(page.locator('[data-testid=line-new]')).toHaveCount(2);

  await page.getByTestId('open-payment').click();
  const pay = page.getByTestId('payment-dialog');
  await pay.locator('[data-testid=pay-line][data-item-name="Kola"]').getByTestId('pay-minus').click();
  await pay.getByTestId('method-card').click();
  await pay.getByTestId('pay-button').click();
  await expect(pay.getByTestId('payment-done-title')).toHaveText('Kısmi Ödeme Tamamlandı');
  await pay.getByTestId('payment-close').click();

  await page.getByTestId('cancel-order').click();
  const dialog = page.getByTestId('cancel-order-dialog');
  await dialog.getByTestId('cancel-order-confirm').click();
  await expect(dialog.getByTestId('cancel-order-error')).toContainText('ödemesi alınmış sipariş iptal edilemez');
  await dialog.getByTestId('cancel-order-keep').click();
  await expect(line(page, 'paid', 'Ayran')).toHaveCount(1);
  expect((await openOrderOn('Masa 4')).status).toBe('open');
});

test('a note written on the desk shows on the panel and on the orders board; the next tap is a plain line', async ({ page }) => {
  await openTable(page, 'Masa 5');
  await addItem(page, 'Ana Yemekler', 'Urfa Kebap');
  await expect(line(page, 'new', 'Urfa Kebap')).toHaveCount(1);
  await line(page, 'new', 'Urfa Kebap').getByTestId('edit-note').click();
  await page.getByTestId('note-input').fill('acısız, az pişmiş');
  await page.getByTestId('note-save').click();
  await expect(line(page, 'new', 'Urfa Kebap').getByTestId('line-note')).toHaveText('acısız, az pişmiş');

  await menuItem(page, 'Urfa Kebap').click();
  await expect(line(page, 'new', 'Urfa Kebap')).toHaveCount(2);
  const items = (await openOrderOn('Masa 5')).items;
  expect(items.map((i) => [i.quantity, i.note])).toEqual([[1, 'acısız, az pişmiş'], [1, '']]);

  await page.getByTestId('nav-orders').click();
  const boardCard = page.locator('[data-testid=order-card]').filter({ hasText: 'Masa 5' });
  await expect(boardCard.getByTestId('order-item-note')).toHaveText('acısız, az pişmiş');
});

test('550,00 ₺ at 10 % shows 50,00 ₺ of tax on the panel and on the printed receipt', async ({ page }) => {
  const cats = await program.call('GetCategories');
  const cat = cats.find((c) => c.name === 'Ana Yemekler');
  await program.call('CreateMenuItem', cat.id, 'Mangal Tabağı', 55000, 10, 99);

  await openTable(page, 'Masa 6');
  await addItem(page, 'Ana Yemekler', 'Mangal Tabağı');
  await expect(page.getByTestId('tax-row')).toHaveText([/^KDV %10\s*50,00 ₺$/]);
  await expect(page.getByTestId('remaining-total')).toHaveText('550,00 ₺');

  const order = await openOrderOn('Masa 6');
  const receipt = await program.call('GenerateReceipt', order.id);
  const taxLine = receipt.lines.find((l) => l.startsWith('KDV %10'));
  expect(taxLine).toMatch(/50[.,]00 TL$/);
});

test('a table whose lines were all removed is given back when the screen is left', async ({ page }) => {
  await openTable(page, 'Masa 7');
  await addItem(page, 'İçecekler', 'Çay');
  await expect(line(page, 'new', 'Çay')).toHaveCount(1);
  const order = await openOrderOn('Masa 7');
  await line(page, 'new', 'Çay').getByTestId('remove-line').click();
  await expect(page.getByText('Menüden ürün seçin')).toBeVisible();
  await page.getByTestId('back').click();
  await expect(card(page, 'Masa 7')).toContainText('Boş');
  await expect.poll(async () => (await program.call('GetOrder', order.id)).status).toBe('cancelled');
});

test('with prices excluding tax the panel and the payment charge the tax, and the payments add up to the grand total', async ({ page }) => {
  await program.call('SetPriceIncludesTax', false);
  try {
    await openTable(page, 'Masa 8');
    await addItem(page, 'İçecekler', 'Kola');
    await addItem(page, 'İçecekler', 'Ayran');
    await expect(page.locator('[data-testid=line-new]')).toHaveCount(2);
    // 35,00 + 20,00 at 10 %: 3,50 + 2,00 of tax on top
    await expect(page.getByTestId('tax-row')).toHaveText([/^KDV %10\s*5,50 ₺$/]);
    await expect(page.getByTestId('remaining-total')).toHaveText('60,50 ₺');
    const order = await openOrderOn('Masa 8');

    await page.getByTestId('open-payment').click();
    const pay = page.getByTestId('payment-dialog');
    await expect(pay.getByTestId('selected-total')).toHaveText('60,50 ₺');
    await pay.locator('[data-testid=pay-line][data-item-name="Ayran"]').getByTestId('pay-minus').click();
    await expect(pay.getByTestId('selected-total')).toHaveText('38,50 ₺');
    await pay.getByTestId('method-card').click();
    await pay.getByTestId('pay-button').click();
    await expect(pay.getByTestId('payment-done-title')).toHaveText('Kısmi Ödeme Tamamlandı');
    await pay.getByTestId('pay-rest').click();
    await expect(pay.getByTestId('selected-total')).toHaveText('22,00 ₺');
    await pay.getByTestId('method-card').click();
    await pay.getByTestId('pay-button').click();
    await expect(pay.getByTestId('payment-done-title')).toHaveText('Ödeme Tamamlandı');

    const closed = await program.call('GetOrder', order.id);
    expect(closed).toMatchObject({ status: 'paid', grand_total: 6050 });
    const payments = await program.call('GetOrderPayments', order.id);
    expect(payments.map((p) => p.amount)).toEqual([3850, 2200]);
  } finally {
    await program.call('SetPriceIncludesTax', true);
  }
});
