// Discounts and ikram on a waiter's phone (touch, 360 and 390 wide) against
// the real program: every one needs a manager's PIN, typed on the phone's own
// pad that opens by itself; the order then shows what the desk shows.
import { test, expect } from '@playwright/test';
import { useProgram, PINS } from './program.js';

// One tap adds these demo items (their portions are taken off).
const program = useProgram(test, { plainItems: ['Adana Kebap'] });
test.beforeAll(async () => {
  await expect
    .poll(async () => (await fetch(`${program.waiterOrigin}/api/health`).catch(() => null))?.status ?? 0, { timeout: 20000 })
    .toBe(200);
});

const DEVICES = {
  360: { viewport: { width: 360, height: 780 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 },
  390: { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 },
};
const line = (page, name) => page.locator(`[data-testid=order-line][data-item-name="${name}"]`);

async function tableWithSentOrder(tableName) {
  const [tables, users, items] = await Promise.all([program.call('GetTables'), program.call('GetAllUsers'), program.call('GetAllMenuItems')]);
  const waiter = users.find((u) => u.role === 'waiter');
  const item = (name) => items.find((i) => i.name === name).id;
  const order = await program.call('CreateOrder', tables.find((t) => t.name === tableName).id, waiter.id, 'dine_in');
  await program.call('AddOrderItem', order.id, item('Adana Kebap'), 2, '', waiter.id);
  await program.call('AddOrderItem', order.id, item('Kola'), 2, '', waiter.id);
  await program.call('SendToKitchen', order.id);
  return order.id;
}

async function waiterOnTable(browser, width, tableName) {
  const context = await browser.newContext(DEVICES[width]);
  const page = await context.newPage();
  await page.goto(`${program.waiterOrigin}/`);
  for (const d of PINS.waiter) await page.getByRole('button', { name: d, exact: true }).tap();
  await page.getByTestId('login-submit').tap();
  await page.locator(`[data-testid=table-tile][data-table-name="${tableName}"]`).tap();
  await page.getByTestId('tab-order').tap();
  await expect(line(page, 'Adana Kebap')).toHaveAttribute('data-status', 'sent');
  return { context, page };
}

async function managerApproves(page, pin) {
  const pad = page.getByTestId('approval-sheet');
  await expect(pad).toBeVisible();
  for (const d of pin) await pad.getByTestId('approval-key').filter({ hasText: d }).tap();
  await pad.getByTestId('approval-submit').tap();
}

for (const width of [360, 390]) {
  test(`${width} wide: 10 % off a line from its menu, approved on the phone, recorded with the approver`, async ({ browser }) => {
    const table = width === 360 ? 'Masa 11' : 'Masa 12';
    const orderId = await tableWithSentOrder(table);
    const { context, page } = await waiterOnTable(browser, width, table);

    await line(page, 'Adana Kebap').getByTestId('line-menu').tap();
    await page.getByTestId('line-discount').tap();
    const sheet = page.getByTestId('discount-sheet');
    await sheet.getByTestId('discount-quick').filter({ hasText: '%10' }).tap();
    await sheet.getByTestId('discount-reason').filter({ hasText: 'Müdavim' }).tap();
    await expect(sheet.getByTestId('discount-preview')).toContainText('−36,00 ₺');
    await sheet.getByTestId('discount-apply').tap();

    // a waiter may give nothing alone: the pad opens at once; a wrong PIN is said on it
    await managerApproves(page, '0000');
    await expect(page.getByTestId('approval-error')).not.toHaveText('');
    await managerApproves(page, PINS.admin);
    await expect(page.getByTestId('approval-sheet')).toHaveCount(0);

    await expect(line(page, 'Adana Kebap').getByTestId('line-discount-amount')).toHaveText('−36,00 ₺');
    await expect(page.getByTestId('discount-row')).toContainText('İndirim %10 Müdavim');
    // 360 + 70 − 36
    await expect(page.getByTestId('order-total')).toHaveText('394,00 ₺');
    for (const id of ['line-menu', 'discount-remove', 'order-discount']) {
      const box = await page.getByTestId(id).first().boundingBox();
      expect(box.height, id).toBeGreaterThanOrEqual(44);
      expect(box.x + box.width, id).toBeLessThanOrEqual(width);
    }

    const order = await program.call('GetOrder', orderId);
    const admin = (await program.call('GetAllUsers')).find((u) => u.role === 'admin');
    expect(order.discounts).toEqual([expect.objectContaining({ scope: 'item', kind: 'percent', value: 100, amount: 3600, approved_by: admin.id })]);
    expect(order.grand_total).toBe(39400);
    await context.close();
  });
}

test('ikram of one Kola from the phone, with a reason from the restaurant\'s list: the line splits, shows "İkram" with its price, the total drops by it', async ({ browser }) => {
  const reasons = await program.call('GetDiscountReasons');
  await program.call('SetDiscountReasons', [...reasons, 'Doğum günü']);
  const orderId = await tableWithSentOrder('Masa 13');
  const { context, page } = await waiterOnTable(browser, 390, 'Masa 13');
  await line(page, 'Kola').getByTestId('line-menu').tap();
  await page.getByTestId('line-complimentary-action').tap();
  const sheet = page.getByTestId('complimentary-sheet');
  await sheet.getByTestId('comp-minus').tap();
  await expect(sheet.getByTestId('comp-qty')).toHaveText('1 / 2');
  await sheet.getByTestId('comp-reason').filter({ hasText: 'Doğum günü' }).tap();
  await sheet.getByTestId('comp-confirm').tap();
  await managerApproves(page, PINS.admin);

  const given = line(page, 'Kola').filter({ has: page.getByTestId('line-complimentary') });
  await expect(given).toHaveCount(1);
  await expect(given.getByTestId('line-list-price')).toHaveText('35,00 ₺');
  await expect(page.getByTestId('order-total')).toHaveText('395,00 ₺');
  const order = await program.call('GetOrder', orderId);
  expect(order.items.filter((i) => i.complimentary)).toEqual([
    expect.objectContaining({ name: 'Kola', quantity: 1, list_price: 3500, total_price: 0, complimentary_reason: 'Doğum günü' }),
  ]);
  await context.close();
});
