#!/usr/bin/env bash
# The Windows packages of a cross build (argument: the build folder). The zip holds the
# program and its README. The installer, run silently (/S) under Wine in a prefix of its
# own, puts the program into Program Files with a Start menu entry, adds the
# start-with-Windows entry only when given /AUTOSTART, leaves the program runnable, and
# its uninstaller removes all of it.
set -euo pipefail
build=$(realpath "$1")
version=$2
export WINEPREFIX="$build/wineprefix-installer" WINEDEBUG=-all
rm -rf "$WINEPREFIX" "$build/packages"
(cd "$build" && cpack -G "ZIP;NSIS")
zip="$build/packages/orvo-dde-excel-$version-win64.zip"
installer="$build/packages/orvo-dde-excel-$version-win64.exe"
ls -l "$zip" "$installer"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
contents=$(python3 -m zipfile -l "$zip" | awk 'NR > 1 {print $1}' | sort | tr '\n' ' ')
[[ "$contents" == "orvo-dde-excel-$version-win64/README.txt orvo-dde-excel-$version-win64/orvo-dde-excel.exe " ]] ||
  fail "zip holds: $contents"

wineboot -i >/dev/null 2>&1
wineserver -w
folder="$WINEPREFIX/drive_c/Program Files/Orvo DDE Excel"
shortcuts() { find "$WINEPREFIX/drive_c" -name 'Orvo DDE Excel.lnk' | sort; }

check_installed() {  # $1: whether the start-with-Windows entry is expected (yes/no)
  [[ -f "$folder/orvo-dde-excel.exe" ]] || fail "no program in $folder"
  local links
  links=$(shortcuts)
  grep -q '/Start Menu/Programs/Orvo DDE Excel/Orvo DDE Excel.lnk$' <<<"$links" ||
    fail "no Start menu entry among: $links"
  if [[ $1 == yes ]]; then
    grep -qi '/Startup/Orvo DDE Excel.lnk$' <<<"$links" || fail "no Startup entry among: $links"
  elif grep -qi '/Startup/' <<<"$links"; then
    fail "a Startup entry that was not asked for: $links"
  fi
  local answer
  answer=$(wine "$folder/orvo-dde-excel.exe" --version | tr -d '\r')
  [[ "$answer" == "orvo-dde-excel $version" ]] || fail "--version answered: $answer"
}

check_removed() {
  wine "$folder/Uninstall.exe" /S
  wineserver -w
  [[ ! -e "$folder" ]] || fail "left after uninstalling: $(find "$folder")"
  [[ -z "$(shortcuts)" ]] || fail "shortcuts left after uninstalling: $(shortcuts)"
}

for autostart in no yes; do
  options=(/S)
  [[ $autostart == yes ]] && options+=(/AUTOSTART)
  wine "$installer" "${options[@]}"
  wineserver -w
  check_installed "$autostart"
  check_removed
  echo "installed with ${options[*]}, ran and uninstalled"
done
rm -rf "$WINEPREFIX"
