// The kitchen screen on a 1920×1080 TV nobody touches, and on the 1280×800
// tablet, against the real program: the cards use the width, the item text
// is readable across the kitchen, and sound says what it really does.
import { test, expect } from '@playwright/test';
import { useProgram, PINS } from './program.js';

// Demo items with portions made plain: these tests are about one-tap adding.
const program = useProgram(test, { plainItems: ['Adana Kebap', 'Lahmacun'] });
test.beforeAll(async () => {
  await expect
    .poll(async () => (await fetch(`${program.waiterOrigin}/api/health`).catch(() => null))?.status ?? 0, { timeout: 20000 })
    .toBe(200);
  // A few tickets, straight through the desk bridge.
  const [tables, users, items] = await Promise.all([program.call('GetTables'), program.call('GetAllUsers'), program.call('GetAllMenuItems')]);
  const waiter = users.find((u) => u.role === 'waiter');
  for (const [t, name] of [['Masa 1', 'Adana Kebap'], ['Masa 2', 'Lahmacun'], ['Masa 3', 'Mercimek Çorbası']]) {
    const o = await program.call('CreateOrder', tables.find((x) => x.name === t).id, waiter.id, 'dine_in');
    await program.call('AddOrderItem', o.id, items.find((i) => i.name === name).id, 2, '', waiter.id);
    await program.call('SendToKitchen', o.id);
  }
});

async function kitchenOn(browser, viewport, hasTouch) {
  const context = await browser.newContext({ viewport, hasTouch });
  const page = await context.newPage();
  await page.goto(`${program.waiterOrigin}/`);
  for (const d of PINS.kitchen) await page.getByRole('button', { name: d, exact: true }).click();
  await page.getByTestId('login-submit').click();
  await expect(page.getByTestId('kitchen-card')).toHaveCount(3);
  return { context, page };
}

// Item font size, and how much of the width the row of cards spans.
const measure = (page) =>
  page.evaluate(() => {
    const cards = [...document.querySelectorAll('[data-testid=kitchen-card]')].map((c) => c.getBoundingClientRect());
    return {
      itemPx: parseFloat(getComputedStyle(document.querySelector('[data-testid=kitchen-line] .item')).fontSize),
      span: Math.max(...cards.map((r) => r.right)) - Math.min(...cards.map((r) => r.left)),
      scrollWidth: document.documentElement.scrollWidth,
    };
  });

for (const [viewport, hasTouch, minItemPx] of [
  [{ width: 1920, height: 1080 }, false, 28],
  [{ width: 1280, height: 800 }, true, 19],
]) {
  test(`${viewport.width}×${viewport.height}: three tickets fill the width with items of at least ${minItemPx} px`, async ({ browser }) => {
    const { context, page } = await kitchenOn(browser, viewport, hasTouch);
    const m = await measure(page);
    expect(m.itemPx).toBeGreaterThanOrEqual(minItemPx);
    expect(m.span).toBeGreaterThan(viewport.width * 0.9);
    expect(m.scrollWidth).toBeLessThanOrEqual(viewport.width);
    await context.close();
  });
}

test('sound is a choice kept on the screen, and a refused autoplay is said in Turkish, never shown as on', async ({ browser }) => {
  const { context, page } = await kitchenOn(browser, { width: 1920, height: 1080 }, false);
  const sound = page.getByTestId('kitchen-sound');
  // Headless Chromium may or may not let audio start untouched; either way
  // the screen reports what the browser did.
  const state = await sound.getAttribute('data-state');
  expect(['on', 'blocked']).toContain(state);
  if (state === 'blocked') {
    await expect(page.getByTestId('kitchen-sound-blocked')).toContainText('Ekrana bir kez dokunun');
  } else {
    await expect(sound).toHaveText(/Ses açık/);
  }
  await sound.click();
  await expect(sound).toHaveAttribute('data-state', 'off');
  await expect(sound).toHaveText(/Ses kapalı/);
  await expect(page.getByTestId('kitchen-sound-blocked')).toHaveCount(0);
  await page.reload();
  await expect(page.getByTestId('kitchen-sound')).toHaveAttribute('data-state', 'off');
  await context.close();
});
