// The service worker keeps the application shell so the app opens at once
// and shows its own offline banner instead of the browser's error page.
// Browsers allow it only on secure origins (https, or localhost); on a plain
// http LAN address the app works the same, just without the offline start.
export function registerServiceWorker() {
  if (typeof navigator === 'undefined' || !('serviceWorker' in navigator) || !window.isSecureContext) return;
  navigator.serviceWorker.register('./sw.js', { scope: './' }).catch((err) => {
    console.warn('Service worker kaydedilemedi:', err);
  });
}
