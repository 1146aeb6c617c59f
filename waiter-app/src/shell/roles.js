// Which home screen a role gets on a handheld. Waiter screens serve every
// role that takes orders; another screen (e.g. the kitchen's, in
// src/kitchen/) joins by adding its role here.
import WaiterHome from '../waiter/WaiterHome.svelte';
import KitchenScreen from '../kitchen/KitchenScreen.svelte';

export const HOMES = {
  admin: WaiterHome,
  cashier: WaiterHome,
  waiter: WaiterHome,
  kitchen: KitchenScreen,
};

export function homeFor(role) {
  return HOMES[role] ?? null;
}
