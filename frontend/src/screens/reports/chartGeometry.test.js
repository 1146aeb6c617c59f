import { describe, expect, it } from 'vitest';
import {
  PALETTE,
  barChartLayout,
  chartValueText,
  lineChartLayout,
  paletteColor,
  pieChartLayout,
  niceTicks,
  shortValue,
  hbarLayout,
} from './chartGeometry.js';

const rows = (...values) => values.map((value, i) => ({ label: `r${i}`, value }));

describe('barChartLayout', () => {
  it('draws nothing without rows', () => {
    expect(barChartLayout([])).toBeNull();
    expect(barChartLayout(null)).toBeNull();
  });

  it('caps the bar width at 40 and places bars every width + 4 from x 40', () => {
    const l = barChartLayout(rows(50, 100));
    expect(l.barWidth).toBe(40);
    expect(l.bars.map((b) => b.x)).toEqual([40, 84]);
    expect(l.width).toBe(500);
  });

  it('narrows bars to (460 / n) - 4 for many rows and widens the chart past 500', () => {
    const fifteen = barChartLayout(rows(...Array(15).fill(1)));
    expect(fifteen.barWidth).toBeCloseTo(460 / 15 - 4, 10);
    const hundred = barChartLayout(rows(...Array(100).fill(1)));
    expect(hundred.barWidth).toBeCloseTo(0.6, 10);
    expect(hundred.width).toBeCloseTo(40 + 100 * 4.6 + 10, 10);
  });

  it('scales heights to the largest value over 180 with a 4-unit floor on the 190 baseline', () => {
    const l = barChartLayout(rows(50, 100, 0, 1));
    expect(l.bars.map((b) => b.height)).toEqual([90, 180, 4, 4]);
    expect(l.bars.map((b) => b.y)).toEqual([100, 10, 186, 186]);
  });

  it('uses at least 1 as the scale so values below 1 are not blown up to full height', () => {
    const l = barChartLayout(rows(0.5));
    expect(l.max).toBe(1);
    expect(l.bars[0].height).toBe(90);
  });

  it('writes labels inside only when height - 6 exceeds 14, cut to (height - 6) / 8 characters', () => {
    const l = barChartLayout([
      { label: 'Mercimek Çorbası Büyük Porsiyon', value: 100 },
      { label: 'Ayran', value: 20 * (100 / 180) }, // height 20: room 14, too small
      { label: 'Kola', value: 21 * (100 / 180) }, // height 21: room 15 → 1 character
    ]);
    expect(l.bars[0].innerLabel).toBe('Mercimek Çorbası Büyük'.slice(0, 21));
    expect(l.bars[1].innerLabel).toBeNull();
    expect(l.bars[2].innerLabel).toBe('K');
  });

  it('builds tooltips with the label, the Turkish value text and the unit', () => {
    const l = barChartLayout(
      [
        { label: 'Adana', value: 1234.5 },
        { label: 'Su', value: 0.25 },
      ],
      ' ₺',
    );
    expect(l.bars[0].tooltip).toBe('Adana: 1.234,5 ₺');
    expect(l.bars[1].tooltip).toBe('Su: 0.25 ₺');
  });
});

describe('chartValueText', () => {
  it.each([
    [1, '1'],
    [2500.75, '2.500,75'],
    [3.14159, '3,142'],
    [0.5, '0.5'],
    [0, '0'],
  ])('%s → %s', (v, text) => expect(chartValueText(v)).toBe(text));
});

describe('lineChartLayout', () => {
  it('needs two points', () => {
    expect(lineChartLayout(rows(5))).toBeNull();
  });

  it('spreads points over 450 from x 40 and scales y into 140 above the 150 baseline', () => {
    const l = lineChartLayout(rows(0, 50, 100));
    expect(l.points.map((p) => [p.x, p.y])).toEqual([
      [40, 150],
      [265, 80],
      [490, 10],
    ]);
    expect(l.area.endsWith('L 490 150 L 40 150 Z')).toBe(true);
  });

  it('keeps all-zero days on the baseline', () => {
    expect(lineChartLayout(rows(0, 0)).points.map((p) => p.y)).toEqual([150, 150]);
  });

  it('labels every third of thirty days plus the last one', () => {
    const l = lineChartLayout(rows(...Array(30).fill(10)));
    expect(l.step).toBe(3);
    expect(l.labels.map((x) => x.k)).toEqual([0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 29]);
    expect(l.labels.every((x) => x.y === 176)).toBe(true);
  });

  it('labels every point when there are fewer than sixteen', () => {
    expect(lineChartLayout(rows(...Array(7).fill(1))).labels).toHaveLength(7);
    expect(lineChartLayout(rows(...Array(15).fill(1))).labels).toHaveLength(15);
  });
});

