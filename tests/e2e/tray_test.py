#!/usr/bin/env python3
"""The tray icon as a user meets it, on a real X desktop: an X server (Xvfb), a window
manager (openbox) and a notification area (trayer). A click on the plug-in's icon brings
its window to the front, top-most and out of the task bar, with the focus in the password
field; typing the password opens the settings; the user moves the window, the next click
hides it, and the one after brings it back where the user left it, still top-most and with
the focus in the password field. The window's outer heights, title bar included, are the
model's twips. The title bar's close and minimise buttons, which openbox draws whatever
the window asks for, hide the window and never end the plug-in; the next click on the icon
brings it back painted, in front and with the focus in the password field.

The icon shows the line's state, checked on the pixels of the notification area and on the
tip that hovering shows: a red mark at the lower right while the port is held by another
program, none once the port is free and the stand-in serves the workbook, an amber mark
at the lower left beside the red one while the stand-in is busy and a record waits, none
again once it is delivered; the tip gains a line for a waiting count and one for an error.

Exits 77 (skipped) when no X server or no tray host can start at all."""

import argparse
import ctypes
import os
import pathlib
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from harness import Drive, free_port, settings_lines, wait_for  # noqa: E402

SKIP = 77
CAPTION = "Orvo DDE Excel (plugin)   Version: 1.0Q"
PASSWORD = "QZK.MARVELTOFNIGHT.JXU"
# Outer heights of the window in twips with the settings closed and open.
HEIGHT_CLOSED, HEIGHT_OPEN = 1140, 4850
# Xvfb sets no Xft.dpi, so Qt takes 96 dots per inch: 15 twips per pixel.
TWIPS_PER_PIXEL = 15
OUTER_CLOSED = round(HEIGHT_CLOSED / TWIPS_PER_PIXEL)
OUTER_OPEN = round(HEIGHT_OPEN / TWIPS_PER_PIXEL)
# The marks' colours (amber, red) and how near a pixel must be to count.
WAITING_MARK, ERROR_MARK = (0xF0, 0xA0, 0x00), (0xD0, 0x10, 0x10)
MARK_TOLERANCE = 40
# Generous bounds: the machine may be busy with a parallel build.
START_TIMEOUT = 30.0
STEP_TIMEOUT = 20.0


class Skip(Exception):
    pass


class Started:
    """A child process in a session of its own, so that stopping it stops what it started
    (dbus-run-session and its bus); its output goes to a log file."""

    def __init__(self, args, env, log_path, pass_fds=()):
        self.log_path = log_path
        with open(log_path, "wb") as log:
            self.proc = subprocess.Popen(args, env=env, stdout=log, stderr=subprocess.STDOUT,
                                         stdin=subprocess.DEVNULL, pass_fds=pass_fds,
                                         start_new_session=True)

    def running(self):
        return self.proc.poll() is None

    def output(self):
        return self.log_path.read_text(encoding="latin-1", errors="replace")

    def stop(self):
        if not self.running():
            return
        os.killpg(self.proc.pid, signal.SIGTERM)
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()


