// Interface behaviour against the in-memory bridge stand-in: the paths the
// real program rarely takes (failures) and the page's own input rules.
import { test, expect } from '@playwright/test';
import { installMock } from './mock-backend.js';
import { enterPin } from './program.js';

const dots = (page) => page.locator('[data-testid=pin-dots] .dot.filled');
const card = (page, name) => page.locator(`[data-testid=table-card][data-table-name="${name}"]`);
const menuItem = (page, name) => page.locator(`[data-testid=menu-item][data-item-name="${name}"]`);
const loginCalls = (mock) => (mock.state.calls ?? []).filter((c) => c.op === 'Login');

async function loggedIn(page) {
  const mock = await installMock(page);
  await page.goto(mock.url);
  await enterPin(page, '1234');
  await expect(page.getByTestId('user-badge')).toContainText('Admin');
  return mock;
}

async function openTableWithSentItem(page) {
  await card(page, 'Masa 3').click();
  await page.getByTestId('category').filter({ hasText: 'Ana Yemekler' }).click();
  await menuItem(page, 'Adana Kebap').click();
  await expect(page.locator('[data-testid=line-new]')).toHaveCount(1);
  await page.getByTestId('send-kitchen').click();
  await expect(page.locator('[data-testid=line-sent]')).toHaveCount(1);
}

test.describe('PIN entry', () => {
  test('keyboard input keeps six digits; short PINs send nothing; Escape and Backspace edit', async ({ page }) => {
    const mock = await installMock(page);
    await page.goto(mock.url);
    for (const d of '123') await page.keyboard.press(d);
    await page.keyboard.press('Enter');
    await expect(page.getByTestId('login-button')).toBeDisabled();
    await expect(page.getByTestId('login-error')).toHaveCount(0);
    expect(loginCalls(mock)).toHaveLength(0);

    for (const d of '4567') await page.keyboard.press(d);
    await expect(dots(page)).toHaveCount(6);
    await page.keyboard.press('Backspace');
    await expect(dots(page)).toHaveCount(5);
    await page.keyboard.press('Escape');
    await expect(dots(page)).toHaveCount(0);

    for (const d of '1234567') await page.keyboard.press(d);
    await page.keyboard.press('Enter');
    await expect(page.getByTestId('login-error')).toHaveText('Geçersiz PIN');
    expect(loginCalls(mock).map((c) => c.args)).toEqual([['123456']]);
  });

  test('the error stays while typing again and the card shakes', async ({ page }) => {
    const mock = await installMock(page);
    await page.goto(mock.url);
    // the shake lasts 500 ms: record it when it happens rather than racing it
    await page.evaluate(() => {
      const card = document.querySelector('[data-testid=login-card]');
      window.__shook = false;
      new MutationObserver(() => { if (card.classList.contains('shake')) window.__shook = true; })
        .observe(card, { attributes: true, attributeFilter: ['class'] });
    });
    await enterPin(page, '0000');
    await expect(page.getByTestId('login-error')).toHaveText('Geçersiz PIN');
    await expect.poll(() => page.evaluate(() => window.__shook)).toBe(true);
    await expect(dots(page)).toHaveCount(0);
    await page.keyboard.press('1');
    await expect(page.getByTestId('login-error')).toHaveText('Geçersiz PIN');
    expect(loginCalls(mock)).toHaveLength(1);
  });
});

