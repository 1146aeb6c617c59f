// The notifications bell against the bridge stand-in: polling on an
// installed clock, failures that keep the lists, and the empty panel.
import { test, expect } from '@playwright/test';
import { installMock, ORIGIN } from './mock-backend.js';

async function withBridge(page, handlers) {
  await page.clock.install();
  const mock = await installMock(page);
  const calls = [];
  await page.route(`${ORIGIN}/bridge/**`, async (route) => {
    const op = decodeURIComponent(new URL(route.request().url()).pathname.slice('/bridge/'.length));
    const handler = handlers[op];
    if (!handler) return route.fallback();
    const args = JSON.parse(route.request().postData() || '[]');
    calls.push({ op, args });
    try {
      return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify((await handler(...args)) ?? null) });
    } catch (err) {
      return route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify({ error: String(err) }) });
    }
  });
  await page.goto(mock.url);
  return { mock, calls, count: (op) => calls.filter((c) => c.op === op).length };
}

async function login(page) {
  for (const d of '1234') await page.keyboard.press(d);
  await page.keyboard.press('Enter');
  await expect(page.getByTestId('user-badge')).toBeVisible();
}

const three = [
  { id: 'a', title: 'Sürüm', message: 'Yeni sürüm', type: 'update', created_at: '2025-03-05T10:00:00Z' },
  { id: 'b', title: 'Bakım', message: 'Gece bakım', type: 'warning', created_at: 'dün' },
  { id: 'c', title: 'Kampanya', message: 'İndirim', type: 'promo', created_at: '2025-04-01T10:00:00Z' },
];

test('announcements load at page start, every five minutes and after each login', async ({ page }) => {
  const b = await withBridge(page, { GetAnnouncements: () => three, GetReadAnnouncementIDs: () => [] });
  await expect.poll(() => b.count('GetAnnouncements')).toBe(1);
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
  // page load and the pause take a few real seconds of the five minutes
  await page.clock.runFor(290000);
  expect(b.count('GetAnnouncements')).toBe(1);
  await page.clock.runFor(15000);
  await expect.poll(() => b.count('GetAnnouncements')).toBe(2);

  await login(page);
  await expect.poll(() => b.count('GetAnnouncements')).toBe(3);
  await expect(page.getByTestId('notifications-badge')).toHaveText('3');
  await page.getByTestId('logout').click();
  await login(page);
  await expect.poll(() => b.count('GetAnnouncements')).toBe(4);
});

test('a failed load keeps the lists; clicking a read item calls nothing', async ({ page }) => {
  let fail = false;
  let read = ['b'];
  const b = await withBridge(page, {
    GetAnnouncements: () => { if (fail) throw 'firebase bağlantı hatası: timeout'; return three; },
    GetReadAnnouncementIDs: () => read,
    MarkAnnouncementRead: (id) => { if (id === 'c') throw 'kayıt hatası'; read = [...read, id]; },
  });
  await login(page);
  const badge = page.getByTestId('notifications-badge');
  await expect(badge).toHaveText('2');

  fail = true;
  await page.clock.runFor(300000);
  await expect.poll(() => b.count('GetAnnouncements')).toBeGreaterThanOrEqual(3);
  await expect(badge).toHaveText('2');

  await page.getByTitle('Bildirimler').click();
  const items = page.getByTestId('notification-item');
  await expect(items).toHaveCount(3);
  await expect(items.nth(0)).toContainText('5 Mar');
  await expect(items.nth(1).locator('.date')).toHaveText('');
  await expect(items.nth(1).getByTestId('unread-dot')).toHaveCount(0);

  await items.nth(1).click();
  expect(b.count('MarkAnnouncementRead')).toBe(0);
  // a refused mark leaves the item unread
  await items.nth(2).click();
  await expect.poll(() => b.count('MarkAnnouncementRead')).toBe(1);
  await expect(items.nth(2).getByTestId('unread-dot')).toHaveCount(1);
  await expect(badge).toHaveText('2');
});

test('without announcements the panel shows the faded bell and no badge', async ({ page }) => {
  await withBridge(page, { GetAnnouncements: () => null, GetReadAnnouncementIDs: () => null });
  await login(page);
  await expect(page.getByTestId('notifications-badge')).toHaveCount(0);
  await page.getByTitle('Bildirimler').click();
  const panel = page.getByTestId('notifications-panel');
  await expect(panel).toContainText('Henüz bildirim yok');
  await expect(panel.getByRole('button', { name: 'Tümünü Okundu İşaretle' })).toHaveCount(0);
  await page.getByTitle('Bildirimler').click();
  await expect(panel).toHaveCount(0);
});
