import { describe, expect, it } from 'vitest';
import { canTestPrint, stationForm, stationLabel, withConnectionType } from './printerSettings.js';

describe('stationForm', () => {
  it('fills a record stored without type, address or switches', () => {
    expect(stationForm({ station: 'bar' })).toEqual({
      station: 'bar',
      type: 'none',
      address: '',
      enabled: false,
      autoPrint: true,
    });
  });

  it('turns automatic printing off only for an explicit false', () => {
    expect(stationForm({ station: 'kitchen', auto_print: false }).autoPrint).toBe(false);
    expect(stationForm({ station: 'kitchen', auto_print: null }).autoPrint).toBe(true);
  });

  it('cannot test a station stored without a type', () => {
    expect(canTestPrint(stationForm({ station: 'bar', enabled: true }))).toBe(false);
    expect(canTestPrint(stationForm({ station: 'bar', type: 'file', enabled: true }))).toBe(true);
    expect(canTestPrint(stationForm({ station: 'bar', type: 'file', enabled: false }))).toBe(false);
  });
});

describe('withConnectionType', () => {
  const base = { station: 'receipt', type: 'network', address: '10.0.0.5:9100', enabled: false, autoPrint: false };

  it.each([
    // [type, printers, address, enabled]
    ['windows', ['EPSON', 'Star'], 'EPSON', true],
    ['windows', [], '', true],
    ['none', ['EPSON'], '', false],
    ['network', [], '', true],
    ['usb', [], '', true],
    ['file', [], '', true],
  ])('%s with printers %j', (type, printers, address, enabled) => {
    const f = withConnectionType(base, type, printers);
    expect(f).toEqual({ ...base, type, address, enabled });
  });
});

describe('stationLabel', () => {
  it.each([
    ['receipt', 'Kasa Yazıcısı'],
    ['kitchen', 'Mutfak Yazıcısı'],
    ['bar', 'Bar Yazıcısı'],
    ['terrace', 'terrace'],
  ])('%s → %s', (s, label) => expect(stationLabel(s)).toBe(label));
});
