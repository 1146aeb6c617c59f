#!/usr/bin/env bash
# Reliability suite (README, "Reliability"): the short soak and the crash
# test on the program in build/, the C++ tests under ASan+UBSan (build-asan/)
# and under TSan for the threaded code (build-tsan/), and each fuzzer for a
# short time. The full runs are documented in the README.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
step() {
  local name="$1"
  shift
  local start=$SECONDS
  echo "== reliability: $name"
  "$@"
  echo "== reliability: $name took $((SECONDS - start))s"
}
step "short soak" python3 tests/soak/soak.py --devices 5 --ops 100 --listeners 10
step "crash test" python3 tests/soak/crash.py --rounds 3
step "fuzzers" bash scripts/fuzz.sh "${BRIVEX_FUZZ_SECONDS:-20}"
step "ASan+UBSan suite" bash scripts/sanitize.sh address
step "TSan suite" bash scripts/sanitize.sh thread
