// Screenshots of the handheld app against the real program, at the narrowest
// and widest phone widths:  node waiter-screens.mjs [outdir] [waiter-app/dist]
// With a dist folder the program serves that build instead of its own copy,
// so the app can be looked at without rebuilding the program.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from '@playwright/test';
import { plainItems, startProgram, PINS } from './program.js';

const out = process.argv[2] || 'artifacts/waiter-screens';
fs.mkdirSync(out, { recursive: true });
let dir;
if (process.argv[3]) {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brivex-screens-'));
  fs.mkdirSync(path.join(dir, 'waiter-app'));
  fs.symlinkSync(path.resolve(process.argv[3]), path.join(dir, 'waiter-app', 'dist'));
}
const program = await startProgram({ dir });
// The demo's portions off the items these screens add in one go.
await plainItems(program, ['Adana Kebap']);
for (let i = 0; i < 200 && !(await fetch(`${program.waiterOrigin}/api/health`).then((r) => r.ok, () => false)); i++) {
  await new Promise((r) => setTimeout(r, 100));
}
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
});
try {
  // Something on the tables first: an order of another waiter, one ready line.
  const [tables, users, items] = await Promise.all([program.call('GetTables'), program.call('GetAllUsers'), program.call('GetAllMenuItems')]);
  const admin = users.find((u) => u.role === 'admin');
  const other = await program.call('CreateOrder', tables.find((t) => t.name === 'Masa 2').id, admin.id, 'dine_in');
  await program.call('AddOrderItem', other.id, items.find((i) => i.name === 'Adana Kebap').id, 2, 'Acısız', admin.id);
  await program.call('SendToKitchen', other.id);

  for (const width of [360, 430]) {
    const context = await browser.newContext({ viewport: { width, height: width === 360 ? 640 : 932 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
    const page = await context.newPage();
    page.on('pageerror', (e) => console.log('[pageerror]', e.message));
    const shot = (name) => page.screenshot({ path: `${out}/${width}-${name}.png` });
    await page.goto(`${program.waiterOrigin}/`);
    await page.getByTestId('login-submit').waitFor();
    for (const d of '99') await page.getByRole('button', { name: d[0], exact: true }).tap();
    await page.getByTestId('login-submit').tap();
    await page.getByTestId('login-error').filter({ hasText: 'Geçersiz PIN' }).waitFor();
    for (const d of '12') await page.getByRole('button', { name: d, exact: true }).tap();
    await shot('01-login');
    await page.getByRole('button', { name: 'Sil' }).tap();
    await page.getByRole('button', { name: 'Sil' }).tap();
    for (const d of PINS.waiter) await page.getByRole('button', { name: d, exact: true }).tap();
    await page.getByTestId('login-submit').tap();
    await page.getByTestId('table-tile').first().waitFor();
    await page.waitForTimeout(400);
    await shot('02-tables');

    const table = width === 360 ? 'Masa 5' : 'Masa 20';
    await page.locator(`[data-testid=table-tile][data-table-name="${table}"]`).tap();
    await page.getByTestId('menu-item').first().waitFor();
    await shot('03-menu');
    await page.getByTestId('menu-search').fill('sis');
    await page.locator('[data-testid=menu-item][data-item-name="Tavuk Şiş"]').tap();
    await page.getByTestId('menu-search').fill('cay');
    await page.locator('li', { has: page.locator('[data-item-name="Çay"]') }).getByTestId('menu-item-note').tap();
    await page.getByTestId('note-chip').filter({ hasText: 'Şekersiz' }).tap();
    await shot('04-note');
    await page.getByTestId('note-save').tap();
    await page.getByTestId('menu-search').fill('ayran');
    await page.locator('[data-testid=menu-item][data-item-name="Ayran"]').tap();
    await page.getByTestId('tab-order').tap();
    await page.waitForTimeout(600);
    await page.getByTestId('send-kitchen').tap();
    await page.waitForTimeout(600);
    const order = await program.call('GetOrderByTable', tables.find((t) => t.name === table).id);
    await program.call('UpdateOrderItemStatus', order.items.find((i) => i.name === 'Tavuk Şiş').id, 'ready');
    await page.getByTestId('toast').filter({ hasText: 'hazır' }).waitFor();
    await page.getByTestId('menu-search').waitFor({ state: 'detached' }).catch(() => {});
    await page.getByTestId('tab-menu').tap();
    await page.getByTestId('menu-search').fill('');
    await page.locator('[data-testid=menu-item][data-item-name="Humus"]').tap().catch(() => {});
    await page.getByTestId('tab-order').tap();
    await page.waitForTimeout(300);
    await shot('05-order');
    await page.getByTestId('line-cancel').first().tap();
    await shot('06-confirm');
    await page.getByRole('button', { name: 'Vazgeç', exact: true }).tap();
    await context.setOffline(true);
    await page.getByTestId('qty-plus').first().tap();
    await page.waitForTimeout(300);
    await shot('07-offline');
    await context.setOffline(false);
    await page.getByTestId('move-order').tap();
    await shot('08-move');
    await context.close();
  }
} finally {
  await browser.close();
  await program.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
}
