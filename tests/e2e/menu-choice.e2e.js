// Portions, options and "Tükendi" against the real program (browser shell,
// waiter server, real SQLite file). The menu is seeded through the bridge in
// each test, so the demo menu may change without breaking them:
//   the handheld (390×844): "Türk Kahvesi" → "Orta" → Ekle → the line shows
//     "Orta" and the ticket prints it;
//   the desk (1024×768): the chooser adds "1,5 Porsiyon" with an extra;
//   the kitchen screen (1280×800): an item marked out greys on the handheld
//     and the desk at once and is refused by the program.
// Shots of the phone chooser and the kitchen list go to SHOTS_DIR when set.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test, expect } from '@playwright/test';
import { useProgram, loginWithPin, PINS } from './program.js';

const program = useProgram(test);
const SHOTS = process.env.SHOTS_DIR ?? '';
test.beforeAll(async () => {
  if (SHOTS) fs.mkdirSync(SHOTS, { recursive: true });
  await expect
    .poll(async () => (await fetch(`${program.waiterOrigin}/api/health`).catch(() => null))?.status ?? 0, { timeout: 20000 })
    .toBe(200);
});

const PHONE = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };
const TABLET = { viewport: { width: 1280, height: 800 }, hasTouch: true };

async function allItems() {
  return program.call('GetAllMenuItems');
}

// An item by name (created in the first category when the menu has none).
async function itemNamed(name, price) {
  const found = (await allItems()).find((m) => m.name === name);
  if (found) return found;
  const [cat] = await program.call('GetCategories');
  await program.call('CreateMenuItem', cat.id, name, price, 10, 0);
  return (await allItems()).find((m) => m.name === name);
}

// A shared group by name, saved with exactly these options.
async function groupNamed(name, min, max, options) {
  const old = (await program.call('GetOptionGroups')).find((g) => g.name === name);
  const byName = new Map((old?.options ?? []).map((o) => [o.name, o.id]));
  const group = { name, min, max, options: options.map(([n, d]) => (byName.has(n) ? { id: byName.get(n), name: n, price_delta: d } : { name: n, price_delta: d })) };
  if (old) group.id = old.id;
  const saved = await program.call('SaveOptionGroup', group);
  return saved?.id ? saved : (await program.call('GetOptionGroups')).find((g) => g.name === name);
}

// Every station prints to a file of its own; returns their paths.
async function ticketFiles() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brivex-choice-'));
  await program.call('SetPrinterCharMode', 'utf8');
  const files = {};
  for (const s of ['kitchen', 'bar']) {
    files[s] = path.join(dir, `${s}.bin`);
    await program.call('ConfigurePrinterStation', s, 'file', files[s], true, true);
  }
  return files;
}
const printed = (files) => Object.values(files).map((f) => (fs.existsSync(f) ? fs.readFileSync(f).toString('utf8') : '')).join('\n');

async function phone(browser) {
  const context = await browser.newContext(PHONE);
  const page = await context.newPage();
  await page.goto(`${program.waiterOrigin}/`);
  for (const d of PINS.waiter) await page.getByRole('button', { name: d, exact: true }).tap();
  await page.getByTestId('login-submit').tap();
  await expect(page.getByTestId('user-name')).toBeVisible();
  return { context, page };
}

async function openTable(page, name) {
  await page.locator(`[data-testid=table-tile][data-table-name="${name}"]`).tap();
  await expect(page.getByTestId('order-table')).toHaveText(name);
}

async function fits(page, testid) {
  const box = await page.getByTestId(testid).evaluate((el) => ({ sh: el.scrollHeight, ch: el.clientHeight, sw: el.scrollWidth, cw: el.clientWidth, top: el.getBoundingClientRect().top }));
  expect(box.sh, 'no vertical scrolling').toBeLessThanOrEqual(box.ch);
  expect(box.sw, 'no horizontal overflow').toBeLessThanOrEqual(box.cw);
  expect(box.top).toBeGreaterThanOrEqual(0);
  for (const b of await page.getByTestId(testid).locator('button').all()) {
    const r = await b.boundingBox();
    expect(Math.min(r.width, r.height), await b.innerText()).toBeGreaterThanOrEqual(44);
  }
}

