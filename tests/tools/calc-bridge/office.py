"""A private headless LibreOffice for the bridge's tests and benchmark: started and
stopped by the caller with bounded waits, and spoken to through its UNO remote API
(python3-uno). Documents are created and opened through the API: a headless LibreOffice
must not be given documents on its command line."""

import os
import pathlib
import shutil
import signal
import subprocess
import threading
import time
import uuid

import uno
from com.sun.star.beans import PropertyValue

SOFFICE = shutil.which("soffice") or "/usr/lib/libreoffice/program/soffice"
ALWAYS_EXECUTE_NO_WARN = 4  # com.sun.star.document.MacroExecMode


def _properties(**values):
    result = []
    for name, value in values.items():
        prop = PropertyValue()
        prop.Name, prop.Value = name, value
        result.append(prop)
    return tuple(result)


class Office:
    """soffice listening for UNO on a pipe of its own (not a TCP port, which every local
    user could reach), with a profile of its own."""

    def __init__(self, folder):
        self.connection = f"pipe,name=orvo-office-{uuid.uuid4().hex};urp;"
        self.folder = pathlib.Path(folder)
        self.profile = self.folder / "profile"
        self.proc = None
        self.failure = ""
        self.context = None
        self.desktop = None

    def start(self, timeout=90.0):
        """Starts soffice and connects; False when it does not answer within `timeout`."""
        self.folder.mkdir(parents=True, exist_ok=True)
        log = open(self.folder / "soffice.log", "ab")
        self.proc = subprocess.Popen(
            [SOFFICE, "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
             "--nolockcheck", f"--accept={self.connection}",
             f"-env:UserInstallation={self.profile.as_uri()}"],
            stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
            start_new_session=True)
        log.close()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.proc.poll() is None:
            try:
                self.context = self._resolve()
                self.desktop = self.context.ServiceManager.createInstanceWithContext(
                    "com.sun.star.frame.Desktop", self.context)
                return True
            except Exception:  # not listening yet
                time.sleep(0.1)
        code = self.proc.poll()
        self.failure = (f"{SOFFICE} ended with exit code {code}" if code is not None else
                        f"{SOFFICE} did not answer within {timeout:.0f} s")
        self.kill()
        return False

    def _resolve(self):
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        return resolver.resolve(f"uno:{self.connection}StarOffice.ComponentContext")

    def listening(self):
        """True while something answers UNO on the office's connection."""
        try:
            self._resolve()
            return True
        except Exception:  # nothing listens
            return False

    def log(self):
        """Why the last start failed, and what soffice printed."""
        path = self.folder / "soffice.log"
        return self.failure + "\n" + (path.read_text(errors="replace") if path.exists() else "")

    def kill(self):
        """Ends soffice at once, as a crash would."""
        if self.proc:
            try:  # soffice.bin too, which may outlive its launcher
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait(timeout=30)
        self.context = self.desktop = None

    def stop(self):
        """Asks soffice to end, and ends it when it does not within a few seconds."""
        if self.proc and self.proc.poll() is None:
            # A hung soffice must not hold the caller: the kill below ends the call.
            threading.Thread(target=self._terminate, daemon=True).start()
            try:
                self.proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                pass
        self.kill()

    def _terminate(self):
        try:
            self.desktop.terminate()
        except Exception:  # the connection ends with it
            pass

    def create_book(self, path, sheets, basic_module):
        """A new Calc document with these sheets and a Basic module "Recorder" in its
        Standard library, saved at `path` (ODF); it stays open."""
        doc = self.desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0,
                                                _properties(Hidden=True))
        all_sheets = doc.Sheets
        all_sheets.getByIndex(0).Name = sheets[0]
        for position, name in enumerate(sheets[1:], start=1):
            all_sheets.insertNewByName(name, position)
        libraries = doc.BasicLibraries
        if not libraries.hasByName("Standard"):
            libraries.createLibrary("Standard")
        libraries.getByName("Standard").insertByName("Recorder", basic_module)
        pathlib.Path(path).parent.mkdir(parents=True, exist_ok=True)
        doc.storeAsURL(uno.systemPathToFileUrl(str(path)), _properties(FilterName="calc8"))
        return doc

    def open_book(self, path):
        """Opens a saved document with its macros allowed, as a user who trusts it would."""
        pathlib.Path(path).parent.joinpath(f".~lock.{pathlib.Path(path).name}#").unlink(
            missing_ok=True)  # left behind by a killed soffice
        return self.desktop.loadComponentFromURL(
            uno.systemPathToFileUrl(str(path)), "_blank", 0,
            _properties(Hidden=True, MacroExecutionMode=ALWAYS_EXECUTE_NO_WARN))

    def set_application_module(self, name, source):
        """Puts a Basic module into the application's Standard library (My Macros) and
        saves it in the profile, so that it outlives a restart."""
        libraries = self.context.ServiceManager.createInstanceWithContext(
            "com.sun.star.script.ApplicationScriptLibraryContainer", self.context)
        if not libraries.isLibraryLoaded("Standard"):
            libraries.loadLibrary("Standard")
        standard = libraries.getByName("Standard")
        if standard.hasByName(name):
            standard.replaceByName(name, source)
        else:
            standard.insertByName(name, source)
        libraries.storeLibraries()


def cell(doc, sheet, column, row):
    """The cell at a 1-based column and row of a sheet."""
    return doc.Sheets.getByName(sheet).getCellByPosition(column - 1, row - 1)


def is_number(c):
    from com.sun.star.table.CellContentType import VALUE
    return c.Type == VALUE
