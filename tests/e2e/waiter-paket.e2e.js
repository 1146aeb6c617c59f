// The handheld's paket orders and line moves against the real program, on
// the phones waiters carry (360×780 and 390×844): a delivery opened with the
// customer found by phone, its state seen and moved on, and lines moved to
// another table from the order screen.
import { test, expect } from '@playwright/test';
import { useProgram, PINS } from './program.js';

// One tap adds these demo items (their portions are taken off).
const program = useProgram(test, { plainItems: ['Adana Kebap'] });
test.beforeAll(async () => {
  await expect
    .poll(async () => (await fetch(`${program.waiterOrigin}/api/health`).catch(() => null))?.status ?? 0, { timeout: 20000 })
    .toBe(200);
});

const SHOTS = process.env.BRIVEX_SHOTS || '';
const PHONES = [{ width: 360, height: 780 }, { width: 390, height: 844 }];

async function phone(browser, viewport) {
  const context = await browser.newContext({ viewport, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
  const page = await context.newPage();
  await page.goto(`${program.waiterOrigin}/`);
  for (const d of PINS.waiter) await page.getByRole('button', { name: d, exact: true }).tap();
  await page.getByTestId('login-submit').tap();
  await expect(page.getByTestId('user-name')).toBeVisible();
  return { context, page };
}

// Every control on screen is a full touch target and nothing runs off the side.
async function expectFits(page) {
  const bad = await page.evaluate(() => {
    const out = [];
    if (document.documentElement.scrollWidth > window.innerWidth) out.push(`page ${document.documentElement.scrollWidth}px wide`);
    for (const el of document.querySelectorAll('button, input, textarea')) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) continue;
      if (r.height < 44 - 0.5) out.push(`${el.textContent.trim() || el.getAttribute('data-testid')}: ${Math.round(r.height)}px high`);
      if (r.right > window.innerWidth + 0.5) out.push(`${el.textContent.trim()}: past the edge`);
    }
    return out;
  });
  expect(bad).toEqual([]);
}

for (const viewport of PHONES) {
  test(`a delivery from the phone at ${viewport.width}×${viewport.height}: repeat customer, state, lines`, async ({ browser }) => {
    const name = `Mehmet ${viewport.width}`;
    const phoneNo = `0544 ${viewport.width} 22 33`;
    // A first order makes him a repeat customer.
    const first = await program.call('CreatePaketOrder', { order_type: 'delivery', customer: { name, phone: phoneNo.replace(/\D/g, ''), address: 'Bağdat Cd. No: 245 D: 7 Suadiye' } });
    await program.call('ReleaseEmptyOrder', first.id);

    const { context, page } = await phone(browser, viewport);
    await page.getByTestId('nav-paket').tap();
    await page.getByTestId('new-paket').tap();
    await page.getByTestId('paket-type-delivery').tap();
    await page.getByTestId('paket-phone').pressSequentially(phoneNo.replace(/\D/g, '').slice(0, 7));
    await page.getByTestId('customer-suggestion').filter({ hasText: name }).tap();
    await expect(page.getByTestId('paket-address')).toHaveValue('Bağdat Cd. No: 245 D: 7 Suadiye');
    await expectFits(page);
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/phone-new-paket-${viewport.width}x${viewport.height}.png` });
    await page.getByTestId('paket-create').tap();

    await expect(page.getByTestId('order-table')).toHaveText(`Adrese Teslim · ${name}`);
    for (const item of ['Adana Kebap', 'Ayran']) {
      await page.getByTestId('menu-search').fill(item);
      await page.locator(`[data-testid=menu-item][data-item-name="${item}"]`).tap();
    }
    await page.getByTestId('send-kitchen').tap();
    await page.getByTestId('tab-order').tap();
    await expect(page.locator('[data-testid=order-line][data-status=sent]')).toHaveCount(2);

    // The Ayran goes to a table instead (one per phone size: the program is shared).
    const to = viewport.width === 360 ? 'Masa 7' : 'Masa 8';
    await page.getByTestId('move-lines').tap();
    const sheet = page.getByTestId('move-lines-sheet');
    await sheet.locator('[data-testid=move-line][data-item-name="Ayran"]').getByTestId('move-line-toggle').tap();
    await sheet.locator(`[data-testid=move-lines-target][data-table-name="${to}"]`).tap();
    await sheet.getByTestId('move-lines-confirm').tap();
    await expect(page.locator('[data-testid=order-line][data-item-name="Ayran"]')).toHaveCount(0);
    const open = await program.call('GetOpenOrders');
    expect(open.find((o) => o.table?.name === to).items.map((i) => [i.name, i.status])).toEqual([['Ayran', 'sent']]);

    // The desk moves the state on; the phone's list shows it.
    await page.getByTestId('back').tap();
    const mine = page.locator(`[data-testid=paket-card][data-customer="${name}"]`);
    await expect(mine).toHaveAttribute('data-state', 'hazırlanıyor');
    const paket = (await program.call('GetPaketOrders')).find((o) => o.customer?.name === name);
    await program.call('SetPaketState', paket.id, 'hazır');
    await expect(mine).toHaveAttribute('data-state', 'hazır');
    // And the phone moves it on too.
    await mine.getByTestId('paket-advance').tap();
    await expect(mine).toHaveAttribute('data-state', 'yolda');
    await expect.poll(async () => (await program.call('GetOrder', paket.id)).paket_state).toBe('yolda');
    await expectFits(page);
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/phone-paket-${viewport.width}x${viewport.height}.png` });
    await context.close();
  });
}

test('two tables join from the phone: the other table\'s order comes in', async ({ browser }) => {
  const tables = await program.call('GetTables');
  const [a, b] = ['Masa 9', 'Masa 10'].map((n) => tables.find((t) => t.name === n));
  const menu = await program.call('GetAllMenuItems');
  const adana = menu.find((m) => m.name === 'Adana Kebap');
  const admin = (await program.call('GetAllUsers')).find((u) => u.role === 'admin');
  const oa = await program.call('CreateOrder', a.id, admin.id, 'dine_in');
  await program.call('AddOrderItem', oa.id, adana.id, 1, '', admin.id);
  const ob = await program.call('CreateOrder', b.id, admin.id, 'dine_in');
  await program.call('AddOrderItem', ob.id, adana.id, 2, '', admin.id);

  const { context, page } = await phone(browser, PHONES[1]);
  await page.locator('[data-testid=table-tile][data-table-name="Masa 9"]').tap();
  await page.getByTestId('tab-order').tap();
  await page.getByTestId('merge-order').tap();
  await page.locator('[data-testid=merge-target][data-table-name="Masa 10"]').tap();
  await page.getByTestId('merge-confirm').tap();
  await expect(page.locator('[data-testid=order-line][data-item-name="Adana Kebap"]')).toHaveCount(2);
  await expect.poll(async () => (await program.call('GetOrder', ob.id)).status).toBe('merged');
  const merged = await program.call('GetOrder', oa.id);
  expect(merged.items.reduce((s, i) => s + i.quantity, 0)).toBe(3);
  await context.close();
});
