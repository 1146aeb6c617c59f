// Screenshots of discounts and ikram on the handheld against the real
// program, at two phone sizes:  node waiter-discount-screens.mjs [outdir] [waiter-app/dist]
// With a dist folder the program serves that build instead of its own copy.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from '@playwright/test';
import { startProgram, PINS } from './program.js';

const out = process.argv[2] || 'artifacts/waiter-screens';
fs.mkdirSync(out, { recursive: true });
let dir;
if (process.argv[3]) {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brivex-screens-'));
  fs.mkdirSync(path.join(dir, 'waiter-app'));
  fs.symlinkSync(path.resolve(process.argv[3]), path.join(dir, 'waiter-app', 'dist'));
}
const program = await startProgram({ dir });
for (let i = 0; i < 200 && !(await fetch(`${program.waiterOrigin}/api/health`).then((r) => r.ok, () => false)); i++) {
  await new Promise((r) => setTimeout(r, 100));
}
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
});
try {
  const [tables, users, items] = await Promise.all([program.call('GetTables'), program.call('GetAllUsers'), program.call('GetAllMenuItems')]);
  const waiter = users.find((u) => u.role === 'waiter');
  const item = (name) => items.find((i) => i.name === name).id;
  for (const [width, height] of [[360, 780], [390, 844]]) {
    const table = tables.find((t) => t.name === (width === 360 ? 'Masa 5' : 'Masa 6'));
    const order = await program.call('CreateOrder', table.id, waiter.id, 'dine_in');
    await program.call('AddOrderItem', order.id, item('Adana Kebap'), 2, '', waiter.id);
    await program.call('AddOrderItem', order.id, item('Kola'), 2, '', waiter.id);
    await program.call('AddOrderItem', order.id, item('Çay'), 1, '', waiter.id);
    await program.call('SendToKitchen', order.id);
    const sent = await program.call('GetOrder', order.id);
    // already given at the desk: an ikram Kola and 10 % on the order
    await program.call('MarkItemComplimentary', sent.items.find((i) => i.name === 'Kola').id, 1, 'Müdavim', PINS.admin);
    await program.call('ApplyDiscount', order.id, { scope: 'order', kind: 'percent', value: 100, reason: 'Müdavim' }, PINS.admin);

    const context = await browser.newContext({ viewport: { width, height }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
    const page = await context.newPage();
    page.on('pageerror', (e) => console.log('[pageerror]', e.message));
    const shot = (name) => page.screenshot({ path: `${out}/${width}x${height}-${name}.png` });
    await page.goto(`${program.waiterOrigin}/`);
    await page.getByTestId('login-submit').waitFor();
    for (const d of PINS.waiter) await page.getByRole('button', { name: d, exact: true }).tap();
    await page.getByTestId('login-submit').tap();
    await page.locator(`[data-testid=table-tile][data-table-name="${table.name}"]`).tap();
    await page.getByTestId('tab-order').tap();
    await page.getByTestId('discount-row').first().waitFor();
    await shot('01-order-discounts');
    await page.locator('[data-testid=order-line][data-item-name="Adana Kebap"] [data-testid=line-menu]').tap();
    await shot('02-line-menu');
    await page.getByTestId('line-discount').tap();
    await page.getByTestId('discount-quick').nth(2).tap();
    await page.getByTestId('discount-reason').filter({ hasText: 'Personel' }).tap();
    await shot('03-discount-sheet');
    await page.getByTestId('discount-apply').tap();
    await page.getByTestId('approval-sheet').waitFor();
    await shot('04-approval');
    for (const d of PINS.admin) await page.getByTestId('approval-key').filter({ hasText: d }).tap();
    await page.getByTestId('approval-submit').tap();
    await page.getByTestId('approval-sheet').waitFor({ state: 'detached' });
    await page.waitForTimeout(400);
    await shot('05-after-approval');
    await page.locator('[data-testid=order-line][data-item-name="Çay"] [data-testid=line-menu]').tap();
    await page.getByTestId('line-complimentary-action').tap();
    await page.getByTestId('comp-reason').first().tap();
    await shot('06-ikram-sheet');
    await context.close();
  }
} finally {
  await browser.close();
  await program.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
}
