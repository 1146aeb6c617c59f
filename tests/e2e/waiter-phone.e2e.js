// The handheld waiter app on a phone-sized Chromium (touch, 390×844) against
// the real program: the app is the copy compiled into the program (the
// program runs in a temp folder without waiter-app/dist).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test, expect } from '@playwright/test';
import { useProgram, loginWithPin, PINS } from './program.js';

// Demo items with portions made plain: these tests are about one-tap adding.
const program = useProgram(test, { plainItems: ['Adana Kebap', 'Lahmacun'] });
// The waiter server starts listening a moment after the desk's UI line.
test.beforeAll(async () => {
  await expect
    .poll(async () => (await fetch(`${program.waiterOrigin}/api/health`).catch(() => null))?.status ?? 0, { timeout: 20000 })
    .toBe(200);
});
const PHONE = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };

async function phone(browser) {
  const context = await browser.newContext(PHONE);
  // Chromium's offline emulation (and context routes) do not reliably hold
  // back the requests of a page a service worker controls, so a call made
  // "offline" could still reach the program. The page's API calls therefore
  // also ask the test whether it is offline, across reloads.
  let offline = false;
  context.setTestOffline = async (on) => {
    offline = on;
    await context.setOffline(on);
  };
  await context.exposeFunction('__e2eOffline', () => offline);
  await context.addInitScript(() => {
    const real = window.fetch.bind(window);
    window.fetch = async (input, init) => {
      const url = typeof input === 'string' ? input : input.url;
      if (new URL(url, location.href).pathname.startsWith('/api/') && (await window.__e2eOffline())) {
        throw new TypeError('Failed to fetch');
      }
      return real(input, init);
    };
  });
  // Record vibration requests instead of relying on the headless browser.
  await context.addInitScript(() => {
    window.__vibrations = [];
    navigator.vibrate = (p) => {
      window.__vibrations.push(p);
      return true;
    };
  });
  const page = await context.newPage();
  return { context, page };
}

async function phoneLogin(page, pin) {
  await page.goto(`${program.waiterOrigin}/`);
  for (const d of pin) await page.getByRole('button', { name: d, exact: true }).tap();
  await page.getByTestId('login-submit').tap();
  await expect(page.getByTestId('user-name')).toBeVisible();
}

const tile = (page, name) => page.locator(`[data-testid=table-tile][data-table-name="${name}"]`);
const line = (page, name) => page.locator(`[data-testid=order-line][data-item-name="${name}"]`);

async function openTable(page, name) {
  await tile(page, name).tap();
  await expect(page.getByTestId('order-table')).toHaveText(name);
}

async function addBySearch(page, query, itemName) {
  await page.getByTestId('tab-menu').tap();
  await page.getByTestId('menu-search').fill(query);
  await page.locator(`[data-testid=menu-item][data-item-name="${itemName}"]`).tap();
}

const setOffline = (context, offline) => context.setTestOffline(offline);

async function serverOrder(tableName) {
  const tables = await program.call('GetTables');
  const table = tables.find((t) => t.name === tableName);
  return program.call('GetOrderByTable', table.id);
}

test('login refuses a wrong PIN and keeps the session over a reload', async ({ browser }) => {
  const { context, page } = await phone(browser);
  await page.goto(`${program.waiterOrigin}/`);
  for (const d of '0000') await page.getByRole('button', { name: d, exact: true }).tap();
  await page.getByTestId('login-submit').tap();
  await expect(page.getByTestId('login-error')).toHaveText('Geçersiz PIN');
  await phoneLogin(page, PINS.waiter);
  await page.reload();
  await expect(page.getByTestId('user-name')).toBeVisible();
  await expect(page.getByTestId('login')).toHaveCount(0);
  await context.close();
});

