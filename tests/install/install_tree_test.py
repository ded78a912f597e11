"""`cmake --install` into a temporary prefix: exactly the programs, the desktop entry,
the autostart entry, the icons and the package documents, nothing of the tests or
benchmarks; the entries valid; the installed programs run from there. Each install
component (one Debian package each) holds exactly its own files."""

import os
import pathlib
import re
import shutil
import struct
import subprocess
import tempfile
import unittest

BUILD = pathlib.Path(os.environ["ORVO_BUILD_DIR"])
CALC_BRIDGE = os.environ.get("ORVO_CALC_BRIDGE") == "1"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def plugin_files():
    files = {f"bin/{name}" for name in ("orvo-dde-excel", "orvo-excel-standin", "orvo-host-sim")}
    files |= {
        "share/applications/orvo-dde-excel.desktop",
        "share/orvo-dde-excel/autostart/orvo-dde-excel.desktop",
        "share/icons/hicolor/scalable/apps/orvo-dde-excel.svg",
        "share/doc/orvo-dde-excel/copyright",
        "share/doc/orvo-dde-excel/changelog.gz",
    }
    files |= {f"share/icons/hicolor/{s}x{s}/apps/orvo-dde-excel.png" for s in ICON_SIZES}
    return files


def calc_bridge_files():
    return {
        "bin/orvo-calc-bridge",
        "share/doc/orvo-dde-excel-calc-bridge/copyright",
        "share/doc/orvo-dde-excel-calc-bridge/changelog.gz",
        "share/lintian/overrides/orvo-dde-excel-calc-bridge",
    }


def expected_files():
    return plugin_files() | (calc_bridge_files() if CALC_BRIDGE else set())


def install(prefix, *options):
    subprocess.run(["cmake", "--install", str(BUILD), "--prefix", str(prefix), *options],
                   check=True, capture_output=True, timeout=120)


def files_under(prefix):
    return {str(p.relative_to(prefix)) for p in prefix.rglob("*") if p.is_file()}


class InstallTreeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="orvo-install-")
        cls.prefix = pathlib.Path(cls.folder.name) / "usr"
        install(cls.prefix)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_exactly_the_programs_entries_icons_and_documents_are_installed(self):
        installed = files_under(self.prefix)
        self.assertEqual(installed, expected_files())
        for name in installed:
            if name.startswith("bin/"):
                self.assertTrue(os.access(self.prefix / name, os.X_OK), name)

    def test_each_component_holds_exactly_its_package_files(self):
        # The program's package must not carry the bridge, which pulls LibreOffice's libraries.
        components = {"plugin": plugin_files()}
        if CALC_BRIDGE:
            components["calc_bridge"] = calc_bridge_files()
        for component, files in components.items():
            with self.subTest(component=component), \
                    tempfile.TemporaryDirectory(prefix="orvo-component-") as folder:
                install(pathlib.Path(folder), "--component", component)
                self.assertEqual(files_under(pathlib.Path(folder)), files)

    def test_png_icons_have_their_sizes(self):
        for size in ICON_SIZES:
            with self.subTest(size=size):
                data = (self.prefix / f"share/icons/hicolor/{size}x{size}/apps/orvo-dde-excel.png").read_bytes()
                self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual(struct.unpack(">II", data[16:24]), (size, size))

    def test_desktop_entries_are_valid_and_start_the_installed_program(self):
        validate = shutil.which("desktop-file-validate")
        for entry in ("share/applications/orvo-dde-excel.desktop",
                      "share/orvo-dde-excel/autostart/orvo-dde-excel.desktop"):
            with self.subTest(entry=entry):
                text = (self.prefix / entry).read_text()
                self.assertIn("\nExec=orvo-dde-excel\n", text)
                self.assertIn("\nIcon=orvo-dde-excel\n", text)
                if validate is None:
                    self.skipTest("desktop-file-validate is not installed (desktop-file-utils)")
                result = subprocess.run([validate, str(self.prefix / entry)], capture_output=True,
                                        text=True)
                self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    def test_installed_plugin_names_its_installed_autostart_entry(self):
        help_text = subprocess.run([str(self.prefix / "bin/orvo-dde-excel"), "--help"],
                                   capture_output=True, text=True, check=True).stdout
        command = re.search(r"cp (\S+) ~/\.config/autostart/", help_text)
        self.assertIsNotNone(command, help_text)
        self.assertEqual(pathlib.Path(command.group(1)),
                         self.prefix / "share/orvo-dde-excel/autostart/orvo-dde-excel.desktop")


if __name__ == "__main__":
    unittest.main()
