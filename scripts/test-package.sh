#!/usr/bin/env bash
# Builds the Debian package from a build (default build/, the ci preset), checks it with
# lintian and desktop-file-validate, installs it with apt-get, runs the installed programs
# (the version, and a round trip on a private bus with its own drive root and a free
# port), and removes it again. Runs as root, on a machine without the package.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
if dpkg-query -W -f='${Status}' orvo-dde-excel 2>/dev/null | grep -q installed; then
  echo "orvo-dde-excel is installed on this machine already; remove it before this test." >&2
  exit 1
fi

rm -rf "$build/packages"
(cd "$build" && cpack -G DEB)
deb=$(realpath "$build"/packages/orvo-dde-excel_*.deb)
echo "== $(basename "$deb"): $(stat -c %s "$deb") bytes"
dpkg-deb --field "$deb" Depends
dpkg-deb --contents "$deb"
# Manual pages stand aside: every program answers --help.
lintian --fail-on error --suppress-tags no-manual-page "$deb"

export DEBIAN_FRONTEND=noninteractive
trap 'apt-get -o DPkg::Lock::Timeout=900 purge -y orvo-dde-excel >/dev/null || true' EXIT
apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "$deb"
[[ "$(command -v orvo-dde-excel)" == /usr/bin/orvo-dde-excel ]]
orvo-dde-excel --version
desktop-file-validate /usr/share/applications/orvo-dde-excel.desktop \
  /usr/share/orvo-dde-excel/autostart/orvo-dde-excel.desktop
(cd tests/e2e && ORVO_BIN=/usr/bin dbus-run-session -- python3 -m unittest -v \
  test_program.ProgramTest.test_records_land_in_successive_rows_with_date_time_and_macro)

apt-get -o DPkg::Lock::Timeout=900 purge -y orvo-dde-excel
trap - EXIT
for gone in /usr/bin/orvo-dde-excel /usr/share/orvo-dde-excel /usr/share/applications/orvo-dde-excel.desktop; do
  if [[ -e "$gone" ]]; then
    echo "still there after removal: $gone" >&2
    exit 1
  fi
done
echo "== the package installs, runs and is removed cleanly"
