// Discounts, ikram and tips at the desk through the real program: what the
// order panel shows is what the receipt prints and the program stores, to
// the kuruş; a cashier beyond the limit is stopped until a manager's PIN.
import fs from 'node:fs';
import path from 'node:path';
import { test, expect } from '@playwright/test';
import { useProgram, enterPin, PINS } from './program.js';

// One tap adds these demo items (their portions are taken off).
const program = useProgram(test, { plainItems: ['Adana Kebap'] });
const CASHIER_PIN = '2468';
const SHOTS = path.join('artifacts', 'screens');

test.use({ viewport: { width: 1024, height: 768 } });

const card = (page, name) => page.locator(`[data-testid=table-card][data-table-name="${name}"]`);
const menuItem = (page, name) => page.locator(`[data-testid=menu-item][data-item-name="${name}"]`);
// "1.234,50 ₺" as the panel writes it; "1234.50 TL" as the receipt does.
const tl = (k) => `${Math.floor(k / 100).toLocaleString('tr-TR')},${String(k % 100).padStart(2, '0')} ₺`;
const receiptMoney = (k) => `${k < 0 ? '-' : ''}${Math.floor(Math.abs(k) / 100)}.${String(Math.abs(k) % 100).padStart(2, '0')} TL`;
const kurus = (text) => {
  const m = String(text).replace(/[−-]/, '').match(/([\d.]+),(\d{2})/);
  return Number(m[1].replaceAll('.', '')) * 100 + Number(m[2]);
};
const orderOn = async (table) => (await program.call('GetOpenOrders')).find((o) => o.table?.name === table);

// The receipt line whose label starts with `label`, and its amount as printed.
function receiptAmount(text, label) {
  const row = text.split('\n').find((l) => l.trimStart().startsWith(label));
  if (!row) throw new Error(`no "${label}" line on the receipt:\n${text}`);
  return row.trim().split(/\s{2,}|\s(?=-?\d+\.\d{2} TL$)/).at(-1);
}

// The panel's KDV rows as [label, amount] pairs ("KDV %10", "19,56 ₺").
const taxRows = async (page) =>
  Promise.all((await page.getByTestId('tax-row').all()).map(async (r) => [await r.locator('span').first().textContent(), await r.locator('span').last().textContent()]));

test.beforeAll(async () => {
  fs.mkdirSync(SHOTS, { recursive: true });
  const users = await program.call('GetAllUsers');
  if (!users.some((u) => u.role === 'cashier')) await program.call('CreateUser', 'Kasiyer Ece', CASHIER_PIN, 'cashier');
});

async function openTableAs(page, pin, table) {
  await page.goto(program.url);
  await enterPin(page, pin);
  await card(page, table).click();
  await expect(page.getByText('Menüden ürün seçin')).toBeVisible();
}

async function addItem(page, category, name, times = 1) {
  await page.getByTestId('category').filter({ hasText: category }).click();
  for (let i = 0; i < times; i++) {
    const before = await page.locator('[data-testid=line-new]').count();
    await menuItem(page, name).click();
    // a second tap raises the line's quantity: wait for each to land
    if (i === 0) await expect(page.locator('[data-testid=line-new]')).toHaveCount(before + 1);
    else await expect(page.locator(`[data-testid=line-new][data-item-name="${name}"] [data-testid=qty]`)).toHaveText(String(i + 1));
  }
}