test('handheld: Türk Kahvesi → Orta → Ekle; the line shows Orta and the ticket prints it', async ({ browser }) => {
  const files = await ticketFiles();
  const kahve = await itemNamed('Türk Kahvesi', 9000);
  const seker = await groupNamed('Şeker', 1, 1, [['Sade', 0], ['Orta', 0], ['Şekerli', 0]]);
  await program.call('SetMenuItemOptionGroups', kahve.id, [seker.id]);
  await program.call('SaveMenuItemPortions', kahve.id, []);
  await program.call('SetMenuItemAvailability', kahve.id, true, null);

  const { context, page } = await phone(browser);
  await openTable(page, 'Masa 6');
  await page.getByTestId('menu-search').fill('kahve');
  await page.locator('[data-testid=menu-item][data-item-name="Türk Kahvesi"]').tap();
  const sheet = page.getByTestId('choice-sheet');
  await expect(sheet).toBeVisible();
  // a required group holds "Ekle" back
  await page.getByTestId('choice-add').tap();
  await expect(sheet.getByTestId('choice-group-error')).toHaveText('seçim gerekli: Şeker');
  await sheet.locator('[data-testid=choice-option][data-name="Orta"]').tap();
  await fits(page, 'choice-sheet');
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, 'phone-chooser-coffee-390x844.png') });
  await page.getByTestId('choice-add').tap();
  await expect(sheet).toHaveCount(0);

  await page.getByTestId('tab-order').tap();
  const line = page.locator('[data-testid=order-line][data-item-name="Türk Kahvesi"]');
  await expect(line.getByTestId('line-options')).toHaveText('+ Orta');
  await expect(line).toHaveAttribute('data-pending', '');
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, 'phone-order-line-options-390x844.png') });
  await page.getByTestId('send-kitchen').tap();
  await expect(line).toHaveAttribute('data-status', 'sent');
  await expect.poll(() => printed(files)).toContain('Orta');
  expect(printed(files)).toMatch(/Türk Kahvesi|TÜRK KAHVESİ/);

  // the program kept the option on the line
  const order = await program.call('GetOrderByTable', (await program.call('GetTables')).find((t) => t.name === 'Masa 6').id);
  const kept = order.items.find((i) => i.name === 'Türk Kahvesi');
  expect(kept.options.map((o) => o.name)).toEqual(['Orta']);
  expect(kept.unit_price).toBe(kahve.price); // "Orta" costs nothing more
  await context.close();
});

test('handheld: a typical item (2 portions, 2 groups of up to 6) fits 360×780 and 390×844 without scrolling', async ({ browser }) => {
  const urfa = await itemNamed('Urfa Kebap', 30000);
  await program.call('SaveMenuItemPortions', urfa.id, [{ name: 'Porsiyon', price: 30000 }, { name: '1,5 Porsiyon', price: 42000 }]);
  const pisirme = await groupNamed('Pişirme', 1, 1, [['Az pişmiş', 0], ['Orta pişmiş', 0], ['İyi pişmiş', 0]]);
  const ekstra = await groupNamed('Ekstralar', 0, 3, [['Ekstra peynir', 2000], ['Ekstra lavaş', 1000], ['Peynirsiz', -1000], ['Acılı', 0], ['Soğansız', 0], ['Sucuk', 3500]]);
  await program.call('SetMenuItemOptionGroups', urfa.id, [ekstra.id, pisirme.id]);
  await program.call('SetMenuItemAvailability', urfa.id, true, null);
  for (const viewport of [{ width: 360, height: 780 }, { width: 390, height: 844 }]) {
    const context = await browser.newContext({ ...PHONE, viewport });
    const page = await context.newPage();
    await page.goto(`${program.waiterOrigin}/`);
    for (const d of PINS.waiter) await page.getByRole('button', { name: d, exact: true }).tap();
    await page.getByTestId('login-submit').tap();
    await openTable(page, 'Masa 9');
    await page.getByTestId('menu-search').fill('Urfa');
    await page.locator('[data-testid=menu-item][data-item-name="Urfa Kebap"]').tap();
    const sheet = page.getByTestId('choice-sheet');
    // the required group comes first whatever the item's order
    await expect(sheet.getByTestId('choice-group').first()).toHaveAttribute('data-name', 'Pişirme');
    await sheet.locator('[data-testid=choice-portion][data-name="1,5 Porsiyon"]').tap();
    await sheet.locator('[data-testid=choice-option][data-name="Az pişmiş"]').tap();
    await sheet.locator('[data-testid=choice-option][data-name="Ekstra peynir"]').tap();
    await sheet.locator('[data-testid=choice-option][data-name="Soğansız"]').tap();
    await expect(page.getByTestId('choice-total')).toHaveText('440,00 ₺');
    await fits(page, 'choice-sheet');
    if (SHOTS) await page.screenshot({ path: path.join(SHOTS, `phone-chooser-${viewport.width}x${viewport.height}.png`) });
    await context.close();
  }
});