test.describe('shell', () => {
  test('logout only tells the bridge to forget the user; the next login starts on the tables screen', async ({ page }) => {
    const mock = await loggedIn(page);
    await expect(page.getByTestId('connected-users')).toHaveText('2 bağlı');
    await expect(page.getByTestId('user-badge').locator('[data-icon=settings]')).toHaveCount(1);
    await page.getByTestId('nav-reports').click();
    await expect(page.getByTestId('nav-reports')).toHaveClass(/active/);
    const before = mock.state.calls.length;
    await page.getByTestId('logout').click();
    await expect(page.getByTestId('login-card')).toBeVisible();
    expect(mock.state.calls.slice(before).filter((c) => !c.op.startsWith('Get'))).toEqual([{ op: 'Logout', args: [] }]);
    await enterPin(page, '5678');
    await expect(page.getByTestId('user-badge')).toContainText('Kasiyer');
    await expect(page.getByTestId('user-badge').locator('[data-icon=cash]')).toHaveCount(1);
    await expect(page.getByTestId('nav-tables')).toHaveClass(/active/);
  });

  test('reloading the page returns to the login screen', async ({ page }) => {
    await loggedIn(page);
    await page.reload();
    await expect(page.getByTestId('login-card')).toBeVisible();
  });

  // The program forgot the desk's user (restart, user removed): the page
  // goes by the refusal's kind, whatever its words.
  for (const [name, status, body, backToLogin] of [
    ['an unauthenticated refusal returns to the PIN screen', 401, { error: 'Yeniden giriş yapın', kind: 'unauthenticated' }, true],
    ['the same words of another kind keep the session', 403, { error: 'oturum açılmamış', kind: 'permission_denied' }, false],
  ]) {
    test(name, async ({ page }) => {
      const mock = await loggedIn(page);
      await page.route('**/bridge/GetTables', (route) => route.fulfill({ status, contentType: 'application/json', body: JSON.stringify(body) }));
      mock.emit('order.created', { id: 'x' });
      const toast = page.getByTestId('toast');
      if (backToLogin) {
        await expect(page.getByTestId('login-card')).toBeVisible();
        await expect(toast.filter({ hasText: 'Oturum sona erdi' })).toContainText('Yeniden giriş yapın');
        await expect(toast.filter({ hasText: 'Masalar yüklenemedi' })).toHaveCount(0);
      } else {
        await expect(toast.filter({ hasText: 'Masalar yüklenemedi' })).toContainText('oturum açılmamış');
        await expect(page.getByTestId('user-badge')).toContainText('Admin');
        await expect(page.getByTestId('login-card')).toHaveCount(0);
      }
    });
  }
});

test.describe('tables screen', () => {
  test('lists numbers in order and filters by section tab', async ({ page }) => {
    await loggedIn(page);
    const names = page.locator('[data-testid=table-card]');
    await expect(names).toHaveCount(13);
    const all = await names.evaluateAll((els) => els.map((e) => e.dataset.tableName));
    expect(all.slice(0, 10)).toEqual(['Masa 1', 'Masa 2', 'Masa 3', 'Masa 4', 'Masa 5', 'Masa 6', 'Masa 7', 'Masa 8', 'Masa 9', 'Masa 10']);
    await page.getByRole('tab', { name: 'Bahçe', exact: true }).click();
    await expect(names).toHaveCount(3);
  });

  test('reloads when another device opens an order', async ({ page }) => {
    const mock = await loggedIn(page);
    await expect(card(page, 'Masa 5')).toContainText('Boş');
    const t = mock.state.tables.find((x) => x.name === 'Masa 5');
    t.status = 'occupied';
    mock.emit('order.created', { id: 'x' });
    await expect(card(page, 'Masa 5')).toContainText('Dolu');
  });
});

test.describe('order taking', () => {
  test('a failed cancellation shows "İptal hatası" with the reason and keeps the line', async ({ page }) => {
    const mock = await loggedIn(page);
    await openTableWithSentItem(page);
    mock.state.failCancel = true;
    await page.getByTestId('cancel-line').click();
    await page.getByTestId('cancel-item-confirm').click();
    // the refusal stays in the dialog, which stays open
    await expect(page.getByTestId('cancel-item-error')).toContainText('iptal edilemez');
    await expect(page.locator('[data-testid=line-sent]')).toHaveCount(1);
  });

  test('declining the confirmation cancels nothing', async ({ page }) => {
    const mock = await loggedIn(page);
    await openTableWithSentItem(page);
    await page.getByTestId('cancel-line').click();
    await page.getByTestId('cancel-item-keep').click();
    await expect(page.getByTestId('cancel-item-dialog')).toHaveCount(0);
    expect(mock.state.calls.filter((c) => c.op === 'CancelOrderItem')).toEqual([]);
  });

  test('a failed move says "Masa taşıma başarısız" in the dialog', async ({ page }) => {
    const mock = await loggedIn(page);
    await openTableWithSentItem(page);
    mock.state.failMove = true;
    await page.getByTestId('move-order').click();
    const dialog = page.getByTestId('move-dialog');
    await expect(dialog.locator('[data-table-name="Masa 3"]')).toContainText('Mevcut');
    await dialog.locator('[data-table-name="Masa 4"]').click();
    await expect(dialog.getByTestId('move-error')).toHaveText('Masa taşıma başarısız');
  });

  test('"−" at quantity 1 removes the new line', async ({ page }) => {
    await loggedIn(page);
    await card(page, 'Masa 3').click();
    await menuItem(page, 'Mercimek Çorbası').click();
    await expect(page.locator('[data-testid=line-new]')).toHaveCount(1);
    await page.getByTestId('qty-minus').click();
    await expect(page.locator('[data-testid=line-new]')).toHaveCount(0);
    await expect(page.getByText('Menüden ürün seçin')).toBeVisible();
  });

  test('a change made elsewhere reaches the open order panel', async ({ page }) => {
    const mock = await loggedIn(page);
    await openTableWithSentItem(page);
    const order = [...mock.state.orders.values()][0];
    order.items.push({ id: 'ext', menu_item_id: 'm6', name: 'Ayran', quantity: 3, unit_price: 2500, total_price: 7500, tax_rate: 1, status: 'new' });
    mock.emit('order.item_added', {});
    await expect(page.locator('[data-testid=line-new][data-item-name="Ayran"] [data-testid=qty]')).toHaveText('3');
    // an event the tables screen also listens to: leaving that screen must
    // not have taken this screen's subscription with it
    order.items[0].status = 'cancelled';
    mock.emit('order.item_cancelled', {});
    await expect(page.locator('[data-testid=line-cancelled]')).toHaveCount(1);
  });
});

