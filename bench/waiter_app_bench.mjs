// Handheld app figures over loopback, against the real program:
//   cold load — a fresh phone (no cache, no service worker) opening the app
//               until the PIN keypad is usable, and the bytes it fetched;
//   add → confirmed — a tap on a menu item until the server's answer has
//               taken it out of the outbox (the line loses its "bekliyor" mark).
// Run by hand after building: node bench/waiter_app_bench.mjs [runs]
// (uses tests/e2e's Playwright; run `npm ci` there first).
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const e2e = path.resolve(here, '../tests/e2e');
const require = createRequire(path.join(e2e, 'package.json'));
const { chromium } = require('@playwright/test');
const { startProgram, PINS } = await import(path.join(e2e, 'program.js'));

const runs = Number(process.argv[2] ?? 20);
const PHONE = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2, serviceWorkers: 'block' };

function stats(values) {
  const v = [...values].sort((a, b) => a - b);
  const q = (p) => v[Math.min(v.length - 1, Math.floor(p * v.length))];
  return `median ${q(0.5).toFixed(1)} ms, p95 ${q(0.95).toFixed(1)} ms, min ${v[0].toFixed(1)} ms (n=${v.length})`;
}

const program = await startProgram();
// The waiter server starts listening a moment after the desk's UI line.
for (let i = 0; i < 200; i++) {
  const ok = await fetch(`${program.waiterOrigin}/api/health`).then((r) => r.ok, () => false);
  if (ok) break;
  await new Promise((r) => setTimeout(r, 100));
}
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
});
try {
  const loads = [];
  let bytes = 0;
  for (let i = 0; i < runs; i++) {
    const context = await browser.newContext(PHONE);
    const page = await context.newPage();
    let got = 0;
    page.on('response', async (r) => {
      try {
        got += (await r.body()).length;
      } catch {
        // redirects have no body
      }
    });
    const t0 = performance.now();
    await page.goto(`${program.waiterOrigin}/`);
    await page.getByTestId('login-submit').waitFor();
    loads.push(performance.now() - t0);
    await page.waitForLoadState('networkidle');
    bytes = got;
    await context.close();
  }
  console.log(`cold load (all assets, keypad ready): ${stats(loads)}; ${(bytes / 1024).toFixed(1)} KiB fetched`);

  const context = await browser.newContext(PHONE);
  const page = await context.newPage();
  await page.goto(`${program.waiterOrigin}/`);
  for (const d of PINS.waiter) await page.getByRole('button', { name: d, exact: true }).tap();
  await page.getByTestId('login-submit').tap();
  await page.getByTestId('user-name').waitFor();
  await page.locator('[data-testid=conn-banner][data-state=connected]').waitFor();
  await page.locator('[data-testid=table-tile][data-table-name="Masa 1"]').tap();
  const items = page.getByTestId('menu-item');
  await items.first().waitFor();
  const adds = [];
  const count = await items.count();
  for (let i = 0; i < runs; i++) {
    const item = items.nth(i % count);
    // Timed in the page: from the tap's pointerdown to the DOM update that
    // drops the banner's "gönderiliyor" (the outbox is empty: confirmed).
    const elapsed = page.evaluate(
      () =>
        new Promise((resolve) => {
          let t0 = 0;
          let sawPending = false;
          window.addEventListener('pointerdown', () => (t0 = performance.now()), { once: true, capture: true });
          const banner = document.querySelector('[data-testid=conn-banner]');
          const obs = new MutationObserver(() => {
            const pending = banner.textContent.includes('gönderiliyor');
            if (pending) sawPending = true;
            else if (sawPending && t0) {
              obs.disconnect();
              resolve(performance.now() - t0);
            }
          });
          obs.observe(banner, { childList: true, subtree: true, characterData: true });
        }),
    );
    await item.tap();
    adds.push(await elapsed);
  }
  console.log(`tap "add" → line confirmed: ${stats(adds)}`);
  await context.close();
} finally {
  await browser.close();
  await program.stop();
}
