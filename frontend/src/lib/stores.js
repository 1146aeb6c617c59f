// Shared stores: they live for the whole page, across screens and logins.
// Nothing here is persisted: a reload starts again at the login screen.
import { writable, derived } from 'svelte/store';

export const initialAuth = () => ({ user: null, tokens: null, capabilities: [], loading: false, error: null });

/** {user, tokens, loading, error}; user is null while nobody is logged in. */
export const auth = writable(initialAuth());
export const isLoggedIn = derived(auth, ($a) => $a.user !== null && $a.user !== undefined);
export const currentUser = derived(auth, ($a) => $a.user);
export const authLoading = derived(auth, ($a) => $a.loading);
export const authError = derived(auth, ($a) => $a.error);
/** What the logged-in user may open ("tables", "board", "reports", "settings", "audit" …). */
export const capabilities = derived(auth, ($a) => $a.capabilities ?? []);

/** "tables" | "pos" | "paket" | "orders" | "history" | "reports" | "settings" | "audit". */
export const view = writable('tables');

export const tables = writable([]);
export const sections = writable([]);
/** "all" or a section name. */
export const sectionFilter = writable('all');
export const selectedTable = writable(null);

/** The order open on the order-taking screen, or null. */
export const currentOrder = writable(null);

export const categories = writable([]);
export const selectedCategoryId = writable(null);
export const menuItems = writable([]);
export const itemsLoading = writable(false);

/** GetSystemInfo result ({version, waiter_api_port, connected_users}) or null until read. */
export const systemInfo = writable(null);
/** Connected handhelds as last read; null hides the badge. */
export const connectedUsers = derived(systemInfo, ($s) => ($s ? $s.connected_users ?? 0 : null));

/** Whether the notifications panel is open; logout and outside clicks close it. */
export const notificationsOpen = writable(false);

/** Logout: no bridge call; the other stores (order, tables, menu) keep their values. */
export function logout() {
  auth.set(initialAuth());
  view.set('tables');
  notificationsOpen.set(false);
}
