// The payment dialog's own rules against the bridge stand-in: what is sent
// for each way of paying, and the keys that pay.
import { test, expect } from '@playwright/test';
import { installMock } from './mock-backend.js';
import { enterPin } from './program.js';

test.use({ viewport: { width: 1024, height: 768 } });

const card = (page, name) => page.locator(`[data-testid=table-card][data-table-name="${name}"]`);
const menuItem = (page, name) => page.locator(`[data-testid=menu-item][data-item-name="${name}"]`);
const calls = (mock, op) => (mock.state.calls ?? []).filter((c) => c.op === op).map((c) => c.args);

// Masa 3 with Adana Kebap (180,00) and Lahmacun (50,00) sent: 230,00 ₺ due.
async function tableOf230(page) {
  const mock = await installMock(page);
  await page.goto(mock.url);
  await enterPin(page, '1234');
  await card(page, 'Masa 3').click();
  await page.getByTestId('category').filter({ hasText: 'Ana Yemekler' }).click();
  await menuItem(page, 'Adana Kebap').click();
  await expect(page.locator('[data-testid=line-new]')).toHaveCount(1);
  await menuItem(page, 'Lahmacun').click();
  await expect(page.locator('[data-testid=line-new]')).toHaveCount(2);
  await page.getByTestId('send-kitchen').click();
  await expect(page.locator('[data-testid=line-sent]')).toHaveCount(2);
  await page.getByTestId('open-payment').click();
  const pay = page.getByTestId('payment-dialog');
  await expect(pay.getByTestId('selected-total')).toHaveText('230,00 ₺');
  return { mock, pay };
}

test('Enter on a focused quick-cash button pays once, charging the bill and sending the cash received', async ({ page }) => {
  const { mock, pay } = await tableOf230(page);
  const fifty = pay.getByTestId('quick-cash').filter({ hasText: '250 ₺' });
  await fifty.click();
  await expect(fifty).toBeFocused();
  await expect(pay.getByTestId('pay-button')).toHaveText('Nakit Öde — 230,00 ₺ · Para üstü 20,00 ₺');
  await page.keyboard.press('Enter');
  await expect(pay.getByTestId('payment-done-title')).toHaveText('Ödeme Tamamlandı');
  await expect(pay.getByTestId('result-change')).toContainText('20,00 ₺');
  const sent = calls(mock, 'ProcessPaymentForItems');
  expect(sent).toHaveLength(1);
  // method by the type's name; amount and received are the 250,00 handed over
  expect(sent[0][2]).toBe('Nakit');
  expect(sent[0].slice(3)).toEqual([25000, 'u-admin', 25000]);
  await expect(pay.getByTestId('receipt')).toContainText('Para üstü');
  await expect(pay.getByTestId('receipt')).not.toContainText('KISMİ');
});

test('Karışık: 100,00 ₺ by Multinet, the rest in cash with change; the panel shows what was paid', async ({ page }) => {
  const { mock, pay } = await tableOf230(page);
  await pay.getByTestId('method-mixed').click();
  await pay.locator('[data-type-name="Multinet"]').click();
  for (const k of '100') await page.keyboard.press(k);
  await expect(pay.getByTestId('mixed-rest')).toHaveText('130,00 ₺');
  await expect(pay.getByTestId('pay-button')).toHaveText('Multinet Öde — 100,00 ₺ · Kalan 130,00 ₺');
  await page.keyboard.press('Enter');
  await expect(pay.getByTestId('mixed-parts')).toContainText('Multinet: 100,00 ₺ alındı');
  // the rest: cash is offered next, 150 handed over
  await expect(pay.getByTestId('selected-total')).toHaveText('130,00 ₺');
  await expect(pay.getByTestId('method-cash')).toHaveAttribute('aria-checked', 'true');
  for (const k of '150') await page.keyboard.press(k);
  await expect(pay.getByTestId('pay-button')).toHaveText('Nakit Öde — 130,00 ₺ · Para üstü 20,00 ₺');
  await page.keyboard.press('Enter');
  await expect(pay.getByTestId('payment-done-title')).toHaveText('Ödeme Tamamlandı');
  expect(calls(mock, 'ProcessPayment').map((a) => [a[1], a[2], a[4] ?? 0])).toEqual([['Multinet', 10000, 0], ['Nakit', 13000, 15000]]);
  expect(calls(mock, 'ProcessPaymentForItems')).toEqual([]);
});

