#!/usr/bin/env bash
# Builds the C++ tests with a sanitizer and runs them.
#   scripts/sanitize.sh address [TEST_PROGRAM...]  AddressSanitizer + UndefinedBehaviorSanitizer
#   scripts/sanitize.sh thread  [TEST_PROGRAM...]  ThreadSanitizer
# Each kind has its own build directory (build-asan/, build-tsan/). Without
# test programs, "address" runs the whole ctest suite and "thread" the suites
# whose code runs on several threads at once: ws (hub), net, service, handler
# and app. Any sanitizer report fails the run. clang++-19 builds when present
# (the address build then also holds the fuzzers, see scripts/fuzz.sh),
# otherwise g++.
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:-}"
shift || true
case "$kind" in
  address) dir=build-asan ;;
  thread) dir=build-tsan ;;
  *) echo "usage: $0 address|thread [TEST_PROGRAM...]" >&2; exit 2 ;;
esac

source scripts/sanitizer-env.sh

compiler=()
fuzz=OFF
if command -v clang++-19 >/dev/null 2>&1; then
  compiler=(-DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19)
  [ "$kind" = address ] && fuzz=ON
fi
# The interface is embedded as built for build/ (or a placeholder); npm has
# no part in a sanitizer run.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVEX_SANITIZE="$kind" \
  -DBRIVEX_FUZZ="$fuzz" -DBRIVEX_BUILD_BENCH=OFF -DBRIVEX_FRONTEND_BUILD=OFF "${compiler[@]}" >/dev/null

programs=("$@")
if [ ${#programs[@]} -eq 0 ] && [ "$kind" = thread ]; then
  programs=(test_ws test_net test_service test_handler test_app)
fi

if [ ${#programs[@]} -eq 0 ]; then
  cmake --build "$dir" -j"${JOBS:-2}"
  ctest --test-dir "$dir" --output-on-failure -j"${JOBS:-2}"
else
  cmake --build "$dir" -j"${JOBS:-2}" --target "${programs[@]}"
  status=0
  for p in "${programs[@]}"; do
    echo "== $kind: $p"
    # Built at the top of the build directory or in tests/<folder>/.
    bin="$dir/$p"
    [ -x "$bin" ] || bin="$dir/tests/${p#test_}/$p"
    "$bin" --gtest_brief=1 || status=1
  done
  exit "$status"
fi
