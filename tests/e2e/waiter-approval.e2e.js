// A waiter on a phone (390×844, touch) needs someone else: a manager's
// approval for a void, typed on the phone or given from the desk's bell; a
// colleague's ready food; and a room of tables at a glance. Against the real
// program, with the app compiled into it.
import { test, expect } from '@playwright/test';
import { useProgram, loginWithPin, PINS } from './program.js';

// Demo items with portions made plain: these tests are about one-tap adding.
const program = useProgram(test, { plainItems: ['Adana Kebap', 'Lahmacun'] });
test.beforeAll(async () => {
  await expect
    .poll(async () => (await fetch(`${program.waiterOrigin}/api/health`).catch(() => null))?.status ?? 0, { timeout: 20000 })
    .toBe(200);
});

const PHONE = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };
const SMALL_PHONE = { viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };

async function phoneAs(browser, pin, device = PHONE) {
  const context = await browser.newContext(device);
  const page = await context.newPage();
  await page.goto(`${program.waiterOrigin}/`);
  for (const d of pin) await page.getByRole('button', { name: d, exact: true }).tap();
  await page.getByTestId('login-submit').tap();
  await expect(page.getByTestId('user-name')).toBeVisible();
  return { context, page };
}

const tile = (page, name) => page.locator(`[data-testid=table-tile][data-table-name="${name}"]`);
const line = (page, name) => page.locator(`[data-testid=order-line][data-item-name="${name}"]`);

async function openTable(page, name) {
  await tile(page, name).tap();
  await expect(page.getByTestId('order-table')).toHaveText(name);
}

async function addBySearch(page, query, itemName) {
  await page.getByTestId('tab-menu').tap();
  await page.getByTestId('menu-search').fill(query);
  await page.locator(`[data-testid=menu-item][data-item-name="${itemName}"]`).tap();
}

async function serverOrder(tableName) {
  const tables = await program.call('GetTables');
  return program.call('GetOrderByTable', tables.find((t) => t.name === tableName).id);
}

// The waiter opens the table, adds, sends, and asks to void a sent line.
async function waiterAsksVoid(page, tableName, items, voided, reason) {
  await openTable(page, tableName);
  for (const [query, name] of items) await addBySearch(page, query, name);
  await page.getByTestId('tab-order').tap();
  await page.getByTestId('send-kitchen').tap();
  await expect(line(page, voided)).toHaveAttribute('data-status', 'sent');
  await line(page, voided).getByTestId('line-cancel').tap();
  const sheet = page.getByTestId('cancel-line-sheet');
  await expect(sheet.getByTestId('cancel-line-title')).toHaveText(`${voided} iptal edilsin mi?`);
  await sheet.getByTestId('cancel-reason-chip').filter({ hasText: reason }).tap();
  await expect(sheet.getByTestId('cancel-reason')).toHaveValue(reason);
  await sheet.getByTestId('confirm-yes').tap();
  const refusal = page.getByTestId('refusal').filter({ hasText: voided });
  await expect(refusal).toContainText('Yönetici onayı gerekli');
  return refusal;
}

async function deskAsAdmin(browser) {
  const desk = await browser.newPage({ viewport: { width: 1024, height: 768 } });
  await desk.goto(program.url);
  await loginWithPin(desk, PINS.admin);
  return desk;
}

test("a waiter voids a sent line with a manager's PIN typed on the phone; the desk's bell asks meanwhile", async ({ browser }) => {
  const desk = await deskAsAdmin(browser);
  const { context, page } = await phoneAs(browser, PINS.waiter);
  const refusal = await waiterAsksVoid(page, 'Masa 12', [['adana', 'Adana Kebap'], ['ayran', 'Ayran']], 'Ayran', 'Yanlış sipariş');

  // The desk learns of it at once.
  await desk.getByTestId('notifications-bell').click();
  const asked = desk.getByTestId('approval-request');
  await expect(asked).toHaveCount(1);
  await expect(asked).toContainText('Masa 12: iptal için onay bekleniyor');
  await expect(asked).toContainText('1× Ayran');
  await expect(asked).toContainText('Yanlış sipariş');

  // The manager walks up to the waiter instead: a wrong PIN first.
  await refusal.getByTestId('refusal-approve').tap();
  const pad = page.getByTestId('approval-sheet');
  await expect(pad).toContainText('Ayran iptali · Masa 12');
  for (const d of '0000') await pad.getByTestId('approval-key').filter({ hasText: d }).tap();
  await pad.getByTestId('approval-submit').tap();
  await expect(pad.getByTestId('approval-error')).toHaveText("Geçersiz yönetici PIN'i");
  for (const d of PINS.admin) await pad.getByTestId('approval-key').filter({ hasText: d }).tap();
  await pad.getByTestId('approval-submit').tap();
  await expect(pad).toHaveCount(0);
  await expect(page.getByTestId('refusal')).toHaveCount(0);
  await expect(line(page, 'Ayran')).toHaveAttribute('data-status', 'cancelled');

  const stored = await serverOrder('Masa 12');
  expect(Object.fromEntries(stored.items.map((i) => [i.name, i.status]))).toEqual({ 'Adana Kebap': 'sent', Ayran: 'cancelled' });
  // The void closed the desk's request too.
  await expect(desk.getByTestId('approval-request')).toHaveCount(0);
  await context.close();
  await desk.close();
});

