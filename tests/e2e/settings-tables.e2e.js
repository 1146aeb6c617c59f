// Sections and tables in the settings screen against the real program.
import { test, expect } from '@playwright/test';
import { useProgram, enterPin, PINS } from './program.js';

const program = useProgram(test);

async function openTablesSettings(page) {
  await page.goto(program.url);
  await enterPin(page, PINS.admin);
  await page.getByTestId('nav-settings').click();
  await page.getByRole('button', { name: 'Masalar', exact: true }).last().click();
  return page.getByTestId('settings-tables');
}

const sectionRow = (tab, name) => tab.locator(`[data-testid=section-row][data-section-name="${name}"]`);

test('a section is added, renamed in place and deleted', async ({ page }) => {
  const tab = await openTablesSettings(page);
  await expect(tab.getByRole('heading', { name: 'Bölümler (4)' })).toBeVisible();

  await tab.getByPlaceholder('Yeni bölüm adı...').fill('  Çatı ');
  await tab.getByPlaceholder('Yeni bölüm adı...').press('Enter');
  await expect(sectionRow(tab, 'Çatı')).toContainText('0 masa');
  await expect(tab.getByPlaceholder('Yeni bölüm adı...')).toHaveValue('');

  // the same name with spaces around it only ends the editing
  await sectionRow(tab, 'Çatı').getByRole('button', { name: 'Düzenle' }).click();
  await tab.getByTestId('section-rename-input').fill(' Çatı  ');
  await tab.getByRole('button', { name: 'Kaydet' }).click();
  await expect(tab.getByTestId('section-rename-input')).toHaveCount(0);

  await sectionRow(tab, 'Çatı').getByRole('button', { name: 'Düzenle' }).click();
  await tab.getByTestId('section-rename-input').fill('Çatı Katı');
  await tab.getByTestId('section-rename-input').press('Enter');
  await expect(sectionRow(tab, 'Çatı Katı')).toBeVisible();
  expect(await program.call('GetTableSections')).toEqual(['İç Salon', 'Bahçe', 'Teras', 'VIP', 'Çatı Katı']);

  await sectionRow(tab, 'Çatı Katı').getByRole('button', { name: 'Sil' }).click();
  await expect(sectionRow(tab, 'Çatı Katı')).toHaveCount(0);
  expect(await program.call('GetTableSections')).toEqual(['İç Salon', 'Bahçe', 'Teras', 'VIP']);
});

test('the backend\'s refusals are shown under the section list', async ({ page }) => {
  const tab = await openTablesSettings(page);
  await expect(sectionRow(tab, 'VIP')).toContainText('3 masa');

  await sectionRow(tab, 'VIP').getByRole('button', { name: 'Sil' }).click();
  await expect(tab.getByTestId('section-error')).toHaveText('bu bölümde 3 masa var, önce masaları silin veya taşıyın');
  await expect(sectionRow(tab, 'VIP')).toBeVisible();

  await tab.getByPlaceholder('Yeni bölüm adı...').fill('Bahçe');
  await tab.getByRole('button', { name: '+ Ekle' }).click();
  await expect(tab.getByTestId('section-error')).toHaveText('bu bölüm zaten var');
});

test('renaming a section moves its tables with it', async ({ page }) => {
  const tab = await openTablesSettings(page);
  await sectionRow(tab, 'Teras').getByRole('button', { name: 'Düzenle' }).click();
  await tab.getByTestId('section-rename-input').fill('Teras Bahçe');
  await tab.getByTestId('section-rename-input').press('Enter');
  await expect(tab.getByRole('heading', { name: 'Teras Bahçe (6)' })).toBeVisible();
  const moved = (await program.call('GetTables')).filter((t) => t.section === 'Teras Bahçe').map((t) => t.name);
  expect(moved).toHaveLength(6);
});

test('a table is added to a section, edited and deleted after confirmation', async ({ page }) => {
  const tab = await openTablesSettings(page);
  await tab.getByRole('button', { name: '+ Masa Ekle' }).click();
  const dialog = page.getByTestId('table-dialog');
  await expect(dialog).toContainText('Yeni Masa');
  await expect(dialog.getByLabel('Kapasite')).toHaveValue('4');
  await dialog.getByLabel('Ad').fill('Masa 28');
  await dialog.getByLabel('Bölüm').selectOption('VIP');
  await dialog.getByLabel('Kapasite').fill('8');
  await dialog.getByRole('button', { name: 'Kaydet' }).click();
  await expect(dialog).toHaveCount(0);
  const card = tab.locator('[data-testid=settings-table-card][data-table-name="Masa 28"]');
  await expect(card).toContainText('8 kişi');
  await expect(sectionRow(tab, 'VIP')).toContainText('4 masa');

  await card.getByRole('button', { name: 'Düzenle' }).click();
  await expect(page.getByTestId('table-dialog')).toContainText('Masa Düzenle');
  await page.getByTestId('table-dialog').getByLabel('Kapasite').fill('10');
  await page.getByTestId('table-dialog').getByRole('button', { name: 'Kaydet' }).click();
  await expect(card).toContainText('10 kişi');

  await card.getByRole('button', { name: 'Sil' }).click();
  await expect(page.getByTestId('confirm-dialog')).toContainText('Bu masayı silmek istediğinize emin misiniz?');
  await page.getByTestId('confirm-dialog').getByRole('button', { name: 'Evet' }).click();
  await expect(card).toHaveCount(0);
  expect((await program.call('GetTables')).some((t) => t.name === 'Masa 28')).toBe(false);
});