test('desk at 1024×768: the chooser adds a 1,5 Porsiyon with an extra at the right price', async ({ page }) => {
  const adana = await itemNamed('Adana Kebap', 30000);
  await program.call('SaveMenuItemPortions', adana.id, [{ name: 'Porsiyon', price: 30000 }, { name: '1,5 Porsiyon', price: 42000 }]);
  const ekstra = await groupNamed('Ekstralar', 0, 3, [['Ekstra peynir', 2000], ['Ekstra lavaş', 1000], ['Peynirsiz', -1000]]);
  await program.call('SetMenuItemOptionGroups', adana.id, [ekstra.id]);
  await program.call('SetMenuItemAvailability', adana.id, true, null);

  await page.setViewportSize({ width: 1024, height: 768 });
  await page.goto(program.url);
  await loginWithPin(page, PINS.admin);
  await page.locator('[data-testid=table-card][data-table-name="Masa 7"]').click();
  await page.getByTestId('menu-search').fill('Adana');
  await page.locator('[data-testid=menu-item][data-item-name="Adana Kebap"]').click();
  const dialog = page.getByTestId('choice-dialog');
  await expect(dialog).toBeVisible();
  await dialog.locator('[data-testid=choice-portion][data-name="1,5 Porsiyon"]').click();
  await dialog.locator('[data-testid=choice-option][data-name="Ekstra peynir"]').click();
  await expect(page.getByTestId('choice-total')).toHaveText('440,00 ₺');
  await expect(dialog.locator('[data-testid=choice-option][data-name="Peynirsiz"]')).toContainText('\u221210,00 ₺');
  await page.getByTestId('choice-add').click();
  await expect(dialog).toHaveCount(0);

  const line = page.locator('[data-testid=line-new][data-item-name="Adana Kebap (1,5 Porsiyon)"]');
  await expect(line).toBeVisible();
  await expect(line.getByTestId('line-options')).toContainText('Ekstra peynir');
  await expect(line).toContainText('440,00 ₺');
  await expect(page.getByTestId('remaining-total')).toHaveText('440,00 ₺');

  // the same choice again is the same line, raised
  await page.locator('[data-testid=menu-item][data-item-name="Adana Kebap"]').click();
  await dialog.locator('[data-testid=choice-portion][data-name="1,5 Porsiyon"]').click();
  await dialog.locator('[data-testid=choice-option][data-name="Ekstra peynir"]').click();
  await page.getByTestId('choice-add').click();
  await expect(line.getByTestId('qty')).toHaveText('2');
  await expect(page.getByTestId('remaining-total')).toHaveText('880,00 ₺');
  await expect(page.locator('[data-testid=line-new]')).toHaveCount(1);

  // the orders board reads the option under the line too
  await page.getByTestId('nav-orders').click();
  const boardLine = page.locator('[data-testid=order-item][data-item-name="Adana Kebap (1,5 Porsiyon)"]');
  await expect(boardLine.getByTestId('order-item-option')).toHaveText('+ Ekstra peynir');
});

