// The notifications bell against the bridge stand-in: polling on an
// installed clock, failures that keep the lists, and the empty panel.
import { test, expect } from '@playwright/test';
import { withBridge } from './mock-backend.js';
import { loginWithPin } from './program.js';

// On an installed clock and still on the login screen: each test logs in itself.
const openBell = (page, handlers) => withBridge(page, handlers, { clock: true, login: false });

const three = [
  { id: 'a', title: 'Sürüm', message: 'Yeni sürüm', type: 'update', created_at: '2025-03-05T10:00:00Z' },
  { id: 'b', title: 'Bakım', message: 'Gece bakım', type: 'warning', created_at: 'dün' },
  { id: 'c', title: 'Kampanya', message: 'İndirim', type: 'promo', created_at: '2025-04-01T10:00:00Z' },
];

test('announcements load at page start, every five minutes and after each login', async ({ page }) => {
  const b = await openBell(page, { GetAnnouncements: () => three, GetReadAnnouncementIDs: () => [] });
  await expect.poll(() => b.count('GetAnnouncements')).toBe(1);
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
  // page load and the pause take a few real seconds of the five minutes
  await page.clock.runFor(290000);
  expect(b.count('GetAnnouncements')).toBe(1);
  await page.clock.runFor(15000);
  await expect.poll(() => b.count('GetAnnouncements')).toBe(2);

  await loginWithPin(page, '1234');
  await expect.poll(() => b.count('GetAnnouncements')).toBe(3);
  await expect(page.getByTestId('notifications-badge')).toHaveText('3');
  await page.getByTestId('logout').click();
  await loginWithPin(page, '1234');
  await expect.poll(() => b.count('GetAnnouncements')).toBe(4);
});

test('a failed load keeps the lists; clicking a read item calls nothing', async ({ page }) => {
  let fail = false;
  let read = ['b'];
  const b = await openBell(page, {
    GetAnnouncements: () => { if (fail) throw 'firebase bağlantı hatası: timeout'; return three; },
    GetReadAnnouncementIDs: () => read,
    MarkAnnouncementRead: (id) => { if (id === 'c') throw 'kayıt hatası'; read = [...read, id]; },
  });
  await loginWithPin(page, '1234');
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
  await openBell(page, { GetAnnouncements: () => null, GetReadAnnouncementIDs: () => null });
  await loginWithPin(page, '1234');
  await expect(page.getByTestId('notifications-badge')).toHaveCount(0);
  await page.getByTitle('Bildirimler').click();
  const panel = page.getByTestId('notifications-panel');
  await expect(panel).toContainText('Henüz bildirim yok');
  await expect(panel.getByRole('button', { name: 'Tümünü Okundu İşaretle' })).toHaveCount(0);
  await page.getByTitle('Bildirimler').click();
  await expect(panel).toHaveCount(0);
});