test('a free table: search "cay", add with a note, send; the bar ticket prints and the desk sees the table live', async ({ browser }) => {
  const ticketFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'brivex-ticket-')), 'bar.bin');
  await program.call('SetPrinterCharMode', 'utf8');
  await program.call('ConfigurePrinterStation', 'bar', 'file', ticketFile, true, true);

  const desk = await browser.newPage();
  await desk.goto(program.url);
  await loginWithPin(desk, PINS.admin);
  const deskCard = desk.locator('[data-testid=table-card][data-table-name="Masa 3"]');
  await expect(deskCard).not.toHaveClass(/occupied/);

  const { context, page } = await phone(browser);
  await phoneLogin(page, PINS.waiter);
  await openTable(page, 'Masa 3');
  await page.getByTestId('menu-search').fill('cay');
  const cay = page.locator('[data-testid=menu-item][data-item-name="Çay"]');
  await expect(cay).toBeVisible();
  await page.locator('li', { has: cay }).getByTestId('menu-item-note').tap();
  await page.getByTestId('note-chip').filter({ hasText: 'Şekersiz' }).tap();
  await page.getByTestId('note-save').tap();

  await page.getByTestId('tab-order').tap();
  const cayLine = line(page, 'Çay');
  await expect(cayLine).toHaveAttribute('data-pending', '');
  await expect(cayLine.getByTestId('line-note')).toHaveText('Şekersiz');
  await expect(cayLine.getByTestId('line-by')).toHaveText('Ben');
  await expect(page.getByTestId('order-total')).toHaveText('15,00 ₺');
  await expect(deskCard).toHaveClass(/occupied/); // live, without a reload

  await page.getByTestId('send-kitchen').tap();
  await expect(cayLine).toHaveAttribute('data-status', 'sent');
  await expect(cayLine).toContainText('mutfakta');
  await expect(page.getByTestId('send-kitchen')).toHaveText('Mutfağa Gönder (0)');
  await expect.poll(() => (fs.existsSync(ticketFile) ? fs.readFileSync(ticketFile).toString('utf8') : '')).toContain('Şekersiz');
  expect(fs.readFileSync(ticketFile).toString('utf8')).toMatch(/Çay|ÇAY/);

  const order = await serverOrder('Masa 3');
  expect(order.items.map((i) => [i.name, i.quantity, i.note, i.status])).toEqual([['Çay', 1, 'Şekersiz', 'sent']]);
  await context.close();
  await desk.close();
});

test('two phones on one table see each other\'s lines and neither loses one', async ({ browser }) => {
  const a = await phone(browser);
  const b = await phone(browser);
  await phoneLogin(a.page, PINS.waiter);
  await phoneLogin(b.page, PINS.admin);
  await openTable(a.page, 'Masa 4');
  await addBySearch(a.page, 'ayran', 'Ayran');
  await expect.poll(async () => (await serverOrder('Masa 4').catch(() => null))?.items?.length ?? 0).toBe(1);

  await openTable(b.page, 'Masa 4');
  await addBySearch(b.page, 'kola', 'Kola');
  for (const p of [a.page, b.page]) {
    await p.getByTestId('tab-order').tap();
    await expect(line(p, 'Ayran')).toBeVisible();
    await expect(line(p, 'Kola')).toBeVisible();
  }
  // Who added which line is shown.
  await expect(line(a.page, 'Ayran').getByTestId('line-by')).toHaveText('Ben');
  await expect(line(b.page, 'Ayran').getByTestId('line-by')).not.toHaveText('Ben');
  const order = await serverOrder('Masa 4');
  expect(order.items.map((i) => i.name).sort()).toEqual(['Ayran', 'Kola']);
  await a.context.close();
  await b.context.close();
});

test('offline: two items entered, page reloaded offline, back online → each reaches the server exactly once', async ({ browser }) => {
  const { context, page } = await phone(browser);
  await phoneLogin(page, PINS.waiter);
  // The shell is cached by the service worker before the connection drops.
  await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
  await openTable(page, 'Masa 6');
  await addBySearch(page, 'su', 'Su (0.5L)');
  await expect.poll(async () => (await serverOrder('Masa 6').catch(() => null))?.items?.length ?? 0).toBe(1);
  await page.reload(); // now under the service worker's control
  await expect(page.getByTestId('order-table')).toHaveText('Masa 6');

  await setOffline(context, true);
  await addBySearch(page, 'sis', 'Tavuk Şiş');
  await addBySearch(page, 'lahmacun', 'Lahmacun');
  await expect(page.getByTestId('conn-banner')).toContainText('Çevrimdışı');
  await expect(page.getByTestId('conn-banner')).toContainText('2 işlem bekliyor');

  await page.reload();
  await expect(page.getByTestId('order-table')).toHaveText('Masa 6');
  await page.getByTestId('tab-order').tap();
  await expect(line(page, 'Tavuk Şiş')).toHaveAttribute('data-pending', 'add');
  await expect(line(page, 'Lahmacun')).toHaveAttribute('data-pending', 'add');

  await setOffline(context, false);
  await expect(line(page, 'Tavuk Şiş')).toHaveAttribute('data-pending', '', { timeout: 30000 });
  await expect(line(page, 'Lahmacun')).toHaveAttribute('data-pending', '');
  await expect(page.getByTestId('conn-banner')).toHaveAttribute('data-state', 'connected');
  const order = await serverOrder('Masa 6');
  expect(order.items.map((i) => i.name).sort()).toEqual(['Lahmacun', 'Su (0.5L)', 'Tavuk Şiş']);
  await context.close();
});

