// Roles at the desk against the real program: what a kitchen login sees and
// may call, the manager approval of a waiter's void, PIN throttling, and the
// audit trail of a price change.
import { test, expect } from '@playwright/test';
import { useProgram, loginWithPin, enterPin, PINS } from './program.js';

// Demo items with portions made plain: these tests are about one-tap adding.
const program = useProgram(test, { plainItems: ['Adana Kebap'] });

async function login(page, pin) {
  await page.goto(program.url);
  await loginWithPin(page, pin);
}

// A bridge call made by the page itself, as any script in it could.
function pageCall(page, op, ...args) {
  return page.evaluate(async ([o, a]) => {
    const token = new URLSearchParams(location.search).get('token');
    const res = await fetch(`/bridge/${o}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Brivex-Token': token },
      body: JSON.stringify(a),
    });
    return { status: res.status, body: await res.json() };
  }, [op, args]);
}

test('a kitchen login lands on the orders board, sees only it, and cannot reach settings even through the bridge', async ({ page }) => {
  await login(page, PINS.kitchen);
  await expect(page.getByRole('heading', { name: /^Açık Siparişler/ })).toBeVisible();
  await expect(page.getByTestId('nav-orders')).toBeVisible();
  for (const v of ['tables', 'reports', 'settings', 'audit']) await expect(page.getByTestId(`nav-${v}`)).toHaveCount(0);

  for (const [op, args] of [['GetAllUsers', []], ['CreateUser', ['Sahte', '1111', 'admin']], ['SetPriceIncludesTax', [false]], ['GetAuditLog', ['', '', '', '']]]) {
    const r = await pageCall(page, op, ...args);
    expect(r.status, op).toBe(403);
    expect(r.body, op).toEqual({ error: 'bu işlem için yetkiniz yok', kind: 'permission_denied' });
  }
  await page.getByTestId('logout').click();
  await expect(page.getByTestId('login-card')).toBeVisible();
  // Logged out: the bridge forgot the user too.
  const after = await pageCall(page, 'GetTables');
  expect(after.status).toBe(401);
  expect(after.body).toEqual({ error: 'oturum açılmamış', kind: 'unauthenticated' });
});

test('a waiter voiding a sent line is asked for a manager PIN and the approver is recorded', async ({ page }) => {
  const [tables, users, items] = await Promise.all([program.call('GetTables'), program.call('GetAllUsers'), program.call('GetAllMenuItems')]);
  const table = tables.find((t) => t.name === 'Masa 3');
  const admin = users.find((u) => u.role === 'admin');
  const ayran = items.find((i) => i.name === 'Ayran');
  const order = await program.call('CreateOrder', table.id, admin.id, 'dine_in');
  await program.call('AddOrderItem', order.id, ayran.id, 1, '', admin.id);
  await program.call('SendToKitchen', order.id);

  await login(page, PINS.waiter);
  await page.locator('[data-testid=table-card][data-table-name="Masa 3"]').click();
  const line = page.locator('[data-testid=line-sent][data-item-name="Ayran"]');
  await line.getByTestId('cancel-line').click();
  await page.getByTestId('cancel-item-confirm').click();

  const pad = page.getByTestId('manager-approval');
  await expect(pad).toContainText('Yönetici onayı');
  // The waiter's own PIN does not approve: the pad stays.
  for (const d of PINS.waiter) await pad.getByRole('button', { name: d, exact: true }).click();
  await page.getByTestId('approval-confirm').click();
  await expect(pad).toBeVisible();
  // …and says why instead of clearing silently.
  await expect(pad.getByTestId('approval-error')).toHaveText(/\S/);
  await expect(pad.locator('.dot.filled')).toHaveCount(0);
  await page.keyboard.press('Escape');
  await expect(pad).toHaveCount(0);
  await expect(line).toBeVisible();
  // The void dialog stays open saying why; confirming again asks again.
  await expect(page.getByTestId('cancel-item-error')).toHaveText('Yönetici onayı gerekli');
  await page.getByTestId('cancel-item-confirm').click();
  await expect(pad).toBeVisible();
  for (const d of PINS.admin) await page.keyboard.press(d);
  await page.getByTestId('approval-confirm').click();
  await expect(pad).toHaveCount(0);
  await expect(page.locator('[data-testid=line-cancelled][data-item-name="Ayran"]')).toBeVisible();

  const rows = await program.call('GetAuditLog', '', '', '', 'order');
  const cancel = rows.find((r) => r.action === 'order.item_cancelled' && r.subject_id === order.id);
  expect(cancel.user_name).toBe('Garson');
  expect(cancel.approver_name).toBe('Admin');
  expect(cancel.details.name).toBe('Ayran');
});

test('the sixth wrong PIN within five minutes is refused with the wait', async ({ page }) => {
  await page.goto(program.url);
  for (let i = 0; i < 5; i++) {
    await enterPin(page, '0000');
    await expect(page.getByTestId('login-error')).toHaveText('Geçersiz PIN');
  }
  await enterPin(page, PINS.admin);
  await expect(page.getByTestId('login-error')).toHaveText(/^Çok fazla hatalı deneme, \d+ sn bekleyin$/);
  await expect(page.getByTestId('user-badge')).toHaveCount(0);
  expect(program.log()).toContain('Çok fazla hatalı PIN denemesi: desktop');
});

test('the audit view lists a price change with before, after and who', async ({ page }) => {
  // This file's throttle test locked the desk; a restart of the clock is not
  // possible from here, so this test runs on a program of its own.
  const { startProgram } = await import('./program.js');
  const own = await startProgram();
  try {
    const items = await own.call('GetAllMenuItems');
    const kebap = items.find((i) => i.name === 'Adana Kebap') ?? items[0];
    await own.call('QuickUpdatePrice', kebap.id, 100);
    await page.goto(own.url);
    await loginWithPin(page, PINS.admin);
    await page.getByTestId('nav-audit').click();
    await page.getByTestId('audit-kind').selectOption('menu');
    const row = page.locator('[data-testid=audit-row][data-action="menu.price_changed"]').first();
    await expect(row).toContainText('Fiyat değişikliği');
    await expect(row).toContainText(`${kebap.name}:`);
    await expect(row).toContainText('→ 1,00 ₺');
    await expect(row).toContainText('Admin');
    await page.screenshot({ path: 'artifacts/roles-audit-1280.png' });
  } finally {
    await own.stop();
  }
});

test('no PIN or token reaches the program log', async () => {
  const log = program.log();
  for (const pin of Object.values(PINS)) expect(log).not.toMatch(new RegExp(`\\b${pin}\\b`));
  expect(log).not.toContain('e2e-secret-not-for-production');
  expect(log).not.toMatch(/eyJ[A-Za-z0-9_-]{10,}\./);
});
