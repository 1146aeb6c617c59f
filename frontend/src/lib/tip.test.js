import { describe, it, expect } from 'vitest';
import { tipForPercent, changeAsTip, withTip, readTip, tipArg, TIP_PERCENTS } from './tip.js';

describe('bahşiş', () => {
  it('offers 5 % and 10 % of what is charged, to the kuruş, halves up', () => {
    expect(TIP_PERCENTS.map((p) => tipForPercent(54400, p))).toEqual([2720, 5440]);
    expect(tipForPercent(1010, 50)).toBe(51);
  });

  it.each([
    // cash: the tip comes out of what was handed over
    [{ kind: 'cash', due: 54400, tendered: 60000, tip: 5600 }, { terminal: 0, change: 0, missing: 0 }],
    [{ kind: 'cash', due: 54400, tendered: 60000, tip: 2000 }, { terminal: 0, change: 3600, missing: 0 }],
    [{ kind: 'cash', due: 54400, tendered: 55000, tip: 2000 }, { terminal: 0, change: 0, missing: 1400 }],
    [{ kind: 'cash', due: 54400, tendered: 60000, tip: 0 }, { terminal: 0, change: 5600, missing: 0 }],
    // card: the terminal takes the bill plus the tip; nothing changes hands
    [{ kind: 'card', due: 54400, tendered: 0, tip: 5440 }, { terminal: 59840, change: 0, missing: 0 }],
    [{ kind: 'other', due: 1000, tendered: 0, tip: 100 }, { terminal: 1100, change: 0, missing: 0 }],
  ])('%j → %j', (input, out) => expect(withTip(input)).toEqual(out));

  it('keeps as tip only cash over the bill', () => {
    expect(changeAsTip(60000, 54400)).toBe(5600);
    expect(changeAsTip(54400, 54400)).toBe(0);
    expect(changeAsTip(50000, 54400)).toBe(0);
  });

  it('reads a typed tip like every amount; empty is none', () => {
    expect(readTip('')).toEqual({ ok: true, kurus: 0 });
    expect(readTip('20')).toEqual({ ok: true, kurus: 2000 });
    expect(readTip('12,5')).toEqual({ ok: true, kurus: 1250 });
    expect(readTip('-3').ok).toBe(false);
  });

  it('sends a tip only when there is one, booked under cash or card, for the chosen waiter', () => {
    expect(tipArg(0, 'cash')).toBeUndefined();
    expect(tipArg(500, 'cash', 'u-w')).toEqual({ amount: 500, method: 'cash', waiter_id: 'u-w' });
    expect(tipArg(500, 'other')).toEqual({ amount: 500, method: 'card' });
    // a card bill whose tip the guest left in cash; in cash it is always cash
    expect(tipArg(500, 'card', '', 'cash')).toEqual({ amount: 500, method: 'cash' });
    expect(tipArg(500, 'cash', '', 'card')).toEqual({ amount: 500, method: 'cash' });
  });
});
