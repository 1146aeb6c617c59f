// A message line that may clear itself after a while. Showing a new message
// cancels the pending clear of the previous one, so a short-lived success
// never wipes a later error.
export function createMessageLine() {
  let text = $state('');
  let timer = null;
  const stop = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  return {
    get text() {
      return text;
    },
    /** ms 0 keeps the message until the next one. */
    show(message, ms = 0) {
      stop();
      text = message;
      if (ms > 0) {
        timer = setTimeout(() => {
          text = '';
          timer = null;
        }, ms);
      }
    },
    clear() {
      stop();
      text = '';
    },
    dispose: stop,
  };
}
