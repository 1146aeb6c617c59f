// In-page confirmation and alert boxes (the web view's own boxes would look
// foreign and block the page). One is shown at a time; later ones wait.
import { writable } from 'svelte/store';

/** Queue of {kind: "confirm"|"alert", message, resolve}; the host shows the first. */
export const dialogQueue = writable([]);

function enqueue(kind, message) {
  return new Promise((resolve) => {
    dialogQueue.update((q) => [...q, { kind, message, resolve }]);
  });
}

/** Resolves true for "Evet", false for "Hayır" or a click outside. */
export const confirmDialog = (message) => enqueue('confirm', message);

/** Resolves once the user has dismissed it. */
export const alertDialog = (message) => enqueue('alert', message);

/** Closes the first dialog with the given answer. */
export function answerDialog(answer) {
  dialogQueue.update((q) => {
    if (q.length === 0) return q;
    const [first, ...rest] = q;
    first.resolve(first.kind === 'confirm' ? !!answer : undefined);
    return rest;
  });
}
