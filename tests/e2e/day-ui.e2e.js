// The Gün screen against the bridge stand-in: starting the day with a
// float, money out of the drawer, the count with its live difference and
// the note it asks for, open orders carried with "Devret", the Z and its
// history, and the first sale opening a closed day. Screenshots at the desk
// sizes go to /work/shots/27 (or BRIVEX_SHOTS).
import fs from 'node:fs';
import path from 'node:path';
import { test, expect } from '@playwright/test';
import { withBridge, refusal } from './mock-backend.js';
import { loginWithPin } from './program.js';

const SHOTS = process.env.BRIVEX_SHOTS || '/work/shots/27';
fs.mkdirSync(SHOTS, { recursive: true });
// Toasts that would still be fading are closed first, so the picture shows the screen.
async function shot(page, name) {
  const { width, height } = page.viewportSize();
  for (const close of await page.getByTestId('toast-close').all()) await close.click({ timeout: 1000 }).catch(() => {});
  await expect(page.getByTestId('toast')).toHaveCount(0);
  await page.screenshot({ path: path.join(SHOTS, `${name}-${width}x${height}.png`) });
}

// A call as another desk would make it (through the same stand-in).
const bridge = (page, op, ...args) =>
  page.evaluate(async ([o, a]) => {
    const r = await fetch(`/bridge/${o}`, { method: 'POST', headers: { 'X-Brivex-Token': 'mock' }, body: JSON.stringify(a) });
    return r.json();
  }, [op, args]);

async function sale(page, tableId, menuId, method = 'cash') {
  const o = await bridge(page, 'CreateOrder', tableId, 'u-admin', 'dine_in');
  const withItem = await bridge(page, 'AddOrderItem', o.id, menuId, 1, '', 'u-admin');
  await bridge(page, 'ProcessPayment', o.id, method, withItem.grand_total, 'u-admin');
}

/** The stand-in with no day open yet, logged in as the admin. */
async function closedDay(page, handlers = {}) {
  const b = await withBridge(page, handlers, { login: false });
  b.mock.state.day.open = null;
  await loginWithPin(page, '1234');
  return b;
}

/** Every visible control in the scope is at least 44 × 44 and inside the screen across. */
async function expectTouchTargets(page, scope) {
  const vp = page.viewportSize();
  const problems = await page.locator(scope).evaluateAll((roots, vw) => {
    const out = [];
    for (const root of roots) {
      for (const el of root.querySelectorAll('button, input, select, textarea')) {
        const r = el.getBoundingClientRect();
        if (r.width === 0 || r.height === 0) continue;
        const name = (el.getAttribute('aria-label') || el.textContent || el.getAttribute('data-testid') || el.tagName).trim().slice(0, 30);
        if (r.width < 44 || r.height < 44) out.push(`${name}: ${Math.round(r.width)}×${Math.round(r.height)}`);
        if (r.left < 0 || r.right > vw + 0.5) out.push(`${name}: outside across`);
      }
    }
    return out;
  }, vp.width);
  expect(problems, `${scope} at ${vp.width}×${vp.height}`).toEqual([]);
}

async function expectNoOverflow(page, selector) {
  const over = await page.locator(selector).evaluate((el) => el.scrollHeight > el.clientHeight + 1 || el.scrollWidth > el.clientWidth + 1);
  expect(over, `${selector} scrolls`).toBe(false);
}