test('kitchen 1280×800: an item marked out greys on the handheld and the desk at once and the program refuses it', async ({ browser }) => {
  const lahmacun = await itemNamed('Lahmacun', 9000);
  // a plain item here, so the only refusal left is its being out
  await program.call('SaveMenuItemPortions', lahmacun.id, []);
  await program.call('SetMenuItemOptionGroups', lahmacun.id, []);
  await program.call('SetMenuItemAvailability', lahmacun.id, true, null);
  const { context: phoneCtx, page: phonePage } = await phone(browser);
  await openTable(phonePage, 'Masa 8');
  await phonePage.getByTestId('menu-search').fill('Lahmacun');
  const tile = phonePage.locator('[data-testid=menu-item][data-item-name="Lahmacun"]');
  await expect(tile).toHaveAttribute('data-sold-out', 'false');

  // the desk looks at the same item
  const desk = await browser.newPage({ viewport: { width: 1024, height: 768 } });
  await desk.goto(program.url);
  await loginWithPin(desk, PINS.admin);
  await desk.locator('[data-testid=table-card][data-table-name="Masa 11"]').click();
  await desk.getByTestId('menu-search').fill('Lahmacun');
  const deskTile = desk.locator('[data-testid=menu-item][data-item-name="Lahmacun"]');
  await expect(deskTile).toHaveAttribute('data-sold-out', 'false');

  const context = await browser.newContext(TABLET);
  const page = await context.newPage();
  await page.goto(`${program.waiterOrigin}/`);
  for (const d of PINS.kitchen) await page.getByRole('button', { name: d, exact: true }).click();
  await page.getByTestId('login-submit').click();
  // the coffee sent from the handheld above shows its option under it
  await page.getByTestId('kitchen-filter-all').click();
  const coffee = page.locator('[data-testid=kitchen-line][data-item-name="Türk Kahvesi"]');
  await expect(coffee.getByTestId('kitchen-line-option')).toHaveText(['+ Orta']);
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, 'kitchen-board-1280x800.png') });
  const header = await page.locator('header').evaluate((el) => ({ sw: el.scrollWidth, cw: el.clientWidth }));
  expect(header.sw).toBeLessThanOrEqual(header.cw);
  await page.getByTestId('kitchen-soldout-open').click();
  const row = page.locator('[data-testid=soldout-row][data-item-name="Lahmacun"]');
  await expect(row).toHaveAttribute('data-available', 'true');

  // a count first: "son 3" on the handheld
  await row.getByTestId('soldout-count').fill('3');
  await row.getByTestId('soldout-count-save').click();
  await expect(phonePage.locator('[data-testid=menu-item][data-item-name="Lahmacun"] [data-testid=remaining-badge]')).toHaveText('son 3');

  await row.getByTestId('soldout-toggle').click();
  await expect(page.locator('[data-testid=soldout-row][data-item-name="Lahmacun"]')).toHaveAttribute('data-available', 'false');
  await expect(tile).toHaveAttribute('data-sold-out', 'true');
  await expect(tile.getByTestId('sold-out')).toHaveText('Tükendi');
  await expect(deskTile).toHaveAttribute('data-sold-out', 'true');
  if (SHOTS) await phonePage.screenshot({ path: path.join(SHOTS, 'phone-menu-soldout-390x844.png') });
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, 'kitchen-soldout-1280x800.png') });
  expect((await allItems()).find((m) => m.id === lahmacun.id).available).toBe(false);
  // a handheld that missed the change is refused by the program
  const post = (route, body, token) => fetch(`${program.waiterOrigin}${route}`, {
    method: 'POST', headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) }, body: JSON.stringify(body),
  });
  const login = await (await post('/api/auth/login', { pin: PINS.waiter })).json();
  const table = (await program.call('GetTables')).find((t) => t.name === 'Masa 10');
  const order = await (await post('/api/orders', { table_id: table.id, order_type: 'dine_in' }, login.access_token)).json();
  const refused = await post('/api/orders/add-item', { order_id: order.id, menu_item_id: lahmacun.id, quantity: 1, note: '' }, login.access_token);
  expect(refused.status).toBe(409);
  expect((await refused.json()).error).toBe('ürün tükendi: Lahmacun');
  await post('/api/orders/release-empty', { order_id: order.id }, login.access_token);

  // and back on sale from the same list
  await page.locator('[data-testid=soldout-row][data-item-name="Lahmacun"]').getByTestId('soldout-toggle').click();
  await expect(tile).toHaveAttribute('data-sold-out', 'false');
  await expect(deskTile).toHaveAttribute('data-sold-out', 'false');
  await program.call('SetMenuItemAvailability', lahmacun.id, true, null);
  await desk.close();
  await context.close();
  await phoneCtx.close();
});
