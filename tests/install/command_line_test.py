"""The command line every program shares: --help and --version answered on standard
output with exit status 0; the tools refuse an unknown option by name with a non-zero
status; the plug-in answers only when one of them is its whole command line."""

import fcntl
import os
import pathlib
import subprocess
import tempfile
import unittest

BIN = pathlib.Path(os.environ.get("ORVO_BIN", "build/ci/bin")).resolve()
VERSION = os.environ["ORVO_VERSION"]
PLUGIN = "orvo-dde-excel"
TOOLS = [name for name in ("orvo-excel-standin", "orvo-host-sim", "orvo-calc-bridge",
                           "orvo-dde-sink") if (BIN / name).exists()]


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="orvo-command-line-")
        self.addCleanup(folder.cleanup)
        self.runtime = pathlib.Path(folder.name) / "runtime"
        self.runtime.mkdir(mode=0o700)
        # No display, no bus: answering must need neither.
        self.env = {key: value for key, value in os.environ.items()
                    if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                   "DBUS_SESSION_BUS_ADDRESS")}
        self.env.update(XDG_RUNTIME_DIR=str(self.runtime), ORVO_DRIVE_ROOT=folder.name)

    def run_program(self, name, *arguments):
        return subprocess.run([str(BIN / name), *arguments], env=self.env, capture_output=True,
                              text=True, timeout=30)

    def test_every_program_answers_help_and_version(self):
        for name in [PLUGIN, *TOOLS]:
            cases = [
                (["--version"], lambda out, n=name: self.assertEqual(out, f"{n} {VERSION}\n")),
                (["--help"], lambda out, n=name: (self.assertTrue(out.startswith(f"Usage: {n}"), out),
                                                  self.assertIn("--version", out))),
            ]
            for arguments, check in cases:
                with self.subTest(program=name, arguments=arguments):
                    result = self.run_program(name, *arguments)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stderr, "")
                    check(result.stdout)

    def test_plugin_help_says_where_the_settings_and_the_autostart_entry_are(self):
        out = self.run_program(PLUGIN, "--help").stdout
        self.assertIn("C:\\Glimmerstation.CFG\\DDE_Ethernet.cfg", out)
        self.assertIn("ORVO_DRIVE_ROOT", out)
        self.assertIn("share/orvo-dde-excel/autostart/orvo-dde-excel.desktop ~/.config/autostart",
                      out)

    def test_tools_refuse_wrong_options_by_name(self):
        cases = [(tool, ["--bogus"], f"{tool}: unknown option --bogus") for tool in TOOLS]
        cases += [
            ("orvo-host-sim", ["--port"], "orvo-host-sim: --port needs a value"),
            ("orvo-host-sim", ["--count", "-1"], 'orvo-host-sim: invalid value "-1" for --count'),
            ("orvo-host-sim", ["--count", "5x"], 'orvo-host-sim: invalid value "5x" for --count'),
            ("orvo-host-sim", ["--rate", "fast"], 'orvo-host-sim: invalid value "fast" for --rate'),
            ("orvo-host-sim", ["--count", "3", "--size", "22"],
             "orvo-host-sim: --size must be at least 23"),
            ("orvo-host-sim", ["extra"], "orvo-host-sim: unknown option extra"),
            ("orvo-excel-standin", ["--open"], "orvo-excel-standin: --open needs a value"),
        ]
        for tool, arguments, message in cases:
            if tool not in TOOLS:
                continue
            with self.subTest(tool=tool, arguments=arguments):
                result = self.run_program(tool, *arguments)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")
                self.assertEqual(result.stderr.splitlines()[0], message)
                self.assertIn(f"Usage: {tool}", result.stderr)

    def test_plugin_reads_any_other_command_line_as_start_up_does(self):
        # Another copy holds the lock, so a copy without an instance name ends at once and
        # silently: it shows that these command lines were not taken as --help or --version.
        lock = open(self.runtime / "orvo-dde-excel.lock", "w")
        self.addCleanup(lock.close)
        fcntl.flock(lock, fcntl.LOCK_SH)
        self.env["QT_QPA_PLATFORM"] = "offscreen"
        for arguments in (["--help", "x"], ["x", "--version"], ["--version", "--help"],
                          ["--HELP"], ["-help"], [" --help"], ["--version "]):
            with self.subTest(arguments=arguments):
                result = self.run_program(PLUGIN, *arguments)
                self.assertEqual((result.returncode, result.stdout), (0, ""), result.stderr)
                self.assertNotIn("Usage", result.stderr)


if __name__ == "__main__":
    unittest.main()
