import { describe, expect, it } from 'vitest';
import { deltaInputText, groupForm, groupToSave, parseDelta, portionsToSave } from './menuOptions.js';

describe('price differences as typed', () => {
  it.each([
    ['', 0], ['20', 2000], ['+20,00', 2000], ['-10', -1000], ['\u221210,50', -1050], ['+ 20,00 ₺', 2000], ['1.250', 125000],
  ])('%j → %d', (text, kurus) => {
    expect(parseDelta(text)).toEqual({ ok: true, kurus });
  });
  it.each(['abc', '--5', '1,234'])('%j is refused', (text) => {
    expect(parseDelta(text).ok).toBe(false);
  });
  it('reads back what it shows', () => {
    for (const k of [0, 2000, -1000, 1234]) expect(parseDelta(deltaInputText(k)).kurus).toBe(k);
  });
});

describe('portions to save', () => {
  it('keeps ids, drops blank rows and reads prices', () => {
    expect(portionsToSave([{ id: 'p1', name: ' Porsiyon ', price: '300' }, { id: '', name: '', price: '' }, { id: '', name: '1,5 Porsiyon', price: '420,00' }]))
      .toEqual({ portions: [{ id: 'p1', name: 'Porsiyon', price: 30000 }, { name: '1,5 Porsiyon', price: 42000 }] });
  });
  it.each([
    [[{ name: '', price: '10' }], 'Porsiyon adı girin'],
    [[{ name: 'Tek', price: '5' }, { name: 'tek', price: '6' }], 'Aynı adda iki porsiyon var: tek'],
    [[{ name: 'Çift', price: '' }], 'Çift: Tutar girin'],
    [[{ name: 'Çift', price: '-5' }], 'Çift: Tutar negatif olamaz'],
  ])('%j → %s', (rows, error) => {
    expect(portionsToSave(rows)).toEqual({ error });
  });
});

describe('an option group to save', () => {
  const form = (over) => ({ ...groupForm(null), name: 'Ekstralar', min: '0', max: '2', options: [{ id: '', name: 'Ekstra peynir', delta: '+20' }, { id: 'o2', name: 'Peynirsiz', delta: '-10' }], ...over });

  it('turns the form into the bridge form, ids kept where known', () => {
    expect(groupToSave({ ...form(), id: 'g1' })).toEqual({ group: {
      id: 'g1', name: 'Ekstralar', min: 0, max: 2, options: [{ name: 'Ekstra peynir', price_delta: 2000 }, { id: 'o2', name: 'Peynirsiz', price_delta: -1000 }],
    } });
  });

  it.each([
    ['no name', { name: ' ' }, 'Grup adı girin'],
    ['min above max', { min: '2', max: '1' }, 'En az, en fazladan büyük olamaz'],
    ['max zero', { max: '0' }, 'En fazla en az 1 olmalı'],
    ['min above the options', { min: '3', max: '3' }, 'En az 3 seçim için 3 seçenek gerekli'],
    ['a count that is no number', { min: 'bir' }, 'En az ve en fazla birer tam sayı olmalı'],
    ['no option', { options: [{ name: '', delta: '' }] }, 'En az bir seçenek girin'],
    ['a bad difference', { options: [{ name: 'Sucuk', delta: 'x' }] }, 'Sucuk: Geçersiz tutar: yalnızca rakam, virgül ve nokta kullanın (ör. 12,50)'],
    ['two options of one name', { options: [{ name: 'Acılı', delta: '' }, { name: 'ACILI', delta: '' }] }, 'Aynı adda iki seçenek var: ACILI'],
  ])('%s', (_, over, error) => {
    expect(groupToSave(form(over))).toEqual({ error });
  });

  it('an existing group comes back into the form as it was', () => {
    const g = { id: 'g', name: 'Şeker', min: 1, max: 1, options: [{ id: 'a', name: 'Sade', price_delta: 0 }, { id: 'b', name: 'Duble', price_delta: 1500 }] };
    expect(groupToSave(groupForm(g))).toEqual({ group: g });
  });
});
