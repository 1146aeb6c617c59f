// The desk in a Friday-night rush, against the real program at the cashier
// screen sizes: refusals are seen, a stale order is never acted on, nothing
// is cut off, every control is a touch target, the fast paths (search,
// keys, quick cash) work, and the end-of-day slip prints. Screenshots of
// each screen are kept under artifacts/desk-screens/.
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { test, expect } from '@playwright/test';
import { useProgram, startProgram, loginWithPin, PINS } from './program.js';

const program = useProgram(test);
const SHOTS = path.resolve(path.dirname(new URL(import.meta.url).pathname), 'artifacts/desk-screens');
fs.mkdirSync(SHOTS, { recursive: true });

const SIZES = [
  { width: 1024, height: 768 },
  { width: 1280, height: 800 },
];
// The layout check also runs at the other common desk screens.
const LAYOUT_SIZES = [...SIZES, { width: 1366, height: 768 }, { width: 1920, height: 1080 }];

let tableNo = 0;
// Each test takes tables of its own, so the shared program's orders never collide.
const nextTable = () => `Masa ${++tableNo + 1}`;

async function login(page, size) {
  await page.setViewportSize(size);
  await page.goto(program.url);
  await loginWithPin(page, PINS.admin);
}

async function shot(page, name, size) {
  await page.screenshot({ path: path.join(SHOTS, `${name}-${size.width}x${size.height}.png`) });
}

const card = (page, name) => page.locator(`[data-testid=table-card][data-table-name="${name}"]`);
const menuItem = (page, name) => page.locator(`[data-testid=menu-item][data-item-name="${name}"]`);

async function openTable(page, name) {
  await card(page, name).click();
  // a free table gets its order with the first item
  await expect(page.getByTestId('order-panel')).toBeVisible();
}

async function addBySearch(page, query) {
  await page.keyboard.press('/');
  await expect(page.getByTestId('menu-search')).toBeFocused();
  await page.keyboard.type(query);
  await page.keyboard.press('Enter');
}

/**
 * Every visible control in `scope` lies inside the viewport and is at least
 * 44 × 44 px; failures name the control so the report says what is wrong.
 */
async function expectTouchSizedAndInside(page, scope, what) {
  const viewport = page.viewportSize();
  const problems = await page.locator(scope).evaluateAll(
    (roots, vp) => {
      const out = [];
      for (const root of roots) {
        for (const el of root.querySelectorAll('button, select, input:not([type=hidden]):not([type=checkbox])')) {
          const r = el.getBoundingClientRect();
          const style = getComputedStyle(el);
          if (r.width === 0 || r.height === 0 || style.visibility === 'hidden') continue;
          // In a list that scrolls up and down, a control below the fold is
          // reached by scrolling, not cut; it must still fit across.
          let clip = el.parentElement;
          let scrolls = false;
          while (clip && clip !== document.body) {
            if (/(auto|scroll)/.test(getComputedStyle(clip).overflowY)) { scrolls = true; break; }
            clip = clip.parentElement;
          }
          const name = (el.getAttribute('aria-label') || el.textContent || el.getAttribute('placeholder') || el.tagName).trim().slice(0, 40);
          if (r.width < 44 || r.height < 44) out.push(`${name}: ${Math.round(r.width)}×${Math.round(r.height)} px`);
          const outside = r.left < 0 || r.right > vp.width + 0.5 || (!scrolls && (r.top < 0 || r.bottom > vp.height + 0.5));
          if (outside) {
            out.push(`${name}: outside the ${vp.width}×${vp.height} screen (${Math.round(r.left)},${Math.round(r.top)}–${Math.round(r.right)},${Math.round(r.bottom)})`);
          }
        }
      }
      return out;
    },
    viewport,
  );
  expect(problems, `${what} at ${viewport.width}×${viewport.height}`).toEqual([]);
}

/** Text of an element is not cut: its content fits its box. */
async function expectNotClipped(locator, what) {
  const cut = await locator.evaluateAll((els) =>
    els.filter((el) => el.scrollWidth > el.clientWidth + 1).map((el) => el.textContent.trim()));
  expect(cut, what).toEqual([]);
}