describe('pieChartLayout', () => {
  it('draws nothing without rows or when every value is 0', () => {
    expect(pieChartLayout([])).toBeNull();
    expect(pieChartLayout([{ label: 'a', value: 0, color: '#000' }])).toBeNull();
  });

  it('gives each slice its share, starting at twelve o\'clock clockwise, with a rounded legend', () => {
    const l = pieChartLayout([
      { label: 'Nakit', value: 1, color: PALETTE[0] },
      { label: 'Kredi Kartı', value: 1, color: PALETTE[1] },
      { label: 'Diğer', value: 1, color: PALETTE[2] },
    ]);
    expect(l.slices.map((s) => s.legend.text)).toEqual(['Nakit (33%)', 'Kredi Kartı (33%)', 'Diğer (33%)']);
    // First slice starts at the top (90, 10) and ends a third of the way round.
    expect(l.slices[0].path.startsWith('M 90 90 L 90 10 A 80 80 0 0 1 ')).toBe(true);
    const [, x1, y1] = l.slices[0].path.match(/ ([\d.]+) ([\d.]+) Z$/).map(Number);
    expect(x1).toBeCloseTo(90 + 80 * Math.sin((2 * Math.PI) / 3), 6);
    expect(y1).toBeCloseTo(90 - 80 * Math.cos((2 * Math.PI) / 3), 6);
  });

  it('flags slices over half a turn as large arcs', () => {
    const l = pieChartLayout([
      { label: 'a', value: 3, color: '#1' },
      { label: 'b', value: 1, color: '#2' },
    ]);
    expect(l.slices[0].path).toContain('A 80 80 0 1 1');
    expect(l.slices[1].path).toContain('A 80 80 0 0 1');
    expect(l.slices.map((s) => s.legend.text)).toEqual(['a (75%)', 'b (25%)']);
  });

  it('draws a single row as the whole disc', () => {
    const l = pieChartLayout([{ label: 'Nakit', value: 500, color: '#e74c3c' }]);
    expect(l.slices[0].path).toMatch(/^M 10 90 a 80 80/);
    expect(l.slices[0].legend.text).toBe('Nakit (100%)');
  });

  it('places the legend at x 190 / 208 every 18 units and grows the height with the rows', () => {
    const many = Array.from({ length: 12 }, (_, i) => ({ label: `k${i}`, value: 1, color: paletteColor(i) }));
    const l = pieChartLayout(many);
    expect(l.width).toBe(360);
    expect(l.height).toBe(18 * 12);
    expect(l.slices[11].legend).toMatchObject({ x: 190, y: 198, textX: 208 });
    expect(l.slices[11].color).toBe(PALETTE[1]);
    expect(pieChartLayout(many.slice(0, 3)).height).toBe(180);
  });
});

describe('chart axes and value labels', () => {
  it.each([
    [750, [0, 200, 400, 600, 800]],
    [100, [0, 25, 50, 75, 100]],
    [7, [0, 2, 4, 6, 8]],
    [0.4, [0, 0.1, 0.2, 0.3, 0.4]],
    [0, [0, 1]],
  ])('ticks up to %s', (max, ticks) => {
    expect(niceTicks(max)).toEqual(ticks);
  });

  it.each([
    [950, '950'],
    [12500, '12,5 B'],
    [3200000, '3,2 Mn'],
    [12.5, '12,5'],
    [0, '0'],
  ])('short value of %s', (v, text) => {
    expect(shortValue(v)).toBe(text);
  });

  it('horizontal bars keep the whole label for the tooltip and scale to the last tick', () => {
    const l = hbarLayout([{ label: 'Künefe (Antep Fıstıklı, Büyük Porsiyon)', value: 375 }, { label: 'Çay', value: 750 }], ' ₺');
    expect(l.bars[0].tooltip).toBe('Künefe (Antep Fıstıklı, Büyük Porsiyon): 375 ₺');
    expect(l.bars[0].valueText).toBe('375 ₺');
    expect(l.ticks.at(-1).value).toBe(800);
    expect(l.bars[1].pct).toBeCloseTo(93.75);
    expect(hbarLayout([])).toBeNull();
  });
});
