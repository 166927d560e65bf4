#!/usr/bin/env bash
# Builds the libFuzzer programs of tests/fuzz with Clang (ASan and UBSan, every library
# instrumented) and runs each on its seed corpus tests/fuzz/corpus/<program>.
#
#   bash scripts/fuzz.sh [seconds per program]        default 60
#
# FUZZ_RUNS=N      a repeatable run, as CI does: at most N inputs from a fresh corpus with a fixed
#                  seed (FUZZ_SEED, default 1) and no address randomisation, still cut at the
#                  given seconds.
# FUZZ_TARGETS     the programs to run (default every tests/fuzz/fuzz_*.cpp).
# BUILD_DIR        the build folder (default build-fuzz); JOBS the build's parallel jobs.
# FUZZ_JOBS        how many programs run at once (default a third of the processors).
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

mkdir -p "$build/fuzz-crashes" "$build/fuzz-logs"
# The programs run side by side, FUZZ_JOBS at a time (default a third of the processors, at least
# one); each one's output goes to $build/fuzz-logs/<program>.log and is shown when it ends.
paralelos="${FUZZ_JOBS:-$(( $(nproc) / 3 ))}"
[ "$paralelos" -ge 1 ] || paralelos=1
correr() {
  local p="$1"
  local nuevo="$build/fuzz-corpus/$p"
  local semillas="tests/fuzz/corpus/$p"
  local args=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 -max_total_time="$segundos"
              -artifact_prefix="$build/fuzz-crashes/$p-" -print_final_stats=1)
  local fijo=()
  if [ -n "${FUZZ_RUNS:-}" ]; then
    rm -rf "$nuevo"
    args+=(-runs="$FUZZ_RUNS" -seed="${FUZZ_SEED:-1}")
    # Comparisons of pointer values feed the mutations: without address randomisation the same
    # seed takes the same inputs, so a failure seen in CI comes back on a rerun.
    if setarch "$(uname -m)" -R true 2>/dev/null; then fijo=(setarch "$(uname -m)" -R); fi
  fi
  mkdir -p "$nuevo"
  local dirs=("$nuevo")
  [ -d "$semillas" ] && dirs+=("$semillas")
  "${fijo[@]}" "$build/tests/fuzz/$p" "${args[@]}" "${dirs[@]}" >"$build/fuzz-logs/$p.log" 2>&1
}
declare -A programaDe=()
fallidos=()
# Waits for whichever program ends first and shows its output.
esperarUno() {
  local pid="" codigo=0
  wait -n -p pid || codigo=$?
  local p="${programaDe[$pid]}"
  unset "programaDe[$pid]"
  echo "== $p (exit $codigo)"
  cat "$build/fuzz-logs/$p.log"
  [ "$codigo" -eq 0 ] || fallidos+=("$p")
}
for p in "${programas[@]}"; do
  while [ ${#programaDe[@]} -ge "$paralelos" ]; do esperarUno; done
  correr "$p" &
  programaDe[$!]="$p"
done
while [ ${#programaDe[@]} -gt 0 ]; do esperarUno; done
if [ ${#fallidos[@]} -gt 0 ]; then
  echo "fuzz: failed: ${fallidos[*]} (inputs in $build/fuzz-crashes/)" >&2
  exit 1
fi
