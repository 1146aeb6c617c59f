// Staff in the settings screen against the real program.
import { test, expect } from '@playwright/test';
import { useProgram, enterPin, loginWithPin, PINS } from './program.js';

const program = useProgram(test);

async function openUsers(page) {
  await page.getByTestId('nav-settings').click();
  await page.getByRole('button', { name: 'Kullanıcılar' }).click();
  return page.getByTestId('settings-users');
}

const userCard = (tab, name) => tab.locator(`[data-testid=user-card][data-user-name="${name}"]`);

test('a new cashier logs in with the PIN given here; admins cannot be deleted', async ({ page }) => {
  await page.goto(program.url);
  await loginWithPin(page, PINS.admin);
  const tab = await openUsers(page);

  const admin = tab.locator('[data-testid=user-card]').filter({ hasText: 'Yönetici' }).first();
  await expect(admin.getByRole('button', { name: 'Düzenle' })).toBeVisible();
  await expect(admin.getByRole('button', { name: 'Sil' })).toHaveCount(0);

  await tab.getByRole('button', { name: '+ Kullanıcı Ekle' }).click();
  const dialog = page.getByTestId('user-dialog');
  await expect(dialog).toContainText('Yeni Kullanıcı');
  await expect(dialog.getByLabel('Rol')).toHaveValue('waiter');
  await dialog.getByLabel('Ad Soyad').fill('Deniz Kasa');
  const pin = dialog.getByLabel('PIN', { exact: true });
  await expect(pin).toHaveAttribute('type', 'password');
  await pin.pressSequentially('59317777');
  await expect(pin).toHaveValue('593177');
  await pin.fill('5931');
  await dialog.getByLabel('Rol').selectOption('cashier');
  await dialog.getByRole('button', { name: 'Kaydet' }).click();
  await expect(dialog).toHaveCount(0);
  await expect(userCard(tab, 'Deniz Kasa')).toContainText('Kasiyer');
  await expect(userCard(tab, 'Deniz Kasa').getByRole('button', { name: 'Sil' })).toBeVisible();

  await page.getByTestId('logout').click();
  await loginWithPin(page, '5931');
  await expect(page.getByTestId('user-badge')).toContainText('Deniz Kasa');
});

test('editing with an empty PIN keeps the old one; a deleted user can no longer log in', async ({ page }) => {
  await page.goto(program.url);
  await loginWithPin(page, PINS.admin);
  let tab = await openUsers(page);

  await tab.getByRole('button', { name: '+ Kullanıcı Ekle' }).click();
  await page.getByTestId('user-dialog').getByLabel('Ad Soyad').fill('Ece Garson');
  await page.getByTestId('user-dialog').getByLabel('PIN', { exact: true }).fill('8642');
  await page.getByTestId('user-dialog').getByRole('button', { name: 'Kaydet' }).click();

  await userCard(tab, 'Ece Garson').getByRole('button', { name: 'Düzenle' }).click();
  const dialog = page.getByTestId('user-dialog');
  await expect(dialog).toContainText('Kullanıcı Düzenle');
  const pin = dialog.getByLabel('Yeni PIN (boş bırakılırsa değişmez)');
  await expect(pin).toHaveValue('');
  await expect(pin).toHaveAttribute('placeholder', '••••');
  await dialog.getByLabel('Ad Soyad').fill('Ece Yılmaz');
  await dialog.getByRole('button', { name: 'Kaydet' }).click();
  await expect(userCard(tab, 'Ece Yılmaz')).toContainText('Garson');

  await page.getByTestId('logout').click();
  await loginWithPin(page, '8642');
  await expect(page.getByTestId('user-badge')).toContainText('Ece Yılmaz');

  await page.getByTestId('logout').click();
  await loginWithPin(page, PINS.admin);
  tab = await openUsers(page);
  await userCard(tab, 'Ece Yılmaz').getByRole('button', { name: 'Sil' }).click();
  await expect(page.getByTestId('confirm-dialog')).toContainText('Bu kullanıcıyı silmek istediğinize emin misiniz?');
  await page.getByTestId('confirm-dialog').getByRole('button', { name: 'Evet' }).click();
  await expect(userCard(tab, 'Ece Yılmaz')).toHaveCount(0);

  await page.getByTestId('logout').click();
  await enterPin(page, '8642');
  await expect(page.getByTestId('login-error')).toHaveText('Geçersiz PIN');
});
