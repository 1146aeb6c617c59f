#!/usr/bin/env bash
# Reliability suite steps of the test command (README, "Reliability"): every
# fuzzer for a short time (clang++-19, ASan + UBSan, build-asan/), replaying
# the seed and regression inputs of tests/fuzz/corpus first.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
start=$SECONDS
bash scripts/fuzz.sh "${BRIVEX_FUZZ_SECONDS:-20}"
echo "== reliability: fuzzers took $((SECONDS - start))s"