test('a refused token returns to the login screen and the unsent item is sent after logging in again', async ({ browser }) => {
  const { context, page } = await phone(browser);
  await phoneLogin(page, PINS.waiter);
  await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
  await openTable(page, 'Masa 10');
  await addBySearch(page, 'ayran', 'Ayran');
  await expect.poll(async () => (await serverOrder('Masa 10').catch(() => null))?.items?.length ?? 0).toBe(1);
  await page.reload(); // under the service worker from here on
  await expect(page.getByTestId('order-table')).toHaveText('Masa 10');
  await setOffline(context, true);
  await addBySearch(page, 'kunefe', 'Künefe');
  await expect(page.getByTestId('conn-banner')).toContainText('1 işlem bekliyor');
  // The server no longer accepts the stored tokens (as after a secret change);
  // the page starts again with them while still offline.
  await page.evaluate(() => {
    const s = JSON.parse(localStorage.getItem('brivex.waiter.session'));
    localStorage.setItem('brivex.waiter.session', JSON.stringify({ ...s, access_token: 'x.y.z', refresh_token: 'x.y.z' }));
  });
  await page.reload();
  await expect(page.getByTestId('order-table')).toHaveText('Masa 10');
  await setOffline(context, false);
  await expect(page.getByTestId('login')).toBeVisible({ timeout: 30000 });
  expect((await serverOrder('Masa 10')).items.map((i) => i.name)).toEqual(['Ayran']);
  for (const d of PINS.waiter) await page.getByRole('button', { name: d, exact: true }).tap();
  await page.getByTestId('login-submit').tap();
  await expect.poll(async () => (await serverOrder('Masa 10')).items.map((i) => i.name).sort()).toEqual(['Ayran', 'Künefe']);
  await context.close();
});

test('a new line: quantity stepper, note changed in place, removal', async ({ browser }) => {
  const { context, page } = await phone(browser);
  await phoneLogin(page, PINS.waiter);
  await openTable(page, 'Masa 11');
  await addBySearch(page, 'pilav', 'Pilav');
  await addBySearch(page, 'yogurt', 'Yoğurt');
  await page.getByTestId('tab-order').tap();
  const pilav = line(page, 'Pilav');
  await expect(pilav).toHaveAttribute('data-pending', '');
  await pilav.getByTestId('qty-plus').tap();
  await expect(pilav.getByTestId('qty')).toHaveText('2');
  await pilav.getByTestId('line-note-edit').tap();
  await page.getByTestId('note-input').fill('Tereyağlı');
  await page.getByTestId('note-save').tap();
  await expect(pilav.getByTestId('line-note')).toHaveText('Tereyağlı');
  await expect(pilav).toHaveAttribute('data-pending', '');
  await line(page, 'Yoğurt').getByTestId('line-remove').tap();
  await expect(line(page, 'Yoğurt')).toHaveCount(0);
  await expect(page.getByTestId('order-total')).toHaveText('80,00 ₺');
  const order = await serverOrder('Masa 11');
  expect(order.items.map((i) => [i.name, i.quantity, i.note])).toEqual([['Pilav', 2, 'Tereyağlı']]);
  await context.close();
});

test('a request retried with the same Idempotency-Key adds nothing', async ({ request }) => {
  const login = await (await request.post(`${program.waiterOrigin}/api/auth/login`, { data: { pin: PINS.waiter } })).json();
  const auth = { Authorization: `Bearer ${login.access_token}` };
  const tables = await (await request.get(`${program.waiterOrigin}/api/tables`, { headers: auth })).json();
  const items = await (await request.get(`${program.waiterOrigin}/api/menu-items`, { headers: auth })).json();
  const table = tables.find((t) => t.name === 'Masa 7');
  const order = await (await request.post(`${program.waiterOrigin}/api/orders`, { headers: { ...auth, 'Idempotency-Key': 'e2e-create' }, data: { table_id: table.id } })).json();
  const body = { order_id: order.id, menu_item_id: items.find((i) => i.name === 'Künefe').id, quantity: 1 };
  const first = await request.post(`${program.waiterOrigin}/api/orders/add-item`, { headers: { ...auth, 'Idempotency-Key': 'e2e-add' }, data: body });
  const again = await request.post(`${program.waiterOrigin}/api/orders/add-item`, { headers: { ...auth, 'Idempotency-Key': 'e2e-add' }, data: body });
  expect(first.status()).toBe(200);
  expect(again.status()).toBe(200);
  expect(again.headers()['idempotent-replayed']).toBe('true');
  const other = await request.post(`${program.waiterOrigin}/api/orders/add-item`, { headers: { ...auth, 'Idempotency-Key': 'e2e-add' }, data: { ...body, quantity: 2 } });
  expect(other.status()).toBe(422);
  const stored = await program.call('GetOrder', order.id);
  expect(stored.items.map((i) => [i.name, i.quantity])).toEqual([['Künefe', 1]]);
});

