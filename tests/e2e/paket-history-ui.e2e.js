// Paket orders, moving lines, merging and the closed-check history against
// the bridge stand-in: the screens' own behaviour (suggestions, one-tap
// states, unit choice, the approval pad on a refund) and their fit at the
// desk's sizes. The real program's paths are in paket-history.e2e.js.
import fs from 'node:fs';
import { test, expect } from '@playwright/test';
import { createState, installMock, withBridge } from './mock-backend.js';
import { loginWithPin } from './program.js';

test.use({ timezoneId: 'Europe/Istanbul', viewport: { width: 1024, height: 768 } });

const SHOTS = process.env.BRIVEX_SHOTS || '';
async function shot(page, name) {
  if (!SHOTS) return;
  fs.mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: `${SHOTS}/${name}.png` });
}

// Nothing on the bar may be cut off or pushed out at this width.
async function expectBarFits(page) {
  const fit = await page.getByRole('banner').evaluate((bar) => {
    const r = bar.getBoundingClientRect();
    const outside = [...bar.querySelectorAll('button, .badge')].filter((el) => {
      const b = el.getBoundingClientRect();
      return b.right > r.right + 0.5 || b.left < r.left - 0.5 || el.scrollWidth > el.clientWidth + 1;
    });
    // The entries must end before the badges and buttons on the right begin.
    const nav = [...bar.querySelectorAll('nav button')].at(-1).getBoundingClientRect();
    const right = bar.querySelector('.right').getBoundingClientRect();
    return { overflow: bar.scrollWidth > bar.clientWidth, outside: outside.map((el) => el.textContent.trim()), overlap: nav.right > right.left };
  });
  expect(fit).toEqual({ overflow: false, outside: [], overlap: false });
}

function stateWith(fn) {
  const state = createState();
  state.menu.c3.push({ id: 'beer', name: 'Bira', price: 9000, tax_rate: 20 });
  fn?.(state);
  return state;
}

async function open(page, state, nav) {
  const mock = await installMock(page, state);
  await page.goto(mock.url);
  await loginWithPin(page, '1234');
  if (nav) await page.getByTestId(nav).click();
  return mock;
}

