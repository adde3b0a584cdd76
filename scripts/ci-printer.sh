#!/usr/bin/env bash
# Sets up a virtual PDF printer as the system's default destination, so printing tests can
# go through the real print system: CUPS with the cups-pdf backend, queue "PDF".
# Prints the folder where the printed PDFs land.
set -euo pipefail

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

need=()
for p in cups cups-client printer-driver-cups-pdf; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  $SUDO apt-get update -q >/dev/null
  $SUDO apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null
fi

# Start the scheduler unless one answers already (containers have no init to do it).
if ! lpstat -r 2>/dev/null | grep -q "is running"; then
  if command -v systemctl >/dev/null 2>&1 && systemctl is-system-running >/dev/null 2>&1; then
    $SUDO systemctl start cups
  else
    $SUDO mkdir -p /run/cups
    $SUDO cupsd
  fi
  for _ in $(seq 1 50); do
    lpstat -r 2>/dev/null | grep -q "is running" && break
    sleep 0.2
  done
fi
lpstat -r | grep -q "is running" || { echo "ci-printer: cupsd did not start" >&2; exit 1; }

if ! lpstat -p PDF >/dev/null 2>&1; then
  model=$(lpinfo -m 2>/dev/null | grep -i 'cups-pdf' | head -n 1 | cut -d' ' -f1 || true)
  [ -n "$model" ] || model="lsb/usr/cups-pdf/CUPS-PDF_opt.ppd"
  $SUDO lpadmin -p PDF -v cups-pdf:/ -E -m "$model"
fi
$SUDO cupsenable PDF
$SUDO cupsaccept PDF
$SUDO lpadmin -d PDF

# Where cups-pdf writes: its Out setting, with ${HOME} and ${USER} of the job's owner.
out=$(grep -E '^[[:space:]]*Out[[:space:]]' /etc/cups/cups-pdf.conf 2>/dev/null | awk '{print $2}' | tail -n 1 || true)
[ -n "$out" ] || out='/var/spool/cups-pdf/${USER}'
user=$(id -un)
home=$(getent passwd "$user" | cut -d: -f6)
out=${out//'${USER}'/$user}
out=${out//'${HOME}'/$home}
echo "$out"
