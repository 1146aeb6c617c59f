// Screenshots of the handheld and the kitchen screen at their users' sizes
// (phones 390×844 and 360×740, kitchen tablet 1280×800 and a 1920×1080 TV),
// against the real program:
//   node phone-kitchen-screens.mjs [outdir] [waiter-app/dist]
// With a dist folder the program serves that build instead of its own copy.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from '@playwright/test';
import { plainItems, startProgram, loginWithPin, PINS } from './program.js';

const out = process.argv[2] || 'artifacts/phone-kitchen-screens';
fs.mkdirSync(out, { recursive: true });
let dir;
if (process.argv[3]) {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brivex-screens-'));
  fs.mkdirSync(path.join(dir, 'waiter-app'));
  fs.symlinkSync(path.resolve(process.argv[3]), path.join(dir, 'waiter-app', 'dist'));
}
const program = await startProgram({ dir });
// The demo's portions off the items these screens add in one go.
await plainItems(program, ['Adana Kebap', 'Lahmacun']);
for (let i = 0; i < 200 && !(await fetch(`${program.waiterOrigin}/api/health`).then((r) => r.ok, () => false)); i++) {
  await new Promise((r) => setTimeout(r, 100));
}
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
});

async function login(page, pin) {
  await page.goto(`${program.waiterOrigin}/`);
  await page.getByTestId('login-submit').waitFor();
  for (const d of pin) await page.getByRole('button', { name: d, exact: true }).click();
  await page.getByTestId('login-submit').click();
}

try {
  const [tables, users, items] = await Promise.all([program.call('GetTables'), program.call('GetAllUsers'), program.call('GetAllMenuItems')]);
  const admin = users.find((u) => u.role === 'admin');
  const waiter = users.find((u) => u.role === 'waiter');
  const item = (name) => items.find((i) => i.name === name).id;
  const table = (name) => tables.find((t) => t.name === name).id;

  // Some service on the floor: Masa 2 half paid, Masa 5 with ready food, a few
  // kitchen tickets.
  const seed = [
    ['Masa 2', waiter, [['Adana Kebap', 1], ['Ayran', 2]], 'pay'],
    ['Masa 5', waiter, [['Lahmacun', 2], ['Künefe', 1]], 'ready'],
    ['Masa 6', admin, [['Tavuk Şiş', 1], ['Humus', 1]], ''],
    ['Masa 9', waiter, [['Adana Kebap', 3], ['Pilav', 2]], ''],
    ['Masa 11', admin, [['Mercimek Çorbası', 2]], ''],
  ];
  for (const [t, u, lines, what] of seed) {
    const o = await program.call('CreateOrder', table(t), u.id, 'dine_in');
    for (const [name, qty] of lines) await program.call('AddOrderItem', o.id, item(name), qty, '', u.id);
    await program.call('SendToKitchen', o.id);
    const full = await program.call('GetOrder', o.id);
    if (what === 'pay') await program.call('ProcessPayment', o.id, 'cash', Math.floor(full.grand_total / 2), admin.id);
    if (what === 'ready') await program.call('UpdateOrderItemStatus', full.items[0].id, 'ready');
  }

  // The desk is open before the phones ask: its requests live in the page.
  const deskContext = await browser.newContext({ viewport: { width: 1024, height: 768 } });
  const desk = await deskContext.newPage();
  await desk.goto(program.url);
  await loginWithPin(desk, PINS.admin);

  for (const [width, height] of [[390, 844], [360, 740]]) {
    const context = await browser.newContext({ viewport: { width, height }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
    const page = await context.newPage();
    page.on('pageerror', (e) => console.log('[pageerror]', e.message));
    const shot = (name) => page.screenshot({ path: `${out}/phone-${width}-${name}.png` });
    try {
    await login(page, PINS.waiter);
    await page.getByTestId('table-tile').first().waitFor();
    await page.waitForTimeout(500);
    await shot('01-tables');

    await page.locator('[data-testid=table-tile][data-table-name="Masa 2"]').tap();
    await page.getByTestId('tab-order').tap();
    await page.waitForTimeout(300);
    await shot('02-order-paid-part');
    await page.locator('[data-testid=order-line]').first().getByTestId('line-cancel').tap();
    await page.getByTestId('cancel-reason-chip').nth(1).tap();
    await shot('03-cancel-sheet');
    await page.getByTestId('confirm-yes').tap();
    await page.getByTestId('refusal-approve').waitFor();
    await shot('04-refusal');
    await page.getByTestId('refusal-approve').tap();
    for (const d of '0000') await page.getByTestId('approval-key').filter({ hasText: d }).tap();
    await page.getByTestId('approval-submit').tap();
    await page.getByTestId('approval-error').filter({ hasText: 'PIN' }).waitFor();
    await page.getByTestId('approval-key').filter({ hasText: '1' }).tap();
    await shot('05-approval-pad');
    await page.getByRole('button', { name: 'Vazgeç' }).tap();
    await page.getByTestId('refusal-dismiss').tap();

    // Ready food while the waiter is on an order screen.
    await page.getByTestId('back').tap();
    await page.locator('[data-testid=table-tile][data-table-name="Masa 9"]').tap();
    await page.getByTestId('menu-item').first().waitFor();
    // Lines this waiter adds to a colleague's table: their ready food is news here.
    for (const [q, name] of [['ayran', 'Ayran'], ['humus', 'Humus']]) {
      await page.getByTestId('menu-search').fill(q);
      await page.locator(`[data-testid=menu-item][data-item-name="${name}"]`).tap();
    }
    await page.getByTestId('tab-order').tap();
    await page.getByTestId('send-kitchen').tap();
    await page.waitForTimeout(1500);
    const o9 = await program.call('GetOrderByTable', table('Masa 9'));
    for (const it of o9.items) if (it.status === 'sent') await program.call('UpdateOrderItemStatus', it.id, 'ready');
    await page.locator('[data-testid=toast].ready').waitFor();
    await page.waitForTimeout(300);
    await shot('06-ready-toast');
    for (const it of o9.items) if (it.status === 'sent') await program.call('UpdateOrderItemStatus', it.id, 'served');
    } catch (err) {
      // Later screens are still worth taking.
      console.log(`[phone ${width}] stopped:`, err.message.split('\n')[0]);
    }
    await context.close();
  }

  // The desk's bell with the approvals the phones asked for meanwhile.
  await desk.getByTestId('notifications-bell').click();
  await desk.waitForTimeout(300);
  await desk.screenshot({ path: `${out}/desk-1024-bell.png` });
  await deskContext.close();

  for (const [width, height] of [[1280, 800], [1920, 1080]]) {
    const context = await browser.newContext({ viewport: { width, height }, hasTouch: width === 1280 });
    const page = await context.newPage();
    page.on('pageerror', (e) => console.log('[pageerror]', e.message));
    await login(page, PINS.kitchen);
    await page.getByTestId('kitchen-card').first().waitFor();
    await page.waitForTimeout(500);
    await page.screenshot({ path: `${out}/kitchen-${width}.png` });
    const sizes = await page.evaluate(() => ({
      item: getComputedStyle(document.querySelector('[data-testid=kitchen-line] .item')).fontSize,
      card: document.querySelector('[data-testid=kitchen-card]').getBoundingClientRect().width,
      columns: document.querySelector('[data-testid=kitchen-screen]').dataset.columns,
      scroll: document.documentElement.scrollWidth,
    }));
    console.log(`kitchen ${width}×${height}:`, JSON.stringify(sizes));
    await context.close();
  }
} finally {
  await browser.close();
  await program.stop();
}
