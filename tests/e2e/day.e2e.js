// The business day through the real program at the cashier's 1024×768:
// start it with a 500 ₺ float, sell, take 50 ₺ out for the grocer, count
// the drawer 200 ₺ short, close, and find the numbered Z on screen and on
// the receipt printer's paper; then a reprint marked KOPYA, open orders
// carried into the next day, and the first sale of a closed day opening one.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test, expect } from '@playwright/test';
import { useProgram, loginWithPin, PINS } from './program.js';

// One tap adds these demo items (their portions are taken off).
const program = useProgram(test, { plainItems: ['Adana Kebap'] });
let out;
let receiptFile;

const SHOTS = process.env.BRIVEX_SHOTS || '/work/shots/27';
fs.mkdirSync(SHOTS, { recursive: true });

test.beforeAll(async () => {
  out = fs.mkdtempSync(path.join(os.tmpdir(), 'brivex-day-'));
  receiptFile = path.join(out, 'receipt.bin');
  await program.call('ConfigurePrinterStation', 'receipt', 'file', receiptFile, true, false);
  await program.call('SetStationCharMode', 'receipt', 'utf8v3');
});
test.afterAll(() => fs.rmSync(out, { recursive: true, force: true }));

const paper = () => (fs.existsSync(receiptFile) ? fs.readFileSync(receiptFile, 'utf8') : '');
const card = (page, name) => page.locator(`[data-testid=table-card][data-table-name="${name}"]`);
const menuItem = (page, name) => page.locator(`[data-testid=menu-item][data-item-name="${name}"]`);
const figure = (scope, label) => scope.locator(`[data-testid=figure][data-label="${label}"] [data-testid=figure-value]`);

async function desk(page) {
  await page.setViewportSize({ width: 1024, height: 768 });
  await page.goto(program.url);
  await loginWithPin(page, PINS.admin);
}

/** A sale at the desk: one item on a table, paid in full in cash. */
async function sellAtDesk(page, table, category, item) {
  await page.getByTestId('nav-tables').click();
  await card(page, table).click();
  await page.getByTestId('category').filter({ hasText: category }).click();
  await menuItem(page, item).click();
  await expect(page.locator(`[data-testid=line-new][data-item-name="${item}"]`)).toHaveCount(1);
  await page.getByTestId('open-payment').click();
  const pay = page.getByTestId('payment-dialog');
  await pay.getByTestId('quick-exact').click();
  await pay.getByTestId('pay-button').click();
  await expect(pay.getByTestId('payment-done-title')).toHaveText('Ödeme Tamamlandı');
  await pay.getByTestId('payment-close').click();
  await expect(card(page, table)).toContainText('Boş');
}

/** A sale made elsewhere (another desk): one item paid by card. */
async function sellByCard(tableName, itemName) {
  const table = (await program.call('GetTables')).find((t) => t.name === tableName);
  const admin = (await program.call('GetAllUsers')).find((u) => u.role === 'admin');
  const item = (await program.call('GetAllMenuItems')).find((m) => m.name === itemName);
  const order = await program.call('CreateOrder', table.id, admin.id, 'dine_in');
  await program.call('AddOrderItem', order.id, item.id, 1, '', admin.id);
  const o = await program.call('GetOrder', order.id);
  await program.call('ProcessPayment', order.id, 'card', o.grand_total, admin.id);
  return o.grand_total;
}

