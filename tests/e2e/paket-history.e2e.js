// Checks that follow the guests, through the real program at the desk's
// 1024×768: a phone order for pickup from the first call to "teslim
// edildi", two beers moving to the bar, and a check closed the day before
// found and printed again as a copy.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test, expect } from '@playwright/test';
import { useProgram, loginWithPin, PINS } from './program.js';

test.use({ timezoneId: 'Europe/Istanbul', viewport: { width: 1024, height: 768 } });

// One tap adds these demo items (their portions are taken off).
const program = useProgram(test, { plainItems: ['Adana Kebap'] });
const SHOTS = process.env.BRIVEX_SHOTS || '';
async function shot(page, name) {
  if (!SHOTS) return;
  fs.mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: `${SHOTS}/${name}.png` });
}

const card = (page, name) => page.locator(`[data-testid=table-card][data-table-name="${name}"]`);
const menuItem = (page, name) => page.locator(`[data-testid=menu-item][data-item-name="${name}"]`);

// A bar table and beer on the menu, made as the admin would in settings.
async function barAndBeer() {
  const sections = await program.call('GetTableSections');
  if (!sections.includes('Bar')) await program.call('AddTableSection', 'Bar');
  const tables = await program.call('GetTables');
  if (!tables.some((t) => t.name === 'Bar 1')) await program.call('CreateTable', 'Bar 1', 'Bar', 2, 0);
  const cats = await program.call('GetCategories');
  const drinks = cats.find((c) => c.name === 'İçecekler') ?? cats[0];
  const items = await program.call('GetAllMenuItems');
  if (!items.some((i) => i.name === 'Bira')) await program.call('CreateMenuItem', drinks.id, 'Bira', 9000, 20, 0);
  return drinks;
}

async function payAllInCash(page) {
  await page.getByTestId('open-payment').click();
  const pay = page.getByTestId('payment-dialog');
  await pay.getByTestId('quick-exact').click();
  await pay.getByTestId('pay-button').click();
  await expect(pay.getByTestId('payment-done-title')).toHaveText('Ödeme Tamamlandı');
  await pay.getByTestId('payment-close').click();
}

test('a phone order "Paket" for Ayşe, from the call to "teslim edildi"; she is found by phone next time', async ({ page }) => {
  await page.goto(program.url);
  await loginWithPin(page, PINS.admin);
  await page.getByTestId('nav-paket').click();
  await page.getByTestId('new-paket').click();
  await page.getByTestId('paket-type-takeaway').click();
  await page.getByTestId('paket-phone').fill('0532 123 45 67');
  await page.getByTestId('paket-name').fill('Ayşe');
  await page.getByTestId('paket-create').click();

  await expect(page.getByTestId('order-table')).toHaveText('Paket · Ayşe');
  await page.getByTestId('category').filter({ hasText: 'Ana Yemekler' }).click();
  await menuItem(page, 'Adana Kebap').click();
  await page.getByTestId('send-kitchen').click();
  await expect(page.locator('[data-testid=line-sent][data-item-name="Adana Kebap"]')).toHaveCount(1);
  await page.getByTestId('back').click();

  const ayse = page.locator('[data-testid=paket-card][data-customer="Ayşe"]');
  await expect(ayse).toHaveAttribute('data-state', 'hazırlanıyor');
  await expect(ayse.getByTestId('paket-type')).toHaveText('Paket');
  await shot(page, 'real-paket-1024x768');

  // A second desk sees each tap without reloading.
  const other = await page.context().browser().newPage({ viewport: { width: 1366, height: 768 } });
  await other.goto(program.url);
  await loginWithPin(other, PINS.admin);
  await other.getByTestId('nav-paket').click();
  const seen = other.locator('[data-testid=paket-card][data-customer="Ayşe"]');
  await expect(seen).toHaveAttribute('data-state', 'hazırlanıyor');

  await ayse.getByTestId('paket-advance').click();
  await expect(ayse).toHaveAttribute('data-state', 'hazır');
  await expect(seen).toHaveAttribute('data-state', 'hazır');
  await shot(other, 'real-paket-1366x768');
  await other.close();

  // Paid on the usual panel when she comes; handing it over ends it.
  await ayse.getByTestId('paket-open').click();
  await payAllInCash(page);
  await expect(page.getByTestId('paket-screen')).toBeVisible();
  await expect(ayse.getByTestId('paket-advance')).toHaveText('Teslim Edildi');
  await ayse.getByTestId('paket-advance').click();
  await expect(ayse).toHaveCount(0);
  const [row] = (await program.call('SearchClosedOrders', { from: '2000-01-01', to: '2100-01-01' })).orders.filter((o) => o.customer_name === 'Ayşe');
  const order = await program.call('GetOrder', row.id);
  expect(order.paket_state).toBe('teslim edildi');
  expect(order.order_type).toBe('takeaway');
  expect(order.status).toBe('paid');

  // The next call from the same number fills her in.
  await page.getByTestId('new-paket').click();
  await page.getByTestId('paket-phone').pressSequentially('0532');
  await page.getByTestId('customer-suggestion').filter({ hasText: 'Ayşe' }).click();
  await expect(page.getByTestId('paket-name')).toHaveValue('Ayşe');
  await expect(page.getByTestId('paket-phone')).toHaveValue('05321234567');
  await page.keyboard.press('Escape');
});

