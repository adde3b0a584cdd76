#!/usr/bin/env bash
# Peak resident memory of a command line run over a database: by default the full diary over the
# whole database.   bench/peak_memory.sh GLYMORA_CLI DATABASE [LIMIT_MB=150 [COMMAND...]]
set -euo pipefail
cli=${1:?usage: bench/peak_memory.sh GLYMORA_CLI DATABASE [LIMIT_MB [COMMAND...]]}
db=${2:?usage: bench/peak_memory.sh GLYMORA_CLI DATABASE [LIMIT_MB [COMMAND...]]}
limit=${3:-150}
shift $(( $# < 3 ? $# : 3 ))
command=("$@")
[ ${#command[@]} -gt 0 ] || command=(report diary)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
/usr/bin/time -v "$cli" --db "$db" "${command[@]}" >/dev/null 2>"$log" || { cat "$log" >&2; exit 1; }
kb=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$log")
seconds=$(sed -n 's/^[[:space:]]*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$log")
mb=$(awk -v kb="$kb" 'BEGIN { printf "%.1f", kb / 1024 }')
verdict=$(awk -v kb="$kb" -v limit="$limit" 'BEGIN { print (kb / 1024 < limit) ? "met" : "MISSED" }')
echo "peak memory of glymora-cli ${command[*]} over $(basename "$db"): $mb MB (limit $limit MB: $verdict), wall $seconds"
