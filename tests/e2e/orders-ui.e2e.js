// The orders board against the bridge stand-in: labels and buttons per
// status, event-driven reloads, and the failure paths the real program
// rarely takes.
import { test, expect } from '@playwright/test';
import { withBridge } from './mock-backend.js';

test.use({ timezoneId: 'Europe/Istanbul' });

const STATUSES = ['new', 'sent', 'preparing', 'ready', 'served', 'cancelled', 'paid'];

function boardOrder(overrides = {}) {
  return {
    id: 'o1',
    order_number: '20250301-0007',
    status: 'open',
    table: { name: 'Masa 3' },
    created_at: '2025-03-01T09:05:00+03:00',
    grand_total: 43500,
    items: STATUSES.map((s, i) => ({ id: `i-${s}`, name: `Ürün ${s}`, quantity: i + 1, status: s })),
    ...overrides,
  };
}

const summary = { cash_total: 125000, card_total: 98050, grand_total: 223050 };
const row = (page, status) => page.locator(`[data-testid=order-item][data-item-name="Ürün ${status}"]`);

test('every item status has its label, colour and buttons', async ({ page }) => {
  await withBridge(page, { GetOpenOrders: () => [boardOrder()], GetDailySummary: () => summary });
  await page.getByTestId('nav-orders').click();

  await expect(page.getByText('Açık Siparişler (1)')).toBeVisible();
  await expect(page.getByTestId('summary-cash')).toHaveText('1.250,00 ₺');
  await expect(page.getByTestId('summary-card')).toHaveText('980,50 ₺');
  await expect(page.getByTestId('summary-total')).toHaveText('2.230,50 ₺');
  const card = page.getByTestId('order-card');
  await expect(card).toContainText('#20250301-0007');
  await expect(card).toContainText('Açık');
  await expect(card).toContainText('Masa 3');
  await expect(card).toContainText('09:05');
  await expect(card).toContainText('435,00 ₺');

  const expected = {
    new: ['Yeni', 'rgb(243, 156, 18)', []],
    sent: ['Gönderildi', 'rgb(230, 126, 34)', ['Hazır', 'İptal']],
    preparing: ['Hazırlanıyor', 'rgb(230, 126, 34)', ['Hazır', 'İptal']],
    ready: ['Hazır', 'rgb(46, 204, 113)', ['Servis', 'İptal']],
    served: ['Servis Edildi', 'rgb(52, 152, 219)', []],
    cancelled: ['İptal', 'rgb(231, 76, 60)', []],
    paid: ['paid', 'rgb(153, 153, 153)', []],
  };
  for (const [status, [label, color, buttons]] of Object.entries(expected)) {
    const r = row(page, status);
    await expect(r.locator('.item-status'), status).toHaveText(label);
    await expect(r.locator('.item-status'), status).toHaveCSS('color', color);
    await expect(r.getByRole('button'), status).toHaveText(buttons);
  }
  await expect(row(page, 'cancelled')).toContainText('İPTAL');
  await expect(row(page, 'cancelled').locator('.item-name')).toHaveCSS('text-decoration-line', 'line-through');
});

test('order status labels, the green ready card and an order without a table', async ({ page }) => {
  const orders = [
    boardOrder({ id: 'a', order_number: 'A', status: 'ready', items: [] }),
    boardOrder({ id: 'b', order_number: 'B', status: 'preparing', items: [], table: null }),
    boardOrder({ id: 'c', order_number: 'C', status: 'odd', items: [] }),
  ];
  await withBridge(page, { GetOpenOrders: () => orders, GetDailySummary: () => summary });
  await page.getByTestId('nav-orders').click();
  const cards = page.getByTestId('order-card');
  await expect(cards).toHaveCount(3);
  await expect(cards.nth(0)).toHaveClass(/ready/);
  await expect(cards.nth(0).locator('.status')).toHaveText('Hazır');
  await expect(cards.nth(1)).not.toHaveClass(/ready/);
  await expect(cards.nth(1).locator('.status')).toHaveText('Hazırlanıyor');
  await expect(cards.nth(1)).not.toContainText('Masa 3');
  await expect(cards.nth(2).locator('.status')).toHaveText('odd');
  await expect(cards.nth(2).locator('.status')).toHaveCSS('color', 'rgb(153, 153, 153)');
});

