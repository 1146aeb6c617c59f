#!/usr/bin/env bash
# Unit tests of the handheld waiter app (Vitest, plain Node environment). Its
# browser tests run with the desktop's in tests/e2e (waiter-*.e2e.js).
set -euo pipefail
cd "$(dirname "$0")/../../waiter-app"
npm ci --no-audit --no-fund
npx vitest run
