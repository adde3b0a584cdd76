#!/usr/bin/env bash
# Peak resident memory of a command line run over a database: by default the full diary over the
# whole database; with --window, the window (glymora-bench --window) showing one report.
#   bench/peak_memory.sh GLYMORA_CLI DATABASE [LIMIT_MB=150 [COMMAND...]]
#   bench/peak_memory.sh --window GLYMORA_BENCH DATABASE LIMIT_MB REPORT
set -euo pipefail
usage="usage: bench/peak_memory.sh [--window] PROGRAM DATABASE [LIMIT_MB [COMMAND...]]"
window=false
if [ "${1:-}" = --window ]; then window=true; shift; fi
program=${1:?$usage}
db=${2:?$usage}
limit=${3:-150}
shift $(( $# < 3 ? $# : 3 ))
command=("$@")
if $window; then
  run=("$program" "--window=${command[0]:?$usage}" "$db")
  what="the window showing ${command[0]}"
else
  [ ${#command[@]} -gt 0 ] || command=(report diary)
  run=("$program" --db "$db" "${command[@]}")
  what="glymora-cli ${command[*]}"
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} /usr/bin/time -v "${run[@]}" >/dev/null 2>"$log" ||
  { cat "$log" >&2; exit 1; }
kb=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$log")
seconds=$(sed -n 's/^[[:space:]]*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$log")
mb=$(awk -v kb="$kb" 'BEGIN { printf "%.1f", kb / 1024 }')
verdict=$(awk -v kb="$kb" -v limit="$limit" 'BEGIN { print (kb / 1024 < limit) ? "met" : "MISSED" }')
echo "peak memory of $what over $(basename "$db"): $mb MB (limit $limit MB: $verdict), wall $seconds"