test.describe('payment dialog', () => {
  test('short cash and an empty selection keep the pay button disabled', async ({ page }) => {
    await loggedIn(page);
    await openTableWithSentItem(page);
    await page.getByTestId('open-payment').click();
    const pay = page.getByTestId('payment-dialog');
    await expect(pay.getByTestId('pay-button')).toHaveText('Nakit Öde — 180,00 ₺');
    for (const k of '100') await pay.getByTestId(`cash-key-${k}`).click();
    await expect(pay.getByTestId('tendered')).toHaveText('100,00 ₺');
    await expect(pay.getByTestId('pay-button')).toBeDisabled();
    await pay.getByTestId('cash-key-C').click();
    await expect(pay.getByTestId('pay-button')).toBeEnabled();
    await pay.getByTestId('select-none').click();
    await expect(pay.getByTestId('pay-button')).toBeDisabled();
    await expect(pay.getByTestId('select-all')).not.toHaveClass(/active/);
    await pay.getByTestId('select-all').click();
    await expect(pay.getByTestId('select-all')).toHaveClass(/active/);
  });

  test('a refused payment shows "Ödeme başarısız" and keeps the selection', async ({ page }) => {
    const mock = await loggedIn(page);
    await openTableWithSentItem(page);
    mock.state.failPay = true;
    await page.getByTestId('open-payment').click();
    const pay = page.getByTestId('payment-dialog');
    await pay.getByTestId('pay-button').click();
    await expect(pay.getByTestId('payment-error')).toHaveText('Ödeme başarısız');
    await expect(pay.getByTestId('pay-button')).toBeEnabled();
    await expect(pay.getByTestId('pay-line')).toHaveCount(1);
  });

  test('closing after a partial payment stays on the order with the paid line', async ({ page }) => {
    await loggedIn(page);
    await card(page, 'Masa 3').click();
    await page.getByTestId('category').filter({ hasText: 'Ana Yemekler' }).click();
    await menuItem(page, 'Adana Kebap').click();
    await menuItem(page, 'Lahmacun').click();
    await expect(page.locator('[data-testid=line-new]')).toHaveCount(2);
    await page.getByTestId('open-payment').click();
    const pay = page.getByTestId('payment-dialog');
    await pay.locator('[data-testid=pay-line][data-item-name="Adana Kebap"]').getByTestId('pay-minus').click();
    await expect(pay.getByTestId('pay-button')).toHaveText('Nakit Öde — 50,00 ₺');
    await pay.getByTestId('pay-button').click();
    await expect(pay.getByTestId('payment-done-title')).toHaveText('Kısmi Ödeme Tamamlandı');
    await pay.getByTestId('payment-close').click();
    await expect(page.getByTestId('payment-dialog')).toHaveCount(0);
    await expect(page.locator('[data-testid=line-paid][data-item-name="Lahmacun"]')).toHaveCount(1);
    await expect(page.getByTestId('remaining-total')).toHaveText('180,00 ₺');
  });

  test('closing without paying leaves the order screen as it was', async ({ page }) => {
    await loggedIn(page);
    await openTableWithSentItem(page);
    await page.getByTestId('open-payment').click();
    await page.getByTestId('payment-dialog-backdrop').click({ position: { x: 5, y: 5 } });
    await expect(page.getByTestId('payment-dialog')).toHaveCount(0);
    await expect(page.locator('[data-testid=line-sent]')).toHaveCount(1);
  });
});
