// Screenshots of the desk's top bar, reports and audit screens against the
// mocked bridge at the desk sizes, and a list of every element that reaches
// past the screen's right edge:
//   node reports-audit-screens.mjs [outdir] [distdir]
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from '@playwright/test';
import { installMock } from './mock-backend.js';

const out = process.argv[2] || 'artifacts/reports-audit-screens';
const dist = process.argv[3] ? path.resolve(process.argv[3]) : null;
fs.mkdirSync(out, { recursive: true });

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run'],
});

// Report and audit answers the mock does not carry.
const methods = [
  { method: 'cash', count: 4, total: 86000, by_type: [{ payment_type: 'Nakit', kind: 'cash', count: 4, total: 86000 }] },
  { method: 'card', count: 3, total: 54000, by_type: [{ payment_type: 'Kredi Kartı', kind: 'card', count: 3, total: 54000 }] },
  {
    method: 'other', count: 3, total: 41500,
    by_type: [
      { payment_type: 'Multinet', kind: 'other', count: 2, total: 32000 },
      { payment_type: 'Pluxee', kind: 'other', count: 1, total: 9500 },
    ],
  },
];
const sales = {
  overview: { total_revenue: 181500, order_count: 10, avg_order_value: 18150, cash_total: 86000, card_total: 54000, tax_total: 16500 },
  daily_sales: [{ date: '2025-03-01', order_count: 10, grand_total: 181500, cash_total: 86000, card_total: 54000, tax_total: 16500, cancel_count: 1 }],
  tax_breakdown: [
    { tax_rate: 1, base_total: 12000, tax_total: 118, net_total: 11882 },
    { tax_rate: 10, base_total: 69500, tax_total: 6320, net_total: 63180 },
  ],
};
const audit = [
  { id: 3, kind: 'settings', action: 'settings.changed', action_label: 'Ayar değişti', summary: 'Fiyatlara KDV dahil: Evet → Hayır', details: {}, user_name: 'Admin', terminal: 'desktop', address: '', approver_name: '', created_at: '2025-03-01T21:40:00+03:00' },
  { id: 2, kind: 'order', action: 'order.moved', action_label: 'Masa taşıma', summary: 'Masa 3 → Bahçe 2', details: {}, user_name: 'Garson Ali', terminal: 'waiter', address: '192.168.1.34', approver_name: '', created_at: '2025-03-01T21:12:00+03:00' },
  { id: 1, kind: 'payment', action: 'payment.taken', action_label: 'Ödeme', summary: 'Masa 5 · Multinet 85,00 ₺ · Kalan 85,00 ₺', details: {}, user_name: 'Kasiyer', terminal: 'desktop', address: '', approver_name: '', created_at: '2025-03-01T20:55:00+03:00' },
];

for (const size of [{ width: 1024, height: 768 }, { width: 1366, height: 768 }]) {
  const page = await browser.newPage({ viewport: size });
  page.on('pageerror', (e) => console.log('[pageerror]', e.message));
  const mock = await installMock(page);
  const extra = {
    GetSalesReport: sales,
    GetPaymentMethodReport: { methods },
    GetAuditLog: audit,
    GetAllUsers: [{ id: 'u-admin', name: 'Admin', role: 'admin' }],
  };
  await page.route('http://brivex.test/**', async (route) => {
    const url = new URL(route.request().url());
    if (url.pathname.startsWith('/bridge/')) {
      const op = decodeURIComponent(url.pathname.slice('/bridge/'.length));
      if (op in extra) return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(extra[op]) });
      return route.fallback();
    }
    if (!dist) return route.fallback();
    const rel = url.pathname === '/' ? 'index.html' : url.pathname.slice(1);
    const file = path.join(dist, rel);
    if (!fs.existsSync(file)) return route.fallback();
    const type = file.endsWith('.js') ? 'text/javascript' : file.endsWith('.css') ? 'text/css' : 'text/html';
    return route.fulfill({ status: 200, contentType: `${type}; charset=utf-8`, body: fs.readFileSync(file) });
  });
  await page.goto(mock.url);
  for (const d of '1234') await page.keyboard.press(d);
  await page.keyboard.press('Enter');
  await page.getByText('Masa 10').waitFor();

  const overflow = () =>
    page.evaluate(() => {
      const vw = document.documentElement.clientWidth;
      const bad = [];
      for (const el of document.querySelectorAll('body *')) {
        const r = el.getBoundingClientRect();
        if (r.width === 0 || r.right <= vw + 0.5) continue;
        // inside a box that scrolls across on purpose (a wide table)
        let p = el.parentElement;
        let scrolls = false;
        while (p && p !== document.body) {
          if (/(auto|scroll|hidden)/.test(getComputedStyle(p).overflowX) && p.getBoundingClientRect().right <= vw + 0.5) { scrolls = true; break; }
          p = p.parentElement;
        }
        if (!scrolls) bad.push(`${el.tagName.toLowerCase()}${el.dataset.testid ? `[${el.dataset.testid}]` : ''} ${Math.round(r.right - vw)} px`);
      }
      return { scrollWidth: document.documentElement.scrollWidth, vw, bad: bad.slice(0, 8) };
    });
  const tag = `${size.width}x${size.height}`;
  const report = async (name) => {
    const o = await overflow();
    console.log(tag, name, o.scrollWidth > o.vw ? `page ${o.scrollWidth - o.vw} px too wide` : 'fits', o.bad.join(', '));
    await page.screenshot({ path: `${out}/${name}-${tag}.png` });
    // and the rest of a screen that scrolls
    const scrolled = await page.evaluate(() => {
      let moved = false;
      for (const el of document.querySelectorAll('*')) {
        if (el.scrollHeight > el.clientHeight + 4 && /(auto|scroll)/.test(getComputedStyle(el).overflowY)) {
          el.scrollTop = el.scrollHeight;
          moved = true;
        }
      }
      return moved;
    });
    if (scrolled) await page.screenshot({ path: `${out}/${name}-${tag}-end.png` });
  };
  await report('tables');
  await page.getByTestId('nav-reports').click();
  await page.getByText('KDV Kırılımı').waitFor();
  await report('reports-sales');
  await page.getByRole('button', { name: 'Ödeme' }).click();
  await page.getByTestId('payment-method-table').waitFor();
  await report('reports-payments');
  await page.getByTestId('nav-settings').click();
  const tabs = page.locator('.tab-btn');
  await tabs.first().waitFor();
  for (let i = 0; i < (await tabs.count()); ++i) {
    await tabs.nth(i).click();
    await page.waitForTimeout(150);
    await report(`settings-${i}`);
  }
  await page.getByTestId('nav-audit').click().catch(() => {});
  if (await page.getByTestId('audit-screen').isVisible().catch(() => false)) await report('audit');
  await page.close();
}
await browser.close();