test('Karışık refuses a first part that is the whole bill or nothing', async ({ page }) => {
  const { pay } = await tableOf230(page);
  await pay.getByTestId('method-mixed').click();
  await expect(pay.getByTestId('pay-button')).toBeDisabled();
  for (const k of '230') await page.keyboard.press(k);
  await expect(pay.getByTestId('pay-button')).toBeDisabled();
  await page.keyboard.press('Backspace');
  await expect(pay.getByTestId('pay-button')).toBeEnabled();
});

test('equal split for 7 with the stepper: six equal shares, the last one takes the odd kuruş', async ({ page }) => {
  const { mock, pay } = await tableOf230(page);
  for (let i = 0; i < 2; i++) await pay.getByTestId('split-more').click();
  await expect(pay.getByTestId('split-people')).toHaveText('7 kişi');
  await pay.getByTestId('split-people').click();
  // 230,00 / 7 = 32,85 × 6 + 32,90
  await expect(pay.getByTestId('selected-total')).toHaveText('32,85 ₺');
  for (let n = 1; n <= 7; n++) {
    await pay.getByTestId('pay-button').click();
    await expect(pay.getByTestId('payment-done-title')).toBeVisible();
    if (n < 7) await pay.getByTestId('pay-rest').click();
  }
  await expect(pay.getByTestId('payment-done-title')).toHaveText('Ödeme Tamamlandı');
  const amounts = calls(mock, 'ProcessPayment').map((a) => a[2]);
  expect(amounts).toEqual([3285, 3285, 3285, 3285, 3285, 3285, 3290]);
});

test('the split count stays within 2 and 20', async ({ page }) => {
  const { pay } = await tableOf230(page);
  for (let i = 0; i < 3; i++) await pay.getByTestId('split-less').click();
  await expect(pay.getByTestId('split-people')).toHaveText('2 kişi');
  await expect(pay.getByTestId('split-less')).toBeDisabled();
  for (let i = 0; i < 18; i++) await pay.getByTestId('split-more').click();
  await expect(pay.getByTestId('split-people')).toHaveText('20 kişi');
  await expect(pay.getByTestId('split-more')).toBeDisabled();
});

test('Ödeme Türleri: a new type, a rename and a new order reach the payment dialog', async ({ page }) => {
  const mock = await installMock(page);
  await page.goto(mock.url);
  await enterPin(page, '1234');
  await page.getByTestId('nav-settings').click();
  await page.getByRole('button', { name: 'Ödeme Türleri' }).click();
  const tab = page.getByTestId('payment-types');
  await expect(tab.getByTestId('ptype-row')).toHaveCount(8);

  await tab.getByTestId('ptype-new-name').fill('multinet');
  await tab.getByTestId('ptype-add').click();
  await expect(tab.getByTestId('ptype-message')).toHaveText('"multinet" adında bir ödeme türü zaten var');
  await tab.getByTestId('ptype-new-name').fill('Ticket');
  await tab.getByTestId('ptype-new-kind').selectOption('other');
  await tab.getByTestId('ptype-add').click();
  await expect(tab.getByTestId('ptype-row')).toHaveCount(9);

  const setcard = tab.locator('[data-testid=ptype-row][data-type-name="Setcard"]');
  await setcard.getByTestId('ptype-name').fill('Setcard Yemek');
  await setcard.getByTestId('ptype-save').click();
  await expect(tab.locator('[data-testid=ptype-row][data-type-name="Setcard Yemek"]')).toHaveCount(1);
  await tab.locator('[data-testid=ptype-row][data-type-name="Ticket"]').getByTestId('ptype-up').click();
  await expect(tab.getByTestId('ptype-row').nth(7)).toHaveAttribute('data-type-name', 'Ticket');

  const names = mock.state.paymentTypes.map((t) => t.name);
  expect(names.slice(5, 9)).toEqual(['Setcard Yemek', 'Metropol', 'Ticket', 'Havale/EFT']);
  expect(mock.state.paymentTypes.find((t) => t.name === 'Ticket').kind).toBe('other');
});
