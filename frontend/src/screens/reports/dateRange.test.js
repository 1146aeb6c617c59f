// Pin a zone east of UTC so a date taken from toISOString() would be a day off
// shortly after midnight.
process.env.TZ = 'Europe/Istanbul';

import { describe, expect, it } from 'vitest';
import { localISODate, presetRange } from './dateRange.js';

const at = (y, m, d, hh = 12, mm = 0) => new Date(y, m - 1, d, hh, mm);

describe('presetRange', () => {
  it.each([
    // [case, now, preset, from, to]
    ['today shortly after midnight is the new day', at(2025, 3, 5, 0, 30), 'today', '2025-03-05', '2025-03-05'],
    ['week on a Monday starts today', at(2025, 3, 3), 'week', '2025-03-03', '2025-03-03'],
    ['week on a Wednesday goes back to Monday', at(2025, 3, 5), 'week', '2025-03-03', '2025-03-05'],
    ['week on a Sunday goes back six days', at(2025, 3, 9, 23, 50), 'week', '2025-03-03', '2025-03-09'],
    ['week crossing a month boundary', at(2025, 3, 2), 'week', '2025-02-24', '2025-03-02'],
    ['week crossing a year boundary', at(2026, 1, 1, 0, 10), 'week', '2025-12-29', '2026-01-01'],
    ['month on its first day just after midnight', at(2025, 3, 1, 0, 5), 'month', '2025-03-01', '2025-03-01'],
    ['month in the middle', at(2024, 2, 29), 'month', '2024-02-01', '2024-02-29'],
  ])('%s', (_name, now, preset, from, to) => {
    expect(presetRange(preset, now)).toEqual({ from, to });
  });

  it('leaves the custom range alone', () => {
    expect(presetRange('custom', at(2025, 3, 5))).toBeNull();
  });
});

describe('localISODate', () => {
  it('pads month and day and uses the local calendar', () => {
    expect(localISODate(at(2025, 1, 2, 0, 1))).toBe('2025-01-02');
  });
});