test('a whole day: float 500 ₺, a cash and a card sale, 50 ₺ out for "Manav", 200 ₺ short → Z-0001 on screen and on paper', async ({ page }) => {
  await desk(page);
  const badge = page.getByTestId('day-badge');
  await expect(badge).toHaveAttribute('data-state', 'closed');
  await badge.click();
  await page.getByTestId('opening-cash').fill('500');
  await page.getByTestId('start-day').click();
  await expect(page.getByTestId('day-float')).toHaveText('500,00 ₺');
  await expect(page.getByTestId('day-opened-by')).toHaveText('Admin');
  await expect(badge).toHaveAttribute('data-state', 'open');
  const opened = await program.call('GetCurrentWorkPeriod');
  expect(opened.opening_cash).toBe(50000);

  await sellAtDesk(page, 'Masa 1', 'Ana Yemekler', 'Adana Kebap');
  const cashSale = (await program.call('GetXReport')).payments_by_method.cash;
  expect(cashSale).toBeGreaterThan(0);
  const cardSale = await sellByCard('Masa 2', 'Ayran');

  await badge.click();
  const screen = page.getByTestId('day-screen');
  await expect(figure(screen, 'Nakit tahsilat')).toHaveText(money(cashSale));
  await expect(figure(screen, 'Kart')).toHaveText(money(cardSale));

  // 50 ₺ to the grocer: a slip on the receipt printer and a row on the screen
  await page.getByTestId('cash-out').click();
  const mv = page.getByTestId('cash-movement-dialog');
  await mv.getByTestId('movement-amount').fill('50');
  await mv.getByTestId('movement-reason-chip').filter({ hasText: 'Manav' }).click();
  await mv.getByTestId('movement-save').click();
  await expect(mv).toHaveCount(0);
  await expect(page.getByTestId('movement')).toHaveCount(1);
  await expect(page.getByTestId('movement')).toContainText('Manav');
  await expect(page.getByTestId('movement')).toContainText('−50,00 ₺');
  const expected = 50000 + cashSale - 5000;
  await expect(figure(screen, 'Beklenen nakit')).toHaveText(money(expected));
  await expect.poll(paper).toContain('Manav');
  await page.screenshot({ path: path.join(SHOTS, 'real-day-open-1024x768.png') });

  // the X: the same running figures, printed, changing nothing
  await page.getByTestId('x-report').click();
  const x = page.getByTestId('x-report-dialog');
  await expect(figure(x, 'Beklenen nakit')).toHaveText(money(expected));
  const beforeX = paper().length;
  await x.getByTestId('x-print').click();
  await expect.poll(() => paper().slice(beforeX)).toContain('X RAPORU (ARA RAPOR)');
  await x.getByText('Kapat', { exact: true }).click();
  expect((await program.call('GetCurrentWorkPeriod')).id).toBe(opened.id);

  // the count: 200 ₺ less than expected, made of notes and coins
  const counted = expected - 20000;
  await page.getByTestId('close-day').click();
  const dlg = page.getByTestId('close-day-dialog');
  await expect(dlg.getByTestId('expected-cash')).toHaveText(money(expected));
  await countInto(dlg, counted);
  await expect(dlg.getByTestId('counted-cash')).toHaveText(money(counted));
  await expect(dlg.getByTestId('cash-difference')).toHaveText('Kasa farkı: −200,00 ₺');
  await dlg.getByTestId('counted-card').fill(moneyText(cardSale));
  await expect(dlg.getByTestId('card-difference')).toHaveText('Kart farkı: 0,00 ₺');
  await expect(dlg.getByTestId('close-day-confirm')).toBeDisabled(); // 200 ₺ needs a note
  await dlg.getByTestId('close-note').fill('Eksik sayıldı, sabah yeniden sayılacak');
  await page.screenshot({ path: path.join(SHOTS, 'real-close-count-1024x768.png') });
  const before = paper().length;
  await dlg.getByTestId('close-day-confirm').click();

  const z = page.getByTestId('z-report-dialog');
  await expect(z.getByTestId('z-number')).toHaveText('Z-0001');
  await expect(z.locator('[data-testid=figure][data-label="Kasa farkı"]')).toContainText('−200,00 ₺');
  await expect(figure(z, 'Sayılan nakit')).toHaveText(money(counted));
  await expect(figure(z, 'Beklenen nakit')).toHaveText(money(expected));
  await expect(figure(z, 'Kasadan çıkış')).toHaveText('-50,00 ₺');
  await page.screenshot({ path: path.join(SHOTS, 'real-z-1024x768.png') });
  await expect(badge).toHaveAttribute('data-state', 'closed');

  // the same figures kept by the program, and on the receipt paper
  const kept = await program.call('GetZReport', opened.id);
  expect(kept).toMatchObject({ number: 'Z-0001', opening_cash: 50000, cash_out: 5000, expected_cash: expected, counted_cash: counted, cash_difference: -20000, counted_card: cardSale, card_difference: 0 });
  // the count by denomination went with it and adds up to the counted cash
  expect(kept.cash_count.reduce((s, e) => s + e.value * e.count, 0)).toBe(counted);
  await expect.poll(() => paper().slice(before)).toContain('Z RAPORU Z-0001');
  const slip = paper().slice(before);
  expect(slip).toMatch(/Kasa Farkı\s+-200\.00 TL/);
  expect(slip).toMatch(new RegExp(`Beklenen Nakit\\s+${lira(expected).replace('.', '\\.')} TL`));
  expect(slip).not.toContain('KOPYA');

  // the slip as it printed, and the Z as files for the accountant
  await z.getByTestId('report-slip-toggle').click();
  await expect(z.getByTestId('report-slip')).toContainText('Z RAPORU Z-0001');
  await page.screenshot({ path: path.join(SHOTS, 'real-z-slip-1024x768.png') });
  await z.getByTestId('report-slip-toggle').click();
  for (const [button, ext] of [['z-export', 'csv'], ['z-export-text', 'txt']]) {
    const download = page.waitForEvent('download');
    await z.getByTestId(button).click();
    const file = await download;
    expect(file.suggestedFilename()).toBe(`brivex_Z-0001.${ext}`);
    const text = fs.readFileSync(await file.path(), 'utf8');
    expect(text).toContain('Z-0001');
    expect(text).toContain(ext === 'csv' ? '-200.00' : 'Kasa Farkı');
  }

  // the reprint is marked as a copy
  const beforeCopy = paper().length;
  await z.getByTestId('z-print-copy').click();
  await expect(page.getByTestId('toast').filter({ hasText: 'Z-0001 kopyası yazdırıldı' })).toHaveCount(1);
  await expect.poll(() => paper().slice(beforeCopy)).toContain('*** KOPYA ***');
  expect(paper().slice(beforeCopy)).toContain('Z RAPORU Z-0001');
  await z.getByText('Kapat', { exact: true }).click();

  // the history lists it with its difference
  await page.getByTestId('day-tab-history').click();
  await expect(page.locator('[data-testid=z-row][data-number="Z-0001"] [data-testid=z-row-cash]')).toHaveText('−200,00 ₺');
});