test('with no open orders the summary still shows today\'s totals', async ({ page }) => {
  await withBridge(page, { GetOpenOrders: () => [], GetDailySummary: () => summary });
  await page.getByTestId('nav-orders').click();
  await expect(page.getByText('Açık Siparişler (0)')).toBeVisible();
  await expect(page.getByText('Açık sipariş yok')).toBeVisible();
  await expect(page.getByTestId('summary-total')).toHaveText('2.230,50 ₺');
});

test('each of the nine events reloads the board until the screen is left', async ({ page }) => {
  const bridge = await withBridge(page, { GetOpenOrders: () => [], GetDailySummary: () => summary });
  await page.getByTestId('nav-orders').click();
  await expect(page.getByText('Açık sipariş yok')).toBeVisible();
  const types = [
    'order.created', 'order.updated', 'order.item_added', 'order.sent_to_kitchen', 'order.status_changed',
    'order.cancelled', 'order.item_cancelled', 'payment.received', 'payment.completed',
  ];
  // The tables screen reads open orders too (for its cards); the daily
  // summary is read only by the board, so it marks the board's reloads.
  for (const type of types) {
    const before = bridge.count('GetDailySummary');
    bridge.mock.emit(type, {});
    await expect.poll(() => bridge.count('GetDailySummary'), { message: type }).toBe(before + 1);
  }
  bridge.mock.emit('order.unknown', {});

  await page.getByTestId('nav-tables').click();
  const after = bridge.count('GetDailySummary');
  bridge.mock.emit('order.created', {});
  await page.waitForTimeout(300);
  expect(bridge.count('GetDailySummary')).toBe(after);
});

test('refused actions: a status change leaves the board, a cancellation shows "İptal hatası"', async ({ page }) => {
  const order = boardOrder();
  const bridge = await withBridge(page, {
    GetOpenOrders: () => [order],
    GetDailySummary: () => summary,
    UpdateOrderItemStatus: () => { throw 'geçersiz durum geçişi'; },
    CancelOrderItem: () => { throw 'kalem iptal edilemez'; },
  });
  await page.getByTestId('nav-orders').click();
  await row(page, 'sent').getByRole('button', { name: 'Hazır' }).click();
  await expect.poll(() => bridge.count('UpdateOrderItemStatus')).toBe(1);
  expect(bridge.calls.find((c) => c.op === 'UpdateOrderItemStatus').args).toEqual(['i-sent', 'ready']);
  await expect(row(page, 'sent')).toContainText('Gönderildi');
  await expect(page.getByTestId('toast')).toContainText('geçersiz durum geçişi');

  await row(page, 'ready').getByRole('button', { name: 'İptal' }).click();
  await page.getByTestId('confirm-dialog').getByRole('button', { name: 'Evet' }).click();
  await expect(page.getByTestId('toast').filter({ hasText: 'İptal hatası' })).toContainText('kalem iptal edilemez');
  expect(bridge.calls.find((c) => c.op === 'CancelOrderItem').args).toEqual(['i-ready']);
});

test('a failed reload keeps the board that was shown', async ({ page }) => {
  let fail = false;
  await withBridge(page, {
    GetOpenOrders: () => { if (fail) throw 'veritabanı meşgul'; return [boardOrder()]; },
    GetDailySummary: () => summary,
  });
  await page.getByTestId('nav-orders').click();
  await expect(page.getByTestId('order-card')).toHaveCount(1);
  fail = true;
  await page.getByRole('button', { name: 'Yenile' }).click();
  await page.waitForTimeout(300);
  await expect(page.getByTestId('order-card')).toHaveCount(1);
  await expect(page.getByTestId('summary-total')).toHaveText('2.230,50 ₺');
});
