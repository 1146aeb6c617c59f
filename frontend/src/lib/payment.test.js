import { describe, it, expect, vi } from 'vitest';
import { formatMoney } from './format.js';
import { moneyInputText } from './money.js';
import {
  buildLines, paidCount, setToPay, selectAll, clearAll, derive, payLabel, pressKey, pay, reloadForRest, partCharge,
  offeredTypes, methodArg, receiptText, FALLBACK_TYPES,
} from './payment.js';
import { BridgeError } from './bridge.js';

const CASH = { id: 'pt1', name: 'Nakit', kind: 'cash' };
const CARD = { id: 'pt2', name: 'Kredi Kartı', kind: 'card' };
const MULTINET = { id: 'pt3', name: 'Multinet', kind: 'other' };

// 2 × 15,00 ₺ and 1 × 8,00 ₺: 38,00 ₺ open; one line paid and one cancelled earlier.
const order = {
  id: 'o1',
  grand_total: 5300,
  items: [
    { id: 'i1', name: 'Adana', unit_price: 1500, quantity: 2, status: 'sent' },
    { id: 'paid', name: 'Ayran', unit_price: 1000, quantity: 1, status: 'paid' },
    { id: 'i2', name: 'Çorba', unit_price: 800, quantity: 1, status: 'new' },
    { id: 'gone', name: 'Su', unit_price: 500, quantity: 1, status: 'cancelled' },
  ],
};

const typeKeys = (keys) => keys.reduce(pressKey, '');

describe('payment lines', () => {
  it('are the open lines in order, fully selected; paid ones are only counted', () => {
    const lines = buildLines(order);
    expect(lines.map((l) => [l.id, l.toPay, l.quantity])).toEqual([['i1', 2, 2], ['i2', 1, 1]]);
    expect(paidCount(order)).toBe(1);
    expect(paidCount({ items: [{ status: 'paid' }, { status: 'paid' }] })).toBe(2);
  });

  it('clamps a chosen quantity to 0 … the line quantity', () => {
    const lines = buildLines(order);
    expect(setToPay(lines, 0, 5)[0].toPay).toBe(2);
    expect(setToPay(lines, 0, -1)[0].toPay).toBe(0);
    expect(setToPay(lines, 0, 1)[1].toPay).toBe(1);
  });
});

describe('derived amounts', () => {
  const all = buildLines(order);
  const firstLowered = setToPay(all, 0, 1);

  it.each([
    // case, lines, method, typed keys, expected subset
    ['all selected, cash, nothing typed', all, 'cash', [],
      { selected: 3800, open: 3800, partial: false, allSelected: true, tendered: 3800, change: 0, canPay: true }],
    ['typed 50 pays 50,00 with 12,00 change', all, 'cash', ['5', '0'],
      { typed: 5000, tendered: 5000, change: 1200, canPay: true }],
    ['typed 38,5 reads as 38,50', all, 'cash', ['3', '8', ',', '5'],
      { tendered: 3850, change: 50, canPay: true }],
    ['a point types the comma too', all, 'cash', ['4', '0', '.', '2', '5'],
      { tendered: 4025, change: 225 }],
    ['typed 10 is short', all, 'cash', ['1', '0'],
      { tendered: 1000, change: 0, canPay: false }],
    ['first line lowered to 1', firstLowered, 'cash', [],
      { selected: 2300, partial: true, allSelected: false, tendered: 2300, canPay: true }],
    ['nothing selected', clearAll(all), 'cash', [],
      { selected: 0, anySelected: false, partial: false, tendered: 0, canPay: false }],
    ['card ignores the tendered amount', all, 'card', ['1'],
      { tendered: 100, change: 0, canPay: true }],
    ['card with nothing selected cannot pay', clearAll(all), 'card', [],
      { canPay: false }],
    ['typed then cleared falls back to the selection', all, 'cash', ['5', 'C'],
      { tendered: 3800, canPay: true }],
    ['backspace drops the last character', all, 'cash', ['5', '0', '0', '⌫'],
      { tendered: 5000, change: 1200 }],
  ])('%s', (_name, lines, method, keys, expected) => {
    expect(derive(lines, method, typeKeys(keys))).toMatchObject(expected);
  });

  it.each([
    [['9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9'], '999999999'], // at most nine lira digits
    [['1', ',', '5', ',', '0'], '1,50'], // a second comma
    [['1', ',', '2', '5', '9'], '1,25'], // a third kuruş digit
    [[',', '5'], '0,5'],
    [['0', '0', '7'], '7'],
    [['1', 'x', '-', '2'], '12'],
    [['1', ',', '⌫', '⌫', '⌫'], ''],
  ])('keys %j type %j, never an amount the field would refuse', (keys, typed) => {
    expect(typeKeys(keys)).toBe(typed);
  });

  it('"Tümü" is highlighted only while every line is fully selected', () => {
    expect(derive(selectAll(firstLowered), 'cash', '').allSelected).toBe(true);
    expect(derive(firstLowered, 'cash', '').allSelected).toBe(false);
  });

  it('switching to card and back keeps the selection typed, so no change shows', () => {
    // choosing card types the selected amount
    const typed = moneyInputText(derive(all, 'cash', '').selected);
    expect(typed).toBe('38,00');
    expect(derive(all, 'cash', typed)).toMatchObject({ tendered: 3800, change: 0, canPay: true });
  });
});

