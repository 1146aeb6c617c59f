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

// Month-day part of a YYYY-MM-DD date, for the daily chart's axis.
export function dayLabel(date) {
  return String(date ?? '').slice(5);
}

// The backend sends null for a list whose query failed.
export function rowsOf(list) {
  return Array.isArray(list) ? list : [];
}