test('a ready line buzzes the phone, is marked served; a sent line is cancelled after confirmation', async ({ browser }) => {
  const { context, page } = await phone(browser);
  // The admin may do both on any order, whatever the waiters' permissions are set to.
  await phoneLogin(page, PINS.admin);
  await openTable(page, 'Masa 8');
  await addBySearch(page, 'adana', 'Adana Kebap');
  await addBySearch(page, 'ayran', 'Ayran');
  await page.getByTestId('tab-order').tap();
  await expect(line(page, 'Ayran')).toHaveAttribute('data-pending', '');
  await page.getByTestId('send-kitchen').tap();
  await expect(line(page, 'Adana Kebap')).toHaveAttribute('data-status', 'sent');

  const order = await serverOrder('Masa 8');
  const kebap = order.items.find((i) => i.name === 'Adana Kebap');
  await program.call('UpdateOrderItemStatus', kebap.id, 'ready');
  await expect(page.getByTestId('toast').filter({ hasText: 'Masa 8 · Adana Kebap hazır' })).toBeVisible();
  expect(await page.evaluate(() => window.__vibrations.length)).toBeGreaterThan(0);
  await line(page, 'Adana Kebap').getByTestId('line-served').tap();
  await expect(line(page, 'Adana Kebap')).toHaveAttribute('data-status', 'served');

  await line(page, 'Ayran').getByTestId('line-cancel').tap();
  await expect(page.getByTestId('cancel-line-title')).toHaveText('Ayran iptal edilsin mi?');
  await page.getByTestId('cancel-reason-chip').filter({ hasText: 'Müşteri vazgeçti' }).tap();
  await page.getByTestId('confirm-yes').tap();
  await expect(line(page, 'Ayran')).toHaveAttribute('data-status', 'cancelled');
  const stored = await serverOrder('Masa 8');
  expect(Object.fromEntries(stored.items.map((i) => [i.name, i.status]))).toEqual({ 'Adana Kebap': 'served', Ayran: 'cancelled' });
  await context.close();
});

test('an action the server refuses is shown with its text, can be dismissed, and is not retried', async ({ browser }) => {
  const { context, page } = await phone(browser);
  await phoneLogin(page, PINS.waiter);
  await openTable(page, 'Masa 9');
  await addBySearch(page, 'humus', 'Humus');
  await expect.poll(async () => (await serverOrder('Masa 9').catch(() => null))?.items?.length ?? 0).toBe(1);

  // Offline, the waiter adds a line; meanwhile the desk cancels the whole order.
  await setOffline(context, true);
  await addBySearch(page, 'ayran', 'Ayran');
  await expect(page.getByTestId('conn-banner')).toContainText('1 işlem bekliyor');
  const order = await serverOrder('Masa 9');
  await program.call('CancelOrder', order.id, 'Müşteri vazgeçti');
  await setOffline(context, false);

  await page.getByTestId('tab-order').tap();
  const refusal = page.getByTestId('refusal');
  await expect(refusal).toBeVisible({ timeout: 30000 });
  await expect(refusal).toContainText('Ekleme · Ayran reddedildi');
  await expect(refusal).toContainText('kapalı siparişe ürün eklenemez');
  await expect(page.getByTestId('conn-banner')).not.toContainText('işlem bekliyor');
  await refusal.getByTestId('refusal-dismiss').tap();
  await expect(refusal).toHaveCount(0);
  const stored = await program.call('GetOrder', order.id);
  expect(stored.items.map((i) => i.name)).toEqual(['Humus']);
  await context.close();
});

test('the desk shows the address handhelds open, with a QR code per LAN address', async ({ page }) => {
  const info = await program.call('GetSystemInfo');
  await page.goto(program.url);
  await loginWithPin(page, PINS.admin);
  await page.getByTestId('nav-settings').click();
  await page.locator('.tab-btn', { hasText: 'İşletme' }).click();
  const urls = page.getByTestId('waiter-urls');
  const port = new URL(program.waiterOrigin).port;
  for (const url of info.waiter_urls) {
    expect(url).toMatch(new RegExp(`^http://\\d+\\.\\d+\\.\\d+\\.\\d+:${port}/$`));
    expect(url).not.toContain('127.0.0.1');
  }
  if (info.waiter_urls.length) {
    await expect(urls).toHaveText(info.waiter_urls.join(' · '));
    await expect(page.getByTestId('waiter-qr')).toHaveCount(info.waiter_urls.length);
    await expect(page.getByTestId('waiter-qr').first().locator('svg path').first()).toBeAttached();
  } else {
    await expect(urls).toHaveText('Bu bilgisayarın yerel ağ adresi bulunamadı');
  }
});
