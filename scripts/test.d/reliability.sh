#!/usr/bin/env bash
# Reliability suite steps of the test command (README, "Reliability"): the
# short soak, the crash test, the orderly stop and the connection flood on
# build/brivex, then every fuzzer for a short
# time (clang++-19, ASan + UBSan, build-asan/), replaying the seed and
# regression inputs of tests/fuzz/corpus first.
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
step "orderly stop" python3 tests/soak/shutdown.py --rounds 3
step "connection flood" python3 tests/soak/flood.py --seconds 20
step "fuzzers" bash scripts/fuzz.sh "${BRIVEX_FUZZ_SECONDS:-20}"