for (const size of [{ width: 1024, height: 768 }, { width: 1366, height: 768 }]) {
  test(`${size.width}×${size.height}: a day from float to Z — 50 ₺ out for "Manav", 200 ₺ short, the note, the Z`, async ({ page }) => {
    await page.setViewportSize(size);
    const b = await closedDay(page);
    // the top bar says the day is not started, and still fits
    const badge = page.getByTestId('day-badge');
    await expect(badge).toHaveAttribute('data-state', 'closed');
    await expect(badge).toContainText('Gün kapalı');
    await expect(page.getByTestId('logout')).toBeInViewport({ ratio: 1 });
    await expectNoOverflow(page, '.topbar');

    await badge.click();
    await expect(page.getByTestId('day-closed')).toContainText('Gün başlatılmadı');
    await page.getByTestId('opening-cash').fill('-5');
    await expect(page.getByTestId('opening-cash-error')).toHaveText('Tutar negatif olamaz');
    await expect(page.getByTestId('start-day')).toBeDisabled();
    await page.getByTestId('opening-cash').fill('500');
    await shot(page, 'day-closed');
    await page.getByTestId('start-day').click();
    await expect(page.getByTestId('day-open')).toBeVisible();
    await expect(page.getByTestId('day-float')).toHaveText('500,00 ₺');
    await expect(page.getByTestId('day-opened-by')).toHaveText('Admin');
    await expect(badge).toHaveAttribute('data-state', 'open');
    expect(b.mock.state.calls.find((c) => c.op === 'OpenWorkPeriod').args).toEqual([50000]);

    // two sales: 180 ₺ cash, 190 ₺ card — the running figures follow
    await sale(page, 't1', 'm3', 'cash');
    await sale(page, 't2', 'm4', 'card');
    const figure = (label) => page.locator(`[data-testid=figure][data-label="${label}"] [data-testid=figure-value]`);
    await expect(figure('Net satış')).toHaveText('370,00 ₺');
    await expect(figure('Beklenen nakit')).toHaveText('680,00 ₺');

    // 50 ₺ out for the grocer
    await page.getByTestId('cash-out').click();
    const mv = page.getByTestId('cash-movement-dialog');
    await expect(mv.getByRole('heading')).toContainText('Kasadan Çıkış');
    await mv.getByTestId('movement-amount').fill('50');
    await expect(mv.getByTestId('movement-save')).toBeDisabled(); // no reason yet
    await mv.getByTestId('movement-reason-chip').filter({ hasText: 'Manav' }).click();
    await expect(mv.getByTestId('movement-reason')).toHaveValue('Manav');
    await expectTouchTargets(page, '[data-testid=cash-movement-dialog]');
    await shot(page, 'cash-out');
    await mv.getByTestId('movement-save').click();
    await expect(mv).toHaveCount(0);
    expect(b.mock.state.calls.findLast((c) => c.op === 'AddCashMovement').args).toEqual([{ kind: 'out', amount: 5000, reason: 'Manav' }]);
    await expect(page.getByTestId('movement')).toHaveCount(1);
    await expect(page.getByTestId('movement')).toContainText('Manav');
    await expect(page.getByTestId('movement')).toContainText('−50,00 ₺');
    await expect(figure('Kasadan çıkış')).toHaveText('-50,00 ₺');
    await expect(figure('Beklenen nakit')).toHaveText('630,00 ₺');
    await expectTouchTargets(page, '[data-testid=day-screen]');
    await expectNoOverflow(page, '.topbar');
    await shot(page, 'day-open');

    // the count: 630 ₺ expected, 430 ₺ in the drawer
    await page.getByTestId('close-day').click();
    const dlg = page.getByTestId('close-day-dialog');
    await expect(dlg.getByTestId('expected-cash')).toHaveText('630,00 ₺');
    const den = (v) => dlg.locator(`[data-testid=denomination][data-value="${v}"]`);
    await den(20000).getByTestId('den-plus').click();
    await den(20000).getByTestId('den-plus').click();
    await den(1000).getByTestId('den-count').fill('3');
    await den(50).getByTestId('den-plus').click();
    await den(50).getByTestId('den-plus').click();
    await den(50).getByTestId('den-minus').click();
    await expect(den(20000).getByTestId('den-total')).toHaveText('400,00 ₺');
    await expect(dlg.getByTestId('counted-cash')).toHaveText('430,50 ₺');
    await expect(dlg.getByTestId('cash-difference')).toHaveText('Kasa farkı: −199,50 ₺');
    await den(50).getByTestId('den-minus').click();
    await expect(dlg.getByTestId('cash-difference')).toHaveText('Kasa farkı: −200,00 ₺');
    await expect(dlg.getByTestId('notes-total')).toHaveText('430,00 ₺');
    await dlg.getByTestId('counted-card').fill('190');
    await expect(dlg.getByTestId('card-difference')).toHaveText('Kart farkı: 0,00 ₺');
    // 200 ₺ is beyond the 50 ₺ threshold: a note first
    await expect(dlg.getByTestId('close-day-confirm')).toBeDisabled();
    await expectTouchTargets(page, '[data-testid=close-day-dialog]');
    await expectNoOverflow(page, '[data-testid=close-day-dialog]');
    await shot(page, 'close-count');
    await dlg.getByTestId('close-note').fill('Bozuk para eksik');
    await dlg.getByTestId('close-day-confirm').click();

    const z = page.getByTestId('z-report-dialog');
    await expect(z.getByTestId('z-number')).toHaveText('Z-0001');
    await expect(z.locator('[data-testid=figure][data-label="Kasa farkı"]')).toContainText('−200,00 ₺');
    await expect(z.locator('[data-testid=figure][data-label="Sayılan nakit"]')).toContainText('430,00 ₺');
    await expect(z.getByTestId('z-note')).toContainText('Bozuk para eksik');
    expect(b.mock.state.calls.findLast((c) => c.op === 'CloseWorkPeriod').args).toEqual([{
      counted_cash: 43000, counted_card: 19000, note: 'Bozuk para eksik',
      cash_count: [{ value: 20000, count: 2 }, { value: 1000, count: 3 }],
    }]);
    // the Z keeps how the drawer was counted
    await expect(z.locator('[data-testid=figure][data-label="2 × 200 ₺"]')).toContainText('400,00 ₺');
    await expectTouchTargets(page, '[data-testid=z-report-dialog]');
    await shot(page, 'z-report');
    await z.getByTestId('z-print-copy').click();
    await expect(page.getByTestId('toast').filter({ hasText: 'Z-0001 kopyası yazdırıldı' })).toHaveCount(1);
    expect(b.mock.state.printed).toEqual(['Z-0001 KOPYA']);
    await z.getByText('Kapat', { exact: true }).click();
    await expect(badge).toHaveAttribute('data-state', 'closed');
    // whoever starts the next day sees how the last one ended
    await expect(page.getByTestId('last-z')).toContainText('Z-0001');
    await expect(page.getByTestId('last-z')).toContainText('−200,00 ₺');
    await shot(page, 'day-closed-after-z');

    // the history lists the Z with its difference and opens it again
    await page.getByTestId('day-tab-history').click();
    const row = page.locator('[data-testid=z-row][data-number="Z-0001"]');
    await expect(row.getByTestId('z-row-cash')).toHaveText('−200,00 ₺');
    await shot(page, 'z-history');
    await row.getByTestId('z-row-open').click();
    await expect(page.getByTestId('z-report-dialog').getByTestId('z-number')).toHaveText('Z-0001');
  });
}

