#!/usr/bin/env bash
# Builds the libFuzzer programs of tests/fuzz with Clang (ASan and UBSan, every library
# instrumented) and runs each on its seed corpus tests/fuzz/corpus/<program>.
#
#   bash scripts/fuzz.sh [seconds per program]        default 60
#
# FUZZ_RUNS=N      a repeatable run, as CI does: at most N inputs from a fresh corpus with a fixed
#                  seed (FUZZ_SEED, default 1), still cut at the given seconds.
# FUZZ_TARGETS     the programs to run (default every tests/fuzz/fuzz_*.cpp).
# BUILD_DIR        the build folder (default build-fuzz); JOBS the build's parallel jobs.
# New inputs are kept in $BUILD_DIR/fuzz-corpus/<program> (never in the repository); a crash, a
# hang (10 s) or an allocation past 1 GB is written to $BUILD_DIR/fuzz-crashes/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build-fuzz}"
segundos="${1:-60}"

CXX=clang++ CC=clang cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_FUZZ=ON \
  -DTARVEX_BENCH=OFF ${CMAKE_ARGS:-}
if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a programas <<<"$FUZZ_TARGETS"
else
  programas=()
  for f in tests/fuzz/fuzz_*.cpp; do programas+=("$(basename "$f" .cpp)"); done
fi
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${programas[@]}"

mkdir -p "$build/fuzz-crashes"
fallidos=()
for p in "${programas[@]}"; do
  nuevo="$build/fuzz-corpus/$p"
  semillas="tests/fuzz/corpus/$p"
  args=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 -max_total_time="$segundos"
        -artifact_prefix="$build/fuzz-crashes/$p-" -print_final_stats=1)
  if [ -n "${FUZZ_RUNS:-}" ]; then
    rm -rf "$nuevo"
    args+=(-runs="$FUZZ_RUNS" -seed="${FUZZ_SEED:-1}")
  fi
  mkdir -p "$nuevo"
  dirs=("$nuevo")
  [ -d "$semillas" ] && dirs+=("$semillas")
  echo "== $p"
  if ! "$build/tests/fuzz/$p" "${args[@]}" "${dirs[@]}"; then
    fallidos+=("$p")
  fi
done
if [ ${#fallidos[@]} -gt 0 ]; then
  echo "fuzz: failed: ${fallidos[*]} (inputs in $build/fuzz-crashes/)" >&2
  exit 1
fi
