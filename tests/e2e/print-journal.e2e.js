// The kitchen printer is unplugged: the cashier sees a red badge and a toast
// naming the table and the station, opens "Yazdırma" and prints the ticket
// again on a working printer in one click. Real program, real files.
import { test, expect } from '@playwright/test';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { useProgram, loginWithPin, freePort, PINS } from './program.js';

const program = useProgram(test);
let out;

test.beforeAll(async () => {
  out = fs.mkdtempSync(path.join(os.tmpdir(), 'brivex-print-'));
  const dead = await freePort(); // nothing listens there: every connection is refused
  await program.call('SetPrinterCharMode', 'win1254');
  await program.call('ConfigurePrinterStation', 'kitchen', 'network', `127.0.0.1:${dead}`, true, true);
  await program.call('ConfigurePrinterStation', 'bar', 'file', path.join(out, 'bar.bin'), true, true);
  await program.call('ConfigurePrinterStation', 'receipt', 'file', path.join(out, 'receipt.bin'), true, false);
});
test.afterAll(() => fs.rmSync(out, { recursive: true, force: true }));

const read = (name) => {
  try {
    return fs.readFileSync(path.join(out, name));
  } catch {
    return Buffer.alloc(0);
  }
};

async function sendKitchenOrder(tableName) {
  const table = (await program.call('GetTables')).find((t) => t.name === tableName);
  const admin = (await program.call('GetAllUsers')).find((u) => u.role === 'admin');
  const cats = await program.call('GetCategoriesWithItems');
  const kitchenItem = cats.find((c) => c.print_station === 'kitchen' && c.items?.length).items[0];
  const order = await program.call('CreateOrder', table.id, admin.id, 'dine_in');
  await program.call('AddOrderItem', order.id, kitchenItem.id, 2, 'acısız', admin.id);
  await program.call('SendToKitchen', order.id);
  return { order, item: kitchenItem };
}

test('a failed kitchen ticket shows the badge and a toast; "Tekrar yazdır" sends it to another printer', async ({ page }) => {
  await page.setViewportSize({ width: 1024, height: 768 });
  await page.goto(program.url);
  await loginWithPin(page, PINS.admin);
  await expect(page.getByTestId('print-failed-badge')).toHaveCount(0);

  await sendKitchenOrder('Masa 2');

  // Tried a few times in the background, then announced.
  await expect(page.getByTestId('print-failed-badge')).toHaveText('1', { timeout: 20_000 });
  const toast = page.getByTestId('toast').filter({ hasText: 'Yazdırılamadı' });
  await expect(toast.getByTestId('toast-title')).toHaveText('Yazdırılamadı: Masa 2 — Mutfak yazıcısı');
  await expect(toast.getByTestId('toast-detail')).toContainText('yazıcıya bağlanılamadı');

  await page.getByTestId('print-journal-button').click();
  const panel = page.getByTestId('print-panel');
  await expect(panel).toBeVisible();
  const row = panel.getByTestId('print-job').first();
  await expect(row).toHaveAttribute('data-status', 'failed');
  await expect(row).toContainText('Masa 2');
  await expect(row).toContainText('Mutfak');
  await expect(row).toContainText('Sipariş fişi');
  await expect(row.getByTestId('print-job-status')).toHaveText('Hata');
  await expect(row.getByTestId('print-job-error')).toContainText('bağlantı reddedildi');
  fs.mkdirSync(path.join('artifacts', 'screens'), { recursive: true });
  await page.screenshot({ path: path.join('artifacts', 'screens', 'print-panel-1024.png') });

  await row.getByTestId('print-job-station').selectOption('bar');
  await row.getByTestId('print-job-reprint').click();
  await expect(panel.getByTestId('print-job-outcome').first()).toHaveText('Bar yazıcısına gönderildi');
  await expect(page.getByTestId('print-failed-badge')).toHaveCount(0);
  await expect(panel.locator('[data-testid=print-job][data-status=failed] [data-testid=print-job-status]'))
    .toHaveText('Hata — tekrar yazdırıldı');
  await expect(panel.locator('[data-testid=print-job][data-status=done]')).toHaveCount(1);

  // The ticket reached the bar printer's file, with the line and its note.
  const ticket = read('bar.bin').toString('latin1');
  expect(ticket).toContain('*** MUTFAK ***');
  expect(ticket).toContain('2x ');
  expect(ticket).toContain('ac\xFDs\xFDz'); // the note "acısız" in code page 1254

  // The "Hatalı" filter keeps only failures.
  await panel.getByTestId('print-filter-failed').click();
  await expect(panel.getByTestId('print-job')).toHaveCount(1);
});

test('"Fiş kopyası" on the orders board prints the receipt marked as a copy', async ({ page }) => {
  await page.setViewportSize({ width: 1024, height: 768 });
  const { order } = await sendKitchenOrder('Masa 3');
  await page.goto(program.url);
  await loginWithPin(page, PINS.admin);
  await page.getByTestId('nav-orders').click();
  const card = page.locator(`[data-testid=order-card][data-order-number="${order.order_number}"]`);
  await card.getByTestId('receipt-copy').click();
  await expect(card.getByTestId('receipt-copy')).toContainText('Yazdırıldı');
  await page.screenshot({ path: path.join('artifacts', 'screens', 'orders-board-receipt-copy.png') });
  const paper = read('receipt.bin').toString('latin1');
  expect(paper).toContain('F\xDD\xDE KOPYASI'); // "FİŞ KOPYASI" in code page 1254
  const jobs = await program.call('ListPrintJobs', false, '', order.id);
  expect(jobs.find((j) => j.copy)).toMatchObject({ kind: 'receipt', station: 'receipt', status: 'done' });
});
