// Conversions and labels of the menu, tables and users tabs.

// Lira typed in a number field → kuruş, halves up. The product with 100 is
// taken to 12 significant digits first: 12.345 * 100 is 1234.4999… in binary
// floating point and would otherwise round down to 1234.
export function liraToKurus(lira) {
  const n = Number(lira);
  if (!Number.isFinite(n)) return 0;
  return Math.round(Number((n * 100).toPrecision(12)));
}

// A price typed into a form: kuruş, or null when the field is empty, not a
// number or negative (the form then saves nothing rather than a wrong price).
export function priceFromInput(value) {
  if (value === null || value === undefined || String(value).trim() === '') return null;
  const n = Number(value);
  if (!Number.isFinite(n) || n < 0) return null;
  return liraToKurus(n);
}

export function kurusToLira(kurus) {
  return (Number(kurus) || 0) / 100;
}

export const DEFAULT_TAX_DEPARTMENTS = [
  { name: 'KDV %1', rate: 1 },
  { name: 'KDV %10', rate: 10 },
  { name: 'KDV %20', rate: 20 },
];

// Parses the stored department list; null when the text is not a list of
// {name, rate}, so the caller keeps what it showed before.
export function parseTaxDepartments(text) {
  let v;
  try {
    v = JSON.parse(text);
  } catch {
    return null;
  }
  if (!Array.isArray(v)) return null;
  const out = [];
  for (const d of v) {
    if (!d || typeof d !== 'object') return null;
    const rate = Number(d.rate);
    if (!Number.isFinite(rate)) return null;
    out.push({ name: String(d.name ?? ''), rate: Math.trunc(rate) });
  }
  return out;
}

export function serializeTaxDepartments(list) {
  return JSON.stringify(list.map((d) => ({ name: d.name, rate: d.rate })));
}

// Choices of the item dialog's tax field. The last one always carries the
// form's own rate so a rate outside every department stays selectable.
export function taxOptions(departments, currentRate) {
  return [
    ...departments.map((d) => ({ label: `${d.name} (%${d.rate})`, value: d.rate })),
    { label: `Özel: %${currentRate}`, value: currentRate },
  ];
}

export function stationTag(printStation) {
  if (!printStation || printStation === 'kitchen') return { label: 'Mutfak', color: '#e67e22' };
  if (printStation === 'bar') return { label: 'Bar', color: '#3498db' };
  if (printStation === 'none') return { label: '-', color: 'rgba(255,255,255,0.3)' };
  return { label: printStation, color: 'rgba(255,255,255,0.3)' };
}

export const STATION_CHOICES = [
  { value: 'kitchen', label: 'Mutfak' },
  { value: 'bar', label: 'Bar' },
  { value: 'none', label: 'Yok (Yazdırma)' },
];

export const ROLE_CHOICES = [
  { value: 'admin', label: 'Yönetici' },
  { value: 'cashier', label: 'Kasiyer' },
  { value: 'waiter', label: 'Garson' },
  { value: 'kitchen', label: 'Mutfak' },
];

const ROLE_BADGES = {
  admin: { label: 'Yönetici', color: '#e74c3c' },
  cashier: { label: 'Kasiyer', color: '#f1c40f' },
  waiter: { label: 'Garson', color: '#2ecc71' },
  kitchen: { label: 'Mutfak', color: 'rgba(255,255,255,0.5)' },
};

export function roleBadge(role) {
  return ROLE_BADGES[role] ?? { label: String(role ?? ''), color: 'rgba(255,255,255,0.5)' };
}

// "Ürünler (3 / 40)" while filtered, "Ürünler (40)" otherwise.
export function productsHeading(shown, all, filtered) {
  return filtered ? `Ürünler (${shown} / ${all})` : `Ürünler (${shown})`;
}

// Starting values of the dialogs: record → form, or the defaults of a new one.
export function categoryForm(category, categoryCount) {
  return {
    name: category?.name ?? '',
    color: category?.color || '#e74c3c',
    station: category?.print_station || 'kitchen',
    order: category ? (category.sort_order ?? 0) : categoryCount,
  };
}

export function itemForm(item, categories) {
  return {
    categoryId: item ? item.category_id : (categories[0]?.id ?? ''),
    name: item?.name ?? '',
    price: item ? (item.price ?? 0) / 100 : 0,
    taxRate: item ? (item.tax_rate ?? 0) : 8,
    order: item ? (item.sort_order ?? 0) : 0,
  };
}

export function tableForm(table, sections, tableCount) {
  return {
    name: table?.name ?? '',
    section: table ? (table.section ?? '') : (sections[0] ?? ''),
    capacity: table ? table.capacity : 4,
    order: table ? (table.sort_order ?? 0) : tableCount,
  };
}

// The PIN is never shown: editing starts empty, which keeps the old PIN.
export function userForm(user) {
  return { name: user?.name ?? '', pin: '', role: user?.role ?? 'waiter' };
}
