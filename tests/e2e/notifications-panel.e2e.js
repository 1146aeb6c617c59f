// The notifications bell against the real program and a local stand-in for
// the cloud document store. The read state must survive a restart, so this
// file manages its program's lifetime and keeps its folder between the runs.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { test, expect } from '@playwright/test';
import { startProgram, loginWithPin, PINS } from './program.js';

const TYPES = ['update', 'warning', 'promo', 'news'];
const ICONS = { update: 'download', warning: 'alert', promo: 'megaphone', news: 'info' };

function firestoreDocs() {
  const str = (v) => ({ stringValue: v });
  const docs = Array.from({ length: 10 }, (_, i) => ({
    name: `projects/p/databases/(default)/documents/announcements/ann${i}`,
    fields: {
      title: str(`Duyuru ${i}`),
      message: str(`Açıklama ${i}`),
      type: str(TYPES[i % 4]),
      created_at: str(`2025-03-${String(i + 1).padStart(2, '0')}T10:00:00Z`),
    },
  }));
  docs.push({ name: 'projects/p/databases/(default)/documents/announcements/off', fields: { title: str('Kapalı'), active: { booleanValue: false } } });
  docs.push({ name: 'projects/p/databases/(default)/documents/announcements/old', fields: { title: str('Eski'), expires_at: str('2001-01-01T00:00:00Z') } });
  return { documents: docs };
}

let cloud;
let cloudURL;
let dir;
let program;

function startCloud() {
  cloud = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    req.resume();
    if (req.method === 'GET' && url.pathname.endsWith('/documents/announcements') && url.searchParams.get('key') === 'test-key') {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(firestoreDocs()));
      return;
    }
    if (req.method === 'PATCH') {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end('{}');
      return;
    }
    res.writeHead(404);
    res.end();
  });
  return new Promise((resolve) => cloud.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${cloud.address().port}/v1`)));
}

// The same folder on every launch: a restart finds the read state.
const launch = () => startProgram({
  dir,
  env: { BRIVEX_FIRESTORE_URL: cloudURL, BRIVEX_FIREBASE_PROJECT_ID: 'p', BRIVEX_FIREBASE_API_KEY: 'test-key' },
});

test.beforeAll(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brivex-notif-'));
  cloudURL = await startCloud();
  program = await launch();
});

test.afterAll(async () => {
  await program?.stop();
  await new Promise((r) => (cloud ? cloud.close(r) : r()));
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test.afterEach(async ({}, testInfo) => {
  if (testInfo.status !== testInfo.expectedStatus) await testInfo.attach('program log', { body: program?.log() ?? '' });
});

async function login(page) {
  await page.goto(program.url);
  await loginWithPin(page, PINS.admin);
}

test('the bell counts unread announcements, marks them read and keeps that across a restart', async ({ page }) => {
  await login(page);
  const badge = page.getByTestId('notifications-badge');
  await expect(badge).toHaveText('9+');

  await page.getByTitle('Bildirimler').click();
  const panel = page.getByTestId('notifications-panel');
  await expect(panel).toBeVisible();
  const box = await panel.boundingBox();
  expect(box.width).toBe(340);
  expect(box.height).toBeLessThanOrEqual(400);

  // inactive and expired documents are not listed
  const items = panel.getByTestId('notification-item');
  await expect(items).toHaveCount(10);
  await expect(panel.getByTestId('unread-dot')).toHaveCount(10);
  for (let i = 0; i < 4; i++) {
    await expect(items.nth(i).locator('svg').first()).toHaveAttribute('data-icon', ICONS[TYPES[i]]);
  }
  await expect(items.nth(4)).toContainText('5 Mar');

  await items.nth(0).click();
  await expect(badge).toHaveText('9');
  await expect(items.nth(0).getByTestId('unread-dot')).toHaveCount(0);

  await panel.getByRole('button', { name: 'Tümünü Okundu İşaretle' }).click();
  await expect(badge).toHaveCount(0);
  await expect(panel.getByTestId('unread-dot')).toHaveCount(0);
  await expect(panel.getByRole('button', { name: 'Tümünü Okundu İşaretle' })).toHaveCount(0);
  expect((await program.call('GetReadAnnouncementIDs')).sort()).toEqual(Array.from({ length: 10 }, (_, i) => `ann${i}`).sort());

  // a click elsewhere closes the panel
  await page.getByTestId('nav-orders').click();
  await expect(panel).toHaveCount(0);

  await program.stop();
  program = await launch();
  await login(page);
  await expect(page.getByTitle('Bildirimler')).toBeVisible();
  await page.getByTitle('Bildirimler').click();
  await expect(page.getByTestId('notification-item')).toHaveCount(10);
  await expect(page.getByTestId('notifications-badge')).toHaveCount(0);
  await expect(page.getByTestId('unread-dot')).toHaveCount(0);
});

test('logging out closes the panel', async ({ page }) => {
  await login(page);
  await page.getByTitle('Bildirimler').click();
  await expect(page.getByTestId('notifications-panel')).toBeVisible();
  await page.getByTestId('logout').click();
  await loginWithPin(page, PINS.admin);
  await expect(page.getByTestId('notifications-panel')).toHaveCount(0);
});
