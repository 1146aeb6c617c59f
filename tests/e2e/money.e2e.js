// Money at the desk through the real program: after equal shares the order
// panel and the table card show what is left, a meal card pays under its
// own type, and a line's kitchen state reaches the panel live.
import { test, expect } from '@playwright/test';
import { useProgram, enterPin, PINS } from './program.js';

// Demo items with portions made plain: these tests are about one-tap adding.
const program = useProgram(test, { plainItems: ['Adana Kebap', 'Türk Kahvesi'] });

test.use({ viewport: { width: 1024, height: 768 } });

const card = (page, name) => page.locator(`[data-testid=table-card][data-table-name="${name}"]`);
const menuItem = (page, name) => page.locator(`[data-testid=menu-item][data-item-name="${name}"]`);
const line = (page, group, name) => page.locator(`[data-testid=line-${group}][data-item-name="${name}"]`);
const tl = (k) => `${Math.floor(k / 100).toLocaleString('tr-TR')},${String(k % 100).padStart(2, '0')} ₺`;
const openOrderOn = async (table) => (await program.call('GetOpenOrders')).find((o) => o.table?.name === table);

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

function localDay() {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

test('three equal shares: after each, the panel and the table card say what is left; the last share pays the odd kuruş by Multinet', async ({ page }) => {
  await openTable(page, 'Masa 5');
  await addItem(page, 'Ana Yemekler', 'Adana Kebap');
  await expect(line(page, 'new', 'Adana Kebap')).toHaveCount(1);
  await addItem(page, 'İçecekler', 'Kola');
  await expect(line(page, 'new', 'Kola')).toHaveCount(1);
  await page.keyboard.press('F2');
  await expect(page.locator('[data-testid=line-sent]')).toHaveCount(2);
  const order = await openOrderOn('Masa 5');
  // 215,00 ₺ in three: 71,66 + 71,66 + 71,68
  expect(order.grand_total).toBe(21500);
  await expect(page.getByTestId('remaining-total')).toHaveText('215,00 ₺');

  await page.keyboard.press('F4');
  const pay = page.getByTestId('payment-dialog');
  await pay.getByTestId('split-3').click();
  await expect(pay.getByTestId('selected-total')).toHaveText('71,66 ₺');
  await expect(pay.getByTestId('pay-button')).toHaveText('Nakit Öde — 71,66 ₺');
  await pay.getByTestId('pay-button').click();
  await expect(pay.getByTestId('payment-done-title')).toHaveText('Kısmi Ödeme Tamamlandı');
  // the panel behind the dialog follows the payment
  await expect(page.getByTestId('remaining-label')).toHaveText('Kalan');
  await expect(page.getByTestId('remaining-total')).toHaveText('143,34 ₺');
  await expect(page.getByTestId('paid-total')).toHaveText('71,66 ₺');

  await pay.getByTestId('pay-rest').click();
  await expect(pay.getByTestId('selected-total')).toHaveText('71,66 ₺');
  // the second guest pays by card: nothing typed, nothing handed back
  await pay.getByTestId('method-card').click();
  await expect(pay.getByTestId('pay-button')).toHaveText('Kredi Kartı Öde — 71,66 ₺');
  await pay.getByTestId('pay-button').click();
  await expect(pay.getByTestId('payment-done-title')).toHaveText('Kısmi Ödeme Tamamlandı');
  await expect(page.getByTestId('remaining-total')).toHaveText('71,68 ₺');
  await expect(page.getByTestId('paid-total')).toHaveText('143,32 ₺');
  await pay.getByTestId('payment-close').click();
  await expect(pay).toHaveCount(0);
  // nothing was paid by line: the lines stay open, the money is what moved
  await expect(page.getByTestId('remaining-total')).toHaveText('71,68 ₺');

  await page.getByTestId('back').click();
  const info = card(page, 'Masa 5').getByTestId('table-order-info');
  await expect(info.getByTestId('table-balance')).toHaveText('Kalan 71,68 ₺');
  await expect(info.getByTestId('table-total')).toHaveText('215,00 ₺');

  // the third guest: a meal card, for exactly what is left
  await card(page, 'Masa 5').click();
  await expect(page.getByTestId('remaining-total')).toHaveText('71,68 ₺');
  await page.keyboard.press('F4');
  await expect(pay.getByTestId('amount-only-note')).toBeVisible();
  await expect(pay.getByTestId('selected-total')).toHaveText('71,68 ₺');
  await pay.locator('[data-type-name="Multinet"]').click();
  await expect(pay.getByTestId('pay-button')).toHaveText('Multinet Öde — 71,68 ₺');
  await pay.getByTestId('pay-button').click();
  await expect(pay.getByTestId('payment-done-title')).toHaveText('Ödeme Tamamlandı');
  await expect(pay.getByTestId('receipt')).toContainText('Multinet');
  await expect(pay.getByTestId('receipt')).not.toContainText('KISMİ');
  await pay.getByTestId('payment-close').click();
  await expect(card(page, 'Masa 5')).toContainText('Boş');

  const closed = await program.call('GetOrder', order.id);
  expect(closed.status).toBe('paid');
  expect(closed.balance).toBe(0);
  expect(closed.payments.map((p) => [p.payment_type, p.method, p.amount])).toEqual([
    ['Nakit', 'cash', 7166], ['Kredi Kartı', 'card', 7166], ['Multinet', 'other', 7168],
  ]);
  // the payment report lists the meal card under its own name
  const report = await program.call('GetPaymentMethodReport', localDay(), localDay());
  const other = report.methods.find((m) => m.method === 'other');
  expect(other.by_type.find((t) => t.payment_type === 'Multinet')).toMatchObject({ kind: 'other', count: 1, total: 7168 });
});

test('a line marked at the kitchen shows its state on the desk panel live, with who added it', async ({ page }) => {
  await openTable(page, 'Masa 6');
  await addItem(page, 'Ana Yemekler', 'Adana Kebap');
  await expect(line(page, 'new', 'Adana Kebap')).toHaveCount(1);
  await page.getByTestId('send-kitchen').click();
  const sent = line(page, 'sent', 'Adana Kebap');
  await expect(sent.getByTestId('line-state')).toHaveText('Gönderildi');
  await expect(sent.getByTestId('line-adder')).toContainText('Admin');

  const order = await openOrderOn('Masa 6');
  const itemId = order.items[0].id;
  for (const [status, label] of [['preparing', 'Hazırlanıyor'], ['ready', 'Hazır'], ['served', 'Servis']]) {
    await program.call('UpdateOrderItemStatus', itemId, status);
    await expect(sent.getByTestId('line-state'), status).toHaveText(label);
  }
});

test('a newly added line scrolls into view in a long order', async ({ page }) => {
  await openTable(page, 'Masa 7');
  await page.getByTestId('category').filter({ hasText: 'İçecekler' }).click();
  const names = await page.getByTestId('menu-item').evaluateAll((els) => els.map((e) => e.dataset.itemName));
  // enough lines to overflow the panel at 768 px, sent so each new one goes below them
  for (const name of names.slice(0, 8)) {
    await menuItem(page, name).click();
    await expect(line(page, 'new', name)).toHaveCount(1);
  }
  await page.keyboard.press('F2');
  await expect(page.locator('[data-testid=line-sent]')).toHaveCount(8);
  await page.getByTestId('category').filter({ hasText: 'Ana Yemekler' }).click();
  await menuItem(page, 'Adana Kebap').click();
  await expect(line(page, 'new', 'Adana Kebap')).toBeInViewport();
});
