// Screenshots of the role-dependent desk screens against the real program:
//   node roles-screens.mjs [outdir]
// kitchen landing (board only), waiter's tables (no reports/settings), the
// manager approval pad, the "İşlem Geçmişi" view and the session settings,
// each at the cashier screen sizes.
import fs from 'node:fs';
import { chromium } from '@playwright/test';
import { plainItems, startProgram, PINS } from './program.js';

const out = process.argv[2] || 'artifacts/roles-screens';
fs.mkdirSync(out, { recursive: true });
const program = await startProgram();
// The demo's portions off the items these screens add in one go.
await plainItems(program, ['Adana Kebap']);
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run'],
});

// Some trade for the board and the trail: an order with a sent line and a price change.
const [tables, users, items] = await Promise.all([program.call('GetTables'), program.call('GetAllUsers'), program.call('GetAllMenuItems')]);
const admin = users.find((u) => u.role === 'admin');
const pick = (n) => items.find((i) => i.name === n);
const order = await program.call('CreateOrder', tables.find((t) => t.name === 'Masa 3').id, admin.id, 'dine_in');
await program.call('AddOrderItem', order.id, pick('Ayran').id, 2, '', admin.id);
await program.call('AddOrderItem', order.id, pick('Adana Kebap').id, 1, 'acısız', admin.id);
await program.call('SendToKitchen', order.id);
await program.call('QuickUpdatePrice', pick('Ayran').id, 2500);

async function login(page, pin) {
  await page.goto(program.url);
  await page.getByTestId('login-card').waitFor();
  for (const d of pin) await page.keyboard.press(d);
  await page.keyboard.press('Enter');
  await page.getByTestId('user-badge').waitFor();
}

for (const [w, h] of [[1024, 768], [1280, 800]]) {
  const page = await browser.newPage({ viewport: { width: w, height: h } });
  const shot = (name) => page.screenshot({ path: `${out}/${name}-${w}x${h}.png` });

  await login(page, PINS.kitchen);
  await page.getByRole('heading', { name: /^Açık Siparişler/ }).waitFor();
  await shot('01-kitchen-landing');
  await page.getByTestId('logout').click();

  await login(page, PINS.waiter);
  await page.locator('[data-testid=table-card][data-table-name="Masa 3"]').waitFor();
  await shot('02-waiter-tables');
  await page.locator('[data-testid=table-card][data-table-name="Masa 3"]').click();
  await page.locator('[data-testid=line-sent][data-item-name="Ayran"]').getByTestId('cancel-line').click();
  await page.getByTestId('confirm-yes').click();
  await page.getByTestId('manager-approval').waitFor();
  await page.keyboard.press('4');
  await page.keyboard.press('8');
  await shot('03-manager-approval');
  await page.keyboard.press('Escape');
  await page.getByTestId('logout').click();

  await login(page, PINS.admin);
  await page.getByTestId('nav-audit').click();
  await page.getByTestId('audit-screen').waitFor();
  await page.waitForTimeout(300);
  await shot('04-audit-trail');
  await page.getByTestId('nav-settings').click();
  await page.waitForTimeout(300);
  await shot('05-settings');
  await page.getByTestId('logout').click();
  await page.close();
}
await browser.close();
await program.stop();
console.log(`screens in ${out}`);
