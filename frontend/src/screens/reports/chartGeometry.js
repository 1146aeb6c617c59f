// Geometry of the report charts. Kept apart from the components so the
// numbers (which the layout depends on) can be checked without a DOM.

export const PALETTE = [
  '#e74c3c', '#3498db', '#2ecc71', '#f39c12', '#9b59b6',
  '#1abc9c', '#e67e22', '#34495e', '#e91e63', '#00bcd4',
];

export function paletteColor(i) {
  return PALETTE[((i % PALETTE.length) + PALETTE.length) % PALETTE.length];
}

const trNumber = new Intl.NumberFormat('tr-TR', { maximumFractionDigits: 3 });

// Tooltip value: Turkish grouping for ordinary values; tiny values would
// round to "0" in that format, so they are shown as plain numbers.
export function chartValueText(value) {
  return value >= 1 ? trNumber.format(value) : String(value);
}

const BAR_LEFT = 40;
const BAR_GAP = 4;
const BAR_BASE = 190;
const BAR_FULL = 180;

// rows: [{label, value}] → null when there is nothing to draw.
export function barChartLayout(rows, unit = '') {
  if (!rows || rows.length === 0) return null;
  const n = rows.length;
  const m = Math.max(1, ...rows.map((r) => r.value));
  const w = Math.min(40, (500 - BAR_LEFT) / n - BAR_GAP);
  const bars = rows.map((r, i) => {
    const h = Math.max((r.value / m) * BAR_FULL, 4);
    const x = BAR_LEFT + i * (w + BAR_GAP);
    const room = h - 6;
    const label = String(r.label ?? '');
    return {
      x,
      y: BAR_BASE - h,
      width: w,
      height: h,
      tooltip: `${label}: ${chartValueText(r.value)}${unit}`,
      // Only write the name inside bars tall enough to hold a few letters.
      innerLabel: room > 14 ? label.slice(0, Math.floor(room / 8)) : null,
      labelX: x + w / 2,
      labelY: BAR_BASE - 4,
    };
  });
  return {
    width: Math.max(500, BAR_LEFT + n * (w + BAR_GAP) + 10),
    height: 200,
    max: m,
    barWidth: w,
    bars,
  };
}

const PIE_R = 80;
const PIE_C = 90;

function piePoint(fraction) {
  const a = fraction * 2 * Math.PI - Math.PI / 2; // twelve o'clock, clockwise
  return [PIE_C + PIE_R * Math.cos(a), PIE_C + PIE_R * Math.sin(a)];
}

// rows: [{label, value, color}] → null when nothing can be drawn.
export function pieChartLayout(rows) {
  if (!rows || rows.length === 0) return null;
  const total = rows.reduce((s, r) => s + r.value, 0);
  if (!(total > 0)) return null;
  let acc = 0;
  const slices = rows.map((r, i) => {
    const share = r.value / total;
    const start = acc;
    acc += share;
    let path;
    if (share >= 1 - 1e-9) {
      // A single arc cannot close a full turn: draw the whole disc.
      path = `M ${PIE_C - PIE_R} ${PIE_C} a ${PIE_R} ${PIE_R} 0 1 1 ${2 * PIE_R} 0 a ${PIE_R} ${PIE_R} 0 1 1 ${-2 * PIE_R} 0 Z`;
    } else if (share <= 0) {
      path = null;
    } else {
      const [x0, y0] = piePoint(start);
      const [x1, y1] = piePoint(acc);
      const large = share > 0.5 ? 1 : 0;
      path = `M ${PIE_C} ${PIE_C} L ${x0} ${y0} A ${PIE_R} ${PIE_R} 0 ${large} 1 ${x1} ${y1} Z`;
    }
    return {
      path,
      color: r.color,
      share,
      startFraction: start,
      endFraction: acc,
      legend: {
        x: 190,
        y: i * 18,
        textX: 208,
        text: `${r.label} (${Math.round(share * 100)}%)`,
      },
    };
  });
  return { width: 360, height: Math.max(180, 18 * rows.length), total, slices };
}

// rows: [{label, value}], two or more.
export function lineChartLayout(rows) {
  if (!rows || rows.length < 2) return null;
  const n = rows.length;
  const m = Math.max(1, ...rows.map((r) => r.value));
  const points = rows.map((r, k) => ({
    x: 40 + (k / (n - 1)) * 450,
    y: 150 - (r.value / m) * 140,
    label: r.label,
    value: r.value,
  }));
  const g = Math.max(1, Math.floor(n / 8));
  const labels = points
    .map((p, k) => ({ k, x: p.x, y: 176, text: p.label }))
    .filter(({ k }) => k % g === 0 || k === n - 1);
  const line = points.map((p, k) => `${k === 0 ? 'M' : 'L'} ${p.x} ${p.y}`).join(' ');
  const area = `${line} L ${points[n - 1].x} 150 L ${points[0].x} 150 Z`;
  return { width: 500, height: 180, max: m, step: g, points, labels, line, area };
}

// ---- axes and value labels (read at a glance, not only in tooltips) ----

/**
 * Round axis steps covering 0 … max: [0, step, 2·step, …] with the last one
 * at or above max and about `count` intervals (1, 2, 2.5 or 5 × 10^k).
 */
export function niceTicks(max, count = 4) {
  if (!(max > 0)) return [0, 1];
  const raw = max / count;
  const mag = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 2.5, 5, 10].map((f) => f * mag).find((s) => s >= raw) ?? 10 * mag;
  const ticks = [];
  for (let v = 0; v < max + step * 1e-9; v += step) ticks.push(Number(v.toFixed(6)));
  if (ticks[ticks.length - 1] < max) ticks.push(Number((ticks[ticks.length - 1] + step).toFixed(6)));
  return ticks;
}

const trWhole = new Intl.NumberFormat('tr-TR', { maximumFractionDigits: 0 });
const trOne = new Intl.NumberFormat('tr-TR', { maximumFractionDigits: 1 });

/** A value short enough for a bar's end or an axis: 950 → "950", 12500 → "12,5 B", 3200000 → "3,2 Mn". */
export function shortValue(value) {
  const v = Number(value) || 0;
  const a = Math.abs(v);
  if (a >= 1e6) return `${trOne.format(v / 1e6)} Mn`;
  if (a >= 1e4) return `${trOne.format(v / 1e3)} B`;
  if (a >= 100 || Number.isInteger(v)) return trWhole.format(v);
  return trOne.format(v);
}

/**
 * Horizontal bars for named rows (products, waiters): each row's share of
 * the axis maximum as a percentage, its full label (shown whole in the
 * tooltip when the screen cuts it) and its value text; plus the axis ticks.
 */
export function hbarLayout(rows, unit = '') {
  if (!rows || rows.length === 0) return null;
  const max = Math.max(0, ...rows.map((r) => Number(r.value) || 0));
  const ticks = niceTicks(max);
  const top = ticks[ticks.length - 1] || 1;
  return {
    ticks: ticks.map((t) => ({ value: t, pct: (t / top) * 100, text: shortValue(t) })),
    bars: rows.map((r) => {
      const value = Number(r.value) || 0;
      const label = String(r.label ?? '');
      return {
        label,
        pct: Math.max(0, (value / top) * 100),
        valueText: `${chartValueText(value)}${unit}`,
        tooltip: `${label}: ${chartValueText(value)}${unit}`,
      };
    }),
  };
}
