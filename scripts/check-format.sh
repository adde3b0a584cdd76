#!/usr/bin/env bash
# Fails when a C++ file of src/, tests/ or bench/ differs from what .clang-format makes of it.
#   check-format.sh        check      check-format.sh --fix   reformat in place
set -euo pipefail
cd "$(dirname "$0")/.."
GLYMORA_SETUP_EXTRA="clang-format" ./scripts/setup.sh
mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
clang-format --dry-run -Werror "${files[@]}"
