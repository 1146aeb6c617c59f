import { describe, it, expect } from 'vitest';
import { parseMoney, moneyInputText, MONEY_ERRORS } from './money.js';

describe('parseMoney reads what a Turkish reader means', () => {
  it.each([
    ['12,5', 1250],
    ['12,50', 1250],
    ['12.50', 1250],
    ['12.5', 1250],
    ['1.250,00', 125000],
    ['1.250,5', 125050],
    ['1250', 125000],
    ['1250,00', 125000],
    ['1.250', 125000], // a dot before exactly three digits groups thousands
    ['12.345', 1234500],
    ['1.250.000', 125000000],
    ['1.250.000,99', 125000099],
    ['180,5', 18050],
    ['0,05', 5],
    ['0,5', 50],
    [',5', 50],
    ['.75', 75],
    ['12,', 1200],
    ['0', 0],
    ['007,10', 710],
    ['  45,50  ', 4550],
    ['12,50 ₺', 1250],
    ['1.250,00 TL', 125000],
    ['999999999999,99', 99999999999999],
  ])('%j → %i kuruş', (text, kurus) => {
    expect(parseMoney(text)).toEqual({ ok: true, kurus });
  });

  it.each([
    ['', 'empty'],
    ['   ', 'empty'],
    [null, 'empty'],
    [undefined, 'empty'],
    ['₺', 'empty'],
    ['-5', 'negative'],
    ['-12,50', 'negative'],
    ['12a', 'characters'],
    ['abc', 'characters'],
    ['1e3', 'characters'],
    ['+5', 'characters'],
    ['1 250,00', 'characters'],
    ['12;5', 'characters'],
    [',', 'characters'],
    ['.', 'characters'],
    ['1,2,3', 'commas'],
    ['12,,5', 'commas'],
    ['12,505', 'decimals'],
    ['12,5000', 'decimals'],
    ['12.5000', 'decimals'],
    ['1250.500', 'decimals'],
    ['1.25,00', 'grouping'],
    ['12.50,00', 'grouping'],
    ['1.2345,00', 'grouping'],
    ['1.250.5', 'grouping'],
    ['12,5.0', 'grouping'],
    ['1..250', 'grouping'],
    ['1000000000000', 'tooLarge'],
  ])('refuses %j (%s) with its message', (text, key) => {
    const r = parseMoney(text);
    expect(r.ok).toBe(false);
    expect(r.error).toBe(MONEY_ERRORS[key]);
    expect(r).not.toHaveProperty('kurus');
  });

  it('accepts a number as well as text (a bound field may hand one over)', () => {
    expect(parseMoney(12.5)).toEqual({ ok: true, kurus: 1250 });
    expect(parseMoney(20)).toEqual({ ok: true, kurus: 2000 });
  });
});

describe('moneyInputText', () => {
  it.each([
    [1250, '12,50'],
    [125000, '1250,00'],
    [5, '0,05'],
    [0, '0,00'],
    [null, '0,00'],
  ])('%j → %j, which reads back to the same kuruş', (kurus, text) => {
    expect(moneyInputText(kurus)).toBe(text);
    expect(parseMoney(text)).toEqual({ ok: true, kurus: kurus ?? 0 });
  });
});