test.describe('paket', () => {
  test('a repeat customer is found by phone, the order is taken and moves through its states', async ({ page }) => {
    const state = stateWith((s) => {
      s.customers = [{ id: 'c1', name: 'Ayşe Yılmaz', phone: '05321234567', addresses: ['Moda Cd. 12/3 Kadıköy', 'İş: Kozyatağı'], note: '' }];
    });
    await open(page, state, 'nav-paket');
    await expectBarFits(page);
    await expect(page.getByTestId('paket-empty')).toBeVisible();

    await page.getByTestId('new-paket').click();
    await page.getByTestId('paket-type-delivery').click();
    // A delivery without an address is refused at the form.
    await page.getByTestId('paket-name').fill('Yeni Biri');
    await page.getByTestId('paket-phone').fill('0555 000 00 00');
    await page.getByTestId('paket-create').click();
    await expect(page.getByTestId('paket-error')).toHaveText('Adrese teslim için adres girin');

    await page.getByTestId('paket-phone').fill('053');
    await page.getByTestId('paket-phone').pressSequentially('2');
    await expect(page.getByTestId('customer-suggestion')).toHaveCount(1);
    await shot(page, 'desk-new-paket-1024x768');
    await page.getByTestId('customer-suggestion').click();
    await expect(page.getByTestId('paket-name')).toHaveValue('Ayşe Yılmaz');
    await expect(page.getByTestId('paket-address')).toHaveValue('Moda Cd. 12/3 Kadıköy');
    await page.getByTestId('paket-create').click();

    // The usual order panel, named after the paket.
    await expect(page.getByTestId('order-table')).toHaveText('Adrese Teslim · Ayşe Yılmaz');
    const sent = state.calls.find((c) => c.op === 'CreatePaketOrder').args[0];
    expect(sent).toEqual({ order_type: 'delivery', customer: { name: 'Ayşe Yılmaz', phone: '05321234567', address: 'Moda Cd. 12/3 Kadıköy' } });
    await page.getByTestId('category').filter({ hasText: 'Ana Yemekler' }).click();
    await page.locator('[data-testid=menu-item][data-item-name="Lahmacun"]').click();
    await expect(page.getByTestId('remaining-total')).toHaveText('50,00 ₺');
    await expect(page.getByTestId('move-order')).toHaveCount(0);
    await expect(page.getByTestId('merge-order')).toHaveCount(0);
    await page.getByTestId('back').click();

    const card = page.getByTestId('paket-card');
    await expect(card).toHaveAttribute('data-state', 'hazırlanıyor');
    await expect(card.getByTestId('paket-total')).toHaveText('50,00 ₺');
    for (const [label, next] of [['Hazır', 'hazır'], ['Yola Çıktı', 'yolda'], ['Teslim Edildi', 'teslim edildi']]) {
      await expect(card.getByTestId('paket-advance')).toHaveText(label);
      await card.getByTestId('paket-advance').click();
      await expect(card).toHaveAttribute('data-state', next);
    }
    // Delivered but not yet paid: it waits on the board for its money.
    await expect(card.getByTestId('paket-advance')).toHaveCount(0);
    await expect(card.getByTestId('paket-state')).toHaveText('Teslim Edildi');
  });

  test('another device\'s state change and new paket show without a tap', async ({ page }) => {
    const state = stateWith();
    const mock = await open(page, state, 'nav-paket');
    const { operations } = await import('./mock-backend.js');
    const ops = operations(state);
    const [made] = ops.CreatePaketOrder({ order_type: 'takeaway', customer: { name: 'Can' } });
    mock.emit('order.created', made);
    await expect(page.getByTestId('paket-card')).toHaveAttribute('data-customer', 'Can');
    const [ready] = ops.SetPaketState(made.id, 'hazır');
    mock.emit('order.paket_state', ready);
    await expect(page.getByTestId('paket-card')).toHaveAttribute('data-state', 'hazır');
    // A takeaway is handed over at the counter: no "yolda".
    await expect(page.getByTestId('paket-advance')).toHaveText('Teslim Edildi');
  });

  for (const size of [{ width: 1024, height: 768 }, { width: 1366, height: 768 }]) {
    test(`the Paket screen fits at ${size.width}×${size.height}`, async ({ page }) => {
      await page.setViewportSize(size);
      const state = stateWith();
      const ops = (await import('./mock-backend.js')).operations(state);
      const people = [
        ['takeaway', 'Ayşe Yılmaz', '05321234567', '', 'hazırlanıyor'],
        ['delivery', 'Mehmet Kaya', '05441112233', 'Bağdat Cd. No: 245 D: 7 Suadiye, Kadıköy', 'hazır'],
        ['delivery', 'Zeynep Demirtaş-Karaosmanoğlu', '05059998877', 'Fenerbahçe Mah. Kalamış Fehmi Bey Cd. 14', 'yolda'],
        ['takeaway', 'Can', '', '', 'hazır'],
      ];
      for (const [type, name, phone, address, st] of people) {
        const [o] = ops.CreatePaketOrder({ order_type: type, customer: { name, phone, address } });
        ops.AddOrderItem(o.id, 'm3', 2);
        ops.SetPaketState(o.id, st);
        state.orders.get(o.id).created_at = new Date(Date.now() - 17 * 60000).toISOString();
      }
      await open(page, state, 'nav-paket');
      await expect(page.getByTestId('paket-card')).toHaveCount(4);
      await expectBarFits(page);
      await expect(page.getByTestId('paket-age').first()).toHaveText('17 dk');
      for (const b of await page.locator('[data-testid=paket-screen] button').all()) {
        const box = await b.boundingBox();
        expect(box.height).toBeGreaterThanOrEqual(44);
      }
      const over = await page.getByTestId('paket-screen').evaluate((el) => el.scrollWidth > el.clientWidth);
      expect(over).toBe(false);
      await shot(page, `desk-paket-${size.width}x${size.height}`);
    });
  }
});