test('two of three beers move to the bar table; the kitchen is not asked again', async ({ page }) => {
  await barAndBeer();
  await page.goto(program.url);
  await loginWithPin(page, PINS.admin);
  await card(page, 'Masa 3').click();
  await page.getByTestId('category').filter({ hasText: 'İçecekler' }).click();
  // Each tap waits for the line it made, as a cashier sees it grow.
  for (const n of ['1', '2', '3']) {
    await menuItem(page, 'Bira').click();
    await expect(page.locator('[data-testid=line-new][data-item-name="Bira"]').getByTestId('qty')).toHaveText(n);
  }
  await page.getByTestId('send-kitchen').click();
  await expect(page.locator('[data-testid=line-sent][data-item-name="Bira"]')).toHaveCount(1);
  const before = await program.call('GetOpenOrders');
  const source = before.find((o) => o.table?.name === 'Masa 3');

  await page.getByTestId('move-lines').click();
  const dlg = page.getByTestId('move-lines-dialog');
  const beer = dlg.locator('[data-testid=move-line][data-item-name="Bira"]');
  await beer.getByTestId('move-units-plus').click();
  await beer.getByTestId('move-units-plus').click();
  await expect(beer.getByTestId('move-units')).toHaveText('2/3');
  await dlg.getByRole('button', { name: 'Bar', exact: true }).click();
  await dlg.locator('[data-testid=move-lines-target][data-table-name="Bar 1"]').click();
  await dlg.getByTestId('move-lines-confirm').click();
  await expect(dlg).toHaveCount(0);

  // One beer stays at Masa 3, still sent; two are at the bar, sent as well.
  const stays = page.locator('[data-testid=line-sent][data-item-name="Bira"]');
  await expect(stays.locator('.l-qty')).toHaveText('1');
  await expect(page.getByTestId('remaining-total')).toHaveText('90,00 ₺');
  const after = await program.call('GetOpenOrders');
  const bar = after.find((o) => o.table?.name === 'Bar 1');
  expect(bar.items.map((i) => [i.name, i.quantity, i.status])).toEqual([['Bira', 2, 'sent']]);
  expect(bar.grand_total).toBe(18000);
  expect(after.find((o) => o.id === source.id).grand_total).toBe(9000);

  await page.getByTestId('back').click();
  await expect(card(page, 'Bar 1')).toContainText('180,00 ₺');
});

test('a check closed yesterday is found in the history, read and printed again as a copy', async ({ page }) => {
  // The program has no clock to set back, so the check is closed now and
  // searched for from yesterday on, by its number.
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'brivex-copy-'));
  const receipt = path.join(out, 'receipt.bin');
  await program.call('ConfigurePrinterStation', 'receipt', 'file', receipt, true, false);
  await program.call('SetPrinterCharMode', 'win1254');
  await page.goto(program.url);
  await loginWithPin(page, PINS.admin);
  await card(page, 'Masa 5').click();
  await page.getByTestId('category').filter({ hasText: 'Ana Yemekler' }).click();
  await menuItem(page, 'Adana Kebap').click();
  const number = (await page.getByTestId('order-number').textContent()).replace('#', '').trim();
  await payAllInCash(page);

  await page.getByTestId('nav-history').click();
  await page.getByTestId('history-yesterday').click();
  const yesterday = await page.getByTestId('history-from').inputValue();
  await page.getByTestId('history-to').fill(await page.evaluate(() => new Date().toLocaleDateString('sv-SE')));
  await page.getByTestId('history-number').fill(number);
  await page.getByTestId('history-search').click();
  const row = page.locator(`[data-testid=history-row][data-order-number="${number}"]`);
  await expect(row).toContainText('Masa 5');
  await expect(row).toContainText('Ödendi');
  expect(yesterday < (await page.getByTestId('history-to').inputValue())).toBe(true);
  await shot(page, 'real-history-1024x768');
  await row.click();

  const dlg = page.getByTestId('closed-order-dialog');
  await expect(dlg.locator('[data-testid=closed-line][data-item-name="Adana Kebap"]')).toHaveCount(1);
  await expect(dlg.getByTestId('closed-payments')).toContainText('Nakit');
  await dlg.getByTestId('print-copy').click();
  await expect(dlg.getByTestId('print-copy-result')).toHaveText('Fiş kopyası yazdırıldı');
  // The copy reaches the receipt printer marked as one.
  await expect.poll(() => (fs.existsSync(receipt) ? fs.readFileSync(receipt).toString('latin1') : '')).toContain('KOPYASI');
  // Closed by mistake: reopened with its payment kept, then closed again as it was.
  await dlg.getByTestId('reopen-order').click();
  await page.getByTestId('reopen-reason').fill('yanlışlıkla kapatıldı');
  await page.getByTestId('reopen-confirm').click();
  await expect(page.getByTestId('order-number')).toHaveText(`#${number}`);
  await expect(page.getByTestId('paid-total')).toHaveText('180,00 ₺');
  await expect(page.getByTestId('remaining-total')).toHaveText('0,00 ₺');
  await page.getByTestId('close-settled').click();
  await expect(page.getByTestId('nav-tables')).toHaveClass(/active/);
  await expect(card(page, 'Masa 5')).toContainText('Boş');
  const closed = (await program.call('SearchClosedOrders', { from: '2000-01-01', to: '2100-01-01', order_number: number })).orders;
  expect(closed.map((o) => o.status)).toEqual(['paid']);

  // Later tests print nowhere rather than into a folder that is gone.
  await program.call('ConfigurePrinterStation', 'receipt', 'file', receipt, false, false);
  fs.rmSync(out, { recursive: true, force: true });
});

