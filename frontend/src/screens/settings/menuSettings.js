// Conversions and labels of the menu, tables and users tabs.
import { moneyInputText } from '../../lib/money.js';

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

// Choices of the item dialog's tax field: the tax departments, and the
// item's own rate only when no department has it (an item saved with a rate
// the restaurant has since removed must not silently change on save).
export function taxOptions(departments, currentRate) {
  const options = departments.map((d) => ({ label: `${d.name} (%${d.rate})`, value: d.rate }));
  const rate = Number(currentRate);
  if (!departments.some((d) => d.rate === rate)) options.push({ label: `Özel: %${rate}`, value: rate });
  return options;
}

// What the price list import tells the user. The backend's own message is
// used when it gives one; unmatched lines are never left out.
export function importReportMessage(report) {
  if (report && typeof report.message === 'string' && report.message) return report.message;
  const updated = Number(report?.updated) || 0;
  const unmatched = Array.isArray(report?.unmatched) ? report.unmatched : [];
  let text = `${updated} ürün güncellendi`;
  if (unmatched.length) {
    const shown = unmatched.slice(0, 3).map((u) => `satır ${u.line} '${u.name}'`).join(', ');
    text += `, ${unmatched.length} satır eşleşmedi: ${shown}${unmatched.length > 3 ? ', …' : ''}`;
  }
  return text;
}

/**
 * Imports a price list: the report operation when the program has it, else
 * the older count-only one. Resolves {message, unmatched}; rejects with the
 * operation's error text.
 */
export async function importPriceList(api, csvText) {
  try {
    const report = await api.ImportMenuCSVReport(csvText);
    return { message: importReportMessage(report), unmatched: Array.isArray(report?.unmatched) ? report.unmatched : [] };
  } catch (err) {
    if (!api.isUnknownOperation(err)) throw err;
  }
  const count = await api.ImportMenuCSV(csvText);
  return { message: `${count} ürün fiyatı güncellendi`, unmatched: [] };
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

// The rate a new item starts at when nothing else is known: most of a
// restaurant's menu (food and soft drinks) is taxed at 10 %.
export const DEFAULT_TAX_RATE = 10;

/** The "Varsayılan KDV" choice: `rate` when a department has it, else the first department's. */
export function newItemRate(departments, rate) {
  const r = Number(rate);
  if (departments.some((d) => d.rate === r)) return r;
  return departments[0]?.rate ?? 0;
}

// The price is text for parseMoney; a new item starts at the default rate
// (the "Varsayılan KDV" setting) when a department has it, else at the first
// department's (0 when the restaurant keeps none).
export function itemForm(item, categories, departments = [], defaultRate = DEFAULT_TAX_RATE) {
  return {
    categoryId: item ? item.category_id : (categories[0]?.id ?? ''),
    name: item?.name ?? '',
    price: item ? moneyInputText(item.price ?? 0) : '',
    taxRate: item ? (item.tax_rate ?? 0) : newItemRate(departments, defaultRate),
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
