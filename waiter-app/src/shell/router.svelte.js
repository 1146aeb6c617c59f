// Hash routes ("#/", "#/masa/<table id>"): they survive a reload, need no
// server rule, and work when the shell comes from the service worker.
export const route = $state({ path: readPath() });

function readPath() {
  if (typeof location === 'undefined') return '/';
  const h = location.hash.replace(/^#/, '');
  return h.startsWith('/') ? h : '/';
}

if (typeof window !== 'undefined') {
  window.addEventListener('hashchange', () => {
    route.path = readPath();
  });
}

export function navigate(path) {
  if (route.path === path) return;
  location.hash = `#${path}`;
  route.path = path;
}

/** "/masa/abc" against "/masa/:id" → {id: "abc"}; null when it does not match. */
export function matchRoute(pattern, path) {
  const p = pattern.split('/');
  const a = path.split('/');
  if (p.length !== a.length) return null;
  const params = {};
  for (let i = 0; i < p.length; i++) {
    if (p[i].startsWith(':')) params[p[i].slice(1)] = decodeURIComponent(a[i]);
    else if (p[i] !== a[i]) return null;
  }
  return params;
}