test('a cashier gives 10 % at 1024×768: the panel, the stored order and the receipt preview agree to the kuruş', async ({ page }) => {
  await openTableAs(page, CASHIER_PIN, 'Masa 3');
  await addItem(page, 'Ana Yemekler', 'Adana Kebap', 2);
  await addItem(page, 'İçecekler', 'Kola');
  await addItem(page, 'İçecekler', 'Çay');
  await page.keyboard.press('F2');
  await expect(page.locator('[data-testid=line-sent]')).toHaveCount(3);

  await page.getByTestId('order-discount').click();
  const dialog = page.getByTestId('discount-dialog');
  await dialog.getByTestId('discount-quick').filter({ hasText: '%10' }).click();
  await dialog.getByTestId('discount-reason').filter({ hasText: 'Müdavim' }).click();
  // 10 % of 360 + 35 + 15 = 410,00
  await expect(dialog.getByTestId('discount-amount')).toHaveText('−41,00 ₺');
  await expect(dialog.getByTestId('discount-after')).toHaveText('369,00 ₺');
  await page.screenshot({ path: path.join(SHOTS, 'discount-dialog-1024.png') });
  await dialog.getByTestId('discount-apply').click();
  await expect(dialog).toHaveCount(0);

  const row = page.getByTestId('discount-row');
  await expect(row).toHaveCount(1);
  await expect(row).toContainText('İndirim %10 Müdavim');
  await expect(row.getByTestId('discount-row-amount')).toHaveText('−41,00 ₺');
  await expect(page.getByTestId('subtotal')).toHaveText('410,00 ₺');
  await expect(page.getByTestId('remaining-total')).toHaveText('369,00 ₺');
  await page.screenshot({ path: path.join(SHOTS, 'order-panel-discount-1024.png') });
  // every action stays a full touch target in the narrow panel
  for (const id of ['order-discount', 'order-complimentary', 'discount-remove', 'open-payment']) {
    const box = await page.getByTestId(id).first().boundingBox();
    expect(box.height, id).toBeGreaterThanOrEqual(44);
  }

  const order = await orderOn('Masa 3');
  expect(order.discount_total).toBe(4100);
  expect(order.grand_total).toBe(36900);
  expect(order.discounts).toEqual([expect.objectContaining({ scope: 'order', kind: 'percent', value: 100, amount: 4100, reason: 'Müdavim' })]);
  // the spread adds up, line by line
  expect(order.items.reduce((s, i) => s + (i.discount ?? 0), 0)).toBe(4100);

  const { text } = await program.call('GetReceiptPreview', order.id);
  const panelTaxes = await taxRows(page);
  expect(panelTaxes.length).toBeGreaterThan(0);
  for (const [label, amount] of panelTaxes) expect(receiptAmount(text, label)).toBe(receiptMoney(kurus(amount)));
  expect(receiptAmount(text, 'İndirim %10 Müdavim')).toBe(receiptMoney(-kurus(await row.getByTestId('discount-row-amount').textContent())));
  expect(receiptAmount(text, 'TOPLAM')).toBe(receiptMoney(kurus(await page.getByTestId('remaining-total').textContent())));
  expect(receiptAmount(text, 'Toplam')).toBe(receiptMoney(kurus(await page.getByTestId('subtotal').textContent())));

  // removed again while the order is open: back to the full price
  await row.getByTestId('discount-remove').click();
  await expect(page.getByTestId('discount-row')).toHaveCount(0);
  await expect(page.getByTestId('remaining-total')).toHaveText('410,00 ₺');
  expect((await orderOn('Masa 3')).grand_total).toBe(41000);
});

test('ikram: one Kola of two on the house, kept on the check at 0 with its price, no tax; the receipt says "İkram"', async ({ page }) => {
  await openTableAs(page, CASHIER_PIN, 'Masa 4');
  await addItem(page, 'İçecekler', 'Kola', 2);
  await addItem(page, 'Ana Yemekler', 'Adana Kebap');
  await page.keyboard.press('F2');
  await expect(page.locator('[data-testid=line-sent]')).toHaveCount(2);

  await page.locator('[data-testid=line-sent][data-item-name="Kola"] [data-testid=line-menu]').click();
  await page.getByTestId('line-complimentary-action').click();
  const dialog = page.getByTestId('complimentary-dialog');
  await dialog.getByTestId('comp-minus').click();
  await expect(dialog.getByTestId('comp-qty')).toHaveText('1 / 2');
  await expect(dialog.getByTestId('comp-value')).toHaveText('35,00 ₺');
  await dialog.getByTestId('comp-reason').filter({ hasText: 'Müdavim' }).click();
  await dialog.getByTestId('comp-confirm').click();
  await expect(dialog).toHaveCount(0);

  const free = page.locator('[data-testid=line-sent][data-item-name="Kola"]').filter({ has: page.getByTestId('line-complimentary') });
  await expect(free).toHaveCount(1);
  await expect(free.getByTestId('line-list-price')).toHaveText('35,00 ₺');
  await expect(page.getByTestId('comp-total')).toHaveText('35,00 ₺');
  // 180,00 + 35,00 charged; the ikram Kola adds nothing
  await expect(page.getByTestId('remaining-total')).toHaveText('215,00 ₺');
  await page.screenshot({ path: path.join(SHOTS, 'order-panel-ikram-1024.png') });

  const order = await orderOn('Masa 4');
  const given = order.items.find((i) => i.complimentary);
  expect(given).toMatchObject({ name: 'Kola', quantity: 1, unit_price: 0, total_price: 0, list_price: 3500, complimentary_reason: 'Müdavim' });
  expect(order.grand_total).toBe(21500);
  const { text } = await program.call('GetReceiptPreview', order.id);
  expect(text.split('\n').some((l) => /^Kola\s+İkram$/.test(l.trim()))).toBe(true);
  expect(receiptAmount(text, 'TOPLAM')).toBe(receiptMoney(21500));
  const panelTaxes = await taxRows(page);
  expect(panelTaxes.map(([label]) => label)).toEqual(['KDV %10']);
  for (const [label, amount] of panelTaxes) expect(receiptAmount(text, label)).toBe(receiptMoney(kurus(amount)));
});

