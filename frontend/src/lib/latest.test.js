import { describe, it, expect } from 'vitest';
import { latestOnly } from './latest.js';

function deferred() {
  let resolve, reject;
  const promise = new Promise((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

describe('latestOnly', () => {
  it('an older answer arriving after a newer request is ignored', async () => {
    const run = latestOnly();
    const older = deferred();
    const newer = deferred();
    const a = run(older.promise);
    const b = run(newer.promise);
    newer.resolve('yeni');
    older.resolve('eski');
    expect(await b).toEqual({ current: true, value: 'yeni' });
    expect(await a).toEqual({ current: false });
  });

  it('the newest failure is reported, an outdated one is not', async () => {
    const run = latestOnly();
    const older = deferred();
    const newer = deferred();
    const a = run(older.promise);
    const b = run(newer.promise);
    older.reject('eski hata');
    newer.reject('yeni hata');
    await expect(a).resolves.toEqual({ current: false });
    await expect(b).rejects.toBe('yeni hata');
  });
});
