// The kitchen's wall screen on a landscape tablet (1280×800, touch) against
// the real program: a waiter's send appears live, taps move lines on, the
// desk sees "Hazır", a cancelled line stays struck through, a finished card
// can be recalled, and a failed kitchen print shows a banner.
import fs from 'node:fs';
import path from 'node:path';
import { test, expect } from '@playwright/test';
import { useProgram, loginWithPin, freePort, PINS } from './program.js';

// Demo items with portions made plain: these tests are about one-tap adding.
const program = useProgram(test, { plainItems: ['Adana Kebap'] });
const TABLET = { viewport: { width: 1280, height: 800 }, hasTouch: true };

test.beforeAll(async () => {
  await expect
    .poll(async () => (await fetch(`${program.waiterOrigin}/api/health`).catch(() => null))?.status ?? 0, { timeout: 20000 })
    .toBe(200);
});

// A handheld, straight through the waiter API: log in, open the table, add, send.
async function waiterSends(tableName, lines) {
  const post = async (path, body, token) => {
    const res = await fetch(`${program.waiterOrigin}${path}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
      body: JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${path}: ${json.error}`);
    return json;
  };
  const login = await post('/api/auth/login', { pin: PINS.waiter });
  const token = login.access_token;
  const table = (await program.call('GetTables')).find((t) => t.name === tableName);
  const items = (await program.call('GetCategoriesWithItems')).flatMap((c) => c.items ?? []);
  let order = await post('/api/orders', { table_id: table.id, order_type: 'dine_in' }, token);
  for (const [name, quantity, note] of lines) {
    const item = items.find((i) => i.name === name);
    order = await post('/api/orders/add-item', { order_id: order.id, menu_item_id: item.id, quantity, note, user_id: login.user.id }, token);
  }
  return post('/api/orders/send-to-kitchen', { order_id: order.id }, token);
}

async function kitchenLogin(browser) {
  const context = await browser.newContext(TABLET);
  const page = await context.newPage();
  await page.goto(`${program.waiterOrigin}/`);
  for (const d of PINS.kitchen) await page.getByRole('button', { name: d, exact: true }).click();
  await page.getByTestId('login-submit').click();
  await expect(page.getByTestId('kitchen-screen')).toBeVisible();
  return { context, page };
}

const card = (page, orderNumber) => page.locator(`[data-testid=kitchen-card][data-order-number="${orderNumber}"]`);
const kline = (c, name) => c.locator(`[data-testid=kitchen-line][data-item-name="${name}"]`);

test('a waiter\'s ticket appears live; taps make it "Hazır" and the desk sees it; a cancelled line stays struck through', async ({ browser }) => {
  const { context, page } = await kitchenLogin(browser);
  await expect(page.getByTestId('kitchen-filter-kitchen')).toHaveClass(/active/);

  const order = await waiterSends('Masa 4', [['Adana Kebap', 2, 'acısız'], ['Mercimek Çorbası', 1, '']]);
  const c = card(page, order.order_number);
  await expect(c).toBeVisible(); // live, no reload
  await expect(c).toContainText('Masa 4');
  await expect(c).toContainText('Garson');
  await expect(c.getByTestId('kitchen-age')).toHaveText('0 dk');
  await expect(c).toHaveAttribute('data-tone', 'fresh');
  await expect(kline(c, 'Adana Kebap')).toContainText('2×');
  await expect(kline(c, 'Adana Kebap').locator('.note')).toHaveText('acısız');

  fs.mkdirSync(path.join('artifacts', 'screens'), { recursive: true });
  await page.screenshot({ path: path.join('artifacts', 'screens', 'kitchen-1280.png') });

  // One tap: preparing; another: ready.
  await kline(c, 'Adana Kebap').click();
  await expect(kline(c, 'Adana Kebap')).toHaveAttribute('data-status', 'preparing');
  await expect(kline(c, 'Adana Kebap')).toContainText('Hazırlanıyor');
  await kline(c, 'Adana Kebap').click();
  await expect(kline(c, 'Adana Kebap')).toHaveAttribute('data-status', 'ready');

  // The desk's orders board shows the line as "Hazır".
  const desk = await browser.newPage();
  await desk.goto(program.url);
  await loginWithPin(desk, PINS.admin);
  await desk.getByTestId('nav-orders').click();
  const deskCard = desk.locator(`[data-testid=order-card][data-order-number="${order.order_number}"]`);
  await expect(deskCard.locator('[data-testid=order-item][data-item-name="Adana Kebap"]')).toContainText('Hazır');

  // Cancelled on the desk: struck through with "İPTAL" on the kitchen screen.
  const soup = order.items.find((i) => i.name === 'Mercimek Çorbası');
  await program.call('CancelOrderItem', soup.id);
  const cancelled = kline(c, 'Mercimek Çorbası');
  await expect(cancelled).toHaveAttribute('data-status', 'cancelled');
  await expect(cancelled).toContainText('İPTAL');
  const decoration = await cancelled.locator('.item').evaluate((el) => getComputedStyle(el).textDecorationLine);
  expect(decoration).toContain('line-through');
  await expect(cancelled).toBeDisabled();
  await page.screenshot({ path: path.join('artifacts', 'screens', 'kitchen-1280-cancelled.png') });

  // Every line done: the card leaves and can be recalled; "geri al" brings it back as "preparing".
  await expect(c).toHaveCount(0, { timeout: 15000 });
  await page.getByTestId('kitchen-recall-open').click();
  const entry = page.getByTestId('kitchen-recall-item').filter({ hasText: 'Masa 4' });
  await expect(entry).toContainText('2× Adana Kebap');
  await entry.getByTestId('kitchen-undo').click();
  await expect(kline(card(page, order.order_number), 'Adana Kebap')).toHaveAttribute('data-status', 'preparing');
  await desk.close();
  await context.close();
});

test('"Hepsi hazır" finishes a card; a failed kitchen print shows the banner', async ({ browser }) => {
  const { context, page } = await kitchenLogin(browser);
  const dead = await freePort();
  await program.call('SetPrinterCharMode', 'utf8');
  await program.call('ConfigurePrinterStation', 'kitchen', 'network', `127.0.0.1:${dead}`, true, true);

  const order = await waiterSends('Masa 6', [['Adana Kebap', 1, ''], ['Mercimek Çorbası', 2, '']]);
  const c = card(page, order.order_number);
  await expect(c).toBeVisible();
  await expect(page.getByTestId('kitchen-printer-banner')).toHaveText(/Yazıcı hatası: Mutfak — kağıt\/bağlantı kontrol edin/, { timeout: 20000 });

  await c.getByTestId('kitchen-finish').click();
  await expect(kline(c, 'Mercimek Çorbası')).toHaveAttribute('data-status', 'ready');
  await expect(c).toHaveCount(0, { timeout: 15000 });
  const after = await program.call('GetOrder', order.id);
  expect(after.items.map((i) => i.status)).toEqual(['ready', 'ready']);
  await context.close();
});