test('a card tip in the payment dialog: charged apart from the bill, for the waiter, in the tips report and on the receipt', async ({ page }) => {
  await openTableAs(page, CASHIER_PIN, 'Masa 6');
  await addItem(page, 'Ana Yemekler', 'Adana Kebap');
  await page.keyboard.press('F2');
  await expect(page.locator('[data-testid=line-sent]')).toHaveCount(1);
  await page.keyboard.press('F4');
  const pay = page.getByTestId('payment-dialog');
  await pay.getByTestId('method-card').click();
  await pay.getByTestId('tip-percent').filter({ hasText: '%10' }).click();
  await expect(pay.getByTestId('tip-amount')).toHaveText('18,00 ₺');
  // the terminal takes the bill and the tip; the bill stays 180,00
  await expect(pay.getByTestId('card-due')).toHaveText('198,00 ₺');
  await expect(pay.getByTestId('selected-total')).toHaveText('180,00 ₺');
  await page.screenshot({ path: path.join(SHOTS, 'payment-tip-1024.png') });
  await pay.getByTestId('pay-button').click();
  await expect(pay.getByTestId('payment-done-title')).toHaveText('Ödeme Tamamlandı');
  await expect(pay.getByTestId('result-tip')).toHaveText('Bahşiş: 18,00 ₺');
  const receipt = await pay.getByTestId('receipt').textContent();
  expect(receiptAmount(receipt, 'Bahşiş (Kart)')).toBe(receiptMoney(1800));
  expect(receiptAmount(receipt, 'TOPLAM')).toBe(receiptMoney(18000));

  const day = new Date();
  const iso = `${day.getFullYear()}-${String(day.getMonth() + 1).padStart(2, '0')}-${String(day.getDate()).padStart(2, '0')}`;
  const tips = await program.call('GetTipsReport', iso, iso);
  expect(tips.total).toBe(1800);
  const cashier = (await program.call('GetAllUsers')).find((u) => u.role === 'cashier');
  expect(tips.by_waiter).toEqual([expect.objectContaining({ waiter_id: cashier.id, card: 1800, cash: 0, total: 1800 })]);
  // the payment is the bill alone
  const payments = await program.call('GetPaymentMethodReport', iso, iso);
  const card = (payments.methods ?? []).find((m) => m.method === 'card');
  expect(card.total).toBe(18000);
});

test('a cash tip kept from the change leaves nothing to hand back', async ({ page }) => {
  await openTableAs(page, CASHIER_PIN, 'Masa 7');
  await addItem(page, 'İçecekler', 'Kola');
  await page.keyboard.press('F2');
  await expect(page.locator('[data-testid=line-sent]')).toHaveCount(1);
  await page.keyboard.press('F4');
  const pay = page.getByTestId('payment-dialog');
  for (const k of ['4', '0']) await pay.getByTestId(`cash-key-${k}`).click();
  await expect(pay.getByTestId('change')).toHaveText('5,00 ₺');
  await pay.getByTestId('tip-keep-change').click();
  await expect(pay.getByTestId('tip-amount')).toHaveText('5,00 ₺');
  await expect(pay.getByTestId('change')).toHaveCount(0);
  await pay.getByTestId('pay-button').click();
  await expect(pay.getByTestId('payment-done-title')).toHaveText('Ödeme Tamamlandı');
  await expect(pay.getByTestId('result-change')).toHaveCount(0);
  await expect(pay.getByTestId('result-tip')).toHaveText('Bahşiş: 5,00 ₺');
  const receipt = await pay.getByTestId('receipt').textContent();
  expect(receiptAmount(receipt, 'Bahşiş (Nakit)')).toBe(receiptMoney(500));
  await pay.getByTestId('payment-close').click();

  // the day's slip: the card tip of the test before (paid to the waiter from the drawer) and this cash one
  await page.getByTestId('nav-reports').click();
  await page.getByTestId('end-of-day').click();
  const slip = page.getByTestId('end-of-day-preview');
  await expect(slip).toContainText('Bahşiş Toplam');
  const text = (await slip.locator('pre').allTextContents()).join('\n');
  expect(receiptAmount(text, 'Bahşiş Toplam')).toBe(receiptMoney(2300));
  expect(receiptAmount(text, 'Nakit Bahşiş')).toBe(receiptMoney(500));
  expect(receiptAmount(text, 'Kart Bahşiş')).toBe(receiptMoney(1800));
  expect(receiptAmount(text, 'Kasadan ödenen bahşiş')).toBe(receiptMoney(1800));
});

