#!/usr/bin/env bash
# An installed copy works on its own: `cmake --install` into a fresh prefix, then a first run of
# the installed glymora-cli creates the database with every food, and the desktop entry and the
# metainfo validate.   install_check.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/glymora bin/glymora-cli share/applications/org.glymora.Glymora.desktop \
  share/icons/hicolor/scalable/apps/org.glymora.Glymora.svg \
  share/metainfo/org.glymora.Glymora.metainfo.xml share/man/man1/glymora-cli.1; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
desktop-file-validate "$prefix/share/applications/org.glymora.Glymora.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/org.glymora.Glymora.metainfo.xml" >/dev/null
# A home of its own, and the build tree out of sight: nothing may be read from it.
home="$work/home"
mkdir -p "$home"
out=$(cd "$work" && env -i HOME="$home" PATH=/usr/bin:/bin "$prefix/bin/glymora-cli" report basic)
# The heading and nothing else: a new diary has no readings.
case "$out" in Mmol*) ;; *) echo "no report heading: $out"; exit 1 ;; esac
! printf '%s\n' "$out" | grep -q '[0-9]' || { echo "a new diary should have no readings: $out"; exit 1; }
db="$home/.local/share/Glymora/Nutrition.mdb"
foods=$(sqlite3 "$db" "SELECT count(*) FROM NutritionalInformation")
expected=$(sqlite3 :memory: ".import --csv $source/data/foods.csv t" "SELECT count(*) FROM t")
[ "$foods" = "$expected" ] || { echo "the new diary holds $foods foods, not $expected"; exit 1; }
echo "installed copy: $foods foods"
