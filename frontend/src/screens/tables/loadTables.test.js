import { describe, it, expect, vi, beforeEach } from 'vitest';
import { get } from 'svelte/store';
import { tables, sections } from '../../lib/stores.js';
import { toasts, clearToasts } from '../../lib/toast.js';
import { loadTables } from './loadTables.js';

beforeEach(() => {
  tables.set([{ id: 'old' }]);
  sections.set(['Eski']);
});

describe('loadTables', () => {
  it('replaces both stores; a missing list counts as empty', async () => {
    await loadTables({ GetTables: async () => [{ id: 't1' }], GetTableSections: async () => null });
    expect(get(tables)).toEqual([{ id: 't1' }]);
    expect(get(sections)).toEqual([]);
  });

  it.each([
    ['tables', { GetTables: async () => { throw 'db kapalı'; }, GetTableSections: async () => ['Salon'] }],
    ['sections', { GetTables: async () => [{ id: 't1' }], GetTableSections: async () => { throw 'db kapalı'; } }],
  ])('a failed %s read leaves both stores as they were and shows why', async (_n, api) => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    await loadTables(api);
    expect(get(tables)).toEqual([{ id: 'old' }]);
    expect(get(sections)).toEqual(['Eski']);
    expect(get(toasts)).toMatchObject([{ kind: 'error', title: 'Masalar yüklenemedi', detail: 'db kapalı' }]);
    clearToasts();
    log.mockRestore();
  });
});