test('closing with open orders shows their list; "Devret" carries them and closes', async ({ page }) => {
  await page.setViewportSize({ width: 1024, height: 768 });
  const b = await withBridge(page, {});
  for (const t of ['t4', 't7']) {
    const o = await bridge(page, 'CreateOrder', t, 'u-admin', 'dine_in');
    await bridge(page, 'AddOrderItem', o.id, 'm7', 1, '', 'u-admin');
  }
  await page.getByTestId('day-badge').click();
  await page.getByTestId('close-day').click();
  const dlg = page.getByTestId('close-day-dialog');
  await dlg.getByTestId('count-mode-figure').click();
  await dlg.getByTestId('count-figure').fill('0');
  await dlg.getByTestId('close-day-confirm').click();
  await expect(dlg.getByTestId('open-orders')).toContainText('2 açık sipariş var: Masa 4, Masa 7');
  await shot(page, 'close-open-orders');
  await dlg.getByTestId('carry-open-orders').click();
  await expect(page.getByTestId('z-report-dialog').getByTestId('z-number')).toHaveText('Z-0001');
  expect(b.mock.state.calls.findLast((c) => c.op === 'CloseWorkPeriod').args).toEqual([{ counted_cash: 0, counted_card: 0, carry_open_orders: true }]);
});

