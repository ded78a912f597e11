#!/usr/bin/env bash
# Builds the Debian packages from a build (default build/ci, the ci preset): orvo-dde-excel
# and, where the build has the LibreOffice bridge, orvo-dde-excel-calc-bridge. Checks them
# with lintian and desktop-file-validate; installs the program's package alone with apt-get
# and runs the installed programs (the version, and a round trip on a private bus with its
# own drive root and a free port); then installs the bridge beside it and runs its version;
# and removes both again. Runs as root, on a machine without the packages.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/ci}"
packages=(orvo-dde-excel orvo-dde-excel-calc-bridge)
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q installed; then
    echo "$package is installed on this machine already; remove it before this test." >&2
    exit 1
  fi
done

rm -rf "$build/packages"
(cd "$build" && cpack -G DEB)
deb=$(realpath "$build"/packages/orvo-dde-excel_*.deb)
bridge_deb=$(compgen -G "$build/packages/orvo-dde-excel-calc-bridge_*.deb" || true)
for file in "$deb" ${bridge_deb:+"$bridge_deb"}; do
  echo "== $(basename "$file"): $(stat -c %s "$file") bytes"
  dpkg-deb --field "$file" Depends
  dpkg-deb --contents "$file"
  # Manual pages stand aside: every program answers --help.
  lintian --fail-on error --suppress-tags no-manual-page "$file"
done
# The program's package must not pull LibreOffice.
if dpkg-deb --field "$deb" Depends | grep -Eq 'uno|libreoffice'; then
  echo "orvo-dde-excel depends on LibreOffice's libraries" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt() { apt-get -o DPkg::Lock::Timeout=900 "$@"; }
# dpkg, unlike apt, passes over a package that was never installed.
trap 'dpkg --purge orvo-dde-excel-calc-bridge orvo-dde-excel >/dev/null 2>&1 || true' EXIT
apt install -y --no-install-recommends "$deb"
[[ "$(command -v orvo-dde-excel)" == /usr/bin/orvo-dde-excel ]]
orvo-dde-excel --version
desktop-file-validate /usr/share/applications/orvo-dde-excel.desktop \
  /usr/share/orvo-dde-excel/autostart/orvo-dde-excel.desktop
(cd tests/e2e && ORVO_BIN=/usr/bin dbus-run-session -- python3 -m unittest -v \
  test_program.ProgramTest.test_records_land_in_successive_rows_with_date_time_and_macro)

if [[ -n "$bridge_deb" ]]; then
  apt install -y --no-install-recommends "$(realpath "$bridge_deb")"
  [[ "$(command -v orvo-calc-bridge)" == /usr/bin/orvo-calc-bridge ]]
  orvo-calc-bridge --version
fi

apt purge -y orvo-dde-excel ${bridge_deb:+orvo-dde-excel-calc-bridge}
trap - EXIT
for gone in /usr/bin/orvo-dde-excel /usr/bin/orvo-calc-bridge /usr/share/orvo-dde-excel \
  /usr/share/applications/orvo-dde-excel.desktop /usr/share/doc/orvo-dde-excel \
  /usr/share/doc/orvo-dde-excel-calc-bridge; do
  if [[ -e "$gone" ]]; then
    echo "still there after removal: $gone" >&2
    exit 1
  fi
done
echo "== the packages install, run and are removed cleanly"