test('closing with open orders lists them; "Devret" carries them into the next day', async ({ page }) => {
  await program.call('OpenWorkPeriod', 0);
  const table = (await program.call('GetTables')).find((t) => t.name === 'Masa 4');
  const admin = (await program.call('GetAllUsers')).find((u) => u.role === 'admin');
  const item = (await program.call('GetAllMenuItems')).find((m) => m.name === 'Ayran');
  const order = await program.call('CreateOrder', table.id, admin.id, 'dine_in');
  await program.call('AddOrderItem', order.id, item.id, 1, '', admin.id);

  await desk(page);
  await page.getByTestId('day-badge').click();
  await page.getByTestId('close-day').click();
  const dlg = page.getByTestId('close-day-dialog');
  await dlg.getByTestId('count-mode-figure').click();
  await dlg.getByTestId('count-figure').fill('0');
  await dlg.getByTestId('close-day-confirm').click();
  await expect(dlg.getByTestId('open-orders')).toContainText('1 açık sipariş var: Masa 4');
  await dlg.getByTestId('carry-open-orders').click();
  await expect(page.getByTestId('z-report-dialog').getByTestId('z-number')).toHaveText('Z-0002');
  // the order is still open, waiting for the next day
  expect((await program.call('GetOpenOrders')).map((o) => o.id)).toContain(order.id);
});