for (const size of LAYOUT_SIZES) {
  test.describe(`${size.width}×${size.height}`, () => {
    test('tables, order, payment and orders screens: nothing cut, every control a touch target', async ({ page }) => {
      const name = nextTable();
      await login(page, size);
      await expect(card(page, name)).toBeVisible();
      await expectTouchSizedAndInside(page, '.tables-screen', 'tables screen');
      await shot(page, 'tables', size);

      await openTable(page, name);
      await addBySearch(page, 'cay');
      await expect(page.locator('[data-testid=line-new][data-item-name="Çay"]')).toHaveCount(1);
      await addBySearch(page, 'ayran');
      await expect(page.locator('[data-testid=line-new]')).toHaveCount(2);
      for (const id of ['cancel-order', 'move-order', 'send-kitchen', 'open-payment']) {
        await expect(page.getByTestId(id)).toBeInViewport({ ratio: 1 });
      }
      await expectNotClipped(page.locator('[data-testid=order-panel] .actions .btn'), 'order action labels');
      await expectTouchSizedAndInside(page, '[data-testid=order-panel]', 'order panel');
      await expectTouchSizedAndInside(page, '.menu .search, .menu .categories', 'menu bar');
      await shot(page, 'order', size);

      await page.getByTestId('open-payment').click();
      const dialog = page.getByTestId('payment-dialog');
      await expect(dialog).toBeVisible();
      // fits the screen without scrolling
      const scrolls = await dialog.evaluate((el) => el.scrollHeight > el.clientHeight + 1);
      expect(scrolls, 'payment dialog scrolls').toBe(false);
      await expect(page.getByTestId('pay-button')).toBeInViewport({ ratio: 1 });
      await expectTouchSizedAndInside(page, '[data-testid=payment-dialog]', 'payment dialog');
      await shot(page, 'payment', size);
      await page.keyboard.press('Escape');
      await expect(dialog).toHaveCount(0);

      await page.getByTestId('send-kitchen').click();
      await expect(page.locator('[data-testid=line-sent]')).toHaveCount(2);
      // the occupied card tells the open total, how long it has been open and who serves it
      await page.getByTestId('back').click();
      const info = card(page, name).getByTestId('table-order-info');
      await expect(info.getByTestId('table-total')).toHaveText('35,00 ₺');
      await expect(info).toContainText(/\d+ dk · Admin/);
      await shot(page, 'tables-occupied', size);
      await page.getByTestId('nav-orders').click();
      await expect(page.locator('[data-testid=order-card]').first()).toBeVisible();
      await expectTouchSizedAndInside(page, '.orders-screen', 'orders board');
      // the status "Hazır" and the button "Hazır" differ in shape, not only colour
      const status = page.locator('[data-testid=item-status]').first();
      const button = page.locator('[data-testid=order-item] button').first();
      const [statusStyle, buttonStyle] = await Promise.all([
        status.evaluate((el) => getComputedStyle(el).borderStyle),
        button.evaluate((el) => getComputedStyle(el).borderStyle),
      ]);
      expect(statusStyle).toBe('dashed');
      expect(buttonStyle).not.toBe('dashed');
      await shot(page, 'orders', size);

      await page.getByTestId('nav-reports').click();
      await expect(page.getByTestId('summary-card').first()).toBeVisible();
      await shot(page, 'reports', size);
      await page.getByTestId('nav-settings').click();
      await page.locator('.tab-btn', { hasText: 'Yazıcı' }).click();
      await shot(page, 'settings-printer', size);
    });
  });
}

