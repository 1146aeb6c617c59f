// The desk at 1024×768 and 1366×768 against the real program: no screen
// reaches past the right edge (the top bar with "Çıkış" included), a meal
// card payment shows under its own type in the payment report, the KDV
// table shows Brüt, Matrah and KDV, the audit trail reads as sentences, and
// the "bağlı" count follows a handheld coming and going.
import fs from 'node:fs';
import path from 'node:path';
import { test, expect } from '@playwright/test';
import { useProgram, loginWithPin, PINS } from './program.js';

const program = useProgram(test);
const SHOTS = path.resolve(path.dirname(new URL(import.meta.url).pathname), 'artifacts/reports-audit');
fs.mkdirSync(SHOTS, { recursive: true });

const SIZES = [
  { width: 1024, height: 768 },
  { width: 1366, height: 768 },
];

/** Elements whose right edge passes the viewport, outside boxes that scroll across on purpose. */
async function expectNothingWiderThanTheScreen(page, what) {
  const found = await page.evaluate(() => {
    const vw = document.documentElement.clientWidth;
    const bad = [];
    if (document.documentElement.scrollWidth > vw) bad.push(`page scrolls ${document.documentElement.scrollWidth - vw} px across`);
    for (const el of document.querySelectorAll('body *')) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0 || r.right <= vw + 0.5) continue;
      let p = el.parentElement;
      let clipped = false;
      while (p && p !== document.body) {
        if (/(auto|scroll|hidden)/.test(getComputedStyle(p).overflowX) && p.getBoundingClientRect().right <= vw + 0.5) { clipped = true; break; }
        p = p.parentElement;
      }
      if (clipped) continue;
      const name = el.dataset.testid || el.getAttribute('aria-label') || (el.textContent || '').trim().slice(0, 30) || el.tagName;
      bad.push(`${el.tagName.toLowerCase()} "${name}" ends ${Math.round(r.right - vw)} px past the edge`);
    }
    return bad.slice(0, 10);
  });
  expect(found, what).toEqual([]);
}

async function shot(page, name, size) {
  await page.screenshot({ path: path.join(SHOTS, `${name}-${size.width}x${size.height}.png`) });
}

let tableNo = 20;

for (const size of SIZES) {
  test(`${size.width}×${size.height}: every main screen fits across, the top bar whole`, async ({ page }) => {
    await page.setViewportSize(size);
    await page.goto(program.url);
    await expect(page.getByTestId('login-card')).toBeVisible();
    await expectNothingWiderThanTheScreen(page, 'login');
    await loginWithPin(page, PINS.admin);

    await expectNothingWiderThanTheScreen(page, 'tables');
    await expect(page.getByTestId('logout')).toBeInViewport({ ratio: 1 });
    // the user's name is shown whole, not cut
    const badge = page.getByTestId('user-badge');
    expect(await badge.evaluate((el) => el.scrollWidth <= el.clientWidth + 1)).toBe(true);
    await expect(badge).toContainText('Admin');
    await shot(page, 'tables', size);

    const name = `Masa ${++tableNo}`;
    await page.locator(`[data-testid=table-card][data-table-name="${name}"]`).click();
    await expect(page.getByTestId('order-panel')).toBeVisible();
    await page.keyboard.press('/');
    await page.keyboard.type('ayran');
    await page.keyboard.press('Enter');
    await expect(page.locator('[data-testid=line-new]')).toHaveCount(1);
    await expectNothingWiderThanTheScreen(page, 'order');
    await page.getByTestId('open-payment').click();
    await expect(page.getByTestId('payment-dialog')).toBeVisible();
    await expectNothingWiderThanTheScreen(page, 'payment dialog');
    await shot(page, 'payment', size);
    await page.keyboard.press('Escape');
    await expect(page.getByTestId('payment-dialog')).toHaveCount(0);

    await page.getByTestId('nav-reports').click();
    await expect(page.getByTestId('summary-card').first()).toBeVisible();
    for (const tab of ['Satış', 'Ürünler', 'Kategoriler', 'Garsonlar', 'Saatlik', 'Ödeme', 'İptaller']) {
      await page.locator('.tab-bar .tab', { hasText: tab }).click();
      await expect(page.locator('.placeholder')).toHaveCount(0);
      await expectNothingWiderThanTheScreen(page, `reports: ${tab}`);
    }

    await page.getByTestId('nav-settings').click();
    const tabs = page.locator('.tab-btn');
    await expect(tabs.first()).toBeVisible();
    const count = await tabs.count();
    for (let i = 0; i < count; ++i) {
      const label = (await tabs.nth(i).textContent()).trim();
      await tabs.nth(i).click();
      await page.waitForTimeout(100);
      await expectNothingWiderThanTheScreen(page, `settings: ${label}`);
    }

    await page.getByTestId('nav-audit').click();
    await expect(page.getByTestId('audit-screen')).toBeVisible();
    await expectNothingWiderThanTheScreen(page, 'audit');
    await shot(page, 'audit', size);
  });
}

