import { describe, it, expect } from 'vitest';
import { movableLines, toggleLine, setUnits, moveRequest, mergeTargets, mergeArgs } from './moveLines.js';

const order = {
  id: 'o1',
  table_id: 't1',
  items: [
    { id: 'beer', quantity: 3, status: 'sent' },
    { id: 'soup', quantity: 1, status: 'new' },
    { id: 'paid', quantity: 2, status: 'paid' },
    { id: 'void', quantity: 1, status: 'cancelled' },
  ],
};

describe('choosing lines to move', () => {
  it('offers neither paid nor cancelled lines', () => {
    expect(movableLines(order).map((l) => l.id)).toEqual(['beer', 'soup']);
  });

  it('takes whole lines or some of their units, never more than the line has', () => {
    let sel = toggleLine({}, order.items[0]);
    expect(sel).toEqual({ beer: 3 });
    sel = setUnits(sel, order.items[0], 2);
    sel = setUnits(sel, order.items[1], 5);
    expect(moveRequest(order, sel)).toEqual([{ item_id: 'beer', quantity: 2 }, { item_id: 'soup', quantity: 1 }]);
    sel = setUnits(sel, order.items[1], 0);
    expect(moveRequest(order, sel)).toEqual([{ item_id: 'beer', quantity: 2 }]);
    expect(moveRequest(order, toggleLine(sel, order.items[0]))).toEqual([]);
  });

  it('never sends a paid line even when it was chosen', () => {
    expect(moveRequest(order, { paid: 2, beer: 1 })).toEqual([{ item_id: 'beer', quantity: 1 }]);
  });
});

describe('merging', () => {
  const tables = [
    { id: 't1', status: 'occupied', active_order_id: 'o1' },
    { id: 't2', status: 'occupied', active_order_id: 'o2' },
    { id: 't3', status: 'available', active_order_id: '' },
  ];
  it('offers the other occupied tables only', () => {
    expect(mergeTargets(tables, order).map((t) => t.id)).toEqual(['t2']);
  });
  it.each([
    ['in', { source: 'o2', target: 'o1' }],
    ['out', { source: 'o1', target: 'o2' }],
  ])('direction %s', (dir, want) => {
    expect(mergeArgs(order, tables[1], dir)).toEqual(want);
  });
});
