import { describe, expect, test } from 'vitest';
import { HeldOrders } from './heldOrders.js';

const copy = (id, at, items = []) => ({ id, updated_at: `2026-12-15T10:00:${String(at).padStart(2, '0')}Z`, items });

function setup() {
  let busy = '';
  const shown = [];
  const held = new HeldOrders({ busyOrder: () => busy, apply: (o) => shown.push(`${o.id}@${o.updated_at.slice(-3, -1)}`) });
  return { held, shown, setBusy: (id) => (busy = id) };
}

describe('server copies of an order with an action on its way', () => {
  test('wait for the answer, then only the newest is shown; other orders show at once', () => {
    const { held, shown, setBusy } = setup();
    setBusy('o1');
    held.offer(copy('o1', 5, ['su']));
    held.offer(copy('o1', 3)); // an older copy read late
    held.offer(copy('o2', 4));
    expect(shown).toEqual(['o2@04']);
    held.release(); // still on its way
    expect(shown).toEqual(['o2@04']);
    setBusy('');
    held.release();
    expect(shown).toEqual(['o2@04', 'o1@05']);
    held.release();
    expect(shown).toHaveLength(2);
  });

  test('a reload keeps the shown copy of the busy order; an order missing from it is closed at once', () => {
    const { held, shown, setBusy } = setup();
    const current = [copy('o1', 1), copy('o2', 1)];
    setBusy('o1');
    const merged = held.mergeList([copy('o2', 2), copy('o1', 2, ['su'])], current);
    expect(merged.map((o) => o.id)).toEqual(['o2', 'o1']);
    expect(merged[1]).toBe(current[0]);
    expect(merged[0].updated_at).toBe(copy('o2', 2).updated_at);
    setBusy('');
    held.release();
    expect(shown).toEqual(['o1@02']);

    setBusy('o2');
    held.offer(copy('o2', 3));
    expect(held.mergeList([copy('o1', 4)], merged)).toEqual([copy('o1', 4)]);
    setBusy('');
    held.release();
    expect(shown).toEqual(['o1@02']);
  });

  test('a cancelled order is never brought back by a copy kept for it', () => {
    const { held, shown, setBusy } = setup();
    setBusy('o1');
    held.offer(copy('o1', 5));
    held.forget('o1');
    setBusy('');
    held.release();
    expect(shown).toEqual([]);
  });

  test('with nothing on its way a reload is taken as read', () => {
    const { held } = setup();
    const fresh = [copy('o1', 1)];
    expect(held.mergeList(fresh, [copy('o1', 0)])).toBe(fresh);
  });
});