test('a Multinet payment is listed under its type in the payment report and read as such in the audit trail', async ({ page }) => {
  const tables = await program.call('GetTables');
  const table = tables.find((t) => t.name === 'Masa 25');
  const users = await program.call('GetAllUsers');
  const order = await program.call('CreateOrder', table.id, users[0].id, 'dine_in');
  const items = await program.call('GetAllMenuItems');
  // a plain item: one with portions or options needs a choice to be added
  const item = items.find((i) => i.price > 0 && !i.portions?.length && !i.option_groups?.length);
  await program.call('AddOrderItem', order.id, item.id, 2, '', users[0].id);
  const full = await program.call('GetOrder', order.id);
  await program.call('ProcessPayment', order.id, 'Multinet', full.grand_total, users[0].id);
  const money = new Intl.NumberFormat('tr-TR', { minimumFractionDigits: 2 }).format(full.grand_total / 100);

  await page.setViewportSize({ width: 1024, height: 768 });
  await page.goto(program.url);
  await loginWithPin(page, PINS.admin);
  await page.getByTestId('nav-reports').click();
  await page.locator('.tab-bar .tab', { hasText: 'Ödeme' }).click();
  const row = page.locator('[data-testid=payment-type-row]', { hasText: 'Multinet' });
  await expect(row).toBeVisible();
  await expect(row).toContainText(`${money} ₺`);
  await shot(page, 'payment-report', { width: 1024, height: 768 });

  // the KDV table speaks of gross, matrah and tax
  await page.locator('.tab-bar .tab', { hasText: 'Satış' }).click();
  await expect(page.locator('th', { hasText: 'Brüt' })).toBeVisible();
  await expect(page.locator('th', { hasText: 'Matrah' })).toBeVisible();
  await expect(page.getByTestId('tax-row').first()).toBeVisible();

  await page.getByTestId('nav-audit').click();
  await page.getByTestId('audit-kind').selectOption('payment');
  const audit = page.locator('[data-testid=audit-row][data-action="payment.taken"]').first();
  await expect(audit).toContainText('Multinet');
  await expect(audit).toContainText(`${money} ₺`);
});

test('the audit CSV is separated by semicolons, with local times and readable details', async () => {
  await program.call('SetPriceIncludesTax', false);
  await program.call('SetPriceIncludesTax', false); // unchanged: no second row
  await program.call('SetPriceIncludesTax', true);
  const csv = await program.call('ExportAuditCSV', '', '', '', 'settings');
  const lines = csv.trim().split('\n');
  expect(lines[0]).toBe('Tarih;Kullanıcı;Terminal;Tür;İşlem;Kayıt;Onaylayan;Ayrıntı');
  const rows = lines.filter((l) => l.includes('Fiyatlara KDV dahil'));
  expect(rows).toHaveLength(2);
  expect(rows[0]).toMatch(/^\d{2}\.\d{2}\.\d{4} \d{2}:\d{2};Admin;Kasa;Ayarlar;Ayar değişti;/);
  expect(rows[0]).toContain('Fiyatlara KDV dahil: Hayır → Evet');
  expect(rows[1]).toContain('Fiyatlara KDV dahil: Evet → Hayır');
  expect(csv).not.toContain('{"');
});

test('the "bağlı" count follows a handheld connecting and leaving', async ({ page, browser }) => {
  await page.setViewportSize({ width: 1024, height: 768 });
  await page.goto(program.url);
  await loginWithPin(page, PINS.admin);
  const badge = page.getByTestId('connected-users');
  await expect(badge).toContainText('0 bağlı');

  const res = await fetch(`${program.waiterOrigin}/api/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ pin: PINS.waiter }),
  });
  const { access_token: token } = await res.json();
  const phone = await browser.newPage();
  await phone.goto(`${program.waiterOrigin}/`);
  await phone.evaluate(
    ({ origin, token }) =>
      new Promise((resolve, reject) => {
        const ws = new WebSocket(`${origin.replace('http', 'ws')}/ws?token=${token}`);
        window.__ws = ws;
        ws.onopen = resolve;
        ws.onerror = reject;
      }),
    { origin: program.waiterOrigin, token },
  );
  await expect(badge).toContainText('1 bağlı');
  await phone.close();
  await expect(badge).toContainText('0 bağlı');
});