test("a manager at the desk approves from the bell; the waiter's phone sees the line void", async ({ browser }) => {
  const desk = await deskAsAdmin(browser);
  const { context, page } = await phoneAs(browser, PINS.waiter);
  await waiterAsksVoid(page, 'Masa 13', [['humus', 'Humus']], 'Humus', 'Müşteri vazgeçti');

  await expect(desk.getByTestId('notifications-badge')).toBeVisible();
  await desk.getByTestId('notifications-bell').click();
  const asked = desk.getByTestId('approval-request').filter({ hasText: 'Masa 13' });
  await asked.getByTestId('approval-approve').click();
  await expect(asked).toHaveCount(0);
  await expect(line(page, 'Humus')).toHaveAttribute('data-status', 'cancelled');
  const stored = await serverOrder('Masa 13');
  expect(stored.items.map((i) => i.status)).toEqual(['cancelled']);
  await context.close();
  await desk.close();
});

test('ready food reaches the colleague who added it, and the tile keeps a "hazır" marker until served', async ({ browser }) => {
  // The admin's table; the waiter adds a line to it from their own phone.
  const owner = await phoneAs(browser, PINS.admin);
  await openTable(owner.page, 'Masa 14');
  await addBySearch(owner.page, 'ayran', 'Ayran');
  await expect.poll(async () => (await serverOrder('Masa 14').catch(() => null))?.items?.length ?? 0).toBe(1);

  const helper = await phoneAs(browser, PINS.waiter);
  await openTable(helper.page, 'Masa 14');
  await addBySearch(helper.page, 'adana', 'Adana Kebap');
  await addBySearch(helper.page, 'lahmacun', 'Lahmacun');
  // The search is for one item: after an add it is empty again.
  await expect(helper.page.getByTestId('menu-search')).toHaveValue('');
  await helper.page.getByTestId('tab-order').tap();
  await helper.page.getByTestId('send-kitchen').tap();
  await expect(line(helper.page, 'Lahmacun')).toHaveAttribute('data-status', 'sent');
  await helper.page.getByTestId('back').tap();

  // "Hepsi hazır" in the kitchen: one line after another, one toast.
  const order = await serverOrder('Masa 14');
  for (const name of ['Adana Kebap', 'Lahmacun']) {
    await program.call('UpdateOrderItemStatus', order.items.find((i) => i.name === name).id, 'ready');
  }
  const toasts = helper.page.locator('[data-testid=toast].ready');
  await expect(toasts.filter({ hasText: '2 ürün hazır: Masa 14' })).toBeVisible();
  await expect(toasts).toHaveCount(1);
  await expect(owner.page.locator('[data-testid=toast].ready').filter({ hasText: '2 ürün hazır: Masa 14' })).toBeVisible();

  // The toast sits above the bottom edge and clear of the header.
  const box = await toasts.first().boundingBox();
  expect(box.y).toBeGreaterThan(120);
  expect(box.y + box.height).toBeLessThanOrEqual(844 - 80);

  // The marker outlasts the toast, until the lines are served.
  const marker = tile(helper.page, 'Masa 14').getByTestId('tile-ready');
  await expect(marker).toHaveText('2 hazır');
  await expect(toasts).toHaveCount(0, { timeout: 10000 });
  await expect(marker).toHaveText('2 hazır');
  for (const it of order.items.filter((i) => i.name !== 'Ayran')) {
    await program.call('UpdateOrderItemStatus', it.id, 'served');
  }
  await expect(marker).toHaveCount(0);
  await owner.context.close();
  await helper.context.close();
});

test('the tables fit a phone: at least 15 whole tiles on 390×844 and on 360×740, none wider than the screen', async ({ browser }) => {
  for (const device of [PHONE, SMALL_PHONE]) {
    const { context, page } = await phoneAs(browser, PINS.waiter, device);
    await expect(tile(page, 'Masa 1')).toBeVisible();
    const { width, height } = device.viewport;
    const boxes = await page.getByTestId('table-tile').evaluateAll((els) =>
      els.map((e) => {
        const r = e.getBoundingClientRect();
        return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, h: r.height };
      }),
    );
    const whole = boxes.filter((b) => b.top >= 0 && b.bottom <= height && b.left >= 0 && b.right <= width);
    expect(whole.length, `${width}×${height}`).toBeGreaterThanOrEqual(15);
    expect(Math.min(...boxes.map((b) => b.h)), 'tiles stay tappable').toBeGreaterThanOrEqual(44);
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(width);
    await context.close();
  }
});