describe('amounts when prices exclude tax', () => {
  // 2 × 15,00 ₺ at 10 % and 1 × 8,05 ₺ at 20 %
  const taxed = {
    items: [
      { id: 'k', name: 'Kebap', unit_price: 1500, quantity: 2, tax_rate: 10, status: 'sent' },
      { id: 'a', name: 'Ayran', unit_price: 805, quantity: 1, tax_rate: 20, status: 'new' },
    ],
  };
  const lines = buildLines(taxed);

  it('charges each line its total plus its own tax', () => {
    // 3000 + 300 and 805 + 161
    expect(derive(lines, 'cash', '', false)).toMatchObject({ selected: 4266, selectedTax: 461, open: 4266, tendered: 4266 });
    expect(derive(lines, 'cash', '', true)).toMatchObject({ selected: 3805, open: 3805 });
  });

  it('a part of a line pays the tax of that part, as the split line will be charged', () => {
    // one kebap: 1500 + 150; the ayran left out
    const part = setToPay(setToPay(lines, 0, 1), 1, 0);
    expect(derive(part, 'card', '', false)).toMatchObject({ selected: 1650, open: 4266, partial: true });
  });

  it('cash below the share with tax cannot pay', () => {
    expect(derive(lines, 'cash', '42', false).canPay).toBe(false);
    expect(derive(lines, 'cash', '42,66', false).canPay).toBe(true);
  });
});

describe('pay button label', () => {
  const lines = buildLines(order);
  // The button names what is charged and the change, never the cash handed over.
  it.each([
    [lines, 'cash', '', 'Nakit', 'Nakit Öde — 38,00 ₺'],
    [lines, 'card', '38,00', 'Kredi Kartı', 'Kredi Kartı Öde — 38,00 ₺'],
    [setToPay(lines, 0, 1), 'cash', '', 'Nakit', 'Nakit Öde — 23,00 ₺'],
    [setToPay(lines, 0, 1), 'other', '23,00', 'Multinet', 'Multinet Öde — 23,00 ₺'],
    [lines, 'cash', '50', 'Nakit', 'Nakit Öde — 38,00 ₺ · Para üstü 12,00 ₺'],
    [setToPay(lines, 0, 1), 'cash', '250', 'Nakit', 'Nakit Öde — 23,00 ₺ · Para üstü 227,00 ₺'],
  ])('%#: %s %j by %s → %s', (ls, kind, typed, name, label) => {
    const d = derive(ls, kind, typed);
    expect(payLabel({ charged: d.selected, change: d.change }, name, false, formatMoney)).toBe(label);
  });
  it('says "İşleniyor..." while the payment is on its way', () => {
    expect(payLabel({ charged: 100, change: 50 }, 'Nakit', true, formatMoney)).toBe('İşleniyor...');
  });
});