test('the first sale of a closed day opens it and the desk says so', async ({ page }) => {
  expect(await program.call('GetCurrentWorkPeriod')).toBeNull();
  await desk(page);
  await expect(page.getByTestId('day-badge')).toHaveAttribute('data-state', 'closed');
  await card(page, 'Masa 5').click();
  await page.getByTestId('category').filter({ hasText: 'İçecekler' }).click();
  await menuItem(page, 'Ayran').click();
  await expect(page.getByTestId('toast').filter({ hasText: 'ilk satışla' })).toContainText('Gün açılmadı; ilk satışla 0,00 ₺ kasa ile açıldı');
  await expect(page.getByTestId('day-badge')).toHaveAttribute('data-state', 'open');
  await page.getByTestId('day-badge').click();
  await expect(page.getByTestId('day-auto-opened')).toHaveText('İlk satışla açıldı');
});

test('with selling without a day turned off, the desk\'s first item is refused with "gün açık değil"', async ({ page }) => {
  if (await program.call('GetCurrentWorkPeriod')) await program.call('CloseWorkPeriod', { counted_cash: 0, counted_card: 0, note: 'test', carry_open_orders: true });
  await program.call('SetWorkPeriodSettings', false, 5000);
  try {
    await desk(page);
    await card(page, 'Masa 6').click();
    await page.getByTestId('category').filter({ hasText: 'İçecekler' }).click();
    await menuItem(page, 'Ayran').click();
    await expect(page.getByTestId('toast').filter({ hasText: 'Sipariş oluşturulamadı' })).toContainText('gün açık değil');
    expect(await program.call('GetCurrentWorkPeriod')).toBeNull();
    await expect(page.getByTestId('day-badge')).toHaveAttribute('data-state', 'closed');
  } finally {
    await program.call('SetWorkPeriodSettings', true, 5000);
  }
});

test('Raporlar → "Gün": the closed day\'s reports agree with its Z to the kuruş', async ({ page }) => {
  const z = (await program.call('ListWorkPeriods', '', '')).find((p) => p.z_number === 'Z-0001');
  const kept = await program.call('GetZReport', z.id);
  const sales = await program.call('GetSalesReportForPeriod', z.id);
  expect(sales.overview.total_revenue).toBe(kept.net_sales + kept.refund_total);
  expect(sales.overview.cash_total).toBe(kept.payments_by_method.cash);
  expect(sales.overview.card_total).toBe(kept.payments_by_method.card);
  await desk(page);
  await page.getByTestId('nav-reports').click();
  await page.getByTestId('preset-period').click();
  await page.getByTestId('period-select').selectOption({ label: (await page.getByTestId('period-select').locator('option', { hasText: 'Z-0001' }).textContent()).trim() });
  const cards = page.getByTestId('summary-card');
  await expect(cards.filter({ hasText: 'Toplam Ciro' })).toContainText(money(sales.overview.total_revenue));
  await expect(cards.filter({ hasText: 'Nakit' })).toContainText(money(kept.payments_by_method.cash));
  await page.screenshot({ path: path.join(SHOTS, 'real-reports-period-1024x768.png') });
});

// "1.234,50 ₺" as the page shows it.
function money(kurus) {
  const a = Math.abs(kurus);
  const whole = String(Math.floor(a / 100)).replace(/\B(?=(\d{3})+(?!\d))/g, '.');
  return `${kurus < 0 ? '-' : ''}${whole},${String(a % 100).padStart(2, '0')} ₺`;
}
// "1234,50" as typed into a field.
const moneyText = (kurus) => `${Math.floor(kurus / 100)},${String(kurus % 100).padStart(2, '0')}`;
// "1234.50" as the slip prints it.
const lira = (kurus) => `${Math.floor(kurus / 100)}.${String(kurus % 100).padStart(2, '0')}`;

/** Lays the amount into the drawer count, largest pieces first, with the steppers and the typed counts. */
async function countInto(dlg, kurus) {
  let rest = kurus;
  for (const value of [20000, 10000, 5000, 2000, 1000, 500, 100, 50, 25, 10, 5]) {
    const n = Math.floor(rest / value);
    rest -= n * value;
    if (n === 0) continue;
    const row = dlg.locator(`[data-testid=denomination][data-value="${value}"]`);
    if (n <= 3) for (let i = 0; i < n; i++) await row.getByTestId('den-plus').click();
    else await row.getByTestId('den-count').fill(String(n));
  }
  expect(rest, 'amount a whole number of 5 kr').toBe(0);
}