test.describe('moving lines and merging', () => {
  test('two of three beers go to the bar table; the sent state goes with them', async ({ page }) => {
    const state = stateWith();
    const { operations } = await import('./mock-backend.js');
    const ops = operations(state);
    const [o] = ops.CreateOrder('t1', 'u-admin');
    ops.AddOrderItem(o.id, 'beer', 3);
    ops.AddOrderItem(o.id, 'm5', 1);
    ops.SendToKitchen(o.id);
    await open(page, state);
    await page.locator('[data-testid=table-card][data-table-name="Masa 1"]').click();
    await page.getByTestId('move-lines').click();
    const beer = page.locator('[data-testid=move-line][data-item-name="Bira"]');
    await beer.getByTestId('move-units-plus').click();
    await beer.getByTestId('move-units-plus').click();
    await expect(beer.getByTestId('move-units')).toHaveText('2/3');
    // The dialog opens on the order's own section.
    await page.getByTestId('move-lines-dialog').getByRole('button', { name: 'Bahçe', exact: true }).click();
    await page.locator('[data-testid=move-lines-target][data-table-name="Bahçe 1"]').click();
    await shot(page, 'desk-move-lines-1024x768');
    await page.getByTestId('move-lines-confirm').click();
    await expect(page.getByTestId('move-lines-dialog')).toHaveCount(0);

    const call = state.calls.find((c) => c.op === 'MoveOrderItems');
    const beerLine = state.orders.get(o.id).items.find((i) => i.name === 'Bira');
    expect(call.args[1]).toEqual([{ item_id: beerLine.id, quantity: 2 }]);
    expect(call.args[2]).toBe('b1');
    await expect(page.locator('[data-testid=line-sent][data-item-name="Bira"]')).toContainText('1');
    const bar = [...state.orders.values()].find((x) => x.table_id === 'b1');
    expect(bar.items.map((i) => [i.name, i.quantity, i.status])).toEqual([['Bira', 2, 'sent']]);
  });

  test('a joining table is brought in and the emptied order is merged away', async ({ page }) => {
    const state = stateWith();
    const { operations } = await import('./mock-backend.js');
    const ops = operations(state);
    const [a] = ops.CreateOrder('t1', 'u-admin');
    ops.AddOrderItem(a.id, 'm3', 1);
    const [b] = ops.CreateOrder('t2', 'u-admin');
    ops.AddOrderItem(b.id, 'm6', 2);
    await open(page, state);
    await page.locator('[data-testid=table-card][data-table-name="Masa 1"]').click();
    await page.getByTestId('merge-order').click();
    await expect(page.getByTestId('merge-target')).toHaveCount(1);
    await page.getByTestId('merge-target').click();
    await page.getByTestId('merge-confirm').click();
    await expect(page.getByTestId('merge-dialog')).toHaveCount(0);
    await expect(page.getByTestId('remaining-total')).toHaveText('230,00 ₺');
    expect(state.calls.find((c) => c.op === 'MergeOrders').args).toEqual([b.id, a.id]);
    expect(state.orders.get(b.id).status).toBe('merged');
  });
});

