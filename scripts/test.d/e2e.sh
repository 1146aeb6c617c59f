#!/usr/bin/env bash
# Browser tests of the desktop interface (Playwright on Debian's Chromium).
# The *ui.e2e.js files drive the built page against an in-memory bridge
# stand-in (mock-backend.js); the others drive the real program in browser
# mode. A program that does not start its browser shell fails the run: a
# silent fall-back would hide a broken build.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
export CHROMIUM_PATH="${CHROMIUM_PATH:-/usr/bin/chromium}"
bin="${BRIVEX_BIN:-$root/build/brivex}"

if [ ! -x "$CHROMIUM_PATH" ]; then
  echo "e2e: $CHROMIUM_PATH is missing (scripts/setup.sh installs chromium)" >&2
  exit 1
fi

# The page under test: build it unless the program's build step already did.
if [ ! -f "$root/frontend/dist/index.html" ]; then
  (cd "$root/frontend" && npm ci --no-audit --no-fund && npm run build)
fi

cd "$root/tests/e2e"
npm ci --no-audit --no-fund

# Probe: start the program in browser mode on a throw-away database and wait
# for its "UI: http://127.0.0.1:PORT/?token=…" line.
probe_browser_shell() {
  [ -x "$bin" ] || { echo "e2e: $bin not built"; return 1; }
  local dir out pid port ok=1
  dir="$(mktemp -d)"
  port="$(node -e 'const s=require("net").createServer();s.listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')"
  out="$dir/out.txt"
  env -u DISPLAY BRIVEX_DB_PATH="$dir/probe.db" BRIVEX_WAITER_PORT="$port" \
    "$bin" --shell=browser --ui-port=0 >"$out" 2>&1 &
  pid=$!
  for _ in $(seq 1 60); do
    if grep -q '^UI: http://127\.0\.0\.1:[0-9]*/?token=' "$out"; then ok=0; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ "$ok" -ne 0 ]; then
    echo "e2e: the browser shell did not start; its output:"
    sed 's/^/  | /' "$out" | tail -20
  fi
  rm -rf "$dir"
  return "$ok"
}

if ! probe_browser_shell; then
  echo "e2e: build/brivex does not serve the browser shell" >&2
  exit 1
fi
npx playwright test