test('a returned dish is refunded from the closed check; reopening waits while its table is taken', async ({ page }) => {
  await page.goto(program.url);
  await loginWithPin(page, PINS.admin);
  await card(page, 'Masa 6').click();
  await page.getByTestId('category').filter({ hasText: 'Ana Yemekler' }).click();
  for (const n of ['1', '2']) {
    await menuItem(page, 'Adana Kebap').click();
    await expect(page.locator('[data-testid=line-new][data-item-name="Adana Kebap"]').getByTestId('qty')).toHaveText(n);
  }
  const number = (await page.getByTestId('order-number').textContent()).replace('#', '').trim();
  await payAllInCash(page);

  await page.getByTestId('nav-history').click();
  // The page's day may run ahead of the program's clock zone here: a week covers both.
  await page.getByTestId('history-week').click();
  await page.getByTestId('history-number').fill(number);
  await page.getByTestId('history-search').click();
  await page.locator(`[data-testid=history-row][data-order-number="${number}"]`).click();
  const dlg = page.getByTestId('closed-order-dialog');

  // The table is taken again before the reopen: refused with the program's words.
  const tables = await program.call('GetTables');
  const admin = (await program.call('GetAllUsers')).find((u) => u.role === 'admin');
  const taken = await program.call('CreateOrder', tables.find((t) => t.name === 'Masa 6').id, admin.id, 'dine_in');
  await dlg.getByTestId('reopen-order').click();
  await page.getByTestId('reopen-reason').fill('yanlışlıkla kapatıldı');
  await page.getByTestId('reopen-confirm').click();
  await expect(page.getByTestId('reopen-error')).toHaveText('masada açık sipariş var');
  await page.keyboard.press('Escape');
  await program.call('ReleaseEmptyOrder', taken.id);

  await dlg.getByTestId('refund-order').click();
  const rd = page.getByTestId('refund-dialog');
  await rd.locator('[data-testid=refund-line][data-item-name="Adana Kebap"]').getByTestId('refund-plus').click();
  await expect(rd.getByTestId('refund-total')).toHaveText('180,00 ₺');
  await rd.getByTestId('refund-reason').fill('soğuk geldi');
  await rd.getByTestId('refund-confirm').click();
  await expect(rd).toHaveCount(0);
  await expect(dlg.getByTestId('closed-status')).toHaveText('Kısmi İade');
  await expect(dlg.getByTestId('closed-refunds')).toContainText('1 × Adana Kebap');
  await expect(dlg.getByTestId('closed-refunds')).toContainText('−180,00 ₺');
  // The slip as it printed: "İADE" with the line and the sum.
  await dlg.getByTestId('refund-slip').click();
  await expect(dlg.getByTestId('refund-slip-text')).toContainText('İADE');
  await expect(dlg.getByTestId('refund-slip-text')).toContainText('Adana Kebap');
  await shot(page, 'real-closed-check-refunded-1024x768');
  await dlg.getByTestId('refund-slip').click();
  // A check with a refund stays closed.
  await expect(dlg.getByTestId('reopen-order')).toHaveCount(0);
  await page.keyboard.press('Escape');
  await expect(page.locator(`[data-testid=history-row][data-order-number="${number}"]`).getByTestId('history-refunded')).toHaveText('−180,00 ₺');

  // The refund report names it, with what went back in cash.
  await page.getByTestId('history-tab-refunds').click();
  const refund = page.getByTestId('refund-row').filter({ hasText: number });
  await expect(refund).toContainText('soğuk geldi');
  await expect(refund).toContainText('−180,00 ₺');
  await expect(refund).toContainText('Nakit');
  await shot(page, 'real-refund-report-1024x768');
});
