import { describe, it, expect, vi } from 'vitest';
import { writable, get } from 'svelte/store';
import { createDiscountActions, DEFAULT_REASONS } from './discountActions.svelte.js';

const open = { id: 'o1', status: 'open', items: [{ id: 'a', status: 'sent' }, { id: 'b', status: 'paid' }, { id: 'c', status: 'sent', complimentary: true }] };

function setup(api) {
  const currentOrder = writable(open);
  const onclosed = vi.fn();
  const toastError = vi.fn();
  const d = createDiscountActions({ api: { GetDiscountReasons: async () => ['Öğrenci', 'Doğum günü'], ...api }, currentOrder, toastError, onclosed });
  return { d, currentOrder, onclosed, toastError };
}

describe('the order panel\'s discount actions', () => {
  it('an applied discount replaces the shown order and closes the dialog', async () => {
    const next = { ...open, discounts: [{ id: 'd1', amount: 100 }] };
    const { d, currentOrder } = setup({ ApplyDiscount: async () => next });
    d.openOrderDiscount(open);
    expect(d.discountFor).toEqual({ item: null });
    expect(await d.apply('o1', { scope: 'order' })).toBe('');
    expect(get(currentOrder)).toBe(next);
    expect(d.discountFor).toBeNull();
  });

  it('a refusal stays in the dialog with the program\'s words', async () => {
    const { d, currentOrder } = setup({ ApplyDiscount: async () => { throw Object.assign(new Error('indirim ödenecek tutarı aşıyor'), { kind: 'invalid_input' }); } });
    d.openOrderDiscount(open);
    expect(await d.apply('o1', {})).toBe('indirim ödenecek tutarı aşıyor');
    expect(d.discountFor).not.toBeNull();
    expect(get(currentOrder)).toBe(open);
  });

  it('an order a discount or ikram left with nothing to pay is handed to the screen as closed', async () => {
    const { d, currentOrder, onclosed } = setup({ MarkItemComplimentary: async () => ({ ...open, status: 'paid' }) });
    expect(await d.markComplimentary('a', 1, 'Müdavim')).toBe('');
    expect(onclosed).toHaveBeenCalledOnce();
    expect(get(currentOrder)).toBe(open); // the screen decides what to show next
  });

  it('an order still being served is open, whatever its kitchen state', async () => {
    const { d, currentOrder, onclosed } = setup({ ApplyDiscount: async () => ({ ...open, status: 'served' }) });
    await d.apply('o1', {});
    expect(onclosed).not.toHaveBeenCalled();
    expect(get(currentOrder).status).toBe('served');
  });

  it('ikram on the order offers the open lines that are not ikram yet; one line goes straight to it', async () => {
    const { d } = setup({});
    d.openOrderComplimentary({ ...open, items: [...open.items, { id: 'e', status: 'new' }] });
    expect(d.complimentaryFor.item).toBeNull();
    expect(d.complimentaryFor.lines.map((l) => l.id)).toEqual(['a', 'e']);
    d.close();
    d.openOrderComplimentary(open);
    expect(d.complimentaryFor.item.id).toBe('a');
  });

  it('reads the restaurant\'s reasons when a dialog opens; the starting list stays if it cannot', async () => {
    const { d } = setup({});
    expect(d.reasons).toEqual(DEFAULT_REASONS);
    d.openLineDiscount(open.items[0]);
    await vi.waitFor(() => expect(d.reasons).toEqual(['Öğrenci', 'Doğum günü']));
    const failing = setup({ GetDiscountReasons: async () => { throw new Error('x'); } });
    failing.d.openOrderDiscount(open);
    await Promise.resolve();
    expect(failing.d.reasons).toEqual(DEFAULT_REASONS);
  });

  it('a removal that fails says so', async () => {
    const { d, toastError } = setup({ RemoveDiscount: async () => { throw new Error('sipariş kapalı'); } });
    await d.remove({ id: 'd1' });
    expect(toastError).toHaveBeenCalledWith('İndirim kaldırılamadı', expect.any(Error));
  });
});
