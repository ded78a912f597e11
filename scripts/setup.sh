#!/usr/bin/env bash
# Installs the Debian 12 packages that one set of work needs, and nothing when they are
# all there:
#   run   building and running the plug-in and its tools (the default of run.sh)
#   test  everything the test command needs besides: the Windows cross build and Wine,
#         LibreOffice and its SDK, the sanitizers, the packaging tools and their checks
# Real package names only: dpkg-query never reports a virtual name as installed.
set -euo pipefail
set_name="${1:-test}"
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

run_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev libsystemd-dev
  dbus dbus-bin libglib2.0-bin libxlsxwriter-dev zlib1g-dev python3
)
case "$set_name" in
  run) packages=("${run_packages[@]}") ;;
  test)
    # LibreOffice Calc without its window, unless the one with it is there (they conflict).
    calc=libreoffice-calc-nogui
    if installed libreoffice-calc; then calc=libreoffice-calc; fi
    packages=(
      "${run_packages[@]}"
      libgtest-dev libgmock-dev libbenchmark-dev
      clang libclang-rt-14-dev clang-format-14
      libx11-dev libxcb1-dev
      xvfb xauth xdotool trayer x11-utils openbox imagemagick
      fonts-dejavu-core
      libreoffice-dev "$calc" python3-uno
      g++-mingw-w64-x86-64-posix wine wine64 fonts-wine
      nsis lintian desktop-file-utils librsvg2-bin systemd dpkg-dev fakeroot
    )
    ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=900 update
  apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"
fi