test('a cashier above the limit is stopped until a manager types a PIN on the approval pad', async ({ page }) => {
  await openTableAs(page, CASHIER_PIN, 'Masa 8');
  await addItem(page, 'Ana Yemekler', 'Adana Kebap');
  await page.keyboard.press('F2');
  await expect(page.locator('[data-testid=line-sent]')).toHaveCount(1);
  await page.getByTestId('order-discount').click();
  const dialog = page.getByTestId('discount-dialog');
  await dialog.getByTestId('discount-value').fill('30');
  await dialog.getByTestId('discount-reason').filter({ hasText: 'Personel' }).click();
  await dialog.getByTestId('discount-apply').click();

  const pad = page.getByTestId('manager-approval');
  await expect(pad).toBeVisible();
  await expect(pad.getByTestId('approval-hint')).toHaveText("İndirim yetkiniz yok: en fazla %20 — yönetici PIN'i gerekli.");
  await page.screenshot({ path: path.join(SHOTS, 'discount-approval-1024.png') });
  // the cashier's own PIN is no manager's
  for (const d of CASHIER_PIN) await page.keyboard.press(d);
  await page.keyboard.press('Enter');
  await expect(page.getByTestId('manager-approval').getByTestId('approval-error')).toBeVisible();
  for (const d of PINS.admin) await page.keyboard.press(d);
  await page.keyboard.press('Enter');
  await expect(page.getByTestId('manager-approval')).toHaveCount(0);
  await expect(dialog).toHaveCount(0);
  await expect(page.getByTestId('discount-row').getByTestId('discount-row-amount')).toHaveText('−54,00 ₺');
  await expect(page.getByTestId('remaining-total')).toHaveText(tl(12600));

  const order = await orderOn('Masa 8');
  const admin = (await program.call('GetAllUsers')).find((u) => u.role === 'admin');
  expect(order.discounts[0]).toMatchObject({ amount: 5400, approved_by: admin.id });
  const audit = await program.call('GetAuditLog', '', '', '', '');
  const rows = Array.isArray(audit) ? audit : audit.entries ?? audit.rows ?? [];
  expect(JSON.stringify(rows)).toContain('order.discount_applied');
});

test('after a line is paid, a discount takes only what is left; 100 % of the rest closes the order', async ({ page }) => {
  await openTableAs(page, PINS.admin, 'Masa 9');
  await addItem(page, 'Ana Yemekler', 'Adana Kebap');
  await addItem(page, 'İçecekler', 'Kola');
  await page.keyboard.press('F2');
  await expect(page.locator('[data-testid=line-sent]')).toHaveCount(2);
  const { id } = await orderOn('Masa 9');
  // the Kola is paid alone by card
  await page.keyboard.press('F4');
  const pay = page.getByTestId('payment-dialog');
  await pay.locator('[data-testid=pay-line][data-item-name="Adana Kebap"]').getByTestId('pay-minus').click();
  await pay.getByTestId('method-card').click();
  await expect(pay.getByTestId('selected-total')).toHaveText('35,00 ₺');
  await pay.getByTestId('pay-button').click();
  await expect(pay.getByTestId('payment-done-title')).toHaveText('Kısmi Ödeme Tamamlandı');
  await pay.getByTestId('payment-close').click();
  await expect(page.getByTestId('remaining-total')).toHaveText('180,00 ₺');

  // the order's discount is taken of what is still open, not of the paid Kola
  await page.getByTestId('order-discount').click();
  const dialog = page.getByTestId('discount-dialog');
  await expect(dialog.getByTestId('discount-target')).toContainText('180,00 ₺');
  await dialog.getByTestId('discount-value').fill('100');
  await dialog.getByTestId('discount-reason').filter({ hasText: 'Personel' }).click();
  await expect(dialog.getByTestId('discount-amount')).toHaveText('−180,00 ₺');
  await dialog.getByTestId('discount-apply').click();
  // nothing left to pay: the program closes the order and the desk goes back to the tables
  await expect(page.getByTestId('toast').filter({ hasText: 'Ödenecek tutar kalmadı' })).toBeVisible();
  await expect(card(page, 'Masa 9')).toBeVisible();
  const closed = await program.call('GetOrder', id);
  // what was charged is what was paid: the Kola
  expect(closed).toMatchObject({ status: 'paid', discount_total: 18000, grand_total: 3500 });
  expect(await orderOn('Masa 9')).toBeUndefined();
});
