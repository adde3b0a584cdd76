#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need; quiet when all are there.
set -euo pipefail
packages=(
  cmake g++ make pkg-config
  qt6-base-dev libqt6printsupport6 qt6-qpa-plugins qt6-charts-dev libqt6opengl6-dev
  libsqlite3-dev sqlite3 libzip-dev qtkeychain-qt6-dev
  libgtest-dev libgmock-dev
  poppler-utils fonts-dejavu-core
  desktop-file-utils appstream
)
if [ "${GLYMORA_SETUP_EXTRA:-}" != "" ]; then
  read -r -a extra <<<"$GLYMORA_SETUP_EXTRA"
  packages+=("${extra[@]}")
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
