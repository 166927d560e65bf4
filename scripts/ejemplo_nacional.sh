#!/usr/bin/env bash
# Runs the national example: writes the case with every file it reads into the build folder, then
# optimises and simulates it on every processor and post-processes its results into a workbook.
#   bash scripts/ejemplo_nacional.sh [corta] [word=value ...]
# "corta" runs the short variant (3 steps, coarsest grids, few chronicles). Each word=value replaces
# the batch program's word of that name (defaults: escenario=Base optimizar=1 hilos=-1
# plantilla=examples/resultados_nacional.ql3), e.g. hilos=0 monitores=examples/monitores_nacional.mon.
# Needs the programs built by `bash scripts/test.sh` (in build/, or in $TARVEX_BUILD).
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
for p in "$build/tests/app/tarvex_datos_nacional" "$build/app/tarvex_batch" "$build/app/tarvex_resultados"; do
  [[ -x $p ]] || { echo "falta $p: compile primero (bash scripts/test.sh)" >&2; exit 1; }
done
sala=$("$build/tests/app/tarvex_datos_nacional" "$raiz/examples" "$datos" $corta)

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
