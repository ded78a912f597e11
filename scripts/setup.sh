#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
set -euo pipefail
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
# LibreOffice Calc without its window, unless the one with it is there (they conflict).
calc=libreoffice-calc-nogui
if installed libreoffice-calc; then calc=libreoffice-calc; fi
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6svg6-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  dbus dbus-bin libglib2.0-bin libxlsxwriter-dev zlib1g-dev python3
  clang libclang-rt-14-dev libsystemd-dev
  libx11-dev libxcb1-dev
  xvfb xauth xdotool trayer x11-utils openbox imagemagick
  fonts-dejavu-core
  libreoffice-dev "$calc" python3-uno
  g++-mingw-w64-x86-64-posix wine wine64 fonts-wine
)
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=900 update
  apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"
fi