test('the first sale of a closed day opens it: the badge turns and the server\'s notice is shown', async ({ page }) => {
  await page.setViewportSize({ width: 1024, height: 768 });
  await closedDay(page);
  await expect(page.getByTestId('day-badge')).toHaveAttribute('data-state', 'closed');
  await page.locator('[data-testid=table-card][data-table-name="Masa 3"]').click();
  await page.getByTestId('category').filter({ hasText: 'İçecekler' }).click();
  await page.locator('[data-testid=menu-item][data-item-name="Çay"]').click();
  await expect(page.getByTestId('toast').filter({ hasText: 'ilk satışla' })).toContainText('Gün açık değildi: ilk satışla 0,00 ₺ açılış kasasıyla açıldı');
  await expect(page.getByTestId('day-badge')).toHaveAttribute('data-state', 'open');
  await page.getByTestId('day-badge').click();
  await expect(page.getByTestId('day-auto-opened')).toHaveText('İlk satışla açıldı');
});

test('a refusal of the program is shown where it happened: a second start, a negative movement', async ({ page }) => {
  await page.setViewportSize({ width: 1024, height: 768 });
  const b = await closedDay(page, {
    OpenWorkPeriod: () => { throw refusal('failed_precondition', 'gün zaten açık'); },
    AddCashMovement: () => { throw refusal('invalid_input', 'tutar negatif olamaz'); },
  });
  await page.getByTestId('day-badge').click();
  await page.getByTestId('opening-cash').fill('100');
  await page.getByTestId('start-day').click();
  await expect(page.getByTestId('toast').filter({ hasText: 'Gün başlatılamadı' })).toContainText('gün zaten açık');

  // another desk opened it meanwhile: the screen follows the event
  b.mock.state.day.open = { id: 'wp-x', opened_at: new Date().toISOString(), opened_by_name: 'Kasiyer', opening_cash: 10000, auto_opened: false };
  b.mock.emit('workperiod.opened', b.mock.state.day.open);
  await expect(page.getByTestId('day-opened-by')).toHaveText('Kasiyer');
  await page.getByTestId('cash-in').click();
  const mv = page.getByTestId('cash-movement-dialog');
  await mv.getByTestId('movement-amount').fill('20');
  await mv.getByTestId('movement-reason').fill('Bozuk para');
  await mv.getByTestId('movement-save').click();
  await expect(mv.getByTestId('movement-error')).toHaveText('tutar negatif olamaz');
  expect(b.last('AddCashMovement').args).toEqual([{ kind: 'in', amount: 2000, reason: 'Bozuk para' }]);
});

test('Gün Ayarları: selling without a day turned off and the note threshold saved; a tampered Z is told on the history', async ({ page }) => {
  await page.setViewportSize({ width: 1024, height: 768 });
  const b = await withBridge(page, {});
  b.mock.state.day.tampered = 'Z kaydı değiştirilmiş: Z-0007';
  await page.getByTestId('day-badge').click();
  await page.getByTestId('day-tab-settings').click();
  await expect(page.getByTestId('difference-threshold')).toHaveValue('50,00');
  await page.getByTestId('sell-needs-day').click();
  await page.getByTestId('difference-threshold').fill('100');
  await expectTouchTargets(page, '[data-testid=day-settings]');
  await shot(page, 'day-settings');
  await page.getByTestId('day-settings-save').click();
  await expect(page.getByTestId('toast').filter({ hasText: 'Gün ayarları kaydedildi' })).toHaveCount(1);
  expect(b.mock.state.calls.findLast((c) => c.op === 'SetWorkPeriodSettings').args).toEqual([false, 10000]);

  await page.getByTestId('day-tab-history').click();
  await expect(page.getByTestId('z-tampered')).toHaveText('Z kaydı değiştirilmiş: Z-0007');
});

