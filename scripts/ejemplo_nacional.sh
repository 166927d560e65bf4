#!/usr/bin/env bash
# Runs the national example: writes the case with every file it reads into the build folder, then
# optimises and simulates it on every processor and post-processes its results into a workbook.
#   bash scripts/ejemplo_nacional.sh [corta] [word=value ...]
# "corta" runs the short variant (2 steps, coarsest grids, few chronicles). Each word=value replaces
# the batch program's word of that name (defaults: escenario=Base optimizar=1 hilos=-1
# plantilla=examples/resultados_nacional.ql3), e.g. hilos=0 monitores=examples/monitores_nacional.mon.
# Uses the programs in build/ (or $TARVEX_BUILD) and builds the three it needs there when one is
# missing (the dependencies of scripts/install-deps.sh must be installed; TARVEX_JOBS build jobs,
# one per processor by default).
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${TARVEX_BUILD:-$raiz/build}
datos=$build/ejemplo_nacional
corta=
if [[ ${1:-} == corta ]]; then
  corta=corta
  datos=$build/ejemplo_nacional_corta
  shift
fi
for p in "$build/app/tarvex_datos_ejemplo" "$build/app/tarvex_batch" "$build/app/tarvex_resultados"; do
  if [[ ! -x $p ]]; then
    [[ -f $build/CMakeCache.txt ]] || cmake -S "$raiz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$build" -j "${TARVEX_JOBS:-$(nproc)}" --target tarvex_datos_ejemplo tarvex_batch tarvex_resultados
    break
  fi
done
sala=$("$build/app/tarvex_datos_ejemplo" "$raiz/examples/ejemplo_nacional.sla" "$datos" $corta)

declare -A w=([escenario]=Base [optimizar]=1 [hilos]=-1 [plantilla]="$raiz/examples/resultados_nacional.ql3")
orden=(escenario optimizar hilos plantilla)
for a in "$@"; do
  [[ $a == *=* ]] || { echo "palabra sin '=': $a" >&2; exit 2; }
  k=${a%%=*}
  [[ -v w[$k] ]] || orden+=("$k")
  w[$k]=${a#*=}
done
args=("sala=$sala")
for k in "${orden[@]}"; do args+=("$k=${w[$k]}"); done
echo "${args[*]}"
exec "$build/app/tarvex_batch" "${args[@]}"