class Desktop:
    """Xvfb on a display number of its own choice, openbox and trayer."""

    def __init__(self, work):
        self.work = pathlib.Path(work)
        self.processes = []
        self.env = dict(os.environ)

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            process.stop()

    def start(self, name, args, pass_fds=()):
        process = Started(args, self.env, self.work / f"{name}.log", pass_fds)
        self.processes.append(process)
        return process

    def _start(self):
        for server in ("Xvfb", "trayer"):
            if not shutil.which(server):
                raise Skip(f"{server} is not installed")
        for tool in ("openbox", "xdotool", "xwininfo", "xprop", "import", "convert", "identify"):
            if not shutil.which(tool):
                raise AssertionError(f"{tool} is not installed: run scripts/setup.sh")

        # Xvfb picks a free display and writes its number on the pipe.
        read_end, write_end = os.pipe()
        xvfb = self.start("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                   "1280x800x24", "-nolisten", "tcp"], pass_fds=(write_end,))
        os.close(write_end)
        number = read_line(read_end, START_TIMEOUT)
        if not number:
            raise Skip("Xvfb did not start:\n" + xvfb.output())
        display = ":" + number

        home = self.work / "home"
        home.mkdir()
        self.env.update(DISPLAY=display, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"))
        self.env.pop("WAYLAND_DISPLAY", None)

        openbox = self.start("openbox", ["openbox", "--sm-disable"])
        wait_for(lambda: not openbox.running() or
                 "window id" in self.query("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
                 START_TIMEOUT, "the window manager")
        check(openbox.running(), "openbox ended:\n" + openbox.output())

        trayer = self.start("trayer", ["trayer", "--edge", "top", "--align", "right",
                                       "--widthtype", "request", "--height", "24"])
        wait_for(lambda: not trayer.running() or tray_owner(display), START_TIMEOUT,
                 "the notification area")
        if not tray_owner(display):
            raise Skip("trayer did not start:\n" + trayer.output())

    def query(self, *args):
        """Standard output of an X tool, empty when it fails."""
        result = subprocess.run(args, env=self.env, capture_output=True, text=True,
                                timeout=STEP_TIMEOUT)
        return result.stdout if result.returncode == 0 else ""

    def run(self, *args):
        subprocess.run(args, env=self.env, check=True, timeout=STEP_TIMEOUT,
                       stdout=subprocess.DEVNULL)

    # ---- Windows -------------------------------------------------------------------

    def windows_named(self, pattern):
        return [int(w) for w in self.query("xdotool", "search", "--name", pattern).split()]

    def mapped(self, window):
        return "Map State: IsViewable" in self.query("xwininfo", "-id", str(window))

    def place(self, window):
        """Screen position of the window's inside, as (x, y); None when it cannot be read."""
        text = self.query("xwininfo", "-id", str(window))
        found = re.search(r"Absolute upper-left X:\s+(-?\d+).*Absolute upper-left Y:\s+(-?\d+)",
                          text, re.S)
        return (int(found[1]), int(found[2])) if found else None

    def geometry(self, window):
        fields = dict(line.split("=", 1) for line in
                      self.query("xdotool", "getwindowgeometry", "--shell",
                                 str(window)).split())
        return {k: int(v) for k, v in fields.items() if k in ("X", "Y", "WIDTH", "HEIGHT")}

    def frame_extents(self, window):
        """The window manager's frame around a window: (left, right, top, bottom)."""
        text = self.query("xprop", "-id", str(window), "_NET_FRAME_EXTENTS")
        found = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", text)
        return tuple(map(int, found.groups())) if found else None

    def frame_of(self, window):
        """The window manager's frame window around a client: the root's child above it."""
        while True:
            text = self.query("xwininfo", "-children", "-id", str(window))
            found = re.search(r"Root window id: (0x[0-9a-f]+).*Parent window id: (0x[0-9a-f]+)",
                              text, re.S)
            if not found:
                return None
            if found[1] == found[2]:
                return window
            window = int(found[2], 16)

    def title_buttons(self, window):
        """Centres of the buttons in the title bar above a client window, left to right:
        the small square windows of its frame that lie above the client."""
        frame = self.frame_of(window)
        inside_top = (self.place(window) or (0, 0))[1]
        if frame is None:
            return []
        # xwininfo -tree: id "name": ()  WxH+x+y  +absX+absY
        line = re.compile(r"^\s*(0x[0-9a-f]+) .*\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)")
        buttons = []
        for text in self.query("xwininfo", "-tree", "-id", str(frame)).splitlines():
            match = line.match(text)
            if not match:
                continue
            width, height, left, top = map(int, match.groups()[1:])
            if (width == height and 8 <= width <= 40 and top + height <= inside_top and
                    self.mapped(int(match[1], 16))):
                buttons.append((left + width // 2, top + height // 2))
        return sorted(buttons)

    def active_window(self):
        text = self.query("xdotool", "getactivewindow").strip()
        return int(text) if text.isdigit() else None

    def states(self, window):
        """The window manager's _NET_WM_STATE atoms of a window."""
        text = self.query("xprop", "-id", str(window), "_NET_WM_STATE")
        return set(re.findall(r"_NET_WM_STATE_\w+", text))

    def describe(self, window):
        return (f"window 0x{window:x}: mapped={self.mapped(window)}, "
                f"active=0x{self.active_window() or 0:x}, states={sorted(self.states(window))}, "
                f"geometry={self.geometry(window)}")

    def tray_icon(self, class_name):
        """Centre of the mapped icon window of `class_name` inside trayer's panel."""
        # xwininfo -tree: id "name": ("instance" "class")  WxH+x+y  +absX+absY
        child = re.compile(r'^\s*(0x[0-9a-f]+) .*\("%s" "[^"]*"\)\s+(\d+)x(\d+)\S*\s+'
                           r'\+(-?\d+)\+(-?\d+)' % re.escape(class_name))
        for panel in self.query("xdotool", "search", "--classname", "^panel$").split():
            for line in self.query("xwininfo", "-tree", "-id", panel).splitlines():
                match = child.match(line)
                if not match:
                    continue
                width, height, left, top = map(int, match.groups()[1:])
                if width > 1 and height > 1 and self.mapped(int(match[1], 16)):
                    return left + width // 2, top + height // 2
        return None

    def tray_icon_box(self, class_name):
        """(left, top, width, height) of the icon window of `class_name`, or None."""
        centre = self.tray_icon(class_name)
        if centre is None:
            return None
        child = re.compile(r'^\s*(0x[0-9a-f]+) .*\("%s" "[^"]*"\)\s+(\d+)x(\d+)\S*\s+'
                           r'\+(-?\d+)\+(-?\d+)' % re.escape(class_name))
        for panel in self.query("xdotool", "search", "--classname", "^panel$").split():
            for line in self.query("xwininfo", "-tree", "-id", panel).splitlines():
                match = child.match(line)
                if match and int(match[2]) > 1:
                    width, height, left, top = map(int, match.groups()[1:])
                    return left, top, width, height
        return None

    def pixels(self, box, shot):
        """The colours of a screen box as {(x, y): (r, g, b)}, x and y inside the box."""
        left, top, width, height = box
        self.run("import", "-window", "root", "-crop", f"{width}x{height}+{left}+{top}",
                 str(shot))
        text = self.query("convert", str(shot), "-depth", "8", "txt:-")
        found = {}
        for line in text.splitlines():
            match = re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line)
            if match:
                found[(int(match[1]), int(match[2]))] = tuple(map(int, match.groups()[2:]))
        return found

    def tooltip_height(self, at):
        """The height of the tip that shows while the mouse rests on `at`; 0 when none does.
        The tip is the program's one window that the window manager does not frame (override
        redirect) and that is wider than the icon."""
        self.run("xdotool", "mousemove", "0", "400")
        time.sleep(0.3)
        # Entering alone starts no tip: the pointer must move inside the icon.
        self.run("xdotool", "mousemove", str(at[0]), str(at[1]))
        time.sleep(0.2)
        self.run("xdotool", "mousemove", str(at[0] + 1), str(at[1] + 1))
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            for window in self.query("xdotool", "search", "--onlyvisible", "--classname",
                                     "orvo-dde-excel").split():
                unframed = "Override Redirect State: yes" in self.query("xwininfo", "-id", window)
                size = self.geometry(int(window))
                if unframed and size.get("WIDTH", 0) > 40:
                    return size.get("HEIGHT", 0)
            time.sleep(0.2)
        return 0

    def click(self, at):
        self.run("xdotool", "mousemove", str(at[0]), str(at[1]), "click", "1")

    def type(self, text):
        self.run("xdotool", "type", "--delay", "40", text)

    def screenshot(self, path):
        path.parent.mkdir(parents=True, exist_ok=True)
        self.run("import", "-window", "root", str(path))

    def signature(self, window):
        """A digest of the pixels of a window's inside as the screen shows it."""
        with tempfile.NamedTemporaryFile(suffix=".png") as shot:
            self.run("import", "-window", str(window), shot.name)
            return self.query("identify", "-format", "%#", shot.name)

    def brightness(self, window):
        """Mean brightness (0 to 1) of a window's inside as the screen shows it."""
        with tempfile.NamedTemporaryFile(suffix=".png") as shot:
            self.run("import", "-window", str(window), shot.name)
            text = self.query("convert", shot.name, "-colorspace", "Gray", "-format",
                              "%[fx:mean]", "info:")
        return float(text) if text else 0.0


def read_line(fd, timeout):
    """The first line written on a pipe, or '' when none comes in time."""
    data = b""
    deadline = time.monotonic() + timeout
    with os.fdopen(fd, "rb", buffering=0) as pipe:
        while b"\n" not in data:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([pipe], [], [], left)[0]:
                return ""
            chunk = pipe.read(64)
            if not chunk:
                return ""
            data += chunk
    return data.split(b"\n", 1)[0].decode().strip()


def tray_owner(display):
    """True when some client owns the notification-area selection of screen 0."""
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XGetSelectionOwner.restype = ctypes.c_ulong
    xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = xlib.XOpenDisplay(display.encode())
    if not connection:
        return False
    try:
        selection = xlib.XInternAtom(connection, b"_NET_SYSTEM_TRAY_S0", 0)
        return xlib.XGetSelectionOwner(connection, selection) != 0
    finally:
        xlib.XCloseDisplay(connection)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def run(binary, screenshots):
    with tempfile.TemporaryDirectory(prefix="orvo-tray-") as work, Desktop(work) as desk:
        drive = Drive()
        env = drive.env()
        env.update({k: desk.env[k] for k in ("DISPLAY", "HOME", "XDG_CONFIG_HOME")},
                   QT_QPA_PLATFORM="xcb")
        port = free_port()
        drive.write_settings(settings_lines(port))
        drive.path("C:\\Data").mkdir(parents=True)
        standin_pid = pathlib.Path(work) / "standin.pid"
        # Another program holds the port when the plug-in starts.
        holder = socket.socket()
        holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        holder.bind(("0.0.0.0", port))
        holder.listen()
        # The stand-in and the plug-in on one private bus; the stand-in's output goes to the
        # plug-in's log too.
        standin = binary.parent / "orvo-excel-standin"
        plugin = Started(["dbus-run-session", "--", "sh", "-c",
                          '"$1" --open "C:\\Data\\Book.xlsx" --verbose & echo $! > "$2"; exec "$3"',
                          "sh", str(standin), str(standin_pid), str(binary)], env,
                         pathlib.Path(work) / "plugin.log")
        try:
            line = Line(binary, desk, plugin, port, standin_pid, holder, screenshots)
            line.port_held()
            exercise(desk, plugin, screenshots)
            line.states()
        except AssertionError:
            print(plugin.output(), file=sys.stderr)
            raise
        finally:
            holder.close()
            plugin.stop()
            drive.cleanup()


class Line:
    """The line's states as the icon shows them: its marks' pixels and its tip's lines."""

    def __init__(self, binary, desk, plugin, port, standin_pid, holder, screenshots):
        self.binary, self.desk, self.plugin, self.port = binary, desk, plugin, port
        self.standin_pid, self.holder, self.screenshots = standin_pid, holder, screenshots
        self.host = None
        self.shot = pathlib.Path(tempfile.mkdtemp(prefix="orvo-icon-")) / "icon.png"

    def marks(self):
        """(waiting, error): whether each mark shows on the icon, from its pixels near the
        centre of each mark's disc (a quarter of the icon in from the lower corners)."""
        box = self.desk.tray_icon_box("orvo-dde-excel")
        if box is None:
            return None
        pixels = self.desk.pixels(box, self.shot)
        # The picture is square and centred in the icon's window.
        width, height = box[2], box[3]
        side = min(width, height)
        left, top = (width - side) // 2, (height - side) // 2

        def near(colour, x, y):
            return any(all(abs(a - b) <= MARK_TOLERANCE for a, b in zip(pixels.get((px, py), ()), colour))
                       and (px, py) in pixels
                       for px in range(x - 1, x + 2) for py in range(y - 1, y + 2))

        at_y = top + side - side // 4
        return (near(WAITING_MARK, left + side // 4, at_y),
                near(ERROR_MARK, left + side - side // 4, at_y))

    def expect_marks(self, waiting, error, what, picture):
        wait_for(lambda: self.marks() == (waiting, error), STEP_TIMEOUT,
                 f"the icon's marks {what}: waiting {waiting}, error {error}; "
                 f"shown {self.marks()}")
        self.desk.screenshot(self.screenshots / picture)

    def tip_height(self, picture=None):
        """The tip's height in pixels (one more line, one line's height more); a screenshot
        of it as it shows when `picture` names one."""
        at = self.desk.tray_icon("orvo-dde-excel")
        height = wait_for(lambda: self.desk.tooltip_height(at), STEP_TIMEOUT, "the icon's tip")
        if picture:
            self.desk.screenshot(self.screenshots / picture)
        self.desk.run("xdotool", "mousemove", "0", "400")
        return height

    def port_held(self):
        """The port another program holds: the red mark alone; once it is free, none."""
        wait_for(lambda: self.desk.tray_icon("orvo-dde-excel"), START_TIMEOUT, "the icon")
        self.expect_marks(False, True, "while the port is held", "tray_port_held.png")
        self.error_tip = self.tip_height("tray_port_held_tip.png")
        self.holder.close()
        self.expect_marks(False, False, "once the port is free and the sheet answers",
                          "tray_all_well.png")
        self.quiet_tip = self.tip_height()
        check(self.error_tip > self.quiet_tip,
              f"the tip loses its error line: {self.error_tip} then {self.quiet_tip} pixels")

    def send(self, text):
        """One record from the host, which stays connected."""
        self.host.stdin.write(text.encode() + b"\n")
        self.host.stdin.flush()

    def states(self):
        """A host sends records; a busy sheet makes one wait: both marks, a longer tip."""
        self.host = subprocess.Popen([str(self.binary.parent / "orvo-host-sim"), "--port",
                                      str(self.port), "--stay"], stdin=subprocess.PIPE,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.send("12.5")
            wait_for(lambda: re.search(r"R1C1:R1C3 12\.5\S* .*accepted", self.plugin.output()),
                     STEP_TIMEOUT, "the host's record in the workbook")
            self.expect_marks(False, False, "with the host connected", "tray_host.png")
            check(self.tip_height() == self.quiet_tip, "the tip keeps three lines with a host")
            pid = int(self.standin_pid.read_text())
            os.kill(pid, signal.SIGUSR1)  # the stand-in answers busy
            wait_for(lambda: "PLAY busy on" in self.plugin.output(), STEP_TIMEOUT, "busy on")
            self.send("13.5")
            self.expect_marks(True, True, "while a record waits for a busy sheet",
                              "tray_waiting_busy.png")
            busy_tip = self.tip_height("tray_waiting_busy_tip.png")
            check(busy_tip > self.error_tip,
                  f"the tip gains a waiting line and an error line: {busy_tip} pixels "
                  f"against {self.error_tip} with one more line")
            os.kill(pid, signal.SIGUSR1)
            self.expect_marks(False, False, "once the record is delivered", "tray_delivered.png")
            check(self.tip_height() == self.quiet_tip, "the tip back to three lines")
        finally:
            self.host.kill()
            self.host.wait()


def exercise(desk, plugin, screenshots):
    icon = wait_for(lambda: plugin.running() and desk.tray_icon("orvo-dde-excel"),
                    START_TIMEOUT, "the plug-in's icon in the notification area")

    def window():
        """The plug-in's window. Qt may give it a new X window when it is shown again."""
        found = desk.windows_named("^" + re.escape(CAPTION) + "$")
        mapped = [w for w in found if desk.mapped(w)]
        return (mapped or found or [None])[0]

    def expect(condition, what):
        try:
            wait_for(condition, STEP_TIMEOUT, what)
        except AssertionError as failure:
            current = window()
            state = desk.describe(current) if current else "no window"
            if not plugin.running():
                state += "; the plug-in has ended"
            raise AssertionError(f"{failure}; {state}") from None

    def hidden():
        current = window()
        return current is not None and not desk.mapped(current)

    def shown_in_front():
        current = window()
        return (current is not None and desk.mapped(current) and
                desk.active_window() == current and
                {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"} <= desk.states(current))

    def height():
        return desk.geometry(window()).get("HEIGHT", 0)

    def outer_height():
        """The window's height with the frame the window manager puts around it."""
        current = window()
        extents = desk.frame_extents(current) if current else None
        return height() + extents[2] + extents[3] if extents else 0

    def place():
        return desk.place(window()) or (0, 0)

    def painted():
        """Not the empty black frame of a window shown before it was drawn."""
        current = window()
        return current is not None and desk.brightness(current) > 0.3

    def steady(what):
        """Waits until the window shows the same picture twice in a row: painting is done."""
        last = [None]

        def same_as_before():
            now = desk.signature(window())
            same, last[0] = bool(now) and now == last[0], now
            return same

        expect(same_as_before, f"the window's picture steady {what}")

    def bring_up(what):
        """A click on the icon: the window in front, painted, the focus in the empty
        password field, which the password opens."""
        desk.click(icon)
        expect(shown_in_front, f"the window shown in front, top-most, out of the task bar {what}")
        expect(painted, f"the window painted {what}")
        expect(lambda: outer_height() == OUTER_CLOSED,
               f"the settings closed {what}, {OUTER_CLOSED} pixels high outside")
        desk.type(PASSWORD)
        expect(lambda: outer_height() == OUTER_OPEN,
               f"the settings opened {what}, {OUTER_OPEN} pixels high outside")

    def press_title_button(which):
        """openbox's title bar (layout NLIMC): the window's icon at the left; minimise,
        maximise (drawn, though the window cannot be resized) and close at the right."""
        current = window()
        buttons = desk.title_buttons(current)
        middle = (desk.place(current) or (0, 0))[0] + desk.geometry(current).get("WIDTH", 0) // 2
        right = [button for button in buttons if button[0] > middle]
        check(len(right) >= 2, f"the title bar buttons: {buttons}")
        desk.click(right[-1] if which == "close" else right[0])
        expect(hidden, f"the window hidden by the title bar's {which} button")
        # The icon brings the window back next: a plug-in that ended cannot.
        check(plugin.running(), f"the plug-in ended on the title bar's {which} button")

    wait_for(window, START_TIMEOUT, "the plug-in's window")
    expect(hidden, "the window hidden after start-up")

    # The first click brings the window up in front, with the settings closed; the focus
    # is in the password field: typing the password opens the settings.
    bring_up("at the first click")
    steady("with the settings open")
    desk.screenshot(screenshots / "tray_settings_open.png")

    # The user moves the window out of the way; the second click hides it.
    desk.run("xdotool", "windowmove", str(window()), "120", "420")
    expect(lambda: abs(place()[0] - 120) <= 5 and abs(place()[1] - 420) <= 40,
           "the window moved by the user")
    moved_to = place()
    desk.click(icon)
    expect(hidden, "the window hidden by the icon")

    # The third brings it back where the user left it, in front, still top-most, the focus
    # again in the password field: one more character closes the settings.
    desk.click(icon)
    expect(shown_in_front, "the window shown in front again")
    # (The window manager may animate the way back from the minimised state.)
    expect(lambda: place() == moved_to, f"the window back at {moved_to}")
    desk.type("x")
    expect(lambda: outer_height() == OUTER_CLOSED, "the settings closed by the extra character")
    steady("with the settings closed")
    desk.screenshot(screenshots / "tray_settings_closed.png")

    # The title bar's buttons each hide the window; the icon brings it back.
    press_title_button("close")
    bring_up("after the close button")
    press_title_button("minimise")
    bring_up("after the minimise button")

    check(plugin.running(), "the plug-in ended")
    check("No such signal" not in plugin.output(), "a Qt connection failed at start")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, type=pathlib.Path, help="orvo-dde-excel")
    parser.add_argument("--screenshots", required=True, type=pathlib.Path)
    args = parser.parse_args()
    try:
        run(args.bin.resolve(), args.screenshots)
    except Skip as reason:
        print(f"SKIPPED: {reason}")
        return SKIP
    print("tray end-to-end: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
