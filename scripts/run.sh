#!/usr/bin/env bash
# Sets up, builds and runs the plug-in beside the spreadsheet stand-in, which plays
# "Excel" and keeps the workbook C:\Glimmerstation.CFG\PalisadeHost.xls under the drive
# root. Arguments go to the plug-in (for example /#Line2# for a named instance).
# Optimised build (RelWithDebInfo) in build/run/; installs only what building and running
# need, and nothing when it is all there.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -z "${ORVO_RUN_BUILT:-}" ]]; then
  ./scripts/setup.sh run
  cmake --preset run >/dev/null
  cmake --build --preset run --target orvo-dde-excel orvo-excel-standin orvo-host-sim
  export ORVO_RUN_BUILT=1
  # DDE travels on the session bus: start one when none is running.
  if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then exec dbus-run-session -- "$0" "$@"; fi
fi
[[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]] || export QT_QPA_PLATFORM=offscreen

bin=build/run/bin

# A copy without an instance name ends at once beside another one, without a word: say so.
lock="${XDG_RUNTIME_DIR:-}"
if [[ "$lock" == /* ]]; then lock="$lock/orvo-dde-excel.lock"; else lock="/tmp/orvo-dde-excel-$(id -u).lock"; fi
if [[ "$*" != *"/#"* && -f "$lock" ]] && ! flock -n -x "$lock" true; then
  echo "orvo-dde-excel already runs for this user (it holds $lock)." >&2
  echo "Stop it first, or start a named copy beside it: $0 '/#Line2#'" >&2
  exit 1
fi
log=$(mktemp -t orvo-standin.XXXXXX)
"$bin/orvo-excel-standin" --open 'C:\Glimmerstation.CFG\PalisadeHost.xls' --any-macro --verbose >"$log" 2>&1 &
standin=$!
trap 'kill "$standin" 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q READY "$log" && break; sleep 0.1; done
tail -f "$log" &
trap 'kill "$standin" $! 2>/dev/null || true' EXIT

# The port the instance's settings name (line 10 of DDE_Ethernet.cfg); a first start writes
# the default, 20296. Folder names match without regard to case, as the plug-in reads them.
suffix=""
if [[ "$*" =~ /#([^#]*)# ]]; then suffix="_${BASH_REMATCH[1]}"; fi
settings=$(find "${ORVO_DRIVE_ROOT:-$HOME/.local/share/orvo-dde-excel}" -maxdepth 3 \
  -ipath "*/drive_c/Glimmerstation.CFG${suffix}/DDE_Ethernet.cfg" 2>/dev/null | head -n 1)
port=$([[ -n "$settings" ]] && sed -n '10{s/[^0-9]//g;p}' "$settings" || true)
port=${port:-20296}

cat <<TEXT
The stand-in serves C:\\Glimmerstation.CFG\\PalisadeHost.xls (its pokes are shown below).
Feed the plug-in from another terminal:
    printf '12.5\\nhello\\n' | $bin/orvo-host-sim --port $port
Send a command to the host through the plug-in (same session bus):
    DBUS_SESSION_BUS_ADDRESS='$DBUS_SESSION_BUS_ADDRESS' gdbus call --session \\
      --dest org.orvo.dde.orvo_dde_excel --object-path /org/orvo/dde \\
      --method org.orvo.dde.Server.Execute VESTRAL "b'[Print]'"
Stop with Ctrl-C.
TEXT
"$bin/orvo-dde-excel" "$@"