test.describe('closed checks', () => {
  // The page's yesterday is Istanbul's, whatever the machine's zone.
  const yesterday = () => new Date(Date.now() - 86400000).toLocaleDateString('sv-SE', { timeZone: 'Europe/Istanbul' });
  function closedCheck(n, overrides = {}) {
    return {
      id: `closed-${n}`, order_number: `20250114-${String(n).padStart(4, '0')}`, status: 'paid', order_type: 'dine_in',
      table_id: 't3', table: { name: 'Masa 3' }, waiter_id: 'u-admin',
      created_at: `${yesterday()}T19:${String(n % 60).padStart(2, '0')}:00+03:00`, closed_at: `${yesterday()}T21:${String(n % 60).padStart(2, '0')}:00+03:00`,
      items: [
        { id: `b${n}`, name: 'Bira', quantity: 3, unit_price: 9000, total_price: 27000, discount: 0, status: 'paid' },
        { id: `s${n}`, name: 'Mercimek Çorbası', quantity: 1, unit_price: 6000, total_price: 6000, discount: 0, status: 'paid' },
        { id: `v${n}`, name: 'Ayran', quantity: 1, unit_price: 2500, total_price: 2500, status: 'cancelled', cancel_reason: 'yanlış sipariş' },
      ],
      grand_total: 33000, paid_total: 33000, balance: 0,
      payments: [{ id: `p${n}a`, amount: 20000, method: 'cash', payment_type: 'Nakit', created_at: `${yesterday()}T21:00:00+03:00` }, { id: `p${n}b`, amount: 13000, method: 'card', payment_type: 'Kredi Kartı', created_at: `${yesterday()}T21:01:00+03:00` }],
      ...overrides,
    };
  }

  test('yesterday\'s check is found, read, copied, refunded with a manager\'s PIN and reopened', async ({ page }) => {
    const state = stateWith((s) => {
      s.closed = Array.from({ length: 23 }, (_, i) => closedCheck(i + 1));
      s.audit = { 'closed-7': [{ id: 'a1', action: 'order.item_cancelled', user_name: 'Admin', created_at: `${yesterday()}T19:30:00+03:00`, details: { name: 'Ayran', quantity: 1, reason: 'yanlış sipariş' } }] };
      s.refundNeedsPin = true;
    });
    await open(page, state, 'nav-history');
    await expectBarFits(page);
    await expect(page.getByTestId('history-empty')).toBeVisible();
    await page.getByTestId('history-yesterday').click();
    await expect(page.getByTestId('history-total')).toHaveText('23 adisyon');
    await expect(page.getByTestId('history-page')).toHaveText('Sayfa 1 / 2');
    await expect(page.getByTestId('history-row')).toHaveCount(20);
    // Newest first.
    await expect(page.getByTestId('history-row').first()).toHaveAttribute('data-order-number', '20250114-0023');
    await page.getByTestId('history-next').click();
    await expect(page.getByTestId('history-row')).toHaveCount(3);
    await page.getByTestId('history-prev').click();
    await page.getByTestId('history-number').fill('0007');
    await page.getByTestId('history-search').click();
    await expect(page.getByTestId('history-row')).toHaveCount(1);
    await shot(page, 'desk-history-1024x768');
    await page.getByTestId('history-row').click();

    const dlg = page.getByTestId('closed-order-dialog');
    await expect(dlg.locator('[data-testid=closed-line][data-item-name="Ayran"]')).toContainText('İptal: yanlış sipariş');
    await expect(dlg.getByTestId('closed-audit')).toContainText('yanlış sipariş');
    await expect(dlg.getByTestId('closed-total')).toHaveText('330,00 ₺');
    await expect(dlg.getByTestId('closed-payments')).toContainText('Nakit');
    await expect(dlg.getByTestId('closed-payments')).toContainText('Kredi Kartı');
    await shot(page, 'desk-closed-check-1024x768');
    await dlg.getByTestId('print-copy').click();
    await expect.poll(() => state.copies).toEqual(['closed-7']);
    await expect(dlg.getByTestId('print-copy-result')).toHaveText('Fiş kopyası yazdırıldı');

    // Two of the three beers back in cash, after the manager's PIN.
    await dlg.getByTestId('refund-order').click();
    const rd = page.getByTestId('refund-dialog');
    const beer = rd.locator('[data-testid=refund-line][data-item-name="Bira"]');
    await beer.getByTestId('refund-plus').click();
    await beer.getByTestId('refund-plus').click();
    await expect(rd.getByTestId('refund-total')).toHaveText('180,00 ₺');
    await rd.getByTestId('refund-confirm').click();
    await expect(rd.getByTestId('refund-error')).toHaveText('İade nedenini girin');
    await rd.getByTestId('refund-reason').fill('bayat');
    await shot(page, 'desk-refund-1024x768');
    await rd.getByTestId('refund-confirm').click();
    await expect(page.getByTestId('manager-approval')).toBeVisible();
    for (const d of '9999') await page.keyboard.press(d);
    await page.keyboard.press('Enter');
    await expect(rd).toHaveCount(0);
    await expect(dlg.getByTestId('closed-status')).toHaveText('Kısmi İade');
    await expect(dlg.getByTestId('closed-refunds')).toContainText('2 × Bira');
    await expect(page.locator('[data-testid=history-row][data-order-number="20250114-0007"]').getByTestId('history-refunded')).toHaveText('−180,00 ₺');
    expect(state.calls.filter((c) => c.op === 'RefundOrder').at(-1).args).toEqual(['closed-7', { items: [{ item_id: 'b7', quantity: 2 }], method: 'cash', reason: 'bayat' }, '9999']);

    // An amount above what is left is refused before it is sent.
    await dlg.getByTestId('refund-order').click();
    await rd.getByTestId('refund-mode-amount').click();
    await rd.getByTestId('refund-amount').fill('200');
    await rd.getByTestId('refund-reason').fill('x');
    await rd.getByTestId('refund-confirm').click();
    await expect(rd.getByTestId('refund-error')).toHaveText('iade tutarı ödenen tutarı aşıyor');
    await page.keyboard.press('Escape');
    // A check with a refund stays closed; another one reopens.
    await expect(dlg.getByTestId('reopen-order')).toHaveCount(0);
    await page.keyboard.press('Escape');
    // The refund report of the range lists it.
    await page.getByTestId('history-tab-refunds').click();
    await expect(page.getByTestId('refund-row')).toHaveCount(1);
    await expect(page.getByTestId('refund-row')).toContainText('2 × Bira');
    await expect(page.getByTestId('refund-sum')).toHaveText('180,00 ₺');
    await page.getByTestId('history-tab-checks').click();
    await page.getByTestId('history-number').fill('0008');
    await page.getByTestId('history-search').click();
    await page.locator('[data-testid=history-row][data-order-number="20250114-0008"]').click();

    await dlg.getByTestId('reopen-order').click();
    await page.getByTestId('reopen-reason').fill('yanlışlıkla kapatıldı');
    await page.getByTestId('reopen-confirm').click();
    await expect(page.getByTestId('order-panel')).toBeVisible();
    await expect(page.getByTestId('order-number')).toHaveText('#20250114-0008');
    // Left as it was, its payments still cover it: it closes without a payment.
    await expect(page.getByTestId('open-payment')).toHaveCount(0);
    await page.getByTestId('close-settled').click();
    await expect(page.getByTestId('nav-tables')).toHaveClass(/active/);
    expect(state.orders.get('closed-8').status).toBe('paid');
  });

  test('the history screen fits at 1366×768', async ({ page }) => {
    await page.setViewportSize({ width: 1366, height: 768 });
    const state = stateWith((s) => {
      s.closed = Array.from({ length: 12 }, (_, i) => closedCheck(i + 1, i % 4 === 1 ? { order_type: 'delivery', table_id: null, table: null, customer: { name: 'Mehmet Kaya' }, status: 'partially_refunded' } : {}));
    });
    await open(page, state, 'nav-history');
    await page.getByTestId('history-yesterday').click();
    await expect(page.getByTestId('history-row')).toHaveCount(12);
    await expectBarFits(page);
    const over = await page.getByTestId('history-screen').evaluate((el) => el.scrollWidth > el.clientWidth);
    expect(over).toBe(false);
    await shot(page, 'desk-history-1366x768');
  });
});
