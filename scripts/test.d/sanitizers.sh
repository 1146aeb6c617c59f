#!/usr/bin/env bash
# Sanitizer suites of the test command: every C++ test under AddressSanitizer
# + UndefinedBehaviorSanitizer (build-asan/, shared with the fuzzers), and the
# code that runs on several threads at once (hub, net core, services, waiter
# API) under ThreadSanitizer (build-tsan/). Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
step() {
  local start=$SECONDS
  echo "== sanitizers: $*"
  bash scripts/sanitize.sh "$@"
  echo "== sanitizers: $1 took $((SECONDS - start))s"
}
step address
step thread test_ws test_net test_service test_handler
