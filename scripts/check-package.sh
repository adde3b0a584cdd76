#!/usr/bin/env bash
# Installs a built package on this machine with apt-get and tries both programs from their
# installed paths, with the source tree out of the way: a report on a new database, a PDF
# printout, and the window for 5 s offscreen.   check-package.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "${1:?usage: check-package.sh PACKAGE.deb}")
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -q >/dev/null
$SUDO apt-get install -y -q "$deb" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
home="$work/home"
mkdir -p "$home"
run() { env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"; }
[ "$(command -v glymora-cli)" = /usr/bin/glymora-cli ] || { echo "glymora-cli is not in /usr/bin"; exit 1; }
out=$(run glymora-cli report basic)
# The heading and nothing else: a new diary has no readings.
case "$out" in Mmol*) ;; *) echo "no report heading: $out"; exit 1 ;; esac
! printf '%s\n' "$out" | grep -q '[0-9]' || { echo "a new diary should have no readings: $out"; exit 1; }
[ -s "$home/.local/share/Glymora/Nutrition.mdb" ] || { echo "no database was created"; exit 1; }
run glymora-cli report stats >/dev/null
run glymora-cli print basic --pdf "$work/basic.pdf" >/dev/null
[ -s "$work/basic.pdf" ] || { echo "no PDF was printed"; exit 1; }
man -w glymora-cli >/dev/null 2>&1 || [ -f /usr/share/man/man1/glymora-cli.1 ] || { echo "no manual page"; exit 1; }
set +e
run QT_QPA_PLATFORM=offscreen timeout 5 glymora
rc=$?
set -e
[ $rc -eq 124 ] || { echo "glymora ended with $rc before 5 s"; exit 1; }
echo "package checked: $(dpkg-query -W -f='${Package} ${Version}' glymora)"