test('Raporlar → "Gün": the reports of one business day, the open one first; "Gün Sonu" prints that day', async ({ page }) => {
  await page.setViewportSize({ width: 1024, height: 768 });
  const overview = (total) => ({ total_revenue: total, order_count: 1, avg_order_value: total, cash_total: total, card_total: 0, tax_total: 0 });
  const b = await withBridge(page, {
    GetSalesReport: () => ({ overview: overview(99900), daily_sales: [], tax_breakdown: [] }),
    GetSalesReportForPeriod: (id) => ({ overview: overview(id === 'wp-0' ? 1500 : 18000), daily_sales: [], tax_breakdown: [] }),
    GetProductReportForPeriod: () => ({ products: [{ name: 'Çay', quantity: 1, revenue: 1500, cancel_qty: 0 }] }),
    GetProductReport: () => ({ products: [{ name: 'Lahmacun', quantity: 2, revenue: 10000, cancel_qty: 0 }] }),
    GenerateEndOfDay: () => ({ lines: ['X RAPORU (ARA RAPOR)'], by_type: [] }),
  });
  // a closed day before the open one
  b.mock.state.day.closed.push({ work_period_id: 'wp-old', number: 'Z-0001', opened_at: '2026-12-16T09:00:00+03:00', closed_at: '2026-12-17T01:30:00+03:00', counted_cash: 0, cash_difference: 0, card_difference: 0 });
  await page.getByTestId('nav-reports').click();
  const revenue = page.getByTestId('summary-card').first();
  await expect(revenue).toContainText('999,00 ₺');

  await page.getByTestId('preset-period').click();
  const select = page.getByTestId('period-select');
  await expect(select.locator('option')).toHaveText([/^Açık gün · /, /^Z-0001 · \d\d\.12\.2026 \d\d:\d\d – \d\d\.12\.2026 \d\d:\d\d$/]);
  await expect(revenue).toContainText('15,00 ₺');
  expect(b.last('GetSalesReportForPeriod').args).toEqual(['wp-0']);
  await select.selectOption({ index: 1 });
  await expect(revenue).toContainText('180,00 ₺');
  expect(b.last('GetSalesReportForPeriod').args).toEqual(['wp-old']);
  await page.locator('.tab-bar button', { hasText: 'Ürünler' }).click();
  await expect.poll(() => b.last('GetProductReportForPeriod')?.args).toEqual(['wp-old']);
  // a day's export by dates would be another range: not offered here
  await expect(page.getByRole('button', { name: "Excel'e Aktar" })).toHaveCount(0);
  await shot(page, 'reports-period');

  await page.getByTestId('end-of-day').click();
  await expect(page.getByTestId('end-of-day-preview')).toContainText('X RAPORU');
  expect(b.last('GenerateEndOfDay').args[1]).toBe('wp-old');
  await expect(page.getByTestId('end-of-day-date')).toHaveCount(0);
  await page.keyboard.press('Escape');

  // back to dates: the date reports as before
  await page.getByRole('button', { name: 'Bugün' }).click();
  await expect(revenue).toContainText('999,00 ₺');
  await expect(page.getByTestId('period-select')).toHaveCount(0);
  await expect(page.locator('tbody')).toContainText('Lahmacun');
});

test.describe('who sees the day', () => {
  for (const [role, pin, sees] of [['cashier', '5678', true], ['waiter', '3333', false], ['kitchen', '4444', false]]) {
    test(`${role}: ${sees ? 'the badge opens the Gün screen' : 'no badge, no Gün screen'}`, async ({ page }) => {
      await page.setViewportSize({ width: 1024, height: 768 });
      const b = await withBridge(page, {}, { login: false });
      b.mock.state.users['3333'] = { id: 'u-w', name: 'Garson', role: 'waiter' };
      b.mock.state.users['4444'] = { id: 'u-k', name: 'Mutfak', role: 'kitchen' };
      await loginWithPin(page, pin);
      if (sees) {
        await page.getByTestId('day-badge').click();
        await expect(page.getByTestId('day-open')).toBeVisible();
        // the day's settings are the admin's
        await expect(page.getByTestId('day-tab-settings')).toHaveCount(0);
      } else {
        await expect(page.getByTestId('user-badge')).toBeVisible();
        await expect(page.getByTestId('day-badge')).toHaveCount(0);
        expect(b.mock.state.calls.some((c) => c.op === 'GetCurrentWorkPeriod')).toBe(false);
      }
    });
  }
});
