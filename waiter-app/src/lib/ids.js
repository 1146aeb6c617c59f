// Random identifiers. crypto.randomUUID exists only on secure origins, and
// handhelds open the app over plain HTTP on the restaurant's network, so the
// version-4 UUID is built from getRandomValues, which works everywhere.

export function newId(random = (buf) => crypto.getRandomValues(buf)) {
  const b = random(new Uint8Array(16));
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = [...b].map((x) => x.toString(16).padStart(2, '0')).join('');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}
