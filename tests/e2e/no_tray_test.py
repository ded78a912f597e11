#!/usr/bin/env python3
"""The plug-in on a real X desktop without a notification area (Xvfb and openbox, the
tray host stopped before the plug-in starts): the window is shown at start-up; a second
copy without a name, started by a user who sees nothing, says why it ends and brings
the running copy's window up again; a refused instance name shows its reason in a
message box.

Run under dbus-run-session, so that both copies share a private bus. Exits 77 (skipped)
when no X server can start."""

import argparse
import os
import pathlib
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from harness import Drive, wait_for  # noqa: E402
from tray_test import CAPTION, SKIP, START_TIMEOUT, STEP_TIMEOUT, Desktop, Skip, Started, check, tray_owner  # noqa: E402


def without_tray(desk):
    """Stops the notification area of the desktop and waits until it is gone."""
    for process in desk.processes:
        if process.proc.args[0] == "trayer":
            process.stop()
    wait_for(lambda: not tray_owner(desk.env["DISPLAY"]), START_TIMEOUT, "the tray gone")


def run(binary):
    with tempfile.TemporaryDirectory(prefix="orvo-notray-") as work, Desktop(work) as desk:
        without_tray(desk)
        drive = Drive()
        env = drive.env()
        env.update({k: desk.env[k] for k in ("DISPLAY", "HOME", "XDG_CONFIG_HOME")},
                   QT_QPA_PLATFORM="xcb")
        plugin = Started([str(binary)], env, pathlib.Path(work) / "plugin.log")
        try:
            exercise(desk, binary, env, plugin)
        except AssertionError:
            print(plugin.output(), file=sys.stderr)
            raise
        finally:
            plugin.stop()
            drive.cleanup()


def exercise(desk, binary, env, plugin):
    def window():
        found = desk.windows_named("^" + re.escape(CAPTION) + "$")
        mapped = [w for w in found if desk.mapped(w)]
        return (mapped or found or [None])[0]

    def shown():
        current = window()
        return current is not None and desk.mapped(current)

    # No icon to click: the window comes up by itself, and standard error says how to
    # toggle it.
    wait_for(shown, START_TIMEOUT, "the window shown at start-up")
    check("no system tray found" in plugin.output(), "the no-tray message:\n" + plugin.output())

    os.kill(plugin.proc.pid, 10)  # SIGUSR1: as a press on the icon would, it hides the window
    wait_for(lambda: not shown(), STEP_TIMEOUT, "the window hidden by SIGUSR1")

    # A second copy without a name ends, says why and how to run a named one, and the
    # running copy's window comes up again.
    second = subprocess.run([str(binary)], env=env, capture_output=True, timeout=STEP_TIMEOUT)
    check(second.returncode == 0, f"the second copy's status {second.returncode}")
    check(b"already running" in second.stderr and b"/#" in second.stderr,
          "the second copy's message: " + second.stderr.decode("latin-1"))
    wait_for(shown, STEP_TIMEOUT, "the running copy's window shown at the second copy's request")

    # A refused instance name: a message box with the reason, then status 2.
    refused = subprocess.Popen([str(binary), "/#../x#"], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    box = wait_for(lambda: [w for w in desk.windows_named("^orvo-dde-excel$") if desk.mapped(w)],
                   STEP_TIMEOUT, "the refusal's message box")[0]
    check(refused.poll() is None, "the refused copy waits for the message box")
    desk.run("xdotool", "windowactivate", "--sync", str(box), "key", "Return")
    _, errors = refused.communicate(timeout=STEP_TIMEOUT)
    check(refused.returncode == 2, f"the refused copy's status {refused.returncode}")
    check(b"orvo-dde-excel:" in errors, "the reason on standard error too")
    check(plugin.running(), "the running copy ended")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, type=pathlib.Path, help="orvo-dde-excel")
    args = parser.parse_args()
    try:
        run(args.bin.resolve())
    except Skip as reason:
        print(f"SKIPPED: {reason}")
        return SKIP
    print("no-tray end-to-end: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