describe('payment types offered', () => {
  it('keeps the program\'s list in its order, dropping unusable and inactive entries', () => {
    const list = [MULTINET, { id: 'x', name: '', kind: 'cash' }, CASH, { id: 'y', name: 'Çek', kind: 'cheque' }, { ...CARD, active: false }];
    expect(offeredTypes(list).map((t) => t.name)).toEqual(['Multinet', 'Nakit']);
  });
  it.each([[null], [[]], [[{ name: 'Bozuk' }]]])('falls back to cash and card for %j', (list) => {
    expect(offeredTypes(list)).toEqual(FALLBACK_TYPES);
  });
  it.each([
    [MULTINET, 'Multinet'],
    [CASH, 'Nakit'],
    [FALLBACK_TYPES[0], 'cash'],
    [FALLBACK_TYPES[1], 'card'],
  ])('%j is sent as %s', (t, arg) => expect(methodArg(t)).toBe(arg));
});

function fakeApi(overrides = {}) {
  let n = 0;
  return {
    SplitItemForPayment: vi.fn(async (id, qty) => ({ id: `${id}-split${++n}`, quantity: qty })),
    ProcessPaymentForItems: vi.fn(async (orderId) => ({ order: { id: orderId }, is_closed: false, change: 0 })),
    GeneratePartialReceipt: vi.fn(async () => ({ lines: ['FİŞ', 'Adana x1'] })),
    GetReceiptPreview: vi.fn(async () => ({ text: 'FİŞ\nAdana x1\nNakit 38,00', lines: ['FİŞ', 'Adana x1', 'Nakit 38,00'] })),
    GetOrder: vi.fn(async (id) => ({ id, items: [] })),
    ...overrides,
  };
}

