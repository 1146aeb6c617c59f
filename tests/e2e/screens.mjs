// Takes screenshots of the main screens against the mocked bridge:
//   node screens.mjs [outdir]
import { chromium } from '@playwright/test';
import { installMock } from './mock-backend.js';

const out = process.argv[2] || 'artifacts/screens';
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
});
const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
page.on('console', (m) => console.log('[page]', m.type(), m.text()));
page.on('pageerror', (e) => console.log('[pageerror]', e.message));
const mock = await installMock(page);
await page.goto(mock.url);
await page.screenshot({ path: `${out}/01-login.png` });
for (const d of '9999') await page.keyboard.press(d);
await page.keyboard.press('Enter');
await page.waitForTimeout(150);
await page.screenshot({ path: `${out}/02-login-error.png` });
for (const d of '1234') await page.keyboard.press(d);
await page.keyboard.press('Enter');
await page.getByText('Masa 10').waitFor();
await page.screenshot({ path: `${out}/03-tables.png` });
await page.getByText('Masa 3', { exact: true }).click();
await page.getByText('Ana Yemekler').click();
await page.getByText('Adana Kebap').waitFor();
await page.locator('[data-testid=menu-item][data-item-name="Adana Kebap"]').click();
await page.locator('[data-testid=menu-item][data-item-name="Adana Kebap"]').click();
await page.locator('[data-testid=line-new]').first().waitFor();
await page.getByText('İçecekler').click();
await page.locator('[data-testid=menu-item][data-item-name="Ayran"]').click();
await page.waitForTimeout(200);
await page.getByTestId('send-kitchen').click();
await page.waitForTimeout(200);
await page.locator('[data-testid=menu-item][data-item-name="Çay"]').click();
await page.waitForTimeout(200);
await page.screenshot({ path: `${out}/04-pos.png` });
await page.getByTestId('cancel-line').first().click();
await page.waitForTimeout(200);
await page.screenshot({ path: `${out}/05-confirm.png` });
await page.getByTestId('cancel-item-keep').click();
await page.getByTestId('move-order').click();
await page.waitForTimeout(300);
await page.screenshot({ path: `${out}/06-move.png` });
await page.getByTestId('move-dialog-backdrop').click({ position: { x: 5, y: 5 } });
await page.getByTestId('open-payment').click();
await page.getByTestId('pay-minus').first().click();
for (const k of ['5', '0', '0', '0', '0']) await page.getByTestId(`cash-key-${k}`).click();
await page.waitForTimeout(200);
await page.screenshot({ path: `${out}/07-payment.png` });
await page.getByTestId('pay-button').click();
await page.waitForTimeout(300);
await page.screenshot({ path: `${out}/08-payment-done.png` });
await page.getByTestId('pay-rest').click();
await page.getByTestId('method-card').click();
await page.waitForTimeout(200);
await page.screenshot({ path: `${out}/09-payment-rest.png` });
await browser.close();
