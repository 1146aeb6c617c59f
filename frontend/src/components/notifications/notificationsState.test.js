import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { auth, initialAuth } from '../../lib/stores.js';
import {
  announcements,
  loadAnnouncements,
  markAllRead,
  markRead,
  readIds,
  startAnnouncementPolling,
  stopAnnouncementPolling,
} from './notificationsState.js';

// A stand-in for the backend that records the calls made to it.
function fakeApi({ list = [], read = [], failMarkOn = null, failLoad = false } = {}) {
  const stored = [...read];
  const calls = [];
  return {
    calls,
    stored,
    GetAnnouncements: vi.fn(async () => {
      calls.push('GetAnnouncements');
      if (failLoad) throw 'firebase bağlantı hatası: timeout';
      return list;
    }),
    GetReadAnnouncementIDs: vi.fn(async () => [...stored]),
    MarkAnnouncementRead: vi.fn(async (id) => {
      calls.push(`mark:${id}`);
      if (id === failMarkOn) throw 'disk dolu';
      if (!stored.includes(id)) stored.push(id);
    }),
  };
}

const three = [{ id: 'a' }, { id: 'b' }, { id: 'c' }];

beforeEach(() => {
  announcements.set([]);
  readIds.set([]);
  auth.set(initialAuth());
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  stopAnnouncementPolling();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('loading', () => {
  it('replaces both lists and counts a null list as empty', async () => {
    await loadAnnouncements(fakeApi({ list: three, read: ['b'] }));
    expect(get(announcements)).toEqual(three);
    expect(get(readIds)).toEqual(['b']);
    await loadAnnouncements({ GetAnnouncements: async () => null, GetReadAnnouncementIDs: async () => null });
    expect(get(announcements)).toEqual([]);
  });

  it('keeps the shown lists and warns when a read fails', async () => {
    await loadAnnouncements(fakeApi({ list: three, read: ['a'] }));
    await loadAnnouncements(fakeApi({ failLoad: true }));
    expect(get(announcements)).toEqual(three);
    expect(get(readIds)).toEqual(['a']);
    expect(console.warn).toHaveBeenCalledWith('[Brivex] Duyurular yüklenemedi:', 'firebase bağlantı hatası: timeout');
  });
});

describe('marking', () => {
  it('adds one id only after the backend stored it', async () => {
    const api = fakeApi({ list: three, failMarkOn: 'b' });
    await loadAnnouncements(api);
    await markRead('a', api);
    await markRead('b', api);
    expect(get(readIds)).toEqual(['a']);
  });

  it('does not call the backend for an announcement already read', async () => {
    const api = fakeApi({ list: three, read: ['a'] });
    await loadAnnouncements(api);
    await markRead('a', api);
    expect(api.MarkAnnouncementRead).not.toHaveBeenCalled();
  });

  it('marks every unread one in list order, then takes all listed ids as read', async () => {
    const api = fakeApi({ list: three, read: ['b', 'gone'] });
    await loadAnnouncements(api);
    await markAllRead(api);
    expect(api.calls.filter((c) => c.startsWith('mark:'))).toEqual(['mark:a', 'mark:c']);
    expect(get(readIds)).toEqual(['a', 'b', 'c']);
  });

  it('stops at the first failure and leaves the read list as it was', async () => {
    const api = fakeApi({ list: three, failMarkOn: 'b' });
    await loadAnnouncements(api);
    await markAllRead(api);
    expect(api.calls.filter((c) => c.startsWith('mark:'))).toEqual(['mark:a', 'mark:b']);
    expect(get(readIds)).toEqual([]);
  });
});

describe('polling', () => {
  it('loads at start, every five minutes, and after each login but not on logout', async () => {
    vi.useFakeTimers();
    const api = fakeApi({ list: three });
    const loads = () => api.GetAnnouncements.mock.calls.length;
    startAnnouncementPolling(api);
    startAnnouncementPolling(api); // a second start must not double the timer
    expect(loads()).toBe(1);
    await vi.advanceTimersByTimeAsync(299999);
    expect(loads()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(loads()).toBe(2);
    auth.set({ ...initialAuth(), user: { id: 'u1', name: 'Ali', role: 'admin' } });
    expect(loads()).toBe(3);
    auth.set(initialAuth());
    expect(loads()).toBe(3);
    auth.set({ ...initialAuth(), user: { id: 'u2', name: 'Ayşe', role: 'cashier' } });
    expect(loads()).toBe(4);
  });
});
