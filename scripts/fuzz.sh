#!/usr/bin/env bash
# Builds the libFuzzer targets (clang++-19, ASan + UBSan, in build-asan/) and
# runs each for SECONDS (default 20) on one core after the other.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# Seeds come from tests/fuzz/corpus/<target>/ (kept in the repository, read
# only); inputs found along the way go to build-asan/fuzz-corpus/<target>/ and
# a crashing input to build-asan/fuzz-artifacts/. A crash, leak, sanitizer
# report or broken property fails the run and names the input: fix the cause,
# then copy the input into the target's corpus as a regression case.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
shift || true
if ! command -v clang++-19 >/dev/null 2>&1; then
  echo "fuzz: clang++-19 is missing (scripts/setup.sh installs it); fuzzers not built"
  exit 0
fi
source scripts/sanitizer-env.sh
dir=build-asan
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVEX_SANITIZE=address -DBRIVEX_FUZZ=ON \
  -DBRIVEX_BUILD_BENCH=OFF -DBRIVEX_FRONTEND_BUILD=OFF \
  -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for d in tests/fuzz/corpus/*/; do targets+=("$(basename "$d")"); done
fi
cmake --build "$dir" -j"${JOBS:-2}" --target "${targets[@]}"

mkdir -p "$dir/fuzz-artifacts"
total=0
failed=()
for t in "${targets[@]}"; do
  work="$dir/fuzz-corpus/$t"
  mkdir -p "$work"
  log="$dir/fuzz-artifacts/$t.log"
  echo "== fuzz $t for ${seconds}s"
  start=$(date +%s)
  if "$dir/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$dir/fuzz-artifacts/$t-" "$work" "tests/fuzz/corpus/$t" >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    echo "   $runs inputs, corpus $(ls "$work" | wc -l) + $(ls "tests/fuzz/corpus/$t" | wc -l) seeds"
  else
    failed+=("$t")
    echo "   FAILED; the input and its report:"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|property broken|.*runtime error)|Test unit written to' "$log" | head -20 | sed 's/^/   | /'
  fi
  total=$((total + $(date +%s) - start))
done
echo "fuzz: ${#targets[@]} targets, ${total}s in all, ${#failed[@]} failed ${failed[*]:-}"
[ ${#failed[@]} -eq 0 ]