test('a refused save or delete shows the reason: a duplicate PIN, a table with past orders', async ({ page }) => {
  await login(page, SIZES[0]);
  await page.getByTestId('nav-settings').click();
  await page.locator('.tab-btn', { hasText: 'Kullanıcılar' }).click();
  await page.getByRole('button', { name: '+ Kullanıcı Ekle' }).click();
  const dialog = page.getByTestId('user-dialog');
  await dialog.getByLabel('Ad Soyad').fill('İkinci Yönetici');
  await dialog.getByLabel('PIN', { exact: true }).fill(PINS.waiter);
  await dialog.getByRole('button', { name: 'Kaydet' }).click();
  const toast = page.getByTestId('toast').filter({ hasText: 'Kullanıcı kaydedilemedi' });
  await expect(toast).toContainText('PIN');
  await expect(dialog).toBeVisible(); // the form is kept for a correction
  await page.keyboard.press('Escape');
  await expect(dialog).toHaveCount(0);

  // a table that has had an order cannot go, and the cashier is told why
  const tables = await program.call('GetTables');
  const users = await program.call('GetAllUsers');
  const table = tables.find((t) => t.name === 'Masa 27');
  const order = await program.call('CreateOrder', table.id, users[0].id, 'dine_in');
  await program.call('CancelOrder', order.id);
  await page.locator('.tab-btn', { hasText: 'Masalar' }).click();
  const tableCard = page.locator('[data-testid=settings-table-card][data-table-name="Masa 27"]');
  await tableCard.getByRole('button', { name: 'Sil' }).click();
  await page.getByTestId('confirm-dialog').getByRole('button', { name: 'Evet' }).click();
  await expect(page.getByTestId('toast').filter({ hasText: 'Masa silinemedi' })).toContainText('Bu masanın geçmiş siparişleri var; silinemez');
  await expect(tableCard).toHaveCount(1);
  await shot(page, 'refusal-toast', SIZES[0]);
});

test('an order paid on another desk closes this panel with a message; a move elsewhere follows', async ({ page }) => {
  const name = nextTable();
  await login(page, SIZES[1]);
  await openTable(page, name);
  await addBySearch(page, 'cay');
  await expect(page.locator('[data-testid=line-new]')).toHaveCount(1);
  const orderId = (await program.call('GetOrderByTable', (await program.call('GetTables')).find((t) => t.name === name).id)).id;

  // moved by a handheld: the header shows the new table
  const target = nextTable();
  const targetId = (await program.call('GetTables')).find((t) => t.name === target).id;
  await program.call('MoveOrderToTable', orderId, targetId);
  await expect(page.getByTestId('order-table')).toContainText(target);

  // paid elsewhere: back to the tables with the reason
  const order = await program.call('GetOrder', orderId);
  await program.call('ProcessPayment', orderId, 'cash', order.grand_total, '');
  await expect(page.getByTestId('toast')).toContainText('Bu sipariş başka bir cihazdan kapatıldı');
  await expect(page.getByTestId('order-panel')).toHaveCount(0);
  await expect(card(page, target)).toContainText('Boş');
});

test('keyboard and quick cash: F4 pays, "Tam tutar" leaves no change, short cash says what is missing', async ({ page }) => {
  const name = nextTable();
  await login(page, SIZES[0]);
  await openTable(page, name);
  await addBySearch(page, 'cay');
  await expect(page.locator('[data-testid=line-new] [data-testid=qty]')).toHaveText('1');
  await addBySearch(page, 'cay');
  await expect(page.locator('[data-testid=line-new] [data-testid=qty]')).toHaveText('2');
  const order = await program.call('GetOrderByTable', (await program.call('GetTables')).find((t) => t.name === name).id);

  await page.keyboard.press('F4');
  const dialog = page.getByTestId('payment-dialog');
  await expect(dialog).toBeVisible();
  // typed on the keyboard: 5 lira is shown as such, and it is short
  await page.keyboard.type('5');
  await expect(page.getByTestId('tendered')).toHaveText('5,00 ₺');
  const short = order.grand_total - 500;
  await expect(page.getByTestId('missing')).toHaveText(`Eksik: ${(short / 100).toFixed(2).replace('.', ',')} ₺`);
  await expect(page.getByTestId('pay-button')).toBeDisabled();
  await shot(page, 'payment-short', SIZES[0]);

  await page.getByTestId('quick-exact').click();
  await expect(page.getByTestId('missing')).toHaveCount(0);
  await expect(page.getByTestId('change')).toHaveCount(0);
  await page.getByTestId('quick-exact').blur();
  await page.keyboard.press('Enter');
  await expect(page.getByTestId('payment-done-title')).toContainText('Ödeme Tamamlandı');
  await expect(page.getByTestId('result-change')).toHaveCount(0);
  const payments = await program.call('GetOrderPayments', order.id);
  expect(payments.map((p) => p.amount)).toEqual([order.grand_total]);
  await page.getByTestId('payment-close').click();
  await expect(card(page, name)).toContainText('Boş');
});

