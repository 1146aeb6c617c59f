// Report ranges are the desk computer's local calendar dates, written the way
// the report operations compare them (YYYY-MM-DD). toISOString() would give the
// UTC date and shift the range by a day around midnight.

export function localISODate(d) {
  const y = String(d.getFullYear()).padStart(4, '0');
  const m = String(d.getMonth() + 1).padStart(2, '0');
  const day = String(d.getDate()).padStart(2, '0');
  return `${y}-${m}-${day}`;
}

// Returns {from, to} for "today", "week" (Monday-based) or "month"; null for
// anything else, so "custom" keeps whatever range is shown.
export function presetRange(preset, now = new Date()) {
  const today = localISODate(now);
  switch (preset) {
    case 'today':
      return { from: today, to: today };
    case 'week': {
      // getDay(): Sunday 0 … Saturday 6; weeks run Monday to Sunday.
      const back = (now.getDay() + 6) % 7;
      const monday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - back);
      return { from: localISODate(monday), to: today };
    }
    case 'month': {
      const first = new Date(now.getFullYear(), now.getMonth(), 1);
      return { from: localISODate(first), to: today };
    }
    default:
      return null;
  }
}
