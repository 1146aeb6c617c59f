import { describe, expect, it } from 'vitest';
import {
  ADDRESS_FIELDS,
  ADDRESS_FORMAT_TEXT,
  addressProblem,
  canTestPrint,
  stationForm,
  stationLabel,
  withConnectionType,
  modesFor,
  effectiveMode,
} from './printerSettings.js';

describe('stationForm', () => {
  it('fills a record stored without type, address or switches', () => {
    expect(stationForm({ station: 'bar' })).toEqual({
      station: 'bar',
      type: 'none',
      address: '',
      enabled: false,
      charMode: '',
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
    // [type, printers, address, enabled, preselected mode]
    ['windows', ['EPSON', 'Star'], 'EPSON', true, 'gdi'],
    ['windows', [], '', true, 'gdi'],
    ['none', ['EPSON'], '', false, ''],
    ['network', [], '', true, 'win1254'],
    ['usb', [], '', true, 'win1254'],
    ['file', [], '', true, 'win1254'],
  ])('%s with printers %j', (type, printers, address, enabled, charMode) => {
    const f = withConnectionType(base, type, printers);
    expect(f).toEqual({ ...base, type, address, enabled, charMode });
  });
});

describe('print modes per transport', () => {
  it.each([
    ['windows', ['gdi', 'win1254', 'utf8', 'utf8v2', 'utf8v3']],
    ['network', ['win1254', 'utf8', 'utf8v2', 'utf8v3']],
    ['usb', ['win1254', 'utf8', 'utf8v2', 'utf8v3']],
    ['file', ['win1254', 'utf8', 'utf8v2', 'utf8v3']],
    ['none', []],
  ])('%s offers %j, each with an explanation', (type, values) => {
    const modes = modesFor(type);
    expect(modes.map((m) => m.value)).toEqual(values);
    for (const m of modes) expect(m.help.length).toBeGreaterThan(10);
  });

  it.each([
    // [type, own mode, global mode, shown]
    ['file', '', 'gdi', 'win1254'],
    ['file', 'utf8', 'gdi', 'utf8'],
    ['file', 'gdi', 'utf8v2', 'utf8v2'],
    ['windows', '', 'gdi', 'gdi'],
    ['windows', 'win1254', 'gdi', 'win1254'],
    ['none', 'utf8', 'gdi', ''],
  ])('a %s station with mode "%s" under global "%s" prints in "%s"', (type, charMode, global, shown) => {
    expect(effectiveMode({ type, charMode }, global)).toBe(shown);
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

// The form stops a typing mistake with the program's own text, before a save
// or a test page goes out.
describe('station address check', () => {
  const on = (type, address) => ({ type, address, enabled: true });
  it.each([
    [on('network', '192.168.1.50:9100'), ''],
    [on('network', '[fe80::1]:9100'), ''],
    [on('network', 'yazici.local:9100'), ''],
    [on('network', '192.168.1.50'), ADDRESS_FORMAT_TEXT],
    [on('network', '192.168.1.50:'), ADDRESS_FORMAT_TEXT],
    [on('network', '192.168.1.50:99999'), ADDRESS_FORMAT_TEXT],
    [on('network', '192.168.1.50:0'), ADDRESS_FORMAT_TEXT],
    [on('network', ''), ADDRESS_FORMAT_TEXT],
    [on('file', '   '), 'Dosya yolu boş'],
    [on('file', '/tmp/fis.txt'), ''],
    [on('usb', ''), 'Aygıt yolu boş, örn. /dev/usb/lp0'],
    [on('windows', ''), 'Yazıcı seçilmedi'],
    [{ type: 'network', address: '', enabled: false }, ''],
    [on('none', ''), ''],
  ])('%j → %j', (form, want) => {
    expect(addressProblem(form)).toBe(want);
  });

  it('gives placeholders that read as examples, never as a filled-in value', () => {
    for (const f of Object.values(ADDRESS_FIELDS)) expect(f.placeholder).toMatch(/^örn\. /);
  });
});
