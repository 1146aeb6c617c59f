import { describe, expect, it } from 'vitest';
import { moveSections, openingSection } from './moveTargets.js';

// Tables as GetTables lists them: by section name, so "Bahçe" comes before
// "İç Salon" although the restaurant lists the hall first.
const tables = [
  { id: 'b1', section: 'Bahçe' },
  { id: 'b2', section: 'Bahçe' },
  { id: 's1', section: 'İç Salon' },
  { id: 't1', section: 'Teras' },
  { id: 'x1', section: '' },
];

describe('move dialog sections', () => {
  it.each([
    ['the restaurant order wins over the table list', ['İç Salon', 'Teras', 'Bahçe'], ['İç Salon', 'Teras', 'Bahçe']],
    ['a section without tables is not offered', ['İç Salon', 'VIP', 'Bahçe', 'Teras'], ['İç Salon', 'Bahçe', 'Teras']],
    ['a section missing from the list goes last', ['İç Salon', 'Bahçe'], ['İç Salon', 'Bahçe', 'Teras']],
    ['no list at all: as the tables come', undefined, ['Bahçe', 'İç Salon', 'Teras']],
  ])('%s', (_, order, want) => {
    expect(moveSections(order, tables)).toEqual(want);
  });

  it.each([
    ['the current table\'s section', 's1', 'İç Salon'],
    ['a table in the garden', 'b2', 'Bahçe'],
    ['a table without a section opens on the first', 'x1', 'İç Salon'],
    ['an unknown table opens on the first', 'nope', 'İç Salon'],
  ])('opens on %s', (_, current, want) => {
    const names = moveSections(['İç Salon', 'Bahçe', 'Teras'], tables);
    expect(openingSection(names, tables, current)).toBe(want);
  });

  it('has nothing to open on without sections', () => {
    expect(openingSection([], [], 'a')).toBeNull();
  });
});
