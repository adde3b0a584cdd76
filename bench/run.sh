#!/usr/bin/env bash
# Makes the benchmark data once (it comes from a fixed seed), runs the benchmarks, then the
# peak-memory check.   bench/run.sh BUILD_DIR [benchmark flags]
set -euo pipefail
build=${1:?usage: bench/run.sh BUILD_DIR [benchmark flags]}
shift
data="$build/bench-data"
mkdir -p "$data"
gen="$build/bench/glymora-bench-data"
# Made again when the generator changed.
if [ ! -f "$data/stamp" ] || [ "$gen" -nt "$data/stamp" ]; then
  rm -f "$data"/*.mdb* "$data"/*.csv
  "$gen" "$data/diary-10y.mdb" 10 "$data/meter-5y.csv"
  "$gen" "$data/diary-5y.mdb" 5
  "$gen" "$data/diary-1y.mdb" 1
  "$gen" --sensor "$data/sensor-10y.mdb"
  touch "$data/stamp"
fi
"$build/bench/glymora-bench" --data="$data" --benchmark_enable_random_interleaving=true "$@" 2> >(grep -v 'XDG_RUNTIME_DIR\|propagateSizeHints' >&2)
"$(dirname "$0")/peak_memory.sh" "$build/src/glymora-cli" "$data/diary-10y.mdb"
# Ten years of a sensor: every report streams out of the command line, and the window holds it.
reports="basic daily stats summary-metrics diary summary insulin agp doses"
for report in $reports; do
  "$(dirname "$0")/peak_memory.sh" "$build/src/glymora-cli" "$data/sensor-10y.mdb" 200 report "$report"
done
# The ratio advisor over all ten years (by default it looks at the last four weeks).
"$(dirname "$0")/peak_memory.sh" "$build/src/glymora-cli" "$data/sensor-10y.mdb" 200 report advisor \
  --from 01/01/2014 --to 30/12/2023
for report in $reports; do
  "$(dirname "$0")/peak_memory.sh" --window "$build/bench/glymora-bench" "$data/sensor-10y.mdb" 250 "$report"
done
# The import of a 500 MB meter file into a new diary: its memory must not grow with the file.
[ -f "$data/meter-500mb.csv" ] && [ "$data/meter-500mb.csv" -nt "$gen" ] ||
  "$gen" --large-meter "$data/meter-500mb.csv" 500 >/dev/null
rm -f "$data"/import-500mb.mdb*
"$(dirname "$0")/peak_memory.sh" "$build/src/glymora-cli" "$data/import-500mb.mdb" 150 \
  import "$data/meter-500mb.csv" --all
rm -f "$data"/import-500mb.mdb*