test('even split: three people pay a third each and the last closes the order', async ({ page }) => {
  const name = nextTable();
  await login(page, SIZES[1]);
  await openTable(page, name);
  await addBySearch(page, 'ayran');
  await addBySearch(page, 'ayran');
  await addBySearch(page, 'cay');
  // the order is read once all three adds have landed
  const tableId = (await program.call('GetTables')).find((t) => t.name === name).id;
  const units = async () => {
    const o = await program.call('GetOrderByTable', tableId).catch(() => null);
    return (o?.items ?? []).reduce((n, i) => n + i.quantity, 0);
  };
  await expect.poll(units).toBe(3);
  const order = await program.call('GetOrderByTable', tableId);
  await page.getByTestId('open-payment').click();
  await page.getByTestId('split-3').click();
  const base = Math.floor(order.grand_total / 3);
  // the last guest pays the odd kuruş
  const shares = [base, base, order.grand_total - base * 2];
  for (let i = 0; i < 3; i++) {
    await expect(page.getByTestId('selected-total')).toHaveText(`${(shares[i] / 100).toFixed(2).replace('.', ',')} ₺`);
    await page.getByTestId('pay-button').click();
    if (i < 2) {
      await expect(page.getByTestId('payment-done-title')).toContainText('Kısmi Ödeme Tamamlandı');
      await page.getByTestId('pay-rest').click();
    }
  }
  await expect(page.getByTestId('payment-done-title')).toContainText('Ödeme Tamamlandı');
  const payments = await program.call('GetOrderPayments', order.id);
  expect(payments.map((p) => p.amount)).toEqual(shares);
  expect((await program.call('GetOrder', order.id)).status).toBe('paid');
});

test('a category of 300 items lists them all and the last one is added with one tap', async ({ page }) => {
  const cat = await program.call('CreateCategory', 'Kahvaltılıklar', '#8e44ad', 'kitchen', 99);
  for (let i = 1; i <= 300; i++) await program.call('CreateMenuItem', cat.id, `Kahvaltı ${i}`, 1000 + i, 10, i);
  const name = nextTable();
  await login(page, SIZES[0]);
  await openTable(page, name);
  await page.getByTestId('category').filter({ hasText: 'Kahvaltılıklar' }).click();
  await expect(page.getByTestId('menu-item')).toHaveCount(300);
  const last = menuItem(page, 'Kahvaltı 300');
  await last.scrollIntoViewIfNeeded();
  await last.click();
  await expect(page.locator('[data-testid=line-new][data-item-name="Kahvaltı 300"]')).toHaveCount(1);
  await shot(page, 'menu-300', SIZES[0]);
});

