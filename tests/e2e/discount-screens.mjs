// Screenshots of discounts, ikram and tips on the desk against the mocked
// bridge, at the desk sizes:  node discount-screens.mjs [outdir]
import { chromium } from '@playwright/test';
import { installMock } from './mock-backend.js';

const out = process.argv[2] || 'artifacts/screens';
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
});

async function shoot(width, height) {
  const page = await browser.newPage({ viewport: { width, height } });
  page.on('pageerror', (e) => console.log('[pageerror]', e.message));
  const mock = await installMock(page);
  const tag = `${width}x${height}`;
  await page.goto(mock.url);
  for (const d of '1234') await page.keyboard.press(d);
  await page.keyboard.press('Enter');
  await page.getByText('Masa 3', { exact: true }).click();
  await page.getByText('Ana Yemekler').click();
  const add = async (name) => { await page.locator(`[data-testid=menu-item][data-item-name="${name}"]`).click(); await page.waitForTimeout(120); };
  await add('Adana Kebap');
  await add('Adana Kebap');
  await add('İskender');
  await page.getByText('İçecekler').click();
  await add('Ayran');
  await add('Ayran');
  await page.getByTestId('send-kitchen').click();
  await page.waitForTimeout(200);
  await add('Çay');
  await page.locator('[data-testid=line-sent][data-item-name="Adana Kebap"] [data-testid=line-menu]').click();
  await page.waitForTimeout(100);
  await page.screenshot({ path: `${out}/${tag}-01-line-menu.png` });
  await page.getByTestId('line-discount').click();
  await page.getByTestId('discount-quick').nth(1).click();
  await page.getByTestId('discount-reason').filter({ hasText: 'Müdavim' }).click();
  await page.waitForTimeout(100);
  await page.screenshot({ path: `${out}/${tag}-02-discount-dialog.png` });
  await page.getByTestId('discount-apply').click();
  await page.getByTestId('order-discount').click();
  await page.getByTestId('discount-kind-amount').click();
  await page.getByTestId('discount-value').fill('10');
  await page.getByTestId('discount-reason').filter({ hasText: 'Yuvarlama' }).click();
  await page.getByTestId('discount-apply').click();
  await page.locator('[data-testid=line-sent][data-item-name="Ayran"] [data-testid=line-menu]').click();
  await page.getByTestId('line-complimentary-action').click();
  await page.getByTestId('comp-minus').click();
  await page.getByTestId('comp-reason').filter({ hasText: 'Müdavim' }).click();
  await page.waitForTimeout(100);
  await page.screenshot({ path: `${out}/${tag}-03-ikram-dialog.png` });
  await page.getByTestId('comp-confirm').click();
  await page.waitForTimeout(200);
  await page.screenshot({ path: `${out}/${tag}-04-panel.png` });
  await page.getByTestId('order-complimentary').click();
  await page.waitForTimeout(100);
  await page.screenshot({ path: `${out}/${tag}-05-ikram-pick.png` });
  await page.getByTestId('comp-cancel').click();
  await page.getByTestId('open-payment').click();
  await page.getByTestId('method-card').click();
  await page.getByTestId('tip-percent').nth(1).click();
  await page.waitForTimeout(150);
  await page.screenshot({ path: `${out}/${tag}-06-payment-card-tip.png` });
  await page.getByTestId('method-cash').click();
  for (const k of ['6', '0', '0']) await page.getByTestId(`cash-key-${k}`).click();
  await page.getByTestId('tip-keep-change').click();
  await page.waitForTimeout(150);
  await page.screenshot({ path: `${out}/${tag}-07-payment-cash-keep.png` });
  await page.close();
}

// Ayarlar → İndirim and the two reports, with figures in them.
async function shootSettingsAndReports(width, height) {
  const page = await browser.newPage({ viewport: { width, height } });
  page.on('pageerror', (e) => console.log('[pageerror]', e.message));
  const mock = await installMock(page);
  mock.state.discountReport = {
    discount_total: 18450, discount_count: 7, complimentary_total: 9500, complimentary_quantity: 4,
    by_reason: [
      { reason: 'Müdavim', discount_count: 4, discount_amount: 12400, complimentary_quantity: 3, complimentary_amount: 7500, total: 19900 },
      { reason: 'Öğrenci', discount_count: 2, discount_amount: 5050, complimentary_quantity: 0, complimentary_amount: 0, total: 5050 },
      { reason: 'Yuvarlama', discount_count: 1, discount_amount: 1000, complimentary_quantity: 1, complimentary_amount: 2000, total: 3000 },
    ],
    by_user: [
      { user_id: 'u1', name: 'Kasiyer Ece', discount_count: 5, discount_amount: 13450, complimentary_quantity: 1, complimentary_amount: 2000, total: 15450 },
      { user_id: 'u2', name: 'Admin', discount_count: 2, discount_amount: 5000, complimentary_quantity: 3, complimentary_amount: 7500, total: 12500 },
    ],
  };
  mock.state.tipsReport = {
    total: 42500, cash_total: 12500, card_total: 30000,
    by_waiter: [
      { waiter_id: 'w1', name: 'Ayşe', cash: 5000, card: 20000, total: 25000, count: 6 },
      { waiter_id: 'w2', name: 'Mehmet', cash: 7500, card: 10000, total: 17500, count: 4 },
    ],
  };
  const tag = `${width}x${height}`;
  await page.goto(mock.url);
  for (const d of '1234') await page.keyboard.press(d);
  await page.keyboard.press('Enter');
  await page.getByTestId('nav-settings').click();
  await page.getByRole('button', { name: 'İndirim' }).click();
  await page.getByTestId('reason-row').first().waitFor();
  await page.screenshot({ path: `${out}/${tag}-08-settings.png` });
  await page.getByTestId('nav-reports').click();
  await page.getByRole('button', { name: 'İndirim ve İkram' }).click();
  await page.getByTestId('discount-report').waitFor();
  await page.screenshot({ path: `${out}/${tag}-09-report-discounts.png` });
  await page.getByRole('button', { name: 'Bahşiş' }).click();
  await page.getByTestId('tips-report').waitFor();
  await page.screenshot({ path: `${out}/${tag}-10-report-tips.png` });
  await page.close();
}

await shoot(1024, 768);
await shoot(1366, 768);
await shootSettingsAndReports(1024, 768);
await shootSettingsAndReports(1366, 768);
await browser.close();