describe('paying', () => {
  it('pays everything in cash without typing: 3800, the line ids, no splits', async () => {
    const api = fakeApi({ ProcessPaymentForItems: vi.fn(async () => ({ is_closed: true })) });
    const out = await pay({ api, orderId: 'o1', lines: buildLines(order), type: CASH, typed: '', userId: 'u1' });
    expect(api.SplitItemForPayment).not.toHaveBeenCalled();
    expect(api.ProcessPaymentForItems).toHaveBeenCalledWith('o1', ['i1', 'i2'], 'Nakit', 3800, 'u1', 3800);
    expect(api.GetReceiptPreview).toHaveBeenCalledWith('o1');
    expect(out).toMatchObject({ partial: false, change: 0, receipt: 'FİŞ\nAdana x1\nNakit 38,00' });
  });

  it('splits a part-paid line first, skips unselected lines and pays the split id', async () => {
    const api = fakeApi();
    const lines = setToPay(setToPay(buildLines(order), 0, 1), 1, 0);
    const out = await pay({ api, orderId: 'o1', lines, type: MULTINET, typed: '23,00', userId: '' });
    expect(api.SplitItemForPayment).toHaveBeenCalledWith('i1', 1);
    // a voucher is charged the share itself, with nothing received in cash
    expect(api.ProcessPaymentForItems).toHaveBeenCalledWith('o1', ['i1-split1'], 'Multinet', 1500, '', 0);
    expect(out.partial).toBe(true);
  });

  it('runs the splits one after another, before the payment', async () => {
    const calls = [];
    let inFlight = 0;
    const api = fakeApi({
      SplitItemForPayment: vi.fn(async (id) => {
        inFlight++;
        expect(inFlight).toBe(1);
        await new Promise((r) => setTimeout(r, 5));
        inFlight--;
        calls.push(`split ${id}`);
        return { id: `${id}-s` };
      }),
      ProcessPaymentForItems: vi.fn(async (o, ids) => {
        calls.push(`pay ${ids.join(',')}`);
        return { is_closed: false };
      }),
    });
    const lines = [
      { id: 'a', unitPrice: 100, quantity: 3, toPay: 1 },
      { id: 'b', unitPrice: 100, quantity: 2, toPay: 2 },
      { id: 'c', unitPrice: 100, quantity: 4, toPay: 3 },
    ];
    await pay({ api, orderId: 'o', lines, type: CARD, typed: '', userId: 'u' });
    expect(calls).toEqual(['split a', 'split c', 'pay a-s,b,c-s']);
  });

  it('sends the typed cash amount and reports the change', async () => {
    const api = fakeApi();
    const out = await pay({ api, orderId: 'o1', lines: buildLines(order), type: CASH, typed: '50', userId: 'u' });
    expect(api.ProcessPaymentForItems.mock.calls[0].slice(3)).toEqual([5000, 'u', 5000]);
    expect(out.change).toBe(1200);
  });

  it('by card with prices excluding tax sends the share with tax', async () => {
    const api = fakeApi();
    const lines = buildLines({ items: [{ id: 'k', unit_price: 1500, quantity: 2, tax_rate: 10, status: 'new' }] });
    await pay({ api, orderId: 'o1', lines, type: FALLBACK_TYPES[1], typed: '', userId: 'u', pricesIncludeTax: false });
    expect(api.ProcessPaymentForItems).toHaveBeenCalledWith('o1', ['k'], 'card', 3300, 'u', 0);
  });

  it.each([
    ['split', { SplitItemForPayment: vi.fn(async () => { throw 'bölünemedi'; }) }],
    ['payment', { ProcessPaymentForItems: vi.fn(async () => { throw 'ödeme hatası'; }) }],
  ])('a failing %s rejects with "Ödeme başarısız" and asks for no receipt', async (_n, over) => {
    const api = fakeApi(over);
    const spy = vi.spyOn(console, 'error').mockImplementation(() => {});
    const lines = setToPay(buildLines(order), 0, 1);
    await expect(pay({ api, orderId: 'o1', lines, type: CARD, typed: '', userId: 'u' })).rejects.toBe('Ödeme başarısız');
    expect(api.GetReceiptPreview).not.toHaveBeenCalled();
    spy.mockRestore();
  });

  it('a failing receipt still completes the payment with an empty receipt', async () => {
    const api = fakeApi({ GetReceiptPreview: vi.fn(async () => { throw new BridgeError('okunamadı', 'internal'); }) });
    const out = await pay({ api, orderId: 'o1', lines: buildLines(order), type: CARD, typed: '', userId: 'u' });
    expect(out.receipt).toBe('');
    expect(api.GeneratePartialReceipt).not.toHaveBeenCalled();
    expect(out.result).toBeTruthy();
  });
});

describe('receipt text', () => {
  const unknown = new BridgeError('bilinmeyen işlem', 'not_found', { code: 'unknown_operation' });
  it.each([
    ['the preview text as the printer gets it', { GetReceiptPreview: vi.fn(async () => ({ text: 'A\nB', lines: ['x'] })) }, ['i1'], 'A\nB'],
    ['the preview lines when it has no text', { GetReceiptPreview: vi.fn(async () => ({ lines: ['A', 'B'] })) }, ['i1'], 'A\nB'],
    ['an older program: the partial receipt of the paid lines', { GetReceiptPreview: vi.fn(async () => { throw unknown; }) }, ['i1'], 'FİŞ\nAdana x1'],
    ['an older program and no line ids: nothing', { GetReceiptPreview: vi.fn(async () => { throw unknown; }) }, [], ''],
    ['another failure: nothing, no fallback', { GetReceiptPreview: vi.fn(async () => { throw new BridgeError('x', 'internal'); }) }, ['i1'], ''],
  ])('%s', async (_n, over, ids, text) => {
    expect(await receiptText(fakeApi(over), 'o1', ids)).toBe(text);
  });
});

describe('continuing with the rest', () => {
  it.each([
    ['fresh order', fakeApi(), { order: { id: 'fromResult' } }, 'o1'],
    ['result order when the read fails', fakeApi({ GetOrder: vi.fn(async () => { throw 'x'; }) }), { order: { id: 'fromResult' } }, 'fromResult'],
    ['old order when neither exists', fakeApi({ GetOrder: vi.fn(async () => { throw 'x'; }) }), {}, 'old'],
  ])('uses the %s', async (_n, api, result, expectedId) => {
    const next = await reloadForRest({ api, orderId: 'o1', result, current: { id: 'old' } });
    expect(next.id).toBe(expectedId);
  });
});