test('"Gün Sonu" prints the day on the receipt printer with its figures', async ({ page }) => {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'brivex-eod-')), 'receipt.bin');
  await program.call('ConfigurePrinterStation', 'receipt', 'file', file, true, false);
  await program.call('SetStationCharMode', 'receipt', 'utf8v3');
  const before = await program.call('GetEndOfDay', '');
  await login(page, SIZES[1]);
  await page.getByTestId('nav-reports').click();
  await page.getByTestId('end-of-day').click();
  const dialog = page.getByTestId('end-of-day-dialog');
  await expect(dialog.getByTestId('end-of-day-preview')).toContainText('GÜN SONU RAPORU');
  await expect(dialog.getByTestId('end-of-day-preview')).toContainText('Brüt Satış');
  await shot(page, 'end-of-day', SIZES[1]);
  await dialog.getByTestId('end-of-day-print').click();
  await expect(page.getByTestId('toast')).toContainText('Gün sonu raporu yazdırıldı');
  await expect.poll(() => (fs.existsSync(file) ? fs.statSync(file).size : 0)).toBeGreaterThan(0);
  const text = fs.readFileSync(file, 'utf8');
  const lira = (k) => `${Math.floor(k / 100)}.${String(k % 100).padStart(2, '0')} TL`;
  expect(text).toContain('GÜN SONU RAPORU');
  expect(text).toMatch(new RegExp(`Brüt Satış\\s+${lira(before.gross_sales).replace('.', '\\.')}`));
  expect(text).toMatch(new RegExp(`Sipariş Sayısı\\s+${before.order_count}\\b`));
  expect(text).toContain('Nakit');
  expect(text).toContain('İptaller');
});

test('a busy waiter port shows a red banner; choosing another port starts the server without a restart', async ({ page }) => {
  const holder = net.createServer();
  await new Promise((r) => holder.listen(0, '0.0.0.0', r));
  const busy = holder.address().port;
  const other = await startProgram({ env: { BRIVEX_WAITER_PORT: String(busy) } });
  try {
    await page.setViewportSize(SIZES[0]);
    await page.goto(other.url);
    await loginWithPin(page, PINS.admin);
    const banner = page.getByTestId('waiter-banner');
    await expect(banner).toContainText(`Garson sunucusu başlatılamadı: ${busy} portu kullanımda`);
    await shot(page, 'waiter-banner', SIZES[0]);

    await page.getByTestId('nav-settings').click();
    await page.locator('.tab-btn', { hasText: 'İşletme' }).click();
    await expect(page.getByTestId('waiter-state')).toContainText('Çalışmıyor');
    const free = await new Promise((resolve) => {
      const s = net.createServer();
      s.listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
    });
    await page.getByTestId('waiter-port').fill(String(free));
    await page.getByTestId('waiter-port-apply').click();
    await expect(page.getByTestId('waiter-state')).toContainText(`Çalışıyor (port ${free})`);
    await expect(banner).toHaveCount(0);
    const res = await fetch(`http://127.0.0.1:${free}/api/health`).catch(() => null);
    expect(res, 'the waiter server answers on the new port').not.toBeNull();
  } finally {
    await other.stop();
    holder.close();
  }
});

test('dialogs: focus inside, Esc closes, Enter on a focused "Vazgeç" does not confirm', async ({ page }) => {
  const name = nextTable();
  await login(page, SIZES[1]);
  await openTable(page, name);
  await addBySearch(page, 'cay');
  await page.getByTestId('send-kitchen').click();
  await expect(page.locator('[data-testid=line-sent]')).toHaveCount(1);

  await page.getByTestId('cancel-line').click();
  const confirm = page.getByTestId('cancel-item-dialog');
  await expect(confirm).toHaveAttribute('aria-modal', 'true');
  await expect(page.getByTestId('cancel-item-reason')).toBeFocused();
  await page.keyboard.press('Tab');
  await expect(page.getByTestId('cancel-item-keep')).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(confirm).toHaveCount(0);
  await expect(page.locator('[data-testid=line-sent]')).toHaveCount(1);

  // Tab stays inside the dialog
  await page.getByTestId('cancel-line').click();
  for (let i = 0; i < 5; i++) {
    await page.keyboard.press('Tab');
    expect(await confirm.evaluate((el) => el.contains(document.activeElement))).toBe(true);
  }
  await page.keyboard.press('Escape');
  await expect(confirm).toHaveCount(0);
  await expect(page.locator('[data-testid=line-sent]')).toHaveCount(1);

  // Esc on the order screen goes back to the tables
  await page.keyboard.press('Escape');
  await expect(card(page, name)).toBeVisible();
});
