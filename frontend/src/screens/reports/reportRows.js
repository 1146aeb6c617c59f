// Small computations the report tables and charts need beyond the backend rows.

// Average order value of a waiter in kuruş, rounded to the nearest kuruş with
// halves up; integer arithmetic so 1000 / 3 is exactly 333.
export function waiterAverage(revenue, orderCount) {
  if (!orderCount) return 0;
  const r = Number(revenue) || 0;
  const c = Number(orderCount);
  return Math.floor((2 * r + c) / (2 * c));
}

export function hourLabel(hour) {
  return `${String(hour).padStart(2, '0')}:00`;
}

export function methodLabel(method) {
  if (method === 'cash') return 'Nakit';
  if (method === 'card') return 'Kredi Kartı';
  return 'Diğer';
}

// The payment table: each method, then its payment types beneath it when
// they say more than the method's own name (Diğer → Multinet, Pluxee …).
export function paymentMethodRows(methods) {
  const out = [];
  for (const m of rowsOf(methods)) {
    const label = methodLabel(m.method);
    out.push({ label, count: m.count ?? 0, total: m.total ?? 0, sub: false });
    const types = rowsOf(m.by_type);
    if (types.length === 1 && types[0].payment_type === label) continue;
    for (const t of types) {
      out.push({ label: t.payment_type || label, count: t.count ?? 0, total: t.total ?? 0, sub: true });
    }
  }
  return out;
}

// Pie slices per payment type where the report breaks them down, per method
// otherwise.
export function paymentTypeSlices(methods) {
  const out = [];
  for (const m of rowsOf(methods)) {
    const types = rowsOf(m.by_type);
    if (types.length === 0) out.push({ label: methodLabel(m.method), total: m.total ?? 0 });
    else for (const t of types) out.push({ label: t.payment_type || methodLabel(m.method), total: t.total ?? 0 });
  }
  return out;
}

// KDV rows as Brüt / Matrah / KDV with a total. A report from before the
// matrah was sent has only base_total, which was the gross then.
export function taxBreakdownTable(rows) {
  const total = { gross: 0, net: 0, tax: 0 };
  const out = rowsOf(rows).map((r) => {
    const tax = Number(r.tax_total) || 0;
    const net = r.net_total == null ? (Number(r.base_total) || 0) - tax : Number(r.net_total);
    const row = { rate: r.tax_rate, gross: net + tax, net, tax };
    total.gross += row.gross;
    total.net += net;
    total.tax += tax;
    return row;
  });
  return { rows: out, total };
}

// Month-day part of a YYYY-MM-DD date, for the daily chart's axis.
export function dayLabel(date) {
  return String(date ?? '').slice(5);
}

// The backend sends null for a list whose query failed.
export function rowsOf(list) {
  return Array.isArray(list) ? list : [];
}

// The options report: [{option_id, group_name, name, quantity, revenue}]
// (a bare list, or under "options"), most sold first, then by group and name.
export function optionReportRows(report) {
  const list = Array.isArray(report) ? report : rowsOf(report?.options);
  return list
    .map((r, i) => ({
      key: r.option_id || `${r.group_name}|${r.name}|${i}`,
      group: r.group_name ?? '',
      name: r.name ?? '',
      quantity: Number(r.quantity) || 0,
      revenue: Number(r.revenue) || 0,
    }))
    .sort((a, b) => b.quantity - a.quantity || a.group.localeCompare(b.group, 'tr') || a.name.localeCompare(b.name, 'tr'));
}