describe('paying lines of a discounted order', () => {
  // 3 × Adana 180,00 with 54,00 off (its 10 %), Ayran 25,00 with 2,50 off, an ikram Çay
  const order = {
    items: [
      { id: 'a', name: 'Adana', status: 'sent', quantity: 3, unit_price: 18000, total_price: 54000, discount: 5400, tax_rate: 10 },
      { id: 'b', name: 'Ayran', status: 'sent', quantity: 1, unit_price: 2500, total_price: 2500, discount: 250, tax_rate: 1 },
      { id: 'c', name: 'Çay', status: 'sent', quantity: 1, unit_price: 0, total_price: 0, complimentary: true, list_price: 1500, tax_rate: 1 },
    ],
  };

  it('charges what the lines charge after their discounts', () => {
    const d = derive(buildLines(order), 'card', '', true);
    expect(d.selected).toBe(48600 + 2250);
    expect(d.open).toBe(50850);
  });

  it('adds the tax of the discounted amounts when prices exclude it', () => {
    const d = derive(buildLines(order), 'card', '', false);
    expect(d.selectedTax).toBe(4860 + 22);
    expect(d.selected).toBe(50850 + 4882);
  });

  it('some units of a line carry their part of its discount', () => {
    const lines = setToPay(buildLines(order), 0, 1);
    expect(partCharge(lines[0], 1)).toBe(18000 - 1800);
    const d = derive(lines, 'card', '', true);
    expect(d.selected).toBe(16200 + 2250);
    expect(d.partial).toBe(true);
  });

  it('sends the tip after the cash received', async () => {
    const calls = [];
    const api = {
      ProcessPaymentForItems: async (...a) => (calls.push(a), { is_closed: true }),
      GetReceiptPreview: async () => ({ text: '' }),
    };
    const lines = buildLines(order);
    const tip = { amount: 2000, method: 'cash' };
    await pay({ api, orderId: 'o1', lines, type: { id: 'pt1', name: 'Nakit', kind: 'cash' }, typed: '', userId: 'u1', tip, received: 52850 });
    expect(calls).toEqual([['o1', ['a', 'b', 'c'], 'Nakit', 52850, 'u1', 52850, tip]]);
  });
});

describe('a cash tip with units split off a discounted line', () => {
  it('is held to what is really over once the program has divided the discount', async () => {
    const order = {
      items: [{ id: 'a', name: 'Adana', status: 'sent', quantity: 3, unit_price: 1000, total_price: 3000, discount: 1000, tax_rate: 10 }],
    };
    const calls = [];
    const api = {
      // the split part carries 332 of the discount, not the 333 foreseen: it charges 6,68
      SplitItemForPayment: async () => ({ id: 'a2' }),
      GetOrder: async () => ({ items: [{ id: 'a', status: 'sent', quantity: 2, total_price: 2000, discount: 668, tax_rate: 10 }, { id: 'a2', status: 'sent', quantity: 1, total_price: 1000, discount: 332, tax_rate: 10 }] }),
      ProcessPaymentForItems: async (...a) => (calls.push(a), { is_closed: false }),
      GetReceiptPreview: async () => ({ text: '' }),
    };
    const lines = setToPay(buildLines(order), 0, 1);
    expect(derive(lines, 'cash', '').selected).toBe(667);
    // 10,00 handed over for 6,67 foreseen: 3,33 kept as tip
    await pay({ api, orderId: 'o1', lines, type: { id: 'pt1', name: 'Nakit', kind: 'cash' }, typed: '10', userId: 'u1', tip: { amount: 333, method: 'cash' }, received: 1000 });
    expect(calls[0].slice(1)).toEqual([['a2'], 'Nakit', 1000, 'u1', 1000, { amount: 332, method: 'cash' }]);
  });
});
