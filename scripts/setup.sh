#!/usr/bin/env bash
# Installs the Debian 12 packages Ledra builds, tests and runs with, and lets a UDP socket hold
# a whole large list. Safe to run again.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6network6 libqt6widgets6 qt6-translations-l10n
  libre2-dev libsqlitecpp-dev libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core xvfb xauth libxcb-damage0-dev
  python3 iproute2 util-linux
  locales clang-format dpkg-dev file appstream
)

# The management server sends a whole list in one burst of datagrams: a 200,000-row list is
# about 14 MB, more than the system lets an ordinary user's socket hold by default, and what
# overflows is lost until the next request. Raise that ceiling (defaults are unchanged) where
# this user may; say so where not.
RMEM_WANTED=33554432
rmem_max=$(cat /proc/sys/net/core/rmem_max 2>/dev/null || echo "$RMEM_WANTED")
if [ "$rmem_max" -lt "$RMEM_WANTED" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    sysctl -q -w net.core.rmem_max="$RMEM_WANTED" 2>/dev/null || true
  else
    sudo -n sysctl -q -w net.core.rmem_max="$RMEM_WANTED" 2>/dev/null || true
  fi
  if [ "$(cat /proc/sys/net/core/rmem_max 2>/dev/null || echo 0)" -lt "$RMEM_WANTED" ]; then
    echo "Note: net.core.rmem_max is $rmem_max bytes; very large lists may need a second request." \
      "To raise it: sudo sysctl -w net.core.rmem_max=$RMEM_WANTED" >&2
  fi
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The test command runs the suite a second time under a French locale, as on the bookkeeper's
# desktop, where the decimal mark is a comma: generate it where it is missing.
if ! locale -a 2>/dev/null | grep -qix 'fr_FR\.utf-\?8'; then
  echo "Generating the locale fr_FR.UTF-8"
  if grep -q '^# *fr_FR.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    $SUDO sed -i 's/^# *\(fr_FR.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  elif ! grep -q '^fr_FR.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'fr_FR.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen
fi
