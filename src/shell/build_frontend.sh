#!/usr/bin/env bash
# Builds the desktop interface into frontend/dist. Several build folders may
# run this at once, so the whole step holds a lock on the frontend folder.
# npm ci runs only when the lock file is newer than the installed packages.
set -euo pipefail
frontend="$1"
stamp="$2"
cd "$frontend"
# The lock is on the folder itself: npm ci replaces node_modules.
exec 9<"$frontend"
flock 9
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund
fi
npm run build --silent
touch "$stamp"
