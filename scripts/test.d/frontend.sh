#!/usr/bin/env bash
# Unit tests of the desktop interface (Vitest, plain Node environment).
set -euo pipefail
cd "$(dirname "$0")/../../frontend"
npm ci --no-audit --no-fund
npx vitest run
