import { describe, it, expect } from 'vitest';
import { ICONS } from './icons.js';

// Every name the screens use must draw something.
const USED = [
  'tables', 'orders', 'reports', 'settings', 'pay', 'send', 'cancel', 'move', 'trash', 'users',
  'logout', 'wifi', 'printer', 'receipt', 'clock', 'check', 'chevron-left', 'utensils', 'cash',
  'card', 'download', 'bell', 'tag', 'info', 'alert', 'megaphone', 'note', 'percent', 'gift', 'bag', 'history', 'merge',
];

describe('icons', () => {
  it.each(USED)('%s has a drawing', (name) => {
    expect(ICONS[name]).toMatch(/<(path|rect|circle)\b/);
  });

  it('the drawings are static markup with no script or handlers', () => {
    for (const body of Object.values(ICONS)) expect(body).not.toMatch(/<script|\son\w+=/i);
  });
});
